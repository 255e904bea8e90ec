// estimate_diversity.cpp: the typed result's diversity of order 1 and 2
// at any size and the asymptotes of orders 0, 1 and 2 (estimate.h; the
// numbers are hill_numbers.h's, the bands hill_band.h's).
#include "../common/strict_fp.h"

#include <cmath>
#include <limits>

#include "combined_level.h"
#include "estimate.h"
#include "estimate_settings.h"
#include "hill_band.h"
#include "intervals.h"
#include "sample_statistics.h"

namespace lumaris {

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();

void check_order(int order) {
  if (order < 0 || order > 2) throw ArgumentError("order", "value", "must be 0, 1 or 2");
}

}  // namespace

double Estimate::hill_at(int q, double M) const {
  return hill_value(frequency_sample(), q, M);
}

std::vector<double> Estimate::grid_sizes_to(double top) const {
  // Below and at the sample: the size grid's own points; above it N g_k
  // for k = 1, 2, ... until g_k reaches `top` (the points extend_size_grid()
  // adds, whether or not the fit has a curve).
  std::vector<double> out;
  for (const SizeGridPoint &p : size_grid()) {
    if (p.size <= size_) out.push_back(p.size);
  }
  if (out.empty()) return out;
  for (int k = 1; band_grid_point(k - 1) < top; ++k) out.push_back(size_ * band_grid_point(k));
  return out;
}

std::vector<Answer> Estimate::predict(const std::vector<double> &at, SizeScale scale,
                                      const std::vector<double> &levels, Interval interval,
                                      int order) const {
  check_order(order);
  if (order == 0) return predict(at, scale, levels, interval);
  // The sizes, the coverage and the checks of order 0, without its ends.
  std::vector<Answer> out = predict(at, scale, levels, Interval::none);
  if (interval != Interval::none && fit_.settings.bootstrap == 0) {
    throw ArgumentError("interval", "value", "needs a fit with bootstrap > 0");
  }
  // Hill numbers fall with the order: a diversity of order 1 or 2 is never
  // above the distinct count at the same size (order 0's estimate, itself
  // at most the number of draws). The extrapolation towards an estimated
  // entropy can pass it where nearly every item is a singleton (the
  // population's entropy then looks unbounded), so it is held there; a NaN
  // order-0 estimate (no estimate above the sample) holds nothing.
  double top = 1;
  for (Answer &a : out) {
    a.resampled = a.model = a.model_weight = NaN;
    a.spread = BandParts();
    a.estimate = std::isfinite(a.size) && a.size >= 0
                     ? std::fmin(hill_at(order, a.size), a.estimate)
                     : NaN;
    if (std::isfinite(a.multiple) && a.multiple > top) top = a.multiple;
  }
  if (interval == Interval::none) return out;
  // The band on the fixed size grid (hill_band.h), read as the distinct
  // count's ends are (intervals.h), with no floor or ceiling but the
  // estimate's.
  const std::vector<double> sizes = grid_sizes_to(top);
  const HillResamples r{&histogram_, kind_, size_, fit_.settings.seed, fit_.settings.bootstrap};
  const std::vector<double> spread = hill_spread(r, order, sizes);
  std::vector<HillBandPoint> points;
  std::vector<SizeGridPoint> grid;
  points.reserve(sizes.size());
  grid.reserve(sizes.size());
  const std::vector<Answer> distinct = predict(sizes, SizeScale::sizes, {}, Interval::none);
  HillBandBasis basis{order, size_, NaN, 0};
  for (std::size_t k = 0; k < sizes.size(); ++k) {
    const double D = std::fmin(hill_at(order, sizes[k]), distinct[k].estimate);
    points.push_back({sizes[k], D, spread[k]});
    grid.push_back({sizes[k], D, NaN, NaN, NaN});
    if (sizes[k] == size_) {
      basis.observed = D;
      basis.observed_spread = spread[k];
    }
  }
  const IntervalBasis open{NaN, size_, NaN, NaN, Inf, 0};
  for (Answer &a : out) {
    a.lower.assign(levels.size(), NaN);
    a.upper.assign(levels.size(), NaN);
  }
  for (std::size_t l = 0; l < levels.size(); ++l) {
    const std::vector<Ends> run = hill_running_ends(points, interval, levels[l], basis);
    for (Answer &a : out) {
      const Ends e = ends_at(a.size, a.estimate, grid, run, open);
      a.lower[l] = e.lower;
      a.upper[l] = e.upper;
    }
  }
  return out;
}

Asymptote Estimate::asymptote(int order, double level) const {
  check_order(order);
  check_level(level, "level");
  if (order == 0) {
    const Chao1 c = chao1(level);
    return {0, kind_ == DataKind::incidence ? "Chao2" : "Chao1", c.estimate, c.lower, c.upper,
            level};
  }
  Asymptote a{order, order == 1 ? "Chao-Wang-Jost" : "unbiased Simpson", NaN, NaN, NaN, level};
  const double A = hill_asymptote(frequency_sample(), order);
  // +Inf (no item seen twice: no concentration to estimate) is no value.
  if (!std::isfinite(A) || !(A > 0)) return a;
  a.estimate = A;
  if (fit_.settings.bootstrap == 0) return a;
  const HillResamples r{&histogram_, kind_, size_, fit_.settings.seed, fit_.settings.bootstrap};
  // The confidence band's form at the limit: the resamples' spread of the
  // asymptote and how far it lies from the sample's own value.
  const double move = std::fabs(std::log(A) - std::log(hill_observed(frequency_sample(), order)));
  const double h = hill_confidence_half_width(order, hill_band_quantile(order, level),
                                              hill_asymptote_spread(r, order),
                                              std::isfinite(move) ? move : 0.0);
  a.lower = A * std::exp(-h);
  a.upper = A * std::exp(h);
  return a;
}

}  // namespace lumaris

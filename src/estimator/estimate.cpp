// estimate.cpp: the typed result's fit and its answers (formulas in
// estimate.h): rarefaction below the sample, the slope-built curve above
// it, coverage from the curve's slope, and the intervals on the fixed size
// grid.
#include "../common/strict_fp.h"

#include "estimate.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "../common/cancellation_poll.h"
#include "chao1.h"
#include "combined_level.h"
#include "estimate_settings.h"
#include "incidence_data.h"
#include "intervals.h"
#include "rarefaction.h"

namespace lumaris {

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// The size grid below the sample: log-spaced in M from one draw to n at
// the curve grid's spacing, log(horizon) / BAND_POINTS_TO_HORIZON per point.
constexpr double BAND_POINTS_TO_HORIZON = 96;

double largest_count(const CountHistogram &h) { return h.j.empty() ? 0.0 : h.j.back(); }

}  // namespace

Estimate::Estimate(CountHistogram histogram, const Settings &settings)
    : histogram_(std::move(histogram)) {
  validate_histogram(histogram_);
  validate_settings(settings);
  validate_units(histogram_, settings.data, settings.units);
  kind_ = settings.data;
  EstimatorSettings s;
  s.diagonal = settings.diagonal;
  s.max_degree = resolve_max_degree(settings.max_degree, largest_count(histogram_));
  s.fallback = settings.fallback;
  s.odd_degrees = settings.odd_degrees;
  s.method = settings.method;
  s.bootstrap = static_cast<unsigned>(settings.bootstrap);
  s.seed = settings.has_seed ? settings.seed : data_seed(histogram_);
  s.tuning = settings.tuning;
  // The fit's bytes counted as they are allocated (its vectors of fits
  // before their storage is reserved, each fit's coefficients once made).
  double held = static_cast<double>(sizeof(DistinctEstimate));
  const double limit = settings.max_bytes;
  fit_ = estimate_distinct(histogram_, s, [&held, limit](double bytes) {
    held += bytes;
    if (held > limit) {
      throw ArgumentError("bootstrap", "memory",
                          "the fit would hold more than " + std::to_string(limit) +
                              " bytes; ask for fewer resamples or a smaller max_degree");
    }
  });
  level_ = settings.level;
  seed_from_data_ = !settings.has_seed;
  size_ = kind_ == DataKind::incidence ? settings.units : fit_.sample_size;
  build_grid();
}

Estimate::Estimate(CountHistogram histogram, DistinctEstimate fit, double level,
                   bool seed_from_data, DataKind kind, double units)
    : histogram_(std::move(histogram)),
      fit_(std::move(fit)),
      level_(level),
      seed_from_data_(seed_from_data),
      kind_(kind),
      size_(kind == DataKind::incidence ? units : fit_.sample_size) {
  build_grid();
}

FrequencySample Estimate::frequency_sample() const {
  return lumaris::frequency_sample(histogram_, kind_, size_);
}

void Estimate::build_grid() {
  curve_ = CurveAboveSample();
  if (fit_.status != EstimateStatus::none) {
    curve_ = start_curve_above(fit_, histogram_.items_in(1));
    curve_.extend(fit_, 2 * defaults::horizon - 1);
    // As far as the size grid takes it (its last point's prediction
    // interval reads the curve at 2 g - 1).
    for (std::size_t next = 1; curve_.grid[next - 1] < defaults::horizon; ++next) {
      curve_.extend(fit_, band_grid_point(static_cast<int>(next)));
      curve_.extend(fit_, 2 * curve_.grid[next] - 1);
    }
  }
  size_grid_ = std::make_shared<SizeGridOnce>();
}

const std::vector<SizeGridPoint> &Estimate::size_grid() const {
  SizeGridOnce &once = *size_grid_;
  std::call_once(once.made, [&] { once.points = make_size_grid(); });
  return once.points;
}

std::vector<SizeGridPoint> Estimate::make_size_grid() const {
  std::vector<SizeGridPoint> grid;
  const double n = size_;
  if (!(n >= 1)) return grid;
  const double step = std::log(defaults::horizon) / BAND_POINTS_TO_HORIZON;
  const double K = std::ceil(std::log(n) / step);
  // The grid reads no slope: the digamma evaluations are skipped.
  const Rarefaction rarefied(histogram_, n);
  for (double i = 0; i <= K; i += 1) {
    const double M = i == 0 ? 1.0 : i == K ? n : std::exp(i * (std::log(n) / K));
    const RarefiedPoint r = rarefied.at(M, false);
    const double twice = 2 * M <= n ? rarefied.at(2 * M, false).expected
                         : curve_.grid.empty() ? NaN
                                               : curve_.at(2 * M / n).level;
    grid.push_back({M, r.expected, twice, 0.0, r.variance});
  }
  // The curve already reaches every size the grid reads (build_grid()).
  CurveAboveSample curve = curve_;
  extend_size_grid(grid, curve, defaults::horizon);
  return grid;
}

void Estimate::extend_size_grid(std::vector<SizeGridPoint> &grid, CurveAboveSample &curve,
                                double top) const {
  const double n = size_;
  const bool banded = !fit_.band.empty();
  // Above the sample: the curve's grid points past those already present.
  if (curve.grid.empty()) return;
  std::size_t next = 1;
  while (next < curve.grid.size() && n * curve.grid[next] <= grid.back().size) ++next;
  for (; curve.grid[next - 1] < top; ++next) {
    curve.extend(fit_, band_grid_point(static_cast<int>(next)));
    const double g = curve.grid[next];
    // The prediction interval at m reads the curve at 2m - 1.
    const double twice = 2 * g - 1;
    curve.extend(fit_, twice);
    const CombinedLevel p = combined_level(fit_, g);
    const double spread = banded ? extrapolation_spread(band_parts(fit_, g, p), g) : NaN;
    const ComponentReach reach = component_reach(p, curve.level[next]);
    grid.push_back({n * g, curve.level[next], NaN, spread, curve.at(twice).level - curve.level[next],
                    reach.above, reach.below});
  }
}

CurveAboveSample Estimate::curve_to(double top) const {
  CurveAboveSample c = curve_;
  if (!c.grid.empty() && c.grid.back() < top) c.extend(fit_, top);
  return c;
}

std::vector<SizeGridPoint> Estimate::size_grid_to(double top, CurveAboveSample &curve) const {
  std::vector<SizeGridPoint> g = size_grid();
  if (!g.empty() && !curve.grid.empty()) extend_size_grid(g, curve, top);
  return g;
}

// 1 - D(M) N / W (incidence_data.h); N / W is exactly 1 for draws.
double Estimate::coverage_at(double M, const CurveAboveSample &curve) const {
  const double n = size_, W = fit_.sample_size;
  if (!(M >= 0)) return NaN;
  // Held at 0 or more: below one draw the continuation's slope exceeds one
  // new item per draw (E(1) - E(0) = 1 with E concave).
  if (M < n) return std::max(0.0, 1 - rarefy(histogram_, n, M).slope * (n / W));
  if (M == n) return 1 - histogram_.items_in(1) / W;
  if (curve.grid.empty()) return NaN;
  // The curve's slope per multiple over N, times N / W.
  return 1 - curve.at(M / n).slope / W;
}

std::vector<Answer> Estimate::predict(const std::vector<double> &at, SizeScale scale,
                                      const std::vector<double> &levels,
                                      Interval interval) const {
  const char *what = scale == SizeScale::sizes ? "sizes" : "multiples";
  if (static_cast<double>(at.size()) > limits::max_sizes) {
    throw ArgumentError(what, "memory",
                        "asks for more sizes than one call predicts; predict in pieces");
  }
  for (double l : levels) check_level(l, "levels");
  if (interval != Interval::none && fit_.settings.bootstrap == 0) {
    throw ArgumentError("interval", "value", "needs a fit with bootstrap > 0");
  }
  const double n = size_, S = fit_.distinct;
  // The answers' sizes, and how far the curve and the size grid must reach.
  std::vector<double> sizes(at.size());
  double top = 1;
  for (std::size_t i = 0; i < at.size(); ++i) {
    sizes[i] = scale == SizeScale::sizes ? at[i] : at[i] * n;
    const double m = sizes[i] / n;
    if (std::isfinite(m) && m > top) top = m;
  }
  CurveAboveSample curve = curve_to(2 * top - 1);
  const bool with_ends = interval != Interval::none;
  std::vector<SizeGridPoint> grid;
  std::vector<std::vector<Ends>> runs;
  IntervalBasis basis{S, n, fit_.observed_variance, curve.grid.empty() ? NaN : curve.at(2).level};
  basis.weight_per_size = n > 0 ? fit_.sample_size / n : 1;
  basis.least_at_one = kind_ == DataKind::abundance ? 1 : 0;
  if (with_ends) {
    grid = size_grid_to(top, curve);
    for (double l : levels) runs.push_back(running_ends(grid, interval, band_quantiles(l), basis));
  }
  const bool banded = !fit_.band.empty();
  std::vector<Answer> out(at.size());
  CancellationPoll poll;  // an answer's own curves and sums poll as they run
  for (std::size_t i = 0; i < at.size(); ++i) {
    poll.tick(1);
    Answer &a = out[i];
    const double M = sizes[i];
    const double m = M / n;
    a.size = M;
    a.multiple = scale == SizeScale::sizes ? m : at[i];
    a.estimate = a.coverage = a.resampled = a.model = a.model_weight = NaN;
    if (with_ends) {
      a.lower.assign(levels.size(), NaN);
      a.upper.assign(levels.size(), NaN);
    }
    if (!(M >= 0) || !std::isfinite(M)) continue;
    if (M <= n) {
      a.estimate = M == n ? S : rarefy(histogram_, n, M).expected;
      a.model_weight = 0;
      if (M == n) a.resampled = a.model = S;
    } else if (!curve.grid.empty()) {
      a.estimate = curve.at(m).level;
      const CombinedLevel p = combined_level(fit_, m);
      a.resampled = p.resampled;
      a.model = p.model;
      a.model_weight = p.weight;
      if (banded) a.spread = band_parts(fit_, m, p);
    }
    if (M == n && banded) a.spread = band_parts(fit_, 1, combined_level(fit_, 1));
    a.coverage = coverage_at(M, curve);
    for (std::size_t l = 0; l < runs.size(); ++l) {
      const Ends e = ends_at(M, a.estimate, grid, runs[l], basis);
      a.lower[l] = e.lower;
      a.upper[l] = e.upper;
    }
  }
  return out;
}

Chao1 Estimate::chao1(double level) const {
  check_level(level, "level");
  return chao1_of(histogram_, size_, level);
}

double Estimate::size_at_coverage(double target) const {
  if (!(target > 0 && target < 1)) {
    throw ArgumentError("coverage", "value", "must lie strictly between 0 and 1");
  }
  const double n = size_;
  if (!(n > 0)) return NaN;
  // Coverage is continuous and non-decreasing in the size: the first size
  // reaching the target is found by bisection, to the last bit.
  double lo = 0, hi;
  CurveAboveSample curve = curve_;
  if (coverage_at(n, curve) >= target) {
    hi = n;
  } else {
    if (curve.grid.empty()) return NaN;
    curve = curve_to(limits::coverage_search_multiple);
    hi = limits::coverage_search_multiple * n;
    if (!(coverage_at(hi, curve) >= target)) return NaN;
    lo = n;
  }
  for (;;) {
    const double mid = lo + (hi - lo) / 2;
    if (!(mid > lo && mid < hi)) break;
    if (coverage_at(mid, curve) >= target) {
      hi = mid;
    } else {
      lo = mid;
    }
  }
  return hi;
}

std::vector<double> rarefied_distinct(const CountHistogram &histogram,
                                      const std::vector<double> &sizes) {
  validate_histogram(histogram);
  std::vector<double> out;
  out.reserve(sizes.size());
  for (double M : sizes) out.push_back(rarefy(histogram, M).expected);
  return out;
}

std::vector<double> rarefied_coverage(const CountHistogram &histogram,
                                      const std::vector<double> &sizes) {
  validate_histogram(histogram);
  const double n = histogram.sample_size();
  std::vector<double> out;
  out.reserve(sizes.size());
  for (double M : sizes) {
    out.push_back(M == n ? 1 - histogram.items_in(1) / n
                         : std::max(0.0, 1 - rarefy(histogram, M).slope));
  }
  return out;
}

}  // namespace lumaris

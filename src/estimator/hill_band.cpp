// hill_band.cpp: the resamples' spread of the Hill numbers (hill_band.h).
#include "../common/strict_fp.h"

#include "hill_band.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "../common/cancellation_poll.h"
#include "incidence_data.h"
#include "resampling.h"
#include "sample_statistics.h"

namespace lumaris {

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();

// The band's constants per order (index 1 and 2), chosen together on the
// accuracy benchmark's tune split (bench/README.md, orders: a grid of
// k = 0.8 ... 1.4, e = 0 ... 0.3, 2 ... 10 degrees of freedom, minimising
// the squared misses of the pooled coverage of both intervals at 95, 80
// and 50 % at 2 ... 100 times the sample, plus any family below 88 % at
// 95 %).
// k: the multiple of the resamples' spreads (the resampled counts' spread
// is about that of a fresh sample: k near 1).
constexpr double HILL_SPREAD_SCALE[3] = {NaN, 1.2, 0.9};
// e: the extrapolation's error as a share of how far it moved the estimate
// from the sample's own value.
constexpr double HILL_MOVE_SCALE[3] = {NaN, 0.08, 0.2};
// The degrees of freedom of the Student quantile of the estimate's error:
// order 1's errors are far heavier-tailed than normal ones (a few families
// are extrapolated with a bias well beyond the spread), order 2's less so.
constexpr double HILL_BAND_DF[3] = {NaN, 2, 6};

// Each of the resamples of the counts (resampling.h), each item seen at
// most T times for incidence data, read as a frequency sample.
template <class Each>
void each_count_resample(const HillResamples &r, Each &&each) {
  CancellationPoll poll;
  const double cap = r.kind == DataKind::incidence ? r.units : Inf;
  for (std::uint32_t b = 0; b < r.resamples; ++b) {
    const CountHistogram h = poisson_resample_counts(*r.histogram, r.seed, b, cap);
    if (h.j.empty()) continue;
    each(frequency_sample(h, r.kind, r.units));
    poll.tick(h.j.size() + 1);
  }
}

}  // namespace

double hill_value(const FrequencySample &s, int q, double M) {
  return M == s.size ? hill_observed(s, q) : hill_number(s, q, M);
}

double log_spread(std::vector<double> logs) {
  if (logs.size() < 2) return 0;
  return (quantile_of(logs, 0.84) - quantile_of(logs, 0.16)) / 2;
}

std::vector<double> hill_spread(const HillResamples &r, int q, const std::vector<double> &sizes) {
  std::vector<std::vector<double>> logs(sizes.size());
  CancellationPoll poll;
  each_count_resample(r, [&](const FrequencySample &s) {
    // Order 1 above the resample's size from its two entropies, made once
    // (the estimate's tail sum is the costly part).
    const bool order_one = q == 1;
    const double H_obs = order_one ? observed_entropy(s) : NaN;
    const double H_hat = order_one ? entropy_estimate(s) : NaN;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
      const double M = sizes[i];
      const double v = order_one && M > s.size ? order_one_extrapolated(s.size, M, H_obs, H_hat)
                                               : hill_value(s, q, M);
      if (std::isfinite(v) && v > 0) logs[i].push_back(std::log(v));
      poll.tick(s.histogram->j.size());
    }
  });
  std::vector<double> out;
  out.reserve(sizes.size());
  for (std::vector<double> &l : logs) out.push_back(log_spread(std::move(l)));
  return out;
}

double hill_confidence_half_width(int order, double t, double spread, double move) {
  const double a = HILL_SPREAD_SCALE[order] * spread, c = HILL_MOVE_SCALE[order] * move;
  return t * std::sqrt(a * a + c * c);
}

double hill_band_quantile(int order, double level) {
  return student_t_quantile((1 + level) / 2, HILL_BAND_DF[order]);
}

std::vector<Ends> hill_running_ends(const std::vector<HillBandPoint> &grid, Interval interval,
                                    double level, const HillBandBasis &b) {
  const double z = normal_quantile((1 + level) / 2);
  const double t = hill_band_quantile(b.order, level);
  const double k = HILL_SPREAD_SCALE[b.order], e = HILL_MOVE_SCALE[b.order];
  const double N = b.sample_size, D_N = b.observed;
  std::vector<Ends> run;
  run.reserve(grid.size());
  for (const HillBandPoint &p : grid) {
    const double M = p.size, D = p.estimate;
    // Where D(N) or D(M) is no value, the band is the spread's alone.
    const double move = std::fabs(std::log(D) - std::log(D_N));
    const double g = std::isfinite(move) ? move : 0.0;
    double h, top = Inf;
    if (interval == Interval::confidence) {
      h = hill_confidence_half_width(b.order, t, p.spread, g);
    } else if (M > N) {
      const double a = k * (M - N) / M * p.spread, c = e * g;
      const double v = b.observed_spread * b.observed_spread * N * (M - N) / (M * M);
      h = std::sqrt(t * t * (a * a + c * c) + z * z * k * k * v);
    } else if (M < N) {
      h = z * k * b.observed_spread * std::sqrt((N - M) / M);
      top = D_N;
    } else {
      h = 0;
    }
    // No spread (a NaN s(N) without the grid point N): the estimate alone.
    if (!std::isfinite(h)) h = 0;
    Ends r{D * std::exp(-h), std::min(top, D * std::exp(h))};
    if (!run.empty()) {
      const bool raw_lower = interval == Interval::prediction && M > N;
      r = {raw_lower ? r.lower : std::max(run.back().lower, r.lower),
           std::max(run.back().upper, r.upper)};
    }
    run.push_back(r);
  }
  return run;
}

double hill_asymptote_spread(const HillResamples &r, int q) {
  std::vector<double> logs;
  each_count_resample(r, [&](const FrequencySample &s) {
    const double v = hill_asymptote(s, q);
    if (std::isfinite(v) && v > 0) logs.push_back(std::log(v));
  });
  return log_spread(std::move(logs));
}

}  // namespace lumaris

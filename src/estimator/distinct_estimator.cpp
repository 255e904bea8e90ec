// distinct_estimator.cpp: the fit (every search the estimate needs, once)
// and its predictions (curves read from the fit, nothing searched again).
// The formulas are drawn in distinct_estimator.h.
#include "../common/strict_fp.h"

#include "distinct_estimator.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <math.h>  // lgamma_r

#include "../common/cancellation_poll.h"
#include "combined_level.h"
#include "resampling.h"
#include "sample_statistics.h"

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// The model's share on heavy tails and the share of design resamples from
// which they answer in full: the defaults of CombinationTuning
// (distinct_estimator.h). The model has no share below sigma = 0.5,
// TAIL_WEIGHT from 0.7 on, reached at 10 times the sample; below a share
// of 0.2 of design resamples with an estimate the model takes over in
// proportion. Chosen on the accuracy benchmark's tuning draws: the
// resampled fits level off too early on tails with sigma above about 1/2,
// and the model overshoots populations that run out below that.

// The band's log-scale half-widths (see the header): the weights of their
// parts and the degrees of freedom of the Student t quantile that scales
// the extrapolation's spread, chosen together (bench/band_calibration.R)
// on the accuracy benchmark's tuning draws so that both intervals cover at
// 50, 80 and 95 % at 2 to 100 times the sample, no family's 95 % interval
// below 88 %, the narrower band winning between equally calibrated ones.
// Extrapolation errors have heavier tails than a normal law: with normal
// quantiles a band right at 95 % covers 65 % at its 50 % level. The
// observed count's own noise, and the further draws' of the prediction,
// are sums of many small independent parts and keep the normal quantile.
// Where the sample's own curves and the model disagree, the estimate's
// error is mostly a bias towards one of them (heavy tails: the resampled
// curves level off too early and the truth lies near the model), so the
// band reaches towards each component by its own weight, on the normal
// quantile.
constexpr double SPREAD_RESAMPLES = 0.19;
constexpr double SPREAD_CANDIDATES = 0.28;
constexpr double SPREAD_OBSERVED = 1.14;
constexpr double SPREAD_EXTENSION = 1.36;
constexpr double SPREAD_UNANSWERED = 0.10;
constexpr double SPREAD_GROWTH = 0.025;
constexpr double BAND_DEGREES_OF_FREEDOM = 3.95;
constexpr double REACH_ABOVE = 0.48;
constexpr double REACH_BELOW = 0.12;

// The grid along which the band's ends and the coverage are made
// non-decreasing: BAND_GRID_POINTS points from m = 1 to the horizon, evenly
// spaced in log m, on at the same spacing up to BAND_FINE_LIMIT times the
// sample, then doubling (so that a size of 10^300 reads some 1,200 points,
// not 14,000).
constexpr int BAND_GRID_POINTS = 96;
constexpr double BAND_HORIZON = 101;
constexpr double BAND_FINE_LIMIT = 1e4;

// lgamma through the reentrant lgamma_r: plain lgamma writes the global
// signgam, a data race between threads fitting at once. Positive arguments
// only.
double log_gamma(double x) {
  int sign;
  return ::lgamma_r(x, &sign);
}

double clamp01(double x) { return x < 0 ? 0 : (x > 1 ? 1 : x); }

// One curve's evaluation as the cancellation poll counts it: a recurrence
// step per coefficient.
std::uint64_t evaluation_work(const LadderFit &f) noexcept {
  return f.approximant.cf_coeffs.size() + f.approximant.offset_coeffs.size() + 1;
}

using PointParts = CombinedLevel;

// Relative step of the numerical derivative behind the coverage.
constexpr double DERIVATIVE_STEP = 1e-4;

}  // namespace

// Grid point k.
double band_grid_point(int k) {
  static const double step = std::log(BAND_HORIZON) / BAND_GRID_POINTS;
  static const int fine = static_cast<int>(std::ceil(std::log(BAND_FINE_LIMIT) / step));
  if (k <= fine) return std::exp(k * step);
  return std::exp(fine * step + (k - fine) * std::log(2.0));
}

double derivative_step() { return DERIVATIVE_STEP; }

double observed_spread_weight() { return SPREAD_OBSERVED; }
double extension_spread_weight() { return SPREAD_EXTENSION; }
double reach_above_weight() { return REACH_ABOVE; }
double reach_below_weight() { return REACH_BELOW; }

ComponentReach component_reach(const CombinedLevel &p, double level) {
  ComponentReach r;
  if (!(level > 0) || !std::isfinite(level)) return r;
  for (double c : {p.resampled, p.model}) {
    if (!(c > 0) || !std::isfinite(c)) continue;
    if (c > level) r.above = std::max(r.above, std::log(c / level));
    if (c < level) r.below = std::max(r.below, std::log(level / c));
  }
  return r;
}

BandQuantiles band_quantiles(double level) {
  return {normal_quantile((1 + level) / 2),
          student_t_quantile((1 + level) / 2, BAND_DEGREES_OF_FREEDOM)};
}

double extrapolation_spread(const BandParts &q, double m) {
  const double a = SPREAD_RESAMPLES * q.resamples, c = SPREAD_CANDIDATES * q.candidates,
               u = SPREAD_UNANSWERED * q.unanswered;
  return std::sqrt(a * a + c * c + u * u) * (1 + SPREAD_GROWTH * std::log(m));
}

CombinedLevel combined_level(const DistinctEstimate &fit, double m) {
  PointParts p;
  if (!(m >= 1)) return p;
  const double t = m - 1;
  const double S = fit.distinct;
  if (fit.status == EstimateStatus::observed) {
    p.resampled = p.estimate = S;
    p.weight = 0;
    p.model = fit.model.identified() ? S + fit.model.new_items(t) : NaN;
    return p;
  }
  std::vector<double> news;
  news.reserve(fit.design.size());
  CancellationPoll poll;
  for (const LadderFit &r : fit.design) {
    if (r.kind != LadderFit::none) news.push_back(r.new_items(t));
    poll.tick(evaluation_work(r));
  }
  const double share = fit.design_share();
  if (!news.empty()) p.resampled = S + median_of(news);
  const bool with_model = fit.settings.fallback && fit.model.identified();
  if (with_model) p.model = S + fit.model.new_items(t);
  const bool model_ok = with_model && std::isfinite(p.model) && p.model > 0;
  const bool resampled_ok = std::isfinite(p.resampled) && p.resampled > 0;
  if (!model_ok) {
    p.weight = 0;
    p.estimate = resampled_ok ? p.resampled : NaN;
    return p;
  }
  const CombinationTuning &k = fit.settings.tuning;
  const double growth = k.smooth_growth
                            ? std::log(m) / (std::log(m) + std::log(k.tail_full_multiple))
                            : std::min(1.0, std::log(m) / std::log(k.tail_full_multiple));
  double tail = k.tail_weight * clamp01((fit.model.fit.sigma - k.tail_sigma_low) / k.tail_sigma_span) *
                growth;
  if (k.fit_weight > 0 && std::isfinite(fit.model_deviance)) {
    const double goodness = std::exp(-fit.model_deviance / (FIT_CLASSES * k.fit_scale)) *
                            clamp01((fit.model.fit.sigma - k.fit_sigma_low) / k.fit_sigma_span);
    tail = 1 - (1 - tail) * (1 - k.fit_weight * goodness * growth);
  }
  p.weight = 1 - (1 - tail) * std::min(1.0, share / k.share_full);
  if (!resampled_ok) {
    p.weight = 1;
    p.estimate = p.model;
    return p;
  }
  // Never below the observed count: both parts are at least S, and the
  // log-scale mean of two values equal to S may round just under it.
  p.estimate = std::max(S, std::exp((1 - p.weight) * std::log(p.resampled) +
                                    p.weight * std::log(p.model)));
  return p;
}

static PointParts point_at(const DistinctEstimate &fit, double m) {
  return combined_level(fit, m);
}

// The parts of the band's log-scale spread at m, unweighted.
BandParts band_parts(const DistinctEstimate &fit, double m, const PointParts &p) {
  const double t = m - 1;
  const double S = fit.distinct;
  BandParts parts;
  std::vector<double> logs;
  CancellationPoll poll;
  for (const LadderFit &r : fit.band) {
    poll.tick(evaluation_work(r));
    if (r.kind == LadderFit::none) continue;
    const double v = S + r.new_items(t);
    if (v > 0 && std::isfinite(v)) logs.push_back(std::log(v));
  }
  parts.resamples =
      logs.size() >= 2 ? (quantile_of(logs, 0.84) - quantile_of(logs, 0.16)) / 2 : 0.0;
  std::vector<double> cands;
  for (const LadderFit &c : fit.candidates) {
    poll.tick(evaluation_work(c));
    if (c.kind == LadderFit::none) continue;
    const double v = S + c.new_items(t);
    if (v > 0 && std::isfinite(v)) cands.push_back(std::log(v));
  }
  if (std::isfinite(p.model) && p.model > 0) cands.push_back(std::log(p.model));
  if (std::isfinite(p.resampled) && p.resampled > 0) cands.push_back(std::log(p.resampled));
  parts.candidates = standard_deviation_of(cands);
  parts.observed = std::sqrt(fit.observed_variance) / p.estimate;
  parts.unanswered = (1 - fit.design_share()) * std::log(m);
  return parts;
}

// The band's log-scale half-width at quantiles z (normal) and t (Student)
// of one level: the observed count's own noise on a normal law, the
// extrapolation's spread on the heavier-tailed one (the band's formula).
static double band_half_width(const BandParts &q, double m, double z, double t) {
  const double observed = z * SPREAD_OBSERVED * q.observed;
  const double extrapolation = t * extrapolation_spread(q, m);
  return std::sqrt(observed * observed + extrapolation * extrapolation);
}

bool CombinationTuning::is_default() const noexcept {
  const CombinationTuning d;
  return tail_weight == d.tail_weight && tail_sigma_low == d.tail_sigma_low &&
         tail_sigma_span == d.tail_sigma_span && tail_full_multiple == d.tail_full_multiple &&
         share_full == d.share_full && fit_weight == d.fit_weight && fit_scale == d.fit_scale &&
         fit_sigma_low == d.fit_sigma_low && fit_sigma_span == d.fit_sigma_span &&
         smooth_growth == d.smooth_growth;
}

bool CombinationTuning::valid() const noexcept {
  const auto within = [](double x, double low, double high) { return x >= low && x <= high; };
  const double huge = std::numeric_limits<double>::max();
  return within(tail_weight, 0, 1) && within(tail_sigma_low, -huge, huge) &&
         tail_sigma_span > 0 && within(tail_sigma_span, 0, huge) && tail_full_multiple > 1 &&
         within(tail_full_multiple, 1, huge) && share_full > 0 && within(share_full, 0, 1) &&
         within(fit_weight, 0, 1) && fit_scale > 0 && within(fit_scale, 0, huge) &&
         within(fit_sigma_low, -huge, huge) && fit_sigma_span > 0 && within(fit_sigma_span, 0, huge);
}

double model_fit_deviance(const ModelComponent &model, const CountHistogram &histogram) {
  if (!model.identified()) return NaN;
  const PitmanYorFit &f = model.fit;
  // Away from the gamma function's poles (sigma -> 1, theta -> -sigma on
  // the parameter space's edge): no deviance there.
  if (!std::isinf(f.sigma) && !(1 - f.sigma > 0 && f.theta + f.sigma > 0 && f.theta + 1 > 0)) {
    return NaN;
  }
  const double n = histogram.sample_size();
  const std::vector<double> h = histogram.dense_prefix(FIT_CLASSES);
  double deviance = 0;
  for (int j = 1; j <= FIT_CLASSES && j <= n; ++j) {
    // log C(n, j), then the log of the expected count.
    const double choose = log_gamma(n + 1) - log_gamma(j + 1.0) - log_gamma(n - j + 1);
    double log_e;
    if (std::isinf(f.sigma)) {
      const double N = f.species;
      log_e = std::log(N) + choose - j * std::log(N) + (n - j) * std::log1p(-1 / N);
    } else {
      const double s = f.sigma, t = f.theta;
      log_e = choose + log_gamma(j - s) - log_gamma(1 - s) +
              (j < n ? log_gamma(t + s + n - j) - log_gamma(t + s) : 0.0) -
              (log_gamma(t + n) - log_gamma(t + 1));
    }
    const double e = std::exp(log_e);
    const double o = h[static_cast<std::size_t>(j)];
    if (!std::isfinite(e)) return NaN;
    deviance += o > 0 ? o * std::log(o / e) - (o - e) : e;
  }
  return 2 * deviance;
}

double DistinctEstimate::design_share() const noexcept {
  if (design.empty()) return 0;
  double k = 0;
  for (const LadderFit &r : design) k += r.kind != LadderFit::none;
  return k / static_cast<double>(design.size());
}

double fit_bytes(const LadderFit &f) noexcept {
  const ContinuedFraction &a = f.approximant;
  return static_cast<double>(sizeof(double)) *
         static_cast<double>(a.ps_coeffs.capacity() + a.cf_coeffs.capacity() +
                             a.offset_coeffs.capacity());
}

DistinctEstimate estimate_distinct(const CountHistogram &histogram,
                                   const EstimatorSettings &settings) {
  return estimate_distinct(histogram, settings, AllocationHook());
}

DistinctEstimate estimate_distinct(const CountHistogram &histogram,
                                   const EstimatorSettings &settings,
                                   const AllocationHook &allocated) {
  auto account = [&](double bytes) {
    if (allocated) allocated(bytes);
  };
  auto made = [&](LadderFit f) {
    account(fit_bytes(f));
    return f;
  };
  DistinctEstimate fit;
  fit.settings = settings;
  fit.distinct = histogram.distinct();
  fit.sample_size = histogram.sample_size();
  const unsigned long long M = settings.max_degree;
  fit.ladder = settings_ladder(settings.diagonal, M, settings.fallback, settings.odd_degrees);
  const std::vector<double> dense = histogram.dense_prefix(static_cast<std::size_t>(M));
  account(static_cast<double>(sizeof(double)) * static_cast<double>(dense.capacity()));
  fit.single = made(fit_ladder(dense, fit.ladder, settings.fallback, settings.method));
  account(static_cast<double>(sizeof(LadderFit)) * static_cast<double>(fit.ladder.size()));
  fit.candidates.reserve(fit.ladder.size());
  for (const SearchSetting &s : fit.ladder) {
    fit.candidates.push_back(made(fit_ladder(dense, {s}, false, settings.method)));
  }
  fit.model = fit_model_component(histogram);
  fit.model_deviance = model_fit_deviance(fit.model, histogram);
  if (fit.distinct == 0) {
    fit.status = EstimateStatus::none;  // nothing observed: nothing to extrapolate
  } else if (fit.single.kind == LadderFit::observed) {
    fit.status = EstimateStatus::observed;
  } else {
    account(static_cast<double>(sizeof(LadderFit)) * K_DESIGN);
    fit.design.reserve(K_DESIGN);
    for (std::uint32_t b = 0; b < K_DESIGN; ++b) {
      fit.design.push_back(made(fit_ladder(
          poisson_resample(dense, DESIGN_KEY, RandomPurpose::design_resample, b), fit.ladder,
          settings.fallback, settings.method)));
    }
    const bool model = settings.fallback && fit.model.identified();
    fit.status = fit.design_share() > 0 ? EstimateStatus::combined
                 : model               ? EstimateStatus::model
                                       : EstimateStatus::none;
  }
  // Var(S_obs) under Poisson sampling: the new items at twice the sample,
  // and never less than what the observed items carry themselves.
  double seen = 0;
  for (std::size_t k = 0; k < histogram.j.size(); ++k) {
    const double e = std::exp(-histogram.j[k]);
    seen += histogram.n[k] * e * -std::expm1(-histogram.j[k]);
  }
  const double at_two = point_at(fit, 2).estimate - fit.distinct;
  fit.observed_variance = std::isfinite(at_two) ? std::max(at_two, seen) : seen;
  if (fit.status != EstimateStatus::none) {
    account(static_cast<double>(sizeof(LadderFit)) * settings.bootstrap);
    fit.band.reserve(settings.bootstrap);
    for (std::uint32_t b = 0; b < settings.bootstrap; ++b) {
      fit.band.push_back(made(fit_ladder(
          poisson_resample(dense, settings.seed, RandomPurpose::band_resample, b), fit.ladder,
          settings.fallback, settings.method)));
    }
  }
  return fit;
}

std::vector<SizePrediction> predict_distinct(const DistinctEstimate &fit,
                                             const std::vector<double> &multiples,
                                             const std::vector<double> &levels) {
  std::vector<SizePrediction> out(multiples.size());
  const bool banded = !fit.band.empty() && fit.status != EstimateStatus::none;
  std::vector<double> zs, ts;
  for (double level : levels) {
    zs.push_back(normal_quantile((1 + level) / 2));
    ts.push_back(student_t_quantile((1 + level) / 2, BAND_DEGREES_OF_FREEDOM));
  }
  const double S = fit.distinct, n = fit.sample_size;
  // The raw band at m, per level, before the running maximum.
  auto raw_band = [&](double m, const PointParts &p, std::vector<double> &low,
                      std::vector<double> &high) {
    const BandParts parts = band_parts(fit, m, p);
    for (std::size_t l = 0; l < zs.size(); ++l) {
      const double half = band_half_width(parts, m, zs[l], ts[l]);
      const double ceiling = S + ts[l] * std::sqrt(fit.observed_variance) + (m - 1) * n;
      low[l] = std::max(S, p.estimate * std::exp(-half));
      high[l] = std::min(p.estimate * std::exp(half), ceiling);
    }
  };
  // The band's ends and the coverage are the running maxima of their raw
  // values over the fixed grid g_k (band_grid_point()), interpolated
  // linearly in log m between grid points:
  // non-decreasing, and the same grid whatever else is asked, so a size's
  // numbers never depend on the others. The lower end is then held at most
  // at the estimate, the upper at least at it (both still non-decreasing:
  // the estimate is). The coverage's running maximum changes it only where
  // the median of the resampled curves is not concave, and its slope rises
  // for a stretch.
  double top = 1;
  for (double m : multiples) {
    if (m >= 1 && std::isfinite(m)) top = std::max(top, m);
  }
  // 1 - C(m) = E'(m) / n, the reported curve's slope per draw, by a central
  // difference (one-sided at m = 1).
  auto raw_coverage = [&](double m) {
    const double h = DERIVATIVE_STEP * m;
    const double below = m - h >= 1 ? m - h : m;
    const double slope = (point_at(fit, m + h).estimate - point_at(fit, below).estimate) /
                         ((m + h - below) * n);
    return clamp01(1 - slope);
  };
  const bool estimated = fit.status != EstimateStatus::none;
  std::vector<double> grid;
  std::vector<std::vector<double>> grid_low, grid_high;  // prefix maxima, per grid point
  std::vector<double> grid_coverage;                     // prefix maxima, per grid point
  if (estimated) {
    std::vector<double> low(zs.size()), high(zs.size());
    std::vector<double> run_low(zs.size(), S), run_high(zs.size(), S);
    double run_coverage = 0;
    for (int k = 0;; ++k) {
      const double g = band_grid_point(k);
      const PointParts p = point_at(fit, g);
      if (std::isfinite(p.estimate)) {
        const double c = raw_coverage(g);
        if (c > run_coverage) run_coverage = c;
        if (banded) {
          raw_band(g, p, low, high);
          for (std::size_t l = 0; l < zs.size(); ++l) {
            run_low[l] = std::max(run_low[l], low[l]);
            run_high[l] = std::max(run_high[l], high[l]);
          }
        }
      }
      grid.push_back(g);
      grid_coverage.push_back(run_coverage);
      grid_low.push_back(run_low);
      grid_high.push_back(run_high);
      if (g >= top) break;
    }
  }
  for (std::size_t i = 0; i < multiples.size(); ++i) {
    const double m = multiples[i];
    SizePrediction &r = out[i];
    r.multiple = m;
    const PointParts p = point_at(fit, m);
    r.estimate = p.estimate;
    r.resampled = p.resampled;
    r.model = p.model;
    r.model_weight = p.weight;
    r.coverage = NaN;
    r.lower.assign(levels.size(), NaN);
    r.upper.assign(levels.size(), NaN);
    // No coverage or band at an infinite size (the grid does not reach it).
    if (!estimated || !std::isfinite(p.estimate) || !(m >= 1) || !std::isfinite(m)) continue;
    // The grid interval [g_k, g_(k+1)] holding m, and m's place in it on
    // the log scale.
    const std::size_t after = std::min<std::size_t>(
        grid.size() - 1,
        static_cast<std::size_t>(std::lower_bound(grid.begin(), grid.end(), m) - grid.begin()));
    const std::size_t before = after > 0 ? after - 1 : 0;
    const double u = after == before ? 0 : (std::log(m) - std::log(grid[before])) /
                                               (std::log(grid[after]) - std::log(grid[before]));
    r.coverage = grid_coverage[before] + u * (grid_coverage[after] - grid_coverage[before]);
    if (!banded) continue;
    r.spread = band_parts(fit, m, p);
    for (std::size_t l = 0; l < levels.size(); ++l) {
      const double lo = grid_low[before][l] + u * (grid_low[after][l] - grid_low[before][l]);
      const double hi = grid_high[before][l] + u * (grid_high[after][l] - grid_high[before][l]);
      r.lower[l] = std::max(S, std::min(lo, p.estimate));
      r.upper[l] = std::max(hi, p.estimate);
    }
  }
  return out;
}

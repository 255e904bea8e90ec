// distinct_estimator.h: the package's one estimator of the distinct count
// of a larger sample, with its band.
//
// For m >= 1 times the observed sample (n draws, S distinct items):
//
//   Point estimate. K_DESIGN resamples of the histogram, always the same
//   ones (drawn from the counter-based stream under the fixed key
//   DESIGN_KEY, so the estimate depends on the data alone), are each fitted
//   on the settings ladder (settings_ladder.h); B(m) = S + the median of
//   their new items at m. The Pitman-Yor model P(m) (model_component.h)
//   is combined with it on the log scale,
//     E(m) = exp((1 - w(m)) log B(m) + w(m) log P(m)),
//     w(m) = 1 - (1 - TAIL_WEIGHT r(sigma) g(m)) q(s),
//   r(sigma) = clamp((sigma - TAIL_SIGMA_LOW) / TAIL_SIGMA_SPAN, 0, 1) (heavy
//   tails, where continued-fraction curves level off too early),
//   g(m) = min(1, log m / log TAIL_FULL_MULTIPLE) (the model's share grows
//   with the distance from the sample), and q(s) = min(1, s / SHARE_FULL),
//   s the share of design resamples with an estimate (few such resamples
//   speak only for themselves; none leave the model alone). Every weight is
//   continuous in the data: neighbouring samples get neighbouring answers.
//   The constants are CombinationTuning's (below), which can add a share
//   that follows the model's fit of the low count classes.
//
//   Band at level L. On the log scale, around E(m), with z and q the
//   quantiles at (1 + L) / 2 of the normal law and of Student's law with
//   BAND_DEGREES_OF_FREEDOM, the half-width is
//     h(m)^2 = (z SPREAD_OBSERVED sqrt(V) / E(m))^2 + q^2 x(m)^2,
//     x(m)^2 = [(SPREAD_RESAMPLES s_b(m))^2 + (SPREAD_CANDIDATES s_c(m))^2
//            + (SPREAD_UNANSWERED (1 - s) log m)^2] (1 + SPREAD_GROWTH log m)^2:
//   V the variance of the observed count (E(2) - S under Poisson sampling,
//   at least sum_j h_j e^-j (1 - e^-j)), s_b the resamples' spread (half the
//   16-84 % quantile range of the log estimates of the band's B seeded
//   resamples), s_c the standard deviation of the log curves of the ladder's
//   candidates, the model and B(m), and the last part widening the band of a
//   sample whose design resamples often find no acceptable curve, the more
//   the further out. lower = max(S, E e^-h), upper = min(E e^h,
//   S + q sqrt(V) + (m - 1) n); both are made non-decreasing in m by their
//   running maximum from m = 1 on a fixed grid. (This is the band of
//   predict_distinct(); the typed result's intervals, estimate.h, add the
//   reach towards the components on each side.)
//
//   Coverage of the curve itself: 1 - C(m) = dE/d(draws) = E'(m) / n, held
//   non-decreasing in m (the running maximum on the band's grid, between
//   its points interpolated in log m) where the median of the resampled
//   curves is not concave.
// The numbers hosts and C++ users read are lumaris::Estimate's
// (estimate.h): it fits through estimate_distinct() and builds the curve at
// every size, its coverage and its intervals from the fit.
#ifndef LUMARIS_DISTINCT_ESTIMATOR_H
#define LUMARIS_DISTINCT_ESTIMATOR_H

#include "../common/export.h"

#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

#include "histogram_input.h"
#include "model_component.h"
#include "settings_ladder.h"

// The constants of the combination of the resampled fits and the model
// (the formula above), as one record so that a benchmark can try others;
// the defaults are the estimator's. With fit_weight > 0 the model's share
// on the tail also grows with how well the fitted model reproduces the
// sample's low count classes:
//   tail(m) = 1 - (1 - TAIL_WEIGHT r(sigma) g(m)) (1 - fit_weight phi f(sigma) g(m)),
//   phi = exp(-D / (FIT_CLASSES fit_scale)),
//   f(sigma) = clamp((sigma - fit_sigma_low) / fit_sigma_span, 0, 1) (a
//   small sample of a population that runs out fits any model well),
// D the deviance of h_1 ... h_FIT_CLASSES against the model's expected
// counts (model_fit_deviance()); with smooth_growth, g(m) = log m / (log m
// + log TAIL_FULL_MULTIPLE), which has no corner in m.
struct CombinationTuning {
  double tail_weight = 0.8;
  double tail_sigma_low = 0.5;
  double tail_sigma_span = 0.2;
  double tail_full_multiple = 10;
  double share_full = 0.2;
  double fit_weight = 0;
  double fit_scale = 1;
  double fit_sigma_low = -1;
  double fit_sigma_span = 1;
  bool smooth_growth = false;

  bool is_default() const noexcept;
  // Every constant finite and in its range: weights in [0, 1], the span,
  // the share and the scale above 0 (the share at most 1), the full
  // multiple above 1.
  bool valid() const noexcept;
};

struct EstimatorSettings {
  int diagonal = 0;
  unsigned long long max_degree = 100;  // searched over h_1 ... h_M, zeros past J
  bool fallback = true;
  bool odd_degrees = false;
  SearchMethod method = SearchMethod::histogram;
  unsigned bootstrap = 200;  // the band's resamples; 0: no band
  std::uint64_t seed = 0;    // the band's stream key
  CombinationTuning tuning;  // the combination's constants
};

// How the estimate was reached.
enum class EstimateStatus : int {
  none = 0,      // no estimate
  combined = 1,  // resampled fits, with the model's share where it has one
  model = 2,     // the model alone: no design resample has an estimate
  observed = 3,  // no singletons: the observed count at every size
};

struct LUMARIS_API DistinctEstimate {
  double distinct = 0;
  double sample_size = 0;
  double observed_variance = 0;
  EstimatorSettings settings;
  std::vector<SearchSetting> ladder;
  LadderFit single;                     // the sample's own fit on the ladder
  std::vector<LadderFit> candidates;    // each ladder setting alone on the sample
  std::vector<LadderFit> design;        // K_DESIGN fixed resamples
  std::vector<LadderFit> band;          // the band's seeded resamples
  ModelComponent model;
  // The model's deviance on the low count classes (NaN where it is not
  // identified); read only where settings.tuning.fit_weight > 0.
  double model_deviance = std::numeric_limits<double>::quiet_NaN();
  EstimateStatus status = EstimateStatus::none;

  double design_share() const noexcept;
};

// The parts of the band's log-scale spread at one size, before their
// weights: the band's resamples' spread s_b, the candidates' spread s_c,
// sqrt(V) / E(m) and (1 - s) log m.
struct BandParts {
  double resamples = std::numeric_limits<double>::quiet_NaN();
  double candidates = std::numeric_limits<double>::quiet_NaN();
  double observed = std::numeric_limits<double>::quiet_NaN();
  double unanswered = std::numeric_limits<double>::quiet_NaN();
};

// One size's numbers. lower and upper hold one value per level.
struct SizePrediction {
  double multiple;
  double estimate;
  double resampled;     // B(m)
  double model;         // P(m)
  double model_weight;  // w(m)
  double coverage;      // 1 - E'(m) / n
  std::vector<double> lower, upper;
  BandParts spread;     // NaN without a band
};

LUMARIS_API DistinctEstimate estimate_distinct(const CountHistogram &histogram,
                                   const EstimatorSettings &settings);

// The same fit, telling `allocated` the bytes it takes as it takes them:
// each vector of fits before its storage is reserved, each fit's
// coefficients once the fit is made. The hook may throw to stop the fit
// (everything built so far is released).
using AllocationHook = std::function<void(double bytes)>;
LUMARIS_API DistinctEstimate estimate_distinct(const CountHistogram &histogram,
                                               const EstimatorSettings &settings,
                                               const AllocationHook &allocated);

// The bytes a fit holds beyond its own struct: its coefficient vectors.
double fit_bytes(const LadderFit &fit) noexcept;

// The estimate and bands at each multiple (>= 1; others give NaN, and an
// infinite one has no coverage and no band), for each level in (0, 1): the
// fit's components read directly, without lumaris::Estimate's curve, which
// is what hosts report.
LUMARIS_API std::vector<SizePrediction> predict_distinct(const DistinctEstimate &fit,
                                             const std::vector<double> &multiples,
                                             const std::vector<double> &levels);

// The deviance 2 sum_j [h_j log(h_j / e_j) - (h_j - e_j)] over the count
// classes j = 1 ... FIT_CLASSES, e_j the model's expected number of items
// seen j times in n draws (for sigma > -inf, C(n, j) (1 - sigma)_(j-1)
// (theta + sigma)_(n-j) / (theta + 1)_(n-1); in the uniform limit N times
// the binomial probability of j in n at 1/N); NaN where not identified.
LUMARIS_API double model_fit_deviance(const ModelComponent &model, const CountHistogram &histogram);
constexpr int FIT_CLASSES = 10;

// Fixed resamples of the point estimate and their stream key.
constexpr unsigned K_DESIGN = 100;
constexpr std::uint64_t DESIGN_KEY = 0x6c756d6172697321ull;

#endif  // LUMARIS_DISTINCT_ESTIMATOR_H

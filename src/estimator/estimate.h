// estimate.h: the whole answer for one sample, as one typed result.
//
// lumaris::Estimate is fitted once from a count histogram and one Settings
// object (validated here, naming the offending argument), and answers at
// every sample size M >= 0 draws: the expected distinct count, its coverage,
// a confidence or a prediction interval at any level, the components it is
// made of, Chao1 and the size at which a coverage is reached. Hosts (R,
// Python, the command line, C++ users) read these numbers; none of them
// computes one.
//
// Write n for the sample size, S for its distinct items, h_j for the number
// of items seen j times, m = M / n for the multiple of the sample.
//
// The curve E(M).
//   Below and at the sample (0 <= M <= n), exact rarefaction (Hurlbert 1971;
//   Heck, van Belle and Simberloff 1975):
//     E(M) = sum_j h_j (1 - p_j(M)),
//     p_j(M) = C(n - j, M) / C(n, M)
//            = Gamma(n - j + 1) Gamma(n - M + 1) / (Gamma(n + 1) Gamma(n - M - j + 1)),
//   the gamma-function continuation in M, and p_j(M) = 0 from M = n - j + 1
//   on (the subsample cannot miss the item). E(0) = 0, E(1) = 1, E(n) = S.
//   For whole j, p_j is the product prod_{i<j} (n - M - i) / (n - i) of
//   positive decreasing factors, so every term is concave and E is concave.
//   Its slope per draw is
//     D(M) = sum_j h_j p_j(M) [psi(n - M + 1) - psi(n - M - j + 1)],
//   which tends to h_1 / n at M = n.
//   Above the sample, the curve is built from its slope, so that it is
//   non-decreasing and concave by construction: on the fixed grid
//   g_0 = 1 < g_1 < ... of multiples (the same for every call), the slope per
//   multiple is
//     s_0 = h_1,   s_k = min(s_{k-1}, max(0, r(g_k))),
//   r the slope of the combined level R(m)^(1-w) P(m)^w of the resampled
//   fits and the model (distinct_estimator.h); between grid points the slope
//   is linear in m and E(m) = S + its integral from 1 (exact, piecewise
//   quadratic). So the slope is continuous through n (h_1 / n per draw on
//   both sides) and never rises.
//
// Coverage: 1 - D(M) everywhere (the chance that draw M + 1 is of an item
// already seen), D the reported curve's slope per draw: continuous through n,
// non-decreasing in M.
//
// Intervals, at level L, with z and t the quantiles at (1 + L) / 2 of the
// normal law and of Student's law (distinct_estimator.h), V the observed
// count's variance and x(m) the extrapolation's log-scale spread
// (distinct_estimator.h; 0 at m = 1):
//   Above n each end adds the reach towards the combination's component
//   on its side (the resampled fits' level or the model's, whichever lies
//   beyond the estimate there): h_side^2 = h^2 + (z a_side r_side)^2, r the
//   log distance from the estimate to that component (0 where none lies on
//   that side), a_side = REACH_ABOVE or REACH_BELOW (distinct_estimator.h).
//   confidence: for the population's expected count at M. Log-scale
//     half-width h^2 = (z c_obs sqrt(V(M)) / E)^2 + t^2 x(m)^2 with
//     V(M) = V for M >= n; below it, with D = E(2n) - S and f = M / n,
//     V(M) = f (E(2M) - E(M)) min(1, V / D) + f^2 max(0, V - D): Hoeffding's
//     bound on a U-statistic's variance, (M / n) times one subsample's
//     count's, met at n (f^2 V where D is not positive); ends E e^-h,
//     min(E e^h, S + t sqrt(V) +
//     max(0, M - n)). It straddles S at n.
//   prediction: for the count this sample, extended to M by further draws
//     (or subsampled to M), will show. Above n the observed part is the
//     further draws' own noise, V_p(m) = E((2m - 1) n) - E(m n); below n it
//     is the subsample's, sum_j h_j p_j (1 - p_j), and the upper end is at
//     most S; its weight is c_ext (SPREAD_EXTENSION), not c_obs. Exactly [S, S] at n, never below S above it.
//   Both: the running maxima of the raw ends over one fixed grid of sizes
//   from one draw up (so a size's band never depends on the other sizes
//   asked for), interpolated linearly in log M between grid points, then
//   lower = max(1, min(lo, E)), upper = min(M, max(hi, E)) for M >= 1 (a
//   single draw gives [1, 1]), and [E, E] below one draw.
//
// Incidence data (Settings::data, incidence_data.h): the histogram holds
// Q_k species found in exactly k of T sampling units, and everything above
// reads with n the number of units T (sizes are units, multiples are of T)
// and W = U = sum_k k Q_k incidences where a weight belongs: coverage
// 1 - D(M) T / U (the share of a further unit's incidences that are of
// species already seen), the ceilings S + ... + (M - T) U / T, the upper end
// at most M U / T (no more species than incidences in expectation), and no
// floor of one species at one unit (a unit may hold none); below one unit
// the ends are those at one unit in proportion to the estimate (from
// [0, 0] at no units; a unit's count is not 1 as a draw's is). Chao1 is then
// Chao2. For draws W = n, and every number is the same as without the
// distinction.
//
// Diversity of order q (hill_numbers.h, hill_band.h): order 0 is the
// distinct count above; orders 1 and 2 are the Hill numbers (the
// exponential of Shannon entropy and the inverse Simpson concentration),
// interpolated below the sample, the sample's own value at it and
// extrapolated above it, with a log-scale confidence band and prediction
// interval from the band's resamples and the extrapolation's own move. Their asymptotes: order 0 Chao1 (Chao2) with its own
// interval, a lower bound of the population's count, which the curve at the
// horizon (101 times the sample: the expected count of a finite, larger
// sample) may lie above or below: above where the tail is long (Chao1
// bounds, it does not estimate), below where the sample has seen nearly
// everything (the curve approaches the population's count from below);
// order 1 exp(Chao, Wang and Jost's entropy); order 2 the unbiased Simpson
// inverse; both with the resamples' band.
#ifndef LUMARIS_ESTIMATE_H
#define LUMARIS_ESTIMATE_H

#include "../common/export.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "curve_above_sample.h"
#include "distinct_estimator.h"
#include "hill_numbers.h"
#include "histogram_input.h"

namespace lumaris {

// Defaults and limits: every host reads these (R and Python through their
// bindings), none writes its own.
namespace defaults {
inline constexpr int diagonal = -1;
inline constexpr unsigned long long max_degree = 100;
inline constexpr long long bootstrap = 200;
inline constexpr double level = 0.95;
inline constexpr double horizon = 101;  // multiples up to which every curve is checked
}  // namespace defaults

namespace limits {
inline constexpr unsigned long long min_max_degree = 3;
inline constexpr unsigned long long max_search_degree = 100000;
inline constexpr double max_sizes = 1e7;              // sizes one predict() call answers
inline constexpr double max_fit_bytes = 2147483648.0;  // memory one fit may hold
inline constexpr double max_count = 9007199254740992.0;  // 2^53: counts and sample sizes
inline constexpr double coverage_search_multiple = 1e4;  // size_at_coverage() looks this far
}  // namespace limits

// Every constant above as (name, value), in a fixed order: the bindings
// export this list, and the hosts' tests compare their defaults with it.
LUMARIS_API std::vector<std::pair<std::string, double>> constants();

// A setting or input refused: `argument` names it as the hosts call it
// ("x", "diagonal", "max_degree", "bootstrap", "level", "seed", "sizes",
// "multiples", "levels", "state", "interval", "coverage", "method",
// "max_bytes", "data", "units", "order"); `kind` is the class of the error:
// "type", "value" or "memory".
class LUMARIS_API ArgumentError : public std::invalid_argument {
 public:
  ArgumentError(std::string argument, std::string kind, const std::string &message);
  const std::string &argument() const noexcept { return argument_; }
  const std::string &kind() const noexcept { return kind_; }

 private:
  std::string argument_, kind_;
};

struct Settings {
  int diagonal = defaults::diagonal;
  // 0: the default. A larger request is lowered to what the sample allows:
  // max(largest count, the default), at most limits::max_search_degree.
  unsigned long long max_degree = 0;
  SearchMethod method = SearchMethod::histogram;
  bool fallback = true;
  bool odd_degrees = false;
  long long bootstrap = defaults::bootstrap;  // the band's resamples; 0: no band
  bool has_seed = false;                      // false: derived from the data (data_seed())
  std::uint64_t seed = 0;
  double level = defaults::level;             // the default level of the band
  double max_bytes = limits::max_fit_bytes;   // refused beyond, counted as allocated
  DataKind data = DataKind::abundance;        // draws, or sampling units
  double units = 0;  // incidence data: T, whole, >= the largest class; 0 for abundance data
  // The combination's constants (distinct_estimator.h); the defaults are
  // the estimator's. For benchmarks: hosts offer them as an internal option.
  CombinationTuning tuning;
};

// The histogram checked (classes whole, ascending, distinct, j >= 1,
// n_j >= 1, sum j n_j <= 2^53); throws ArgumentError for "x".
LUMARIS_API void validate_histogram(const CountHistogram &histogram);

// The band's key when no seed is given: a fixed mixing of the classes, so
// the same data always draw the same band.
LUMARIS_API std::uint64_t data_seed(const CountHistogram &histogram);

// Sample `position` (0-based) of a batch seeded with `batch_seed`: its own
// key, from the counter-based stream, the same in every host and on any
// number of workers.
LUMARIS_API std::uint64_t spawn_seed(std::uint64_t batch_seed, std::uint64_t position);

enum class Interval { none = 0, confidence = 1, prediction = 2 };
enum class SizeScale { multiples = 0, sizes = 1 };

// One size's answer. lower and upper hold one value per level (empty
// without an interval). NaN where there is no value.
struct Answer {
  double multiple;
  double size;
  double estimate;
  double coverage;
  double resampled;     // R(m) above the sample, S at it, NaN below
  double model;         // P(m) above the sample, S at it, NaN below
  double model_weight;  // w(m) above the sample, 0 at and below it
  std::vector<double> lower, upper;
  BandParts spread;     // NaN without a band and below the sample
};

// Chao1 (Chao 1984, bias-corrected; variance and log-normal interval of
// Chao 1987); Chao2 for incidence data.
struct Chao1 {
  double estimate, se, lower, upper, level;
};

// The limit of the order-q diversity as the sample grows, with its interval
// at `level` (NaN ends without one; NaN throughout where there is no
// value: order 2 when no item was seen twice).
struct Asymptote {
  int order;
  std::string estimator;  // "Chao1", "Chao2", "Chao-Wang-Jost", "unbiased Simpson"
  double estimate, lower, upper, level;
};

// One setting of the ladder as the fit tried it.
struct LadderStep {
  std::string name;  // "requested", "diagonal -1", "even degree", "odd degree"
  int diagonal;
  unsigned long long max_degree;
  int degree;        // accepted degree on the sample alone; 0: none
};

struct LUMARIS_API Description {
  std::string status;  // "none", "combined", "model", "observed"
  std::string reason;  // why there is no estimate; empty otherwise
  double distinct, sample_size, observed_variance, horizon;
  std::string data;  // "abundance" or "incidence"
  double weight;     // W = sum_j j h_j: the draws (= sample_size), or the incidences
  int design_resamples;
  double design_share;
  long long band_resamples;
  double band_share;
  std::uint64_t seed;
  bool seed_from_data;
  double level;
  // The sample's own fit on the ladder: step -1 and degree 0 without one.
  int used_step, used_diagonal, used_degree;
  unsigned long long used_max_degree;
  std::string method;  // "histogram" or "powerseries"
  std::vector<LadderStep> ladder;
  bool model_identified;
  double sigma, theta, model_items, log_likelihood;  // model_items: theta / -sigma for sigma < 0, else NaN
  // The model's share at 2, 10 and 100 times the sample.
  double model_share_2, model_share_10, model_share_100;

  // Every number above as (name, value), in a fixed order, for hosts that
  // print or tabulate them.
  std::vector<std::pair<std::string, double>> numbers() const;
};

// One point of the fixed grid of sizes the intervals are built on (log-spaced
// in M from one draw to n, then n g_k on the curve's grid), with what the
// ends read there, whatever the level: the estimate, E(2M) (below the
// sample), the extrapolation's spread x(m) (above it), the observed
// part's variance of the prediction interval (the subsample's below the
// sample, the further draws' above it), and how far the combination's two
// components reach above and below the estimate on the log scale (0 at
// and below the sample).
struct SizeGridPoint {
  double size, estimate, twice, spread, noise;
  double reach_above = 0, reach_below = 0;
};

class LUMARIS_API Estimate {
 public:
  // Validates the histogram and the settings, then fits. Throws
  // ArgumentError, std::bad_alloc, or CancelledError (common/cancellation.h).
  Estimate(CountHistogram histogram, const Settings &settings);

  const CountHistogram &histogram() const noexcept { return histogram_; }
  // N: the draws, or the units T of incidence data.
  double sample_size() const noexcept { return size_; }
  // W = sum_j j h_j: the draws, or the incidences U.
  double weight() const noexcept { return fit_.sample_size; }
  DataKind data_kind() const noexcept { return kind_; }
  // The sample as the Hill numbers read it (refers to this object's histogram).
  FrequencySample frequency_sample() const;
  double distinct() const noexcept { return fit_.distinct; }
  const DistinctEstimate &parts() const noexcept { return fit_; }
  Description describe() const;

  // The answer at each value of `at`, read as multiples of n or as sizes in
  // draws (each >= 0; others give NaN), for each level in (0, 1), with the
  // interval asked for (Interval::none: no ends). Throws ArgumentError for
  // more than limits::max_sizes values or a level outside (0, 1), and for
  // an interval on a fit without a band.
  std::vector<Answer> predict(const std::vector<double> &at, SizeScale scale,
                              const std::vector<double> &levels, Interval interval) const;

  // The same for the diversity of order 0, 1 or 2 (else ArgumentError for
  // "order"): order 0 is predict() above; orders 1 and 2 give the Hill
  // number as the estimate, the coverage at the size, NaN components and
  // spread, and either interval (hill_band.h).
  std::vector<Answer> predict(const std::vector<double> &at, SizeScale scale,
                              const std::vector<double> &levels, Interval interval,
                              int order) const;

  Chao1 chao1(double level) const;

  // The asymptote of order 0, 1 or 2 at `level` in (0, 1).
  Asymptote asymptote(int order, double level) const;

  // The smallest size (in draws or units) whose coverage reaches `target` in (0, 1),
  // NaN when none up to limits::coverage_search_multiple times n does.
  double size_at_coverage(double target) const;

  // The fit as one array of doubles, for saving (saveRDS, pickle):
  // versioned, with the histogram's fingerprint.
  std::vector<double> serialize() const;
  // A saved fit read back for `histogram`: this version's and the previous
  // one's. Throws ArgumentError ("state") for an array that is not a whole
  // state, or that was saved from another histogram.
  static Estimate deserialize(const double *state, std::size_t size, CountHistogram histogram);

 private:
  Estimate(CountHistogram histogram, DistinctEstimate fit, double level, bool seed_from_data,
           DataKind kind, double units);
  void build_grid();
  // The curve and the size grid taken on to cover multiple `top` (copies
  // when the fit's own do not reach it).
  CurveAboveSample curve_to(double top) const;
  std::vector<SizeGridPoint> size_grid_to(double top, CurveAboveSample &curve) const;
  // The size grid up to the horizon, made on first use (only the intervals
  // read it) and shared by the copies of the fit.
  const std::vector<SizeGridPoint> &size_grid() const;
  std::vector<SizeGridPoint> make_size_grid() const;
  void extend_size_grid(std::vector<SizeGridPoint> &grid, CurveAboveSample &curve,
                        double top) const;
  double coverage_at(double size, const CurveAboveSample &curve) const;
  // The order-q Hill number at a size (the sample's own value at N).
  double hill_at(int q, double size) const;
  // The sizes of the fixed size grid up to multiple `top` whatever the fit.
  std::vector<double> grid_sizes_to(double top) const;

  CountHistogram histogram_;
  DistinctEstimate fit_;
  double level_ = defaults::level;
  bool seed_from_data_ = false;
  DataKind kind_ = DataKind::abundance;
  double size_ = 0;  // N
  // The curve above the sample on its grid (multiples, slopes, levels), up
  // to twice the horizon (the prediction interval at m reads E at 2m - 1).
  CurveAboveSample curve_;
  // The size grid's points below the sample are an exact rarefaction each
  // (at many classes nearly all of a fit's cost): made once, by the first
  // call that needs them, whichever thread it runs on.
  struct SizeGridOnce {
    std::once_flag made;
    std::vector<SizeGridPoint> points;
  };
  std::shared_ptr<SizeGridOnce> size_grid_;
};

// Exact rarefaction and its coverage below and at the sample, from the
// histogram alone (the same numbers as Estimate::predict there).
LUMARIS_API std::vector<double> rarefied_distinct(const CountHistogram &histogram,
                                                  const std::vector<double> &sizes);
LUMARIS_API std::vector<double> rarefied_coverage(const CountHistogram &histogram,
                                                  const std::vector<double> &sizes);

}  // namespace lumaris

#endif  // LUMARIS_ESTIMATE_H

// combined_level.h: the pieces of today's estimator that the typed result
// (estimate.h) reads: the combined level of the resampled fits and the
// model at a multiple, the band's log-scale spread and its quantiles, and
// the fixed grid of multiples the curves are built on. Internal: the
// formulas are drawn in distinct_estimator.h, the code is in
// distinct_estimator.cpp.
#ifndef LUMARIS_COMBINED_LEVEL_H
#define LUMARIS_COMBINED_LEVEL_H

#include <limits>

#include "distinct_estimator.h"

// The combined level at multiple m >= 1 with its parts (NaN below 1):
// R(m) the resampled fits' level, P(m) the model's, w(m) the model's
// share, E(m) = R^(1-w) P^w.
struct CombinedLevel {
  double resampled = std::numeric_limits<double>::quiet_NaN();
  double model = std::numeric_limits<double>::quiet_NaN();
  double weight = std::numeric_limits<double>::quiet_NaN();
  double estimate = std::numeric_limits<double>::quiet_NaN();
};

CombinedLevel combined_level(const DistinctEstimate &fit, double m);

// The band's spread parts at m with the level `p` there (distinct_estimator.h).
BandParts band_parts(const DistinctEstimate &fit, double m, const CombinedLevel &p);

// The extrapolation's log-scale spread at m, x(m) = sqrt((SPREAD_RESAMPLES
// s_b)^2 + (SPREAD_CANDIDATES s_c)^2 + (SPREAD_UNANSWERED u)^2) (1 +
// SPREAD_GROWTH log m) of `parts`.
double extrapolation_spread(const BandParts &parts, double m);

// The weight of the observed count's noise in the confidence interval's
// half-width, and of the further draws' noise in the prediction interval's.
double observed_spread_weight();
double extension_spread_weight();

// How far the combination's components (the resampled fits' level and the
// model's) lie above and below `level` on the log scale, each at least 0,
// and the weights of these reaches in the band's upper and lower
// half-widths. The components disagree most where the estimate is least
// sure of its form; the band carries that disagreement as part of the
// model's error, towards the side where the other component lies.
struct ComponentReach {
  double above = 0, below = 0;
};
ComponentReach component_reach(const CombinedLevel &p, double level);
double reach_above_weight();
double reach_below_weight();

// The quantiles at (1 + level) / 2 the band's half-width reads: the normal
// law's (for the observed noise) and Student's (for the extrapolation).
struct BandQuantiles {
  double normal, student;
};
BandQuantiles band_quantiles(double level);

// Grid point k of the fixed grid of multiples: g_0 = 1, evenly spaced in
// log m up to the horizon and on at that spacing to BAND_FINE_LIMIT, then
// doubling.
double band_grid_point(int k);

// The relative step of the central difference behind the curve's slope.
double derivative_step();

#endif  // LUMARIS_COMBINED_LEVEL_H

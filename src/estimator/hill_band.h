// hill_band.h: the confidence band of the Hill numbers of order 1 and 2
// and of their asymptotes, from the fit's band resamples.
//
// The fit's B band resamples (distinct_estimator.h) are Poisson resamples
// of the histogram under the fit's seed. They are drawn again here, over
// every class (resampling.h: the same cells, so the same resamples on the
// classes the fit searched), each read with the sample's own kind and, for
// incidence data, its own units T. At each size M of the fixed size grid
// (estimate.h) the spread is
//   s(M) = (Q_0.84 - Q_0.16) / 2 of log D*_b(M),   b = 0 ... B - 1,
// D*_b(M) the order-q Hill number of resample b at M (hill_numbers.h; its
// finite, positive values; s = 0 for fewer than two), the statistic of
// the distinct count's s_b. At level L, with z the normal quantile at
// (1 + L) / 2, the raw ends are D(M) e^(-z s(M)) and D(M) e^(z s(M)); their
// running maxima over the grid from one draw (unit) up are interpolated
// linearly in log M between grid points, and lower = min(lo, D), upper =
// max(hi, D), so the band is non-decreasing in M and holds the estimate
// ([D, D] below one draw or unit).
//
// The asymptotes' band is [A e^(-z s), A e^(z s)], s the same spread of the
// resamples' asymptotes.
//
// A first calibration: the band carries the resampling noise of the Hill
// number at each size and nothing else. It has no term for the error of
// the extrapolation's form (closed forms, not fitted curves, so there is no
// family of candidates to spread over), takes the normal quantile, and its
// coverage has not been measured on simulated populations.
#ifndef LUMARIS_HILL_BAND_H
#define LUMARIS_HILL_BAND_H

#include <cstdint>
#include <vector>

#include "hill_numbers.h"
#include "histogram_input.h"

namespace lumaris {

struct HillResamples {
  const CountHistogram *histogram;
  DataKind kind;
  double units;  // T for incidence data
  std::uint64_t seed;
  unsigned resamples;  // B
};

// s(M) at each of `sizes` for order q; with the sample's own value at each
// resample's own size.
std::vector<double> hill_spread(const HillResamples &r, int q, const std::vector<double> &sizes);

// The spread of the resamples' order-q asymptotes.
double hill_asymptote_spread(const HillResamples &r, int q);

// The value of order q at size M of `sample`: its own value at its size,
// hill_number() elsewhere.
double hill_value(const FrequencySample &sample, int q, double M);

// The resamples' half 16-84 % range on the log scale; 0 for fewer than two.
double log_spread(std::vector<double> logs);

}  // namespace lumaris

#endif  // LUMARIS_HILL_BAND_H

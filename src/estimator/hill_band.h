// hill_band.h: the confidence band and the prediction interval of the Hill
// numbers of order 1 and 2 and the band of their asymptotes, from the fit's
// band resamples.
//
// The bands read B resamples of the counts (B the fit's band resamples,
// under its seed; resampling.h): every item seen Poisson(j) times, j its
// count (at most T for incidence data), each read with the sample's own
// kind and, for incidence data, its own units T. (Resampling whole items,
// as the distinct count's band does, moves the Hill numbers far more than
// a new sample does: an abundant item is dropped or doubled.) Write
// sp(x_b) = (Q_0.84 - Q_0.16) / 2 of the x_b, b = 0 ... B - 1 (their finite
// values; 0 for fewer than two). At each size M of the fixed size grid
// (estimate.h), N the sample's size and m = M / N,
//   s(M)  = sp(log D*_b(M)),  the resamples' spread at M,
// D*_b the order-q Hill number of resample b (hill_numbers.h), and
//   g(M)  = |log D(M) - log D(N)|,  how far the estimate has moved from the
//           sample's own value: the extrapolation's possible error is taken
//           in proportion to it (the entropy estimate's and the concentration
//           estimate's corrections of the sample's own values are as
//           uncertain as they are large).
// At level L, with t the Student quantile at (1 + L) / 2 with
// HILL_BAND_DF[q] degrees of freedom, z the normal one, k =
// HILL_SPREAD_SCALE[q] and e = HILL_MOVE_SCALE[q] (hill_band.cpp), the
// log-scale half-widths are
//   confidence: h = t sqrt((k s(M))^2 + (e g(M))^2), for the expected Hill
//     number at M;
//   prediction, for the Hill number the sample extended (or subsampled) to
//     M will show:
//     M > N:  h = sqrt(t^2 ((k w s(M))^2 + (e g(M))^2) + z^2 k^2 v(M)),
//             w = (M - N) / M, the share of the extended sample that is
//             new: only it is drawn from the population the confidence band
//             is unsure of (the sample's own share is known); and
//             v(M) = s(N)^2 N (M - N) / M^2, the further draws' own noise
//             (a plug-in statistic's variance falls as 1 / M, and the new
//             share carries w^2 times the variance of M - N draws);
//     M < N:  h = z k s(N) sqrt((N - M) / M), the noise of a subsample of M
//             of the sample's N (a size-M sample's variance with the finite
//             population correction (N - M) / N), and the upper end at most
//             the sample's own value (the band rises to [D, D] at N);
//     M = N:  h = 0.
// The raw ends D(M) e^(-h) and D(M) e^(h) go through their running maxima
// over the grid from one draw (unit) up, are interpolated linearly in log M
// between grid points, and lower = min(lo, D), upper = max(hi, D): both
// bands hold the estimate ([D, D] below one draw or unit) and are
// non-decreasing in M, but for the prediction interval's lower end above
// N, which is the raw one: a sample's own Hill number of order 1 or 2 can
// fall as it grows (a run of draws of abundant items concentrates it), so
// the value the extended sample shows may lie below the sample's. The
// prediction interval is exactly [D, D] at N, and continuous through it.
//
// The asymptotes' band is the confidence band's at the limit: [A e^(-h),
// A e^(h)] with h = t sqrt((k s_A)^2 + (e g_A)^2), s_A the spread of the
// resamples' asymptotes and g_A = |log A - log D(N)|, how far the
// asymptote lies from the sample's own value.
#ifndef LUMARIS_HILL_BAND_H
#define LUMARIS_HILL_BAND_H

#include <cstdint>
#include <vector>

#include "estimate.h"
#include "hill_numbers.h"
#include "histogram_input.h"
#include "intervals.h"

namespace lumaris {

struct HillResamples {
  const CountHistogram *histogram;
  DataKind kind;
  double units;  // N: T for incidence data, the draws n for abundances
  std::uint64_t seed;
  unsigned resamples;  // B
};

// The confidence band's log-scale half-width of order q with the Student
// quantile t, the resamples' spread and the move g (above), and that
// quantile at a level.
double hill_confidence_half_width(int order, double t, double spread, double move);
double hill_band_quantile(int order, double level);

// s(M) at each of `sizes` for order q, from the resamples of the counts;
// with the resamples' own value at their own size.
std::vector<double> hill_spread(const HillResamples &r, int q, const std::vector<double> &sizes);

// One point of the size grid the band is read from: its size, the
// estimate there and s(M).
struct HillBandPoint {
  double size, estimate, spread;
};

// What the ends read besides the grid point: the order, N, D(N) and s(N).
struct HillBandBasis {
  int order;
  double sample_size, observed, observed_spread;
};

// The raw ends at level `level` of the interval asked for (confidence or
// prediction) on `grid`, through their running maxima (one pair per point).
std::vector<Ends> hill_running_ends(const std::vector<HillBandPoint> &grid, Interval interval,
                                    double level, const HillBandBasis &basis);

// The spread of the resamples' order-q asymptotes.
double hill_asymptote_spread(const HillResamples &r, int q);

// The value of order q at size M of `sample`: its own value at its size,
// hill_number() elsewhere.
double hill_value(const FrequencySample &sample, int q, double M);

// The resamples' half 16-84 % range on the log scale; 0 for fewer than two.
double log_spread(std::vector<double> logs);

}  // namespace lumaris

#endif  // LUMARIS_HILL_BAND_H

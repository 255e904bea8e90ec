// hill_numbers.h: diversity of order q = 1 and 2 (Hill numbers) against the
// sample size, below the sample (interpolation) and above it
// (extrapolation), for abundance and incidence data.
//
// Write the sample as its frequency histogram: h_j items (species) seen j
// times. For abundance data the sample size is n = sum_j j h_j draws and an
// item's relative abundance is estimated by j / n. For incidence data the
// sample is T sampling units, j is the number of units an item was found in
// (its incidence frequency), and U = sum_j j h_j the number of incidences;
// relative incidences are j / U. In both cases write N for the sample's
// size (n draws or T units) and W for the total weight (n or U).
//
// Order q Hill number of relative frequencies p_i:
//   q = 1: exp(-sum_i p_i log p_i), the exponential of Shannon entropy;
//   q = 2: 1 / sum_i p_i^2, the inverse Simpson concentration.
//
// Interpolation, 0 < M <= N (Chao, Gotelli, Hsieh, Sander, Ma, Colwell and
// Ellison 2014, Ecological Monographs 84, 45-67): the Hill number of the
// expected frequency counts of a random subsample of M draws (units) taken
// without replacement,
//   f_k(M) = sum_j h_j P(Y_j = k),   Y_j ~ Hypergeometric(N, j, M),
// with weights k / W(M), W(M) = M W / N (= M for abundance data):
//   q = 1: exp(-sum_k f_k(M) (k / W(M)) log(k / W(M)));
//   q = 2: W(M)^2 / sum_k k^2 f_k(M), and since
//          sum_k k^2 f_k(M) = sum_j h_j E[Y_j^2]
//                           = M W / N + M (M - 1) / (N (N - 1)) sum_j h_j j (j - 1),
//          in closed form (any real M > 0).
// Order 1 is computed at whole sizes and interpolated linearly between
// them; at M = N it is the sample's own value, exp(-sum_j h_j (j/W) log(j/W)).
//
// Extrapolation, M >= N:
//   q = 2: the same closed form, which tends to the asymptote
//          W^2 (N - 1) / (N sum_j h_j j (j - 1))  (n (n - 1) / sum X (X - 1) for abundances);
//   q = 1: the entropy of a sample of size M approaches its limit as 1 / M
//          (the plug-in entropy's bias is (S - 1) / (2 M) to first order), so
//          H(M) = (N / M) H_obs + (1 - N / M) H_hat,
//          H_hat the entropy estimator of Chao, Wang and Jost (2013, Methods
//          in Ecology and Evolution 4, 1091-1100):
//            abundance: H_hat = sum_{1 <= j <= n - 1} h_j (j / n) (psi(n) - psi(j))
//                             + (f1 / n) (1 - A)^(1 - n) (-log A - sum_{r=1}^{n-1} (1 - A)^r / r),
//              A = 2 f2 / ((n - 1) f1 + 2 f2) for f2 > 0,
//                  2 / ((n - 1) (f1 - 1) + 2) for f2 = 0 < f1, 1 for f1 = 0
//              (the second term is 0 for A = 1);
//            incidence: H_hat = (T / U) [the abundance form with n = T] + log(U / T).
//   Both are continuous at N.
#ifndef LUMARIS_HILL_NUMBERS_H
#define LUMARIS_HILL_NUMBERS_H

#include "../common/export.h"

#include "histogram_input.h"

namespace lumaris {

// How the histogram's counts were taken.
enum class DataKind { abundance = 0, incidence = 1 };

// A frequency histogram with its sample size N (draws, or sampling units
// for incidence data) and its total weight W = sum_j j h_j.
struct FrequencySample {
  const CountHistogram *histogram;
  double size;    // N
  double weight;  // W

  static FrequencySample abundance(const CountHistogram &h);
  static FrequencySample incidence(const CountHistogram &h, double units);
};

// The order-q Hill number (q = 1 or 2) at size M >= 0 (draws or units):
// interpolated below N, extrapolated above. NaN for M <= 0, for a q other
// than 1 or 2, and for a sample without items. +Inf for q = 2 above the
// sample when no item was seen twice (every item a singleton: no
// concentration to estimate).
LUMARIS_API double hill_number(const FrequencySample &sample, int q, double M);

// The sample's own Hill number (M = N), from its relative frequencies.
LUMARIS_API double hill_observed(const FrequencySample &sample, int q);

// The limit of hill_number() as M grows: exp(H_hat) for q = 1, the closed
// form for q = 2 (+Inf when no item was seen more than once).
LUMARIS_API double hill_asymptote(const FrequencySample &sample, int q);

// Chao, Wang and Jost's entropy estimate H_hat (natural logarithm).
LUMARIS_API double entropy_estimate(const FrequencySample &sample);

// The sample's own entropy H_obs = -sum_j h_j (j / W) log(j / W).
LUMARIS_API double observed_entropy(const FrequencySample &sample);

// Order 1 above the sample, M > N, from H_obs and H_hat computed once:
// exp((N / M) H_obs + (1 - N / M) H_hat), what hill_number() gives there.
LUMARIS_API double order_one_extrapolated(double N, double M, double H_obs, double H_hat);

}  // namespace lumaris

#endif  // LUMARIS_HILL_NUMBERS_H

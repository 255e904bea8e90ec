// incidence_data.h: samples of sampling units (incidence data), and why the
// package's estimator of the distinct count reads their histogram as it
// reads a histogram of draws.
//
// An incidence sample is T sampling units (plots, traps, nights), each
// recording which species are present; Q_k is the number of species found
// in exactly k of the units (1 <= k <= T) and U = sum_k k Q_k the number of
// incidences. Its histogram is (k, Q_k), and sizes are numbers of units.
//
// Below and at T, the expected species count of t of the T units, chosen
// without replacement, is exact (Colwell, Mao and Chang 2004):
//   E[S(t)] = sum_k Q_k (1 - C(T - k, t) / C(T, t)),
// the rarefaction of draws with n replaced by T (rarefaction.h).
//
// Above T. Under the Bernoulli product model species i is present in each
// unit independently with probability pi_i, so its incidence count is
// Binomial(T, pi_i) and
//   E[Q_k] = C(T, k) sum_i pi_i^k (1 - pi_i)^(T - k).
// The species new in tT further units are those absent from the first T
// and present in one of the next tT:
//   Delta(t) = sum_i (1 - pi_i)^T (1 - (1 - pi_i)^(tT)).
// Write w_i = pi_i / (1 - pi_i). Then pi^k (1 - pi)^(T - k) = (1 - pi)^T w^k,
// so E[Q_k] / C(T, k) = sum_i (1 - pi_i)^T w_i^k, and with 1 - pi = 1 / (1 + w)
//   1 - (1 - pi)^(tT) = 1 - (1 + w)^(-tT)
//                     = sum_{k >= 1} (-1)^(k+1) C(tT + k - 1, k) w^k,
// the negative-binomial series (convergent for w < 1, pi < 1/2). Hence,
// exactly,
//   Delta(t) = sum_{k >= 1} (-1)^(k+1) [C(tT + k - 1, k) / C(T, k)] E[Q_k],
// where the bracket is
//   C(tT + k - 1, k) / C(T, k) = prod_{i=0}^{k-1} (tT + i) / (T - i)
//                              = t^k prod_{i=0}^{k-1} (1 + i / (tT)) / (1 - i / T).
// So Delta(t) ~ sum_k (-1)^(k+1) t^k Q_k = Q_1 t - Q_2 t^2 + Q_3 t^3 - ...,
// the alternating series the estimator resums for draws (where Poisson
// sampling makes it exact, Good and Toulmin 1956). The approximation lies
//   (a) in the factors prod (1 + i / (tT)) / (1 - i / T) = 1 + O(k^2 / T)
//       dropped: none for k = 1 (the bracket is t exactly), so the slope at
//       T, Q_1 per multiple, is exact; they matter for classes k comparable
//       to sqrt(T), i.e. species found in a sizeable share of few units;
//   (b) in the moments of order k > T, which no Q_k observes (the series
//       in the data stops at k = T), and in the series' convergence, which
//       needs pi_i < 1/2 (for the extrapolation t > 1 the series diverges in
//       any case, and the continued-fraction approximants resum it, as for
//       draws);
//   (c) in E[Q_k] read as the observed Q_k, as for draws.
// The Pitman-Yor model and the resamples read the histogram (k, Q_k) as
// they read (j, h_j).
//
// Coverage. The coverage of a sample of M draws is the chance that the
// next draw is of an item already seen: 1 - D(M), D the expected new
// items per draw. A further unit brings about U / T incidences, D(M) of
// them of new species, so the share of its incidences of species already
// seen is 1 - D(M) T / U. One definition for both: 1 - D(M) N / W with N
// the draws or units and W = sum_j j h_j (W = N = n for draws); at the
// sample, 1 - h_1 / W (Q_1 / U for units). It is continuous at T, as the
// curve's slope is.
//
// Chao2 (Chao 1987) is Chao1's formula with (T - 1) / T for (n - 1) / n.
#ifndef LUMARIS_INCIDENCE_DATA_H
#define LUMARIS_INCIDENCE_DATA_H

#include "hill_numbers.h"
#include "histogram_input.h"

namespace lumaris {

// The units checked against the histogram (whole, at least 1, at least the
// largest class, at most 2^53) for incidence data, and absent (0) for
// abundance data; throws ArgumentError for "units" (or "data" for a kind
// that is neither).
void validate_units(const CountHistogram &histogram, DataKind kind, double units);

// The sample as the Hill numbers read it: draws, or units.
FrequencySample frequency_sample(const CountHistogram &histogram, DataKind kind, double units);

}  // namespace lumaris

#endif  // LUMARIS_INCIDENCE_DATA_H

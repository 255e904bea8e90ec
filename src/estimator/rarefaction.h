// rarefaction.h: the expected distinct count of a subsample, its slope and
// its variance, below and at the observed sample.
//
// A subsample of M of the n draws, taken without replacement, misses an
// item seen j times with probability (Hurlbert 1971; Heck, van Belle and
// Simberloff 1975)
//   p_j(M) = C(n - j, M) / C(n, M)
//          = Gamma(n - j + 1) Gamma(n - M + 1) / (Gamma(n + 1) Gamma(n - M - j + 1)),
// the gamma-function continuation in real M. For whole j the gamma ratio is
// the product of j factors,
//   p_j(M) = prod_{i=0}^{j-1} f_i,   f_i = (n - M - i) / (n - i),
// all positive for M < n - j + 1; from M = n - j + 1 on, p_j = 0 (the
// subsample cannot miss the item). Then
//   E(M) = sum_j h_j (1 - p_j(M)),
//   D(M) = dE/dM = sum_j h_j (-p_j'(M)),
//        = sum_j h_j p_j(M) [psi(n - M + 1) - psi(n - M - j + 1)],
//   V_s(M) = sum_j h_j p_j(M) (1 - p_j(M)),
// the expected count, its slope per draw (the chance that draw M + 1 is of
// an item not yet seen) and the subsample count's variance over the items'
// independent inclusions. E(0) = 0, E(1) = 1, E(n) = S and D(n) = h_1 / n.
#ifndef LUMARIS_RAREFACTION_H
#define LUMARIS_RAREFACTION_H

#include "histogram_input.h"

struct RarefiedPoint {
  double expected;  // E(M)
  double slope;     // D(M), the slope per draw (its limit from below at M = n)
  double variance;  // V_s(M)
};

// The three at M in [0, n]; NaN outside it (and for a NaN M).
RarefiedPoint rarefy(const CountHistogram &histogram, double M);

#endif  // LUMARIS_RAREFACTION_H

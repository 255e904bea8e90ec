// rarefaction.h: the expected distinct count of a subsample, its slope and
// its variance, below and at the observed sample.
//
// The sample is n draws (abundance data: h_j items seen j times, n = sum_j
// j h_j) or n sampling units (incidence data: h_j species found in exactly
// j of the n units, n = T given apart from the histogram). A subsample of M
// of the n draws or units, taken without replacement, misses an item seen
// in j of them with probability (Hurlbert 1971; Heck, van Belle and
// Simberloff 1975; for units Colwell, Mao and Chang 2004)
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
// independent inclusions. E(0) = 0, E(n) = S and D(n) = h_1 / n; for
// abundance data (n = sum_j j h_j) also E(1) = 1, one draw seeing one item.
#ifndef LUMARIS_RAREFACTION_H
#define LUMARIS_RAREFACTION_H

#include <vector>

#include "histogram_input.h"

struct RarefiedPoint {
  double expected;  // E(M)
  double slope;     // D(M), the slope per draw (its limit from below at M = n)
  double variance;  // V_s(M)
};

// The histogram's rarefaction for a sample of N draws or units, with the
// parts that do not depend on the subsample size worked out once: a fit
// reads it at many sizes. Refers to `histogram`, which must outlive it. At
// each size it polls the thread's cancellation hook (cancellation.h).
class Rarefaction {
 public:
  Rarefaction(const CountHistogram &histogram, double N);

  // rarefy(histogram, N, M); the slope is NaN (and not evaluated) without
  // `with_slope`.
  RarefiedPoint at(double M, bool with_slope) const;

  struct Terms {
    double miss, complement, slope;  // P, c = 1 - P, Q = -dP/dM, per class
  };

 private:
  struct AtSize {
    double log_keep;  // log1p(-M / n), the log of the largest factor f_0
  };
  Terms gamma_terms(double j, double M, const AtSize &above, bool with_slope) const;

  const CountHistogram *histogram_;
  double n_;
  bool one_draw_;              // N is the histogram's own sum: E(1) = 1
};

// The three at M in [0, N] for a sample of N draws or units (N at least
// the largest class); NaN outside it (and for a NaN M).
RarefiedPoint rarefy(const CountHistogram &histogram, double N, double M);

// Abundance data: N = sum_j j h_j.
RarefiedPoint rarefy(const CountHistogram &histogram, double M);

#endif  // LUMARIS_RAREFACTION_H

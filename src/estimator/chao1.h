// chao1.h: Chao1, the bias-corrected lower bound of the population's
// distinct items (Chao 1984), with the variance and log-normal interval of
// Chao (1987). With n draws, S distinct items, f1 and f2 items seen once
// and twice, a = (n - 1) / n:
//
//   Chao1 = S + T,   T = a f1 (f1 - 1) / (2 (f2 + 1))   (the unseen items)
//
//   Var   = a f1 (f1 - 1) / (2 (f2 + 1))
//         + a^2 f1 (2 f1 - 1)^2 / (4 (f2 + 1)^2)
//         + a^2 f1^2 f2 (f1 - 1)^2 / (4 (f2 + 1)^4)              (f2 > 0)
//   Var   = a f1 (f1 - 1) / 2 + a^2 f1 (2 f1 - 1)^2 / 4
//         - a^2 f1^4 / (4 Chao1)                                  (f2 = 0)
//   (held at 0 or more)
//
//   interval: K = exp(z sqrt(log(1 + Var / T^2))), [S + T / K, S + T K];
//   when T = 0 (fewer than two singletons) the log-normal form has no
//   width, and the interval is [S, S + z sqrt(Var)], the upper normal
//   bound, so one singleton still shows some uncertainty. z is the normal
//   quantile at (1 + level) / 2.
//
// A bound for the whole population (an infinite sample), not the expected
// count of a sample of some size.
#ifndef LUMARIS_CHAO1_H
#define LUMARIS_CHAO1_H

#include "estimate.h"

namespace lumaris {

// For level in (0, 1) (the caller checks it).
Chao1 chao1_of(const CountHistogram &histogram, double level);

}  // namespace lumaris

#endif  // LUMARIS_CHAO1_H

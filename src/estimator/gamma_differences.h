// gamma_differences.h: differences of log-gamma and digamma values,
// lgamma(a + m) - lgamma(a) and psi(a + m) - psi(a), formed without
// subtracting two large values, so that each keeps its relative precision
// where m is tiny against a or a is huge. The Pitman-Yor fit's sums and
// ratios and the exact rarefaction of large count classes read them.
#ifndef LUMARIS_GAMMA_DIFFERENCES_H
#define LUMARIS_GAMMA_DIFFERENCES_H

#include <cstddef>

#include "../kernels/kernel_table.h"

namespace lumaris {
namespace gamma_differences {

// Stirling's series for lgamma and the asymptotic series for digamma are
// used from this argument on: their first omitted terms are under 2e-18
// and 5e-17 there.
constexpr double kAsymptoticFrom = 10;

// The shift s that brings min(a, a + m) to kAsymptoticFrom or above (at
// most 10, since both are positive); -1 when either is not positive or is
// NaN, where the callers return NaN.
int asymptotic_shift(double a, double m) noexcept;

// The recurrence's terms a + i, i < s, of one argument a and shift s
// (s <= 10), formed once for all the m they serve.
struct Shift {
  int s;
  double shifted[10];   // a + i
  double product_from;  // (a + (s - 1)) / 16: see gamma_differences.cpp
  Shift(double a, int s_) noexcept : s(s_), product_from((a + (s_ - 1)) / 16) {
    for (int i = 0; i < s; ++i) shifted[i] = a + i;
  }
};

// lgamma(a + m) - lgamma(a) for one a and the m of one shift s: what
// depends on a alone (the recurrence's terms, log(a + s), the Stirling
// tail at a + s) formed once, so that many m cost one logarithm of a
// product and one log1p each. The same operations in the same order for
// every m as for one.
class LgammaDifferences {
 public:
  LgammaDifferences(double a, int s) noexcept;

  // lgamma(a + m) - lgamma(a) = [the same at a + s] - sum_{i<s} log1p(m / (a + i)).
  double operator()(double m) const noexcept;

  // The same for m[0 .. count), out[k] (count <= kMany), with the parts
  // that take no logarithm or exponential formed by the kernels for all of
  // them at once: the same operations as operator().
  static constexpr std::size_t kMany = 256;
  void many(const KernelTable &kernels, const double *m, std::size_t count, double *out) const;

 private:
  Shift shift_;
  double as_, log_as_, tail_as_;
};

// lgamma(a + m) - lgamma(a), for a > 0 and a + m > 0 (m real, of either
// sign).
double lgamma_difference(double a, double m) noexcept;

// lgamma(a + m) - lgamma(a) - m log a: the same, with m log a taken out
// exactly.
double relative_lgamma_difference(double a, double m) noexcept;

// psi(a + m) - psi(a), for a > 0 and a + m > 0.
double digamma_difference(double a, double m) noexcept;

// log[(a + sigma)_m / (a)_m] = lgamma(a + sigma + m) - lgamma(a + sigma)
// - lgamma(a + m) + lgamma(a), for a > 0, a + sigma > 0, m >= 0 real,
// keeping its digits for m << a as well as for m >> a.
double log_rising_ratio(double a, double sigma, double m) noexcept;

}  // namespace gamma_differences
}  // namespace lumaris

#endif  // LUMARIS_GAMMA_DIFFERENCES_H

// evaluation.cpp: value of a continued fraction, on, above and below the
// diagonal of the Pade table.
//
// Method: the forward (Wallis) recurrence for the convergents of
//
//   K_n(x) = c_0 / (1 + c_1 x / (1 + c_2 x / (1 + ... / (1 + c_(n-1) x))))
//
//   A_(-1) = 0, A_0 = c_0,   B_(-1) = 1, B_0 = 1,
//   A_i = A_(i-1) + (c_i x) A_(i-2),   B_i = B_(i-1) + (c_i x) B_(i-2),
//
// and K_n = A_(n-1) / B_(n-1). A and B grow or shrink geometrically with i,
// so after every step both pairs are scaled by 1 / (|A_i| + |B_i|) when that
// sum leaves [1e-20, 1e20]; the scale cancels in the quotient.
//
// Numerical notes: the order of every operation below is part of the result
// (the values are specified bit for bit); nothing here may be reassociated,
// fused or "simplified". Nothing is validated: zero divisors and overflow
// give infinities and NaNs that flow on to the caller.
#include "strict_fp.h"

#include "evaluation.h"

#include <cmath>

#include "continued_fraction.h"

namespace {

// Rescale thresholds of the recurrence. A step multiplies |A| + |B| by at
// most about 1 + |c_i x|, so bringing the sum back to 1 whenever it passes
// 1e20 (or falls below 1e-20) keeps the running values far from overflow
// and underflow for any coefficient below ~1e280 in magnitude.
constexpr double RESCALE_ABOVE = 1e20;
constexpr double RESCALE_BELOW = 1e-20;

// The quotient A_last / B_last of the recurrence over the first n
// coefficients. With n < 2 no step runs and the result is 0 / 0 = NaN: a
// one-term fraction is deliberately not c_0, so that a candidate too short
// to have a shape is never mistaken for a usable one.
struct Convergent {
  double numerator;
  double denominator;
};

Convergent forward_recurrence(const double *c, unsigned long long n,
                              double x) noexcept {
  double a_prev = 0.0, b_prev = 1.0;
  double a_cur = 0.0, b_cur = 1.0;
  double a_last = 0.0, b_last = 0.0;
  if (n == 0) return {a_last, b_last};  // nothing may be read
  a_cur = c[0];
  for (unsigned long long i = 1; i < n; ++i) {
    const double h = c[i] * x;
    const double a_new = a_cur + h * a_prev;
    const double b_new = b_cur + h * b_prev;
    const double s = std::fabs(a_new) + std::fabs(b_new);
    // Plain comparisons: a NaN sum keeps g = 1, an exactly zero sum makes
    // g infinite (and the value NaN from then on).
    const double g = (s > RESCALE_ABOVE || s < RESCALE_BELOW) ? 1.0 / s : 1.0;
    a_prev = a_cur * g;
    b_prev = b_cur * g;
    a_cur = a_new * g;
    b_cur = b_new * g;
    a_last = a_cur;
    b_last = b_cur;
  }
  return {a_last, b_last};
}

// (x^p A_last) / B_last + S, with S = sum_j x^j o_j accumulated in
// increasing j and every power computed afresh (no running product, whose
// rounding would differ).
double offset_sum(const std::vector<double> &cf_coeffs,
                  const std::vector<double> &offset_coeffs, double x,
                  unsigned long long degree) noexcept {
  const std::size_t p = offset_coeffs.size();
  const Convergent k = forward_recurrence(
      cf_coeffs.data(), fraction_terms_in_use(cf_coeffs.size(), p, 1, degree), x);
  double s = 0.0;
  for (std::size_t j = 0; j < p; ++j) s = s + integer_power(x, j) * offset_coeffs[j];
  // Kept in this order: power times numerator, then the division, then S.
  return (integer_power(x, p) * k.numerator) / k.denominator + s;
}

}  // namespace

unsigned long long fraction_terms_in_use(std::size_t cf_size, std::size_t offsets,
                                         int diagonal, unsigned long long degree) noexcept {
  const unsigned long long m = cf_size;
  if (diagonal == 0) return degree < m ? degree : m;
  // The degree counts the offset coefficients first, so a degree at or
  // below their count leaves no fraction term.
  if (degree <= offsets) return 0;
  const unsigned long long rest = degree - offsets;
  return rest < m ? rest : m;
}

double integer_power(double x, unsigned long long j) noexcept {
  double r = (j & 1u) ? x : 1.0;
  double b = x;
  for (;;) {
    j >>= 1;
    if (j == 0) break;
    b = b * b;
    if (j & 1u) r = r * b;
  }
  return r;
}

double evaluate_plain(const std::vector<double> &cf_coeffs, double x,
                      unsigned long long degree) noexcept {
  const Convergent k = forward_recurrence(
      cf_coeffs.data(), fraction_terms_in_use(cf_coeffs.size(), 0, 0, degree), x);
  return k.numerator / k.denominator;
}

double evaluate_offset(const std::vector<double> &cf_coeffs,
                       const std::vector<double> &offset_coeffs, double x,
                       unsigned long long degree) noexcept {
  return offset_sum(cf_coeffs, offset_coeffs, x, degree);
}

double evaluate_inverse(const std::vector<double> &cf_coeffs,
                        const std::vector<double> &offset_coeffs, double x,
                        unsigned long long degree) noexcept {
  // A zero sum gives an infinity, with no error.
  return 1.0 / offset_sum(cf_coeffs, offset_coeffs, x, degree);
}

double ContinuedFraction::operator()(double x) const noexcept {
  if (diagonal > 0) return evaluate_offset(cf_coeffs, offset_coeffs, x, degree);
  if (diagonal < 0) return evaluate_inverse(cf_coeffs, offset_coeffs, x, degree);
  return evaluate_plain(cf_coeffs, x, degree);
}

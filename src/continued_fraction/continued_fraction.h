// continued_fraction.h: the approximant value of the library.
//
// A ContinuedFraction stands for a rational approximant of a function f that
// is known through the first coefficients of its power series
// f(x) = c_0 + c_1 x + c_2 x^2 + ...  With t fraction terms in use it is
//
//   K_t(x) = b_0 / (1 + a_1 x / (1 + a_2 x / (1 + ... / (1 + a_(t-1) x))))
//
// where cf_coeffs = [b_0, a_1, a_2, ...], and, by the sign of `diagonal`
// (m = |diagonal| offset coefficients o_0 ... o_(m-1)):
//
//   diagonal == 0:  f(x) = K_t(x)                          [ (t-1)/2 / t/2 ]
//   diagonal  > 0:  f(x) = O(x) + x^m K_t(x)               above the diagonal
//   diagonal  < 0:  f(x) = 1 / (O(x) + x^m K_t(x))          below the diagonal
//
// with O(x) = o_0 + o_1 x + ... + o_(m-1) x^(m-1). Below the diagonal the
// offset and the fraction approximate the reciprocal series 1/f.
//
// `degree` is the number of leading terms evaluation may use, offset and
// fraction coefficients counted together; it is not tied to the lengths of
// the lists. The empty value (default construction) stands for "no
// approximant": all lists empty, diagonal 0, degree 0; it is recognised by
// an empty cf_coeffs.
//
// References: Rutishauser's quotient-difference algorithm; P. Henrici,
// Applied and Computational Complex Analysis, vol. 2 (Pade tables and
// continued fractions).
#ifndef LUMARIS_CONTINUED_FRACTION_H
#define LUMARIS_CONTINUED_FRACTION_H

#include <cstdint>
#include <iosfwd>
#include <vector>

#include "../common/export.h"

class LUMARIS_API ContinuedFraction {
 public:
  // The empty value.
  ContinuedFraction() = default;

  // Builds the approximant of the series `ps_coeffs` (n coefficients) on the
  // given diagonal with the quotient-difference algorithm. `degree` is stored
  // as passed. Requires n > |diagonal|; throws std::invalid_argument
  // otherwise, before anything is read.
  ContinuedFraction(const std::vector<double> &ps_coeffs, int diagonal,
                    unsigned long long degree);

  ContinuedFraction(const ContinuedFraction &) = default;
  ContinuedFraction &operator=(const ContinuedFraction &) = default;
  ContinuedFraction(ContinuedFraction &&) noexcept = default;
  ContinuedFraction &operator=(ContinuedFraction &&) noexcept = default;
  ~ContinuedFraction() = default;

  // f(x), by the sign of `diagonal`: evaluate_offset (> 0), evaluate_inverse
  // (< 0) or evaluate_plain (0). Allocates nothing.
  double operator()(double x) const noexcept;

  // The curve t f(t): estimates = [0.0, t_1 f(t_1), t_2 f(t_2), ...] with
  // t_1 = step and t_(k+1) = t_k + step (accumulated, never k * step), while
  // t_k <= max_value. Previous contents of `estimates` are discarded.
  // Throws std::invalid_argument when `step` cannot advance t while the grid
  // goes on (zero, negative, or lost in rounding), and std::length_error when
  // the grid would hold more than GRID_POINT_LIMIT values; `estimates` is
  // then unchanged.
  void extrapolate_distinct(double max_value, double step,
                            std::vector<double> &estimates) const;

  // A copy of `source` with total degree n: the empty value when
  // source.degree < n; otherwise ps_coeffs and cf_coeffs cut (or extended
  // with 0.0) to n and max(n - p, 0) entries, p = offset count; the offset
  // list is never cut.
  static ContinuedFraction truncate_degree(const ContinuedFraction &source,
                                           unsigned long long n);

  // A copy of `source` without its last k terms: k entries fewer in
  // ps_coeffs and cf_coeffs, degree - k. Throws std::invalid_argument when k
  // exceeds either list's length or the degree.
  static ContinuedFraction decrease_degree(const ContinuedFraction &source,
                                           unsigned long long k);

  // Largest grid extrapolate_distinct() produces, the leading 0.0 included:
  // the most values a 32-bit signed count can report to a host.
  static constexpr std::uint64_t GRID_POINT_LIMIT = 2147483647u;

  std::vector<double> ps_coeffs;
  std::vector<double> cf_coeffs;
  std::vector<double> offset_coeffs;
  int diagonal = 0;
  unsigned long long degree = 0;
};

// Writes the offset and fraction coefficients beside the power-series
// coefficients as two labelled tables (fixed, two decimals, width 12).
// Restores the stream's format flags; leaves its precision at 2. Where a row
// has no power-series coefficient (an assembled value, or one cut below its
// offset count), that column shows "n/a".
LUMARIS_API std::ostream &operator<<(std::ostream &out,
                                     const ContinuedFraction &cf);

#endif  // LUMARIS_CONTINUED_FRACTION_H

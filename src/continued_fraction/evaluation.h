// evaluation.h: value of a continued-fraction approximant at one point.
//
// Internal to the library (not installed); ContinuedFraction::operator()
// and the grid extrapolation go through these three modes so that every
// caller gets identical values.
#ifndef LUMARIS_EVALUATION_H
#define LUMARIS_EVALUATION_H

#include <cstddef>
#include <vector>

// x^j by square-and-multiply over the bits of j, lowest bit first.
// x^0 == 1 for every x, NaN and 0 included.
double integer_power(double x, unsigned long long j) noexcept;

// The number n of fraction terms evaluation uses: on the diagonal
// min(cf_size, degree); above and below it min(cf_size, degree - offsets),
// and none when the degree does not exceed the offset count.
unsigned long long fraction_terms_in_use(std::size_t cf_size, std::size_t offsets,
                                         int diagonal, unsigned long long degree) noexcept;

// K_n(x), n = min(|cf_coeffs|, degree): on the diagonal.
double evaluate_plain(const std::vector<double> &cf_coeffs, double x,
                      unsigned long long degree) noexcept;

// O(x) + x^p K_n(x), p = |offset_coeffs|: above the diagonal.
double evaluate_offset(const std::vector<double> &cf_coeffs,
                       const std::vector<double> &offset_coeffs, double x,
                       unsigned long long degree) noexcept;

// 1 / (O(x) + x^p K_n(x)): below the diagonal.
double evaluate_inverse(const std::vector<double> &cf_coeffs,
                        const std::vector<double> &offset_coeffs, double x,
                        unsigned long long degree) noexcept;

#endif  // LUMARIS_EVALUATION_H

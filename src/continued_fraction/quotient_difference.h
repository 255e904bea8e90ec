// quotient_difference.h: power series to continued-fraction coefficients.
// Internal to the library (not installed).
#ifndef LUMARIS_QUOTIENT_DIFFERENCE_H
#define LUMARIS_QUOTIENT_DIFFERENCE_H

#include <cstddef>
#include <vector>

// Appends to `cf_coeffs` the N coefficients [b_0, a_1, ..., a_(N-1)] of the
// continued fraction b_0 / (1 + a_1 x / (1 + a_2 x / ...)) whose expansion
// is p_0 + p_1 x + ... + p_(N-1) x^(N-1), for the N values at `p` (N >= 1).
void quotient_difference(const double *p, std::size_t n,
                         std::vector<double> &cf_coeffs);

// Overload on a whole coefficient vector.
void quotient_difference(const std::vector<double> &p,
                         std::vector<double> &cf_coeffs);

// The first n coefficients r_0 ... r_(n-1) of 1 / (c_0 + c_1 x + ...).
std::vector<double> reciprocal_series(const std::vector<double> &c);

#endif  // LUMARIS_QUOTIENT_DIFFERENCE_H

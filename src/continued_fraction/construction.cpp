// construction.cpp: a continued fraction from power-series coefficients,
// on (d = 0), above (d > 0) or below (d < 0) the diagonal of the Pade table.
//
//   d = 0:  cf = qd(c_0 ... c_(n-1))
//   d > 0:  offset = c_0 ... c_(d-1),  cf = qd(c_d ... c_(n-1))
//   d < 0:  r = 1/c (n terms),  offset = r_0 ... r_(m-1),  cf = qd(r_m ...)
//
// with m = |d|. Used at full length the result reproduces all n
// coefficients in exact arithmetic: it is the Pade approximant of type
// [(t-1)/2 + m / t/2] above the diagonal, its reciprocal's below.
#include "strict_fp.h"

#include <cstdint>
#include <stdexcept>
#include <string>

#include "continued_fraction.h"
#include "diagonal_magnitude.h"
#include "quotient_difference.h"

ContinuedFraction::ContinuedFraction(const std::vector<double> &series,
                                     int diagonal_in,
                                     unsigned long long degree_in)
    : diagonal(diagonal_in), degree(degree_in) {
  const std::size_t m = diagonal_magnitude(diagonal_in);
  // At least one coefficient must be left for the fraction; a shorter
  // series would be read past its end.
  if (series.size() <= m) {
    throw std::invalid_argument(
        "ContinuedFraction: a series of " + std::to_string(series.size()) +
        " coefficients is too short for diagonal " +
        std::to_string(diagonal_in) + " (it needs more than " +
        std::to_string(m) + ")");
  }
  ps_coeffs = series;
  if (diagonal_in == 0) {
    quotient_difference(series, cf_coeffs);
  } else if (diagonal_in > 0) {
    offset_coeffs.assign(series.begin(), series.begin() + m);
    quotient_difference(series.data() + m,
                        series.size() - m, cf_coeffs);
  } else {
    const std::vector<double> r = reciprocal_series(series);
    offset_coeffs.assign(r.begin(), r.begin() + m);
    quotient_difference(r.data() + m, r.size() - m,
                        cf_coeffs);
  }
}

// construction.cpp: a continued fraction from power-series coefficients,
// on (d = 0), above (d > 0) or below (d < 0) the diagonal of the Pade table:
// the series is split into offset and fraction series (series_split.h) and
// the fraction is the quotient-difference expansion of its series.
//
// Used at full length the result reproduces all n coefficients in exact
// arithmetic: it is the Pade approximant of type [(t-1)/2 + m / t/2] above
// the diagonal, its reciprocal's below (m = |d|).
#include "../common/strict_fp.h"

#include "construction.h"

#include <stdexcept>
#include <string>

#include "../common/diagonal_magnitude.h"
#include "quotient_difference.h"
#include "series_split.h"

ContinuedFraction construct(const std::vector<double> &series, int diagonal,
                            unsigned long long degree, const KernelTable &kernels) {
  const std::size_t m = diagonal_magnitude(diagonal);
  // At least one coefficient must be left for the fraction; a shorter
  // series would be read past its end.
  if (series.size() <= m) {
    throw std::invalid_argument(
        "ContinuedFraction: a series of " + std::to_string(series.size()) +
        " coefficients is too short for diagonal " + std::to_string(diagonal) +
        " (it needs more than " + std::to_string(m) + ")");
  }
  ContinuedFraction out;
  out.diagonal = diagonal;
  out.degree = degree;
  out.ps_coeffs = series;
  SeriesSplit split(series, diagonal, kernels);
  out.offset_coeffs = std::move(split.offset);
  quotient_difference(split.fraction_series(split.fraction_size()), split.fraction_size(),
                      out.cf_coeffs, kernels);
  return out;
}

ContinuedFraction::ContinuedFraction(const std::vector<double> &series, int diagonal_in,
                                     unsigned long long degree_in)
    : ContinuedFraction(construct(series, diagonal_in, degree_in, selected_kernels())) {}

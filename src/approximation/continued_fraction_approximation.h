// continued_fraction_approximation.h: settings of the search for the first
// acceptable continued-fraction approximant, and the two searches.
//
// A search builds one full-length approximant F of degree max_degree from a
// power series, cuts it to a fixed schedule of trial degrees, extrapolates
// each candidate's curve t f(t) on the grid 0, 0.05, ..., 100 and returns
// the first candidate whose curve is finite, not negative, non-decreasing
// and concave; the empty value when there is none.
//
// Degree schedule, M = max_degree:
//   M <= 2        nothing is tried
//   3 <= M <= 6   F itself, degree M
//   M >= 7        d = 8 - (M mod 2), d + 2, ..., M (M's parity only)
#ifndef LUMARIS_CONTINUED_FRACTION_APPROXIMATION_H
#define LUMARIS_CONTINUED_FRACTION_APPROXIMATION_H

#include <vector>

#include "../continued_fraction/continued_fraction.h"
#include "../common/export.h"

class LUMARIS_API ContinuedFractionApproximation {
 public:
  // Stores both settings; validates nothing, cannot fail.
  ContinuedFractionApproximation(int diagonal, unsigned long long max_degree) noexcept;

  // From a count histogram h (h[j] = number of items seen exactly j times,
  // h[0] never read): the series h[1], -h[2], h[3], ... of max_degree terms.
  // Needs more than max_degree entries; entries past h[max_degree] are not
  // read.
  ContinuedFraction optimal_cont_frac_distinct(const std::vector<double> &histogram) const;

  // From power-series coefficients, all of them used. Needs at least
  // max_degree entries.
  ContinuedFraction optimal_powerseries_to_cont_frac(const std::vector<double> &ps_coeffs) const;

  // The search grid: t = SEARCH_STEP_SIZE, 2 * ..., while t <= SEARCH_MAX_VAL
  // (accumulated: 2000 points, the last at 99.99999999999646).
  static const double SEARCH_STEP_SIZE;
  static const double SEARCH_MAX_VAL;
  // Published with the other two; the schedule above uses its own numbers.
  static const unsigned long long MIN_ALLOWED_DEGREE;

  int diagonal;
  unsigned long long max_degree;
};

#endif  // LUMARIS_CONTINUED_FRACTION_APPROXIMATION_H

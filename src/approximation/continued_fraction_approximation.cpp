// continued_fraction_approximation.cpp: the search settings and the two
// searches on the kernel table chosen for this CPU (search.cpp does the
// work).
#include "../common/strict_fp.h"

#include "continued_fraction_approximation.h"

#include "search.h"

const double ContinuedFractionApproximation::SEARCH_STEP_SIZE = 0.05;
const double ContinuedFractionApproximation::SEARCH_MAX_VAL = 100.0;
const unsigned long long ContinuedFractionApproximation::MIN_ALLOWED_DEGREE = 4;

ContinuedFractionApproximation::ContinuedFractionApproximation(
    int diagonal_in, unsigned long long max_degree_in) noexcept
    : diagonal(diagonal_in), max_degree(max_degree_in) {}

ContinuedFraction ContinuedFractionApproximation::optimal_cont_frac_distinct(
    const std::vector<double> &histogram) const {
  return search_histogram(*this, histogram, selected_kernels());
}

ContinuedFraction ContinuedFractionApproximation::optimal_powerseries_to_cont_frac(
    const std::vector<double> &ps_coeffs) const {
  return search_powerseries(*this, ps_coeffs, selected_kernels());
}

// continued_fraction_approximation.cpp: the two searches for the first
// acceptable approximant.
//
// Both searches build the full-length fraction F once, then, for each trial
// degree d of the schedule, cut F to d with truncate_degree, extrapolate
// the candidate on the search grid and keep the first candidate whose curve
// check_estimates accepts. A candidate of degree d is evaluated at its own
// degree; it holds F's first coefficients, so no trial is rebuilt.
#include "../continued_fraction/strict_fp.h"

#include "continued_fraction_approximation.h"

#include <cstdint>

#include "../continued_fraction/evaluation.h"
#include "check_estimates.h"
#include "search_schedule.h"

const double ContinuedFractionApproximation::SEARCH_STEP_SIZE = 0.05;
const double ContinuedFractionApproximation::SEARCH_MAX_VAL = 100.0;
const unsigned long long ContinuedFractionApproximation::MIN_ALLOWED_DEGREE = 4;

namespace {

// |d| in 64 bits: the magnitude of INT_MIN does not fit in an int.
std::uint64_t magnitude(int d) noexcept {
  return d < 0 ? static_cast<std::uint64_t>(-static_cast<std::int64_t>(d))
               : static_cast<std::uint64_t>(d);
}

// Steps 4 to 8 shared by both searches, on the series s they formed.
ContinuedFraction search_series(const std::vector<double> &s, int diagonal,
                                unsigned long long max_degree) {
  // The construction needs a coefficient left over for the fraction.
  if (s.size() <= magnitude(diagonal)) return ContinuedFraction();
  const ContinuedFraction full(s, diagonal, max_degree);
  std::vector<double> curve;
  const auto accepts = [&curve](const ContinuedFraction &candidate) {
    candidate.extrapolate_distinct(ContinuedFractionApproximation::SEARCH_MAX_VAL,
                                   ContinuedFractionApproximation::SEARCH_STEP_SIZE,
                                   curve);
    return check_estimates(curve);
  };
  if (max_degree <= 6) return accepts(full) ? full : ContinuedFraction();
  const TrialDegrees degrees = trial_degrees(max_degree);
  for (unsigned long long d = degrees.first; !degrees.empty();) {
    ContinuedFraction candidate = ContinuedFraction::truncate_degree(full, d);
    if (accepts(candidate)) return candidate;
    if (!degrees.next(d)) break;
  }
  return ContinuedFraction();
}

}  // namespace

ContinuedFractionApproximation::ContinuedFractionApproximation(
    int diagonal_in, unsigned long long max_degree_in) noexcept
    : diagonal(diagonal_in), max_degree(max_degree_in) {}

ContinuedFraction ContinuedFractionApproximation::optimal_cont_frac_distinct(
    const std::vector<double> &histogram) const {
  if (histogram.size() <= max_degree) return ContinuedFraction();
  if (max_degree <= 2) return ContinuedFraction();
  // s[j-1] = (-1)^(j+1) h[j], the sign applied as a multiplication by the
  // integer power of -1 (exactly +1 or -1): a zero at an even j becomes -0.
  std::vector<double> s(max_degree);
  for (unsigned long long j = 1; j <= max_degree; ++j) {
    s[j - 1] = integer_power(-1.0, j + 1) * histogram[j];
  }
  return search_series(s, diagonal, max_degree);
}

ContinuedFraction ContinuedFractionApproximation::optimal_powerseries_to_cont_frac(
    const std::vector<double> &ps_coeffs) const {
  if (ps_coeffs.size() < max_degree) return ContinuedFraction();
  if (max_degree <= 2) return ContinuedFraction();
  return search_series(ps_coeffs, diagonal, max_degree);
}

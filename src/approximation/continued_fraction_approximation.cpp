// continued_fraction_approximation.cpp: the two searches for the first
// acceptable approximant.
//
// Both searches build the full-length fraction F once and look for the
// first trial degree d of the schedule whose candidate truncate_degree(F, d)
// has a curve on the search grid that check_estimates accepts. The
// candidates are not built one by one: a candidate holds F's first
// coefficients, so one pass of F's recurrence per grid point yields every
// candidate's value, and each candidate's test runs along the points and
// stops at its first failure (streaming_search.h). The result is the same,
// bit for bit, as extrapolating and checking every candidate in turn.
#include "../continued_fraction/strict_fp.h"

#include "continued_fraction_approximation.h"

#include <cstdint>

#include "search_schedule.h"
#include "../continued_fraction/diagonal_magnitude.h"
#include "streaming_search.h"

const double ContinuedFractionApproximation::SEARCH_STEP_SIZE = 0.05;
const double ContinuedFractionApproximation::SEARCH_MAX_VAL = 100.0;
const unsigned long long ContinuedFractionApproximation::MIN_ALLOWED_DEGREE = 4;

namespace {

// Steps 4 to 8 shared by both searches, on the series s they formed.
ContinuedFraction search_series(const std::vector<double> &s, int diagonal,
                                unsigned long long max_degree) {
  // The construction needs a coefficient left over for the fraction.
  if (s.size() <= diagonal_magnitude(diagonal)) return ContinuedFraction();
  // 3 <= M <= 6: F alone, uncut.
  if (max_degree <= 6) {
    const ContinuedFraction full(s, diagonal, max_degree);
    return first_accepted_candidate(full, {max_degree}, true) == 0 ? full
                                                                   : ContinuedFraction();
  }
  const TrialDegrees schedule = trial_degrees(max_degree);
  std::vector<unsigned long long> degrees;
  degrees.reserve(static_cast<std::size_t>(schedule.count()));
  for (unsigned long long d = schedule.first; !schedule.empty();) {
    degrees.push_back(d);
    if (!schedule.next(d)) break;
  }
  // All candidates judged in one pass over the grid; the first accepted
  // one is cut from F as truncate_degree would cut it.
  return search_trial_degrees(s, diagonal, degrees);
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
  // integer power of -1, which is exactly +1 for odd j and -1 for even j
  // (so it is written as that constant): a zero at an even j becomes -0.
  std::vector<double> s(max_degree);
  for (unsigned long long j = 1; j <= max_degree; ++j) {
    const double sign = (j % 2 == 1) ? 1.0 : -1.0;  // integer_power(-1.0, j + 1)
    s[j - 1] = sign * histogram[j];
  }
  return search_series(s, diagonal, max_degree);
}

ContinuedFraction ContinuedFractionApproximation::optimal_powerseries_to_cont_frac(
    const std::vector<double> &ps_coeffs) const {
  if (ps_coeffs.size() < max_degree) return ContinuedFraction();
  if (max_degree <= 2) return ContinuedFraction();
  return search_series(ps_coeffs, diagonal, max_degree);
}

// streaming_search.h: judges all candidates of a search in one pass over
// the search grid. Internal (not installed).
#ifndef LUMARIS_STREAMING_SEARCH_H
#define LUMARIS_STREAMING_SEARCH_H

#include <cstddef>
#include <vector>

#include "../continued_fraction/continued_fraction.h"

// The search grid t_1 = SEARCH_STEP_SIZE, t_(k+1) = t_k + SEARCH_STEP_SIZE
// while t_k <= SEARCH_MAX_VAL (2000 points), accumulated as
// extrapolate_distinct accumulates it. Formed once, on first use.
const std::vector<double> &search_grid_points();

// Index of the first of the given candidates whose curve check_estimates
// would accept, or degrees.size() when none would. Candidate k is
// truncate_degree(full, degrees[k]), or `full` itself when `uncut` (then
// `degrees` holds full.degree alone); degrees are increasing and at most
// full.degree. The result is what extrapolating and checking each
// candidate in turn gives, without forming the candidates or their curves.
std::size_t first_accepted_candidate(const ContinuedFraction &full,
                                     const std::vector<unsigned long long> &degrees,
                                     bool uncut);

// The search of largest degree M >= 7 on the series s (more entries than
// |diagonal|, at least M), over the trial degrees `degrees` (increasing, at
// most M):
// bit for bit truncate_degree(F, d) for the first trial degree d whose
// candidate check_estimates would accept, F = ContinuedFraction(s,
// diagonal, M); the empty value when none would. F itself is not built:
// its fraction coefficients are computed only as far as the candidates
// judged need them.
ContinuedFraction search_trial_degrees(const std::vector<double> &s, int diagonal,
                                       const std::vector<unsigned long long> &degrees);

#endif  // LUMARIS_STREAMING_SEARCH_H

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

#endif  // LUMARIS_STREAMING_SEARCH_H

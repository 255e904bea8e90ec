// search.h: the searches with the kernel table given, and the search grid.
// Internal (not installed): ContinuedFractionApproximation's operations
// run these on the selected table.
#ifndef LUMARIS_SEARCH_H
#define LUMARIS_SEARCH_H

#include <cstddef>
#include <vector>

#include "../continued_fraction/continued_fraction.h"
#include "../kernels/kernel_table.h"
#include "continued_fraction_approximation.h"

// The search grid t_1 = SEARCH_STEP_SIZE, t_(k+1) = t_k + SEARCH_STEP_SIZE
// while t_k <= SEARCH_MAX_VAL (2000 points), accumulated as
// extrapolate_distinct accumulates it. Formed once, on first use.
const std::vector<double> &search_grid_points();

// True when the curve of `cf` (at its own degree) on the search grid, 0.0
// first, passes the acceptance test: check_estimates of its
// extrapolate_distinct(SEARCH_MAX_VAL, SEARCH_STEP_SIZE), without forming
// the curve.
bool curve_accepted(const ContinuedFraction &cf, const KernelTable &kernels);

// optimal_cont_frac_distinct and optimal_powerseries_to_cont_frac of
// `settings`, bit for bit, on `kernels`.
ContinuedFraction search_histogram(const ContinuedFractionApproximation &settings,
                                   const std::vector<double> &histogram,
                                   const KernelTable &kernels);
// The same on the `size` entries at `histogram`, read in place (the entry
// point's arrays, which need no copy).
ContinuedFraction search_histogram(const ContinuedFractionApproximation &settings,
                                   const double *histogram, std::size_t size,
                                   const KernelTable &kernels);
ContinuedFraction search_powerseries(const ContinuedFractionApproximation &settings,
                                     const std::vector<double> &ps_coeffs,
                                     const KernelTable &kernels);

#endif  // LUMARIS_SEARCH_H

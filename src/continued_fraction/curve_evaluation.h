// curve_evaluation.h: t f(t) of one approximant on a whole grid, through
// the fastest grid kernel the CPU runs. Internal (not installed).
#ifndef LUMARIS_CURVE_EVALUATION_H
#define LUMARIS_CURVE_EVALUATION_H

#include <cstddef>
#include <cstdint>

#include "continued_fraction.h"
#include "fraction_view.h"

// The view evaluation reads of `cf`: its fraction terms in use (limited by
// its degree and by the list's length) and its offset list.
FractionView view_of(const ContinuedFraction &cf) noexcept;

// out[k] = t[k] f(t[k]) for k < count, on the active path (simd_path.h).
void evaluate_curve(const FractionView &f, const double *t, std::size_t count,
                    double *out) noexcept;

// out[k] = t_k f(t_k) for the `points` grid points t_0 = start,
// t_(k+1) = t_k + step (accumulated, never start + k step). The points are
// formed in chunks, so no array of the grid's size is allocated.
void evaluate_curve_on_grid(const FractionView &f, double start, double step,
                            std::uint64_t points, double *out) noexcept;

#endif  // LUMARIS_CURVE_EVALUATION_H

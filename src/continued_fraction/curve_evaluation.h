// curve_evaluation.h: t f(t) of one approximant at many points, through a
// table of kernels. Internal (not installed).
#ifndef LUMARIS_CURVE_EVALUATION_H
#define LUMARIS_CURVE_EVALUATION_H

#include <cstddef>
#include <cstdint>

#include "../common/fraction_view.h"
#include "../kernels/kernel_table.h"

// Both can be stopped by the thread's cancellation hook (cancellation.h):
// they then throw Cancelled with `out` partly written.

// out[k] = t[k] f(t[k]) for k < count, bit for bit operator()(t[k]) * t[k].
void evaluate_curve(const KernelTable &kernels, const FractionView &f, const double *t,
                    std::size_t count, double *out);

// out[k] = t_k f(t_k) for the `points` grid points t_0 = start,
// t_(k+1) = t_k + step (accumulated, never start + k step). The points are
// formed in chunks, so no array of the grid's size is allocated.
void evaluate_curve_on_grid(const KernelTable &kernels, const FractionView &f, double start,
                            double step, std::uint64_t points, double *out);

#endif  // LUMARIS_CURVE_EVALUATION_H

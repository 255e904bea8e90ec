// curve_kernel_scalar.cpp: the grid kernel in plain C++, for every platform
// and as the forced "scalar" path.
#include "strict_fp.h"

#include "simd_lanes_scalar.h"
#include "recurrence_kernel.h"
#include "curve_kernels.h"

void curve_points_scalar(const FractionView &f, const double *t, std::size_t count,
                         double *out) noexcept {
  curve_points<ScalarLanes>(f, t, count, out);
}

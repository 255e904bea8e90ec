// curve_kernel_sse2.cpp: the grid kernel with SSE2, two points per
// instruction; part of every x86-64 target, so no target attribute.
#include "strict_fp.h"

#include "curve_kernels.h"

#if defined(__x86_64__)
// Everything from outside is included before the target region, so that no
// inline function of another header is compiled for the wider target.
#include <immintrin.h>

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "simd_lanes_sse2.h"
#include "recurrence_kernel.h"

void curve_points_sse2(const FractionView &f, const double *t, std::size_t count,
                       double *out) noexcept {
  curve_points<Sse2Lanes>(f, t, count, out);
}
#else
void curve_points_sse2(const FractionView &f, const double *t, std::size_t count,
                       double *out) noexcept {
  curve_points_scalar(f, t, count, out);
}
#endif

// curve_kernel_avx512.cpp: the grid kernel with eight points per instruction.
//
// Compiled for the "avx512f" target by a pragma region (no -m flag: the rest
// of the library stays at the baseline) and called only when the CPU has
// the feature. strict_fp.h, included first, forbids contraction here too;
// benchmarks/check_no_fma.sh checks the objects for fused instructions.
#include "strict_fp.h"

#include "curve_kernels.h"

#if defined(__x86_64__)
// Everything from outside is included before the target region, so that no
// inline function of another header is compiled for the wider target.
#include <immintrin.h>

#include <cmath>
#include <cstddef>
#include <cstdint>

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx512f"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx512f")
#endif

#include "simd_lanes_avx512.h"
#include "recurrence_kernel.h"

void curve_points_avx512(const FractionView &f, const double *t, std::size_t count,
                       double *out) noexcept {
  curve_points<Avx512Lanes>(f, t, count, out);
}

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
#else
void curve_points_avx512(const FractionView &f, const double *t, std::size_t count,
                       double *out) noexcept {
  curve_points_scalar(f, t, count, out);
}
#endif

// curve_kernels.h: t f(t) at many points, one instantiation of
// recurrence_kernel.h per instruction set. Internal (not installed).
#ifndef LUMARIS_CURVE_KERNELS_H
#define LUMARIS_CURVE_KERNELS_H

#include <cstddef>

#include "fraction_view.h"

// out[k] = t[k] f(t[k]) for k < count, bit for bit operator()(t[k]) * t[k].
// The wide ones may be called only where simd_path_supported() says so.
void curve_points_scalar(const FractionView &f, const double *t, std::size_t count,
                         double *out) noexcept;
void curve_points_sse2(const FractionView &f, const double *t, std::size_t count,
                       double *out) noexcept;
void curve_points_avx2(const FractionView &f, const double *t, std::size_t count,
                       double *out) noexcept;
void curve_points_avx512(const FractionView &f, const double *t, std::size_t count,
                         double *out) noexcept;

#endif  // LUMARIS_CURVE_KERNELS_H

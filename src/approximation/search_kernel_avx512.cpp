// search_kernel_avx512.cpp: the streaming acceptance with eight points per
// instruction.
//
// Compiled for the "avx512f" target by a pragma region (no -m flag: the rest
// of the library stays at the baseline) and called only when the CPU has
// the feature. strict_fp.h, included first, forbids contraction here too;
// benchmarks/check_no_fma.sh checks the objects for fused instructions.
#include "../continued_fraction/strict_fp.h"

// Everything from outside is included before the target region, so that no
// inline function of another header is compiled for the wider target.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "search_kernels.h"

#if defined(__x86_64__)
#include <immintrin.h>

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx512f"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx512f")
#endif

#include "../continued_fraction/simd_lanes_avx512.h"
#include "../continued_fraction/recurrence_kernel.h"
#include "streaming_acceptance.h"

std::size_t first_accepted_avx512(const FractionView &f, const std::uint64_t *terms,
                                std::size_t count, const double *t, std::size_t points) {
  return first_accepted<Avx512Lanes>(f, terms, count, t, points);
}

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
#else
std::size_t first_accepted_avx512(const FractionView &f, const std::uint64_t *terms,
                                std::size_t count, const double *t, std::size_t points) {
  return first_accepted_scalar(f, terms, count, t, points);
}
#endif

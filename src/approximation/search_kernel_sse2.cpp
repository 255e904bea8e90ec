// search_kernel_sse2.cpp: the streaming acceptance with SSE2, two points per
// instruction; part of every x86-64 target, so no target attribute.
#include "../continued_fraction/strict_fp.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "search_kernels.h"

#if defined(__x86_64__)
#include <immintrin.h>

#include "../continued_fraction/simd_lanes_sse2.h"
#include "../continued_fraction/recurrence_kernel.h"
#include "streaming_acceptance.h"

std::size_t first_accepted_sse2(const FractionView &f, const std::uint64_t *terms,
                                std::size_t count, const double *t, std::size_t points) {
  return first_accepted<Sse2Lanes>(f, terms, count, t, points);
}
#else
std::size_t first_accepted_sse2(const FractionView &f, const std::uint64_t *terms,
                                std::size_t count, const double *t, std::size_t points) {
  return first_accepted_scalar(f, terms, count, t, points);
}
#endif

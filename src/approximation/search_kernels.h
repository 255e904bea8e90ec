// search_kernels.h: the streaming acceptance of streaming_acceptance.h, one
// instantiation per instruction set. Internal (not installed).
#ifndef LUMARIS_SEARCH_KERNELS_H
#define LUMARIS_SEARCH_KERNELS_H

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "../continued_fraction/fraction_view.h"

// The values one candidate carries from block to block: v[i - 2], v[i - 1].
// Before the first point they are -Inf and v[0] = 0.0: the increment test
// of point 1 then compares with 0.0 - (-Inf) = +Inf, which nothing exceeds
// (check_estimates has no increment test at i = 1), while its fall test
// compares with v[0] = 0.0 as check_estimates does. Defined here, outside the kernels' target regions, so that no copy of
// its inline members is compiled for a wider instruction set.
struct CandidateHistory {
  double before_last = -HUGE_VAL;
  double last = 0.0;
};

// See first_accepted() in streaming_acceptance.h. The wide ones may be
// called only where simd_path_supported() says so. May throw
// std::bad_alloc (the candidates' bookkeeping).
std::size_t first_accepted_scalar(const FractionView &f, const std::uint64_t *terms,
                                  std::size_t count, const double *t, std::size_t points);
std::size_t first_accepted_sse2(const FractionView &f, const std::uint64_t *terms,
                                std::size_t count, const double *t, std::size_t points);
std::size_t first_accepted_avx2(const FractionView &f, const std::uint64_t *terms,
                                std::size_t count, const double *t, std::size_t points);
std::size_t first_accepted_avx512(const FractionView &f, const std::uint64_t *terms,
                                  std::size_t count, const double *t, std::size_t points);

#endif  // LUMARIS_SEARCH_KERNELS_H

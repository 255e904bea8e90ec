// search_kernel_scalar.cpp: the streaming acceptance in plain C++, for every
// platform and as the forced "scalar" path.
#include "../continued_fraction/strict_fp.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "../continued_fraction/simd_lanes_scalar.h"
#include "../continued_fraction/recurrence_kernel.h"
#include "search_kernels.h"
#include "streaming_acceptance.h"

std::size_t first_accepted_scalar(const FractionView &f, const std::uint64_t *terms,
                                  std::size_t count, const double *t, std::size_t points) {
  return first_accepted<ScalarLanes>(f, terms, count, t, points);
}

// kernels_avx2.cpp: the kernels four values per instruction, compiled
// for the "avx2" target by a pragma region (no -m flag: the rest of the
// library stays at the baseline) and run only where the CPU has it.
// strict_fp.h, included first, forbids contraction inside the region too.
#include "../common/strict_fp.h"

#if defined(__x86_64__)
#include "kernels_outside.h"

namespace {
bool cpu_has_avx2() { return __builtin_cpu_supports("avx2"); }
}  // namespace

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif

#include "kernel_instances.h"

extern const KernelTable kernels_avx2 = kernel_table_of<Lanes<4, 2>>("avx2", cpu_has_avx2);

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
#endif

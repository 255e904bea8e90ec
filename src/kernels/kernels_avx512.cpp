// kernels_avx512.cpp: the kernels eight values per instruction, compiled
// for the "avx512f" target by a pragma region (no -m flag: the rest of the
// library stays at the baseline) and run only where the CPU has it.
// strict_fp.h, included first, forbids contraction inside the region too.
#include "../common/strict_fp.h"

#if defined(__x86_64__)
#include "kernels_outside.h"

namespace {
bool cpu_has_avx512() { return __builtin_cpu_supports("avx512f"); }
}  // namespace

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx512f"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx512f")
#endif

#include "kernel_instances.h"

extern const KernelTable kernels_avx512 = kernel_table_of<Lanes<8, 2>>("avx512", cpu_has_avx512);

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
#endif

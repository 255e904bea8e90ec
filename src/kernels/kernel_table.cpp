// kernel_table.cpp: the tables this build holds and the one the library
// runs on.
//
// The wider tables live in functions compiled for their targets (no -m
// flags: the build itself targets the baseline); CPU detection uses the
// compiler's feature builtins, which also check that the operating system
// saves the wide registers.
#include "../common/strict_fp.h"

#include "kernel_table.h"

#include <cstring>

extern const KernelTable kernels_scalar;
#if defined(__x86_64__)
extern const KernelTable kernels_sse2, kernels_avx2, kernels_avx512;
#endif

namespace {

// Narrowest first; one row per instruction set.
const KernelTable *const TABLES[] = {
    &kernels_scalar,
#if defined(__x86_64__)
    &kernels_sse2,
    &kernels_avx2,
    &kernels_avx512,
#endif
};

}  // namespace

KernelTableList kernel_tables() noexcept {
  return {TABLES, TABLES + sizeof TABLES / sizeof TABLES[0]};
}

const KernelTable *runnable_kernels(const char *name) noexcept {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
  __builtin_cpu_init();  // idempotent; needed before main
#endif
  for (const KernelTable *k : kernel_tables())
    if (std::strcmp(k->name, name) == 0) return k->runs_here() ? k : nullptr;
  return nullptr;
}

namespace {

const KernelTable &widest_runnable() noexcept {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
  __builtin_cpu_init();
#endif
  const KernelTableList tables = kernel_tables();
  for (const KernelTable *const *k = tables.end(); k != tables.begin();)
    if ((*--k)->runs_here()) return **k;
  return kernels_scalar;
}

}  // namespace

const KernelTable &selected_kernels() noexcept {
  static const KernelTable &chosen = widest_runnable();
  return chosen;
}

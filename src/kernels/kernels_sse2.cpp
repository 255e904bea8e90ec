// kernels_sse2.cpp: the kernels two values per instruction with SSE2, the
// baseline of every x86-64 CPU (so no target region).
#include "../common/strict_fp.h"

#if defined(__x86_64__)
#include "kernels_outside.h"

#include "kernel_instances.h"

namespace {
bool always() { return true; }
}  // namespace

extern const KernelTable kernels_sse2 = kernel_table_of<Lanes<2, 2>>("sse2", always);
#endif

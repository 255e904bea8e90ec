// kernels_scalar.cpp: the kernels one value at a time, in plain C++, for
// every platform.
#include "../common/strict_fp.h"

#include "kernels_outside.h"

#include "kernel_instances.h"

namespace {
bool always() { return true; }
}  // namespace

extern const KernelTable kernels_scalar = kernel_table_of<Lanes<1, 1>>("scalar", always);

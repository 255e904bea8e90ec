// kernels_outside.h: everything the generic kernels include from outside
// their own templates. A file that instantiates them for a wider
// instruction set includes this before its target region, so that no
// inline function of another header (the standard library's included) is
// compiled for the wider target: the linker keeps one copy of an inline
// function for the whole library, and a baseline caller must not get the
// wide one. Internal.
#ifndef LUMARIS_KERNELS_OUTSIDE_H
#define LUMARIS_KERNELS_OUTSIDE_H

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "../common/cancellation_poll.h"
#include "../common/fraction_view.h"
#include "candidate_history.h"
#include "kernel_table.h"

#endif  // LUMARIS_KERNELS_OUTSIDE_H

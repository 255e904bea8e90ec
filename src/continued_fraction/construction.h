// construction.h: the constructor's work with the kernel table given.
// Internal to the library (not installed).
#ifndef LUMARIS_CONSTRUCTION_H
#define LUMARIS_CONSTRUCTION_H

#include <vector>

#include "../kernels/kernel_table.h"
#include "continued_fraction.h"

// ContinuedFraction(series, diagonal, degree), its rows computed by
// `kernels` (every table gives the same bits). Throws as the constructor.
ContinuedFraction construct(const std::vector<double> &series, int diagonal,
                            unsigned long long degree, const KernelTable &kernels);

#endif  // LUMARIS_CONSTRUCTION_H

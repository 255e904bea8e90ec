// fraction_view.h: an approximant as the grid kernels read it.
// Internal to the library (not installed).
#ifndef LUMARIS_FRACTION_VIEW_H
#define LUMARIS_FRACTION_VIEW_H

#include <cstdint>

// `terms` fraction coefficients in use (already limited by the degree as
// evaluation does), the offset list, and the sign of the diagonal. Nothing
// is owned; the lists outlive the view.
struct FractionView {
  const double *cf;
  std::uint64_t terms;
  const double *offset;
  std::uint64_t offsets;
  int mode;  // > 0 above, 0 on, < 0 below the diagonal
};

#endif  // LUMARIS_FRACTION_VIEW_H

// fraction_view.h: an approximant as the kernels read it, and the side of
// the diagonal it lies on. Internal to the library (not installed).
#ifndef LUMARIS_FRACTION_VIEW_H
#define LUMARIS_FRACTION_VIEW_H

#include <cstdint>

// Where an approximant lies in the Pade table, from the sign of its
// diagonal: it decides how the offset and the fraction are combined.
enum class Side {
  below,  // f = 1 / (O + x^p K)
  on,     // f = K
  above,  // f = O + x^p K
};

// The one place the side is read off a diagonal.
constexpr Side side_of(int diagonal) noexcept {
  return diagonal > 0 ? Side::above : (diagonal < 0 ? Side::below : Side::on);
}

// `terms` fraction coefficients in use (already limited by the degree as
// evaluation does), the offset list, and the side of the diagonal. Nothing
// is owned; the lists outlive the view.
struct FractionView {
  const double *cf;
  std::uint64_t terms;
  const double *offset;
  std::uint64_t offsets;
  Side side;
};

#endif  // LUMARIS_FRACTION_VIEW_H

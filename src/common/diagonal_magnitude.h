// diagonal_magnitude.h: |diagonal|, the number of offset coefficients.
// Internal to the library (not installed).
#ifndef LUMARIS_DIAGONAL_MAGNITUDE_H
#define LUMARIS_DIAGONAL_MAGNITUDE_H

#include <cstddef>
#include <cstdint>

// Taken in 64 bits: -2^31, a legal diagonal, has no 32-bit magnitude.
inline std::size_t diagonal_magnitude(int diagonal) noexcept {
  return diagonal < 0 ? static_cast<std::size_t>(-static_cast<std::int64_t>(diagonal))
                      : static_cast<std::size_t>(diagonal);
}

#endif  // LUMARIS_DIAGONAL_MAGNITUDE_H

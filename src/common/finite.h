// finite.h: the library's one finiteness test for a double: true exactly
// when x is neither a NaN (of any payload, a host's missing-value NaN
// included) nor +-Inf, the semantics of R's R_finite.
//
// It reads the exponent field of the IEEE 754 bit pattern (all ones means
// Inf or NaN) instead of comparing values, so it cannot be compiled away by
// a build that assumes finite math, and it never raises a floating-point
// exception. Internal, never installed.
#ifndef LUMARIS_FINITE_H
#define LUMARIS_FINITE_H

#include <cstdint>
#include <cstring>
#include <limits>

static_assert(std::numeric_limits<double>::is_iec559 && sizeof(double) == sizeof(std::uint64_t),
              "the finiteness test reads an IEEE 754 binary64 bit pattern");

inline bool is_finite(double x) noexcept {
  constexpr std::uint64_t exponent_bits = 0x7ff0000000000000ULL;  // the eleven of binary64
  std::uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  return (bits & exponent_bits) != exponent_bits;
}

#endif  // LUMARIS_FINITE_H

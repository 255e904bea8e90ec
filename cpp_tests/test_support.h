// test_support.h: exact comparisons, named tolerances and the helpers the
// tests share.
#ifndef LUMARIS_TEST_SUPPORT_H
#define LUMARIS_TEST_SUPPORT_H

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "continued_fraction/continued_fraction.h"
#include "reference/literal.h"
#include "sanitizers.h"

inline std::uint64_t bits_of(double x) {
  std::uint64_t b;
  std::memcpy(&b, &x, sizeof b);
  return b;
}

inline const double kInf = std::numeric_limits<double>::infinity();
inline const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Same double, bit for bit: distinguishes -0 from +0; any NaN matches any
// NaN (the sign of a NaN is not part of the contract).
inline ::testing::AssertionResult SameDouble(double expected, double actual) {
  if (std::isnan(expected) && std::isnan(actual)) return ::testing::AssertionSuccess();
  if (bits_of(expected) == bits_of(actual)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "expected " << expected << " (0x" << std::hex << bits_of(expected)
         << "), got " << actual << " (0x" << bits_of(actual) << ")";
}

inline ::testing::AssertionResult SameDoubles(const std::vector<double> &expected,
                                              const std::vector<double> &actual) {
  if (expected.size() != actual.size()) {
    return ::testing::AssertionFailure()
           << "expected " << expected.size() << " values, got " << actual.size();
  }
  for (std::size_t i = 0; i < expected.size(); ++i) {
    auto r = SameDouble(expected[i], actual[i]);
    if (!r) return r << " at index " << i;
  }
  return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult SameValue(const ContinuedFraction &expected,
                                            const ContinuedFraction &actual) {
  if (auto r = SameDoubles(expected.ps_coeffs, actual.ps_coeffs); !r) return r << " (ps_coeffs)";
  if (auto r = SameDoubles(expected.cf_coeffs, actual.cf_coeffs); !r) return r << " (cf_coeffs)";
  if (auto r = SameDoubles(expected.offset_coeffs, actual.offset_coeffs); !r)
    return r << " (offset_coeffs)";
  if (expected.diagonal != actual.diagonal)
    return ::testing::AssertionFailure() << "diagonal " << expected.diagonal << " vs " << actual.diagonal;
  if (expected.degree != actual.degree)
    return ::testing::AssertionFailure() << "degree " << expected.degree << " vs " << actual.degree;
  return ::testing::AssertionSuccess();
}

inline ContinuedFraction assembled(std::vector<double> cf, std::vector<double> offset,
                                   int diagonal, unsigned long long degree) {
  ContinuedFraction v;
  v.cf_coeffs = std::move(cf);
  v.offset_coeffs = std::move(offset);
  v.diagonal = diagonal;
  v.degree = degree;
  return v;
}

// The library's value holding the reference's fields.
inline ContinuedFraction from_literal(const literal::Fraction &f) {
  ContinuedFraction v = assembled(f.cf_coeffs, f.offset_coeffs, f.diagonal, f.degree);
  v.ps_coeffs = f.ps_coeffs;
  return v;
}

// Written into every output array before a call, so that a test sees which
// elements the call touched.
inline constexpr double kCanary = -12345.678;

// Machine epsilon, and the tolerances of the few comparisons that are not
// bit for bit, as multiples of it (relative to the expected value).
inline constexpr double kEpsilon = std::numeric_limits<double>::epsilon();
inline constexpr double kFewRoundings = 8 * kEpsilon;

inline bool is_empty_value(const ContinuedFraction &v) {
  return v.ps_coeffs.empty() && v.cf_coeffs.empty() && v.offset_coeffs.empty() &&
         v.diagonal == 0 && v.degree == 0;
}

#endif  // LUMARIS_TEST_SUPPORT_H

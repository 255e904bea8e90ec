#include "approximation/check_estimates.h"
#include "common/finite.h"

#include "test_support.h"

namespace {

// R's missing-value marker: a NaN whose low word is 1954. Built from its
// bits, since NA_REAL is only set once an R session has started.
double from_bits(std::uint64_t bits) {
  double x;
  std::memcpy(&x, &bits, sizeof x);
  return x;
}

double r_missing_value() { return from_bits(0x7FF00000000007A2ull); }

// The library's finiteness test, taken by bit pattern: false exactly when
// the exponent field is all ones (every NaN payload and sign, +-Inf).
TEST(IsFinite, FalseExactlyForNanOfAnyPayloadAndInfinity) {
  const struct {
    const char *name;
    std::uint64_t bits;
    bool finite;
  } cases[] = {
      {"zero", 0x0000000000000000ull, true},
      {"negative_zero", 0x8000000000000000ull, true},
      {"smallest_subnormal", 0x0000000000000001ull, true},
      {"largest_finite", 0x7FEFFFFFFFFFFFFFull, true},
      {"negative_largest_finite", 0xFFEFFFFFFFFFFFFFull, true},
      {"infinity", 0x7FF0000000000000ull, false},
      {"negative_infinity", 0xFFF0000000000000ull, false},
      {"quiet_nan", 0x7FF8000000000000ull, false},
      {"negative_quiet_nan", 0xFFF8000000000000ull, false},
      {"signalling_nan", 0x7FF0000000000001ull, false},
      {"r_missing_value", 0x7FF00000000007A2ull, false},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(is_finite(from_bits(c.bits)), c.finite) << c.name;
    EXPECT_EQ(is_finite(from_bits(c.bits)), std::isfinite(from_bits(c.bits))) << c.name;
  }
}

struct CurveCase {
  const char *name;
  std::vector<double> curve;
  bool accepted;
};

TEST(CheckEstimates, AcceptsExactlyFiniteNonNegativeNonDecreasingConcaveCurves) {
  const CurveCase cases[] = {
      {"empty", {}, true},
      {"single_zero", {0.0}, true},
      {"single_negative_zero", {-0.0}, true},
      {"single_nan", {kNaN}, false},
      {"single_r_missing_value", {r_missing_value()}, false},
      {"single_infinity", {kInf}, false},
      {"single_negative", {-0.5}, false},
      {"two_level_zeros", {0.0, 0.0}, true},
      {"two_falling", {1.0, 0.0}, false},
      {"equal_increments", {0, 1, 2}, true},
      {"level_after_rise", {0, 1, 1}, true},
      {"shrinking_increments", {0, 1, 1.5, 1.75}, true},
      {"growing_increment", {0, 1, 3}, false},
      {"falls", {0, 2, 1}, false},
      {"rise_after_level", {0, 1, 1, 1.5}, false},
      {"negative_inside", {0, 1, -1.5, 1.75}, false},
      {"nan_inside", {0, 1, kNaN, 1.75}, false},
      {"infinity_at_end", {0, 1, 1.5, kInf}, false},
      {"negative_zero_start", {-0.0, 1.0, 1.5}, true},
  };
  for (const CurveCase &c : cases) EXPECT_EQ(check_estimates(c.curve), c.accepted) << c.name;
}

TEST(CheckEstimates, ComparesComputedIncrementsNotARearrangedForm) {
  // d1 = 0.8 - 0.5 comes out above d0 = 0.5 - 0.2 although the decimal
  // increments are equal; v[i] + v[i-2] vs 2 v[i-1] would accept the curve.
  const std::vector<double> v{0.2, 0.5, 0.8};
  const bool by_increments = !((0.8 - 0.5) > (0.5 - 0.2));
  const bool by_sum = !((0.8 + 0.2) > 2 * 0.5);
  ASSERT_NE(by_increments, by_sum);
  EXPECT_EQ(check_estimates(v), by_increments);
}

}  // namespace

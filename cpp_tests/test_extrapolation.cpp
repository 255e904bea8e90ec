#include <stdexcept>

#include "approximation/continued_fraction_approximation.h"
#include "test_support.h"

namespace {

const ContinuedFraction kCurve = assembled({2.0, 0.5, -0.1, 0.3}, {}, 0, 4);

TEST(Extrapolation, SearchGridHas2001ValuesEndingJustBelow100) {
  std::vector<double> v;
  kCurve.extrapolate_distinct(ContinuedFractionApproximation::SEARCH_MAX_VAL,
                              ContinuedFractionApproximation::SEARCH_STEP_SIZE, v);
  ASSERT_EQ(v.size(), 2001u);
  EXPECT_TRUE(SameDouble(0.0, v[0]));
  double t = 0.0;
  for (std::size_t k = 1; k < v.size(); ++k) {
    t = t + 0.05;
    EXPECT_TRUE(SameDouble(kCurve(t) * t, v[k])) << "k = " << k;
  }
  EXPECT_TRUE(SameDouble(99.99999999999646, t));
}

struct GridCase {
  const char *name;
  double max_value;
  double step;
  std::size_t count;
};

TEST(Extrapolation, GridCounts) {
  const GridCase cases[] = {{"max_below_step", 0.04, 0.05, 1},
                            {"max_equal_step", 0.05, 0.05, 2},
                            {"nan_max", kNaN, 0.05, 1},
                            {"nan_step", 1.0, kNaN, 1},
                            {"negative_max", -1.0, 0.05, 1},
                            {"three_tenths", 0.3, 0.1, 3}};  // 0.1+0.1+0.1 > 0.3
  for (const GridCase &c : cases) {
    std::vector<double> v{7.0, 8.0, 9.0, 10.0, 11.0};  // discarded, not appended to
    kCurve.extrapolate_distinct(c.max_value, c.step, v);
    EXPECT_EQ(v.size(), c.count) << c.name;
    EXPECT_TRUE(SameDouble(0.0, v[0])) << c.name;
  }
}

TEST(Extrapolation, StepThatCannotAdvanceIsRefusedAndLeavesOutputAlone) {
  struct Stall {
    const char *name;
    double max_value;
    double step;
  };
  const Stall cases[] = {{"zero", 1.0, 0.0},
                         {"negative_zero", 1.0, -0.0},
                         {"negative", 1.0, -0.5},
                         {"infinite_max", kInf, 1e300}};
  for (const Stall &c : cases) {
    std::vector<double> v{1.0, 2.0};
    EXPECT_THROW(kCurve.extrapolate_distinct(c.max_value, c.step, v), std::invalid_argument)
        << c.name;
    EXPECT_TRUE(SameDoubles({1.0, 2.0}, v)) << c.name;
  }
}

TEST(Extrapolation, GridBeyondA32BitCountIsRefused) {
  std::vector<double> v;
  EXPECT_THROW(kCurve.extrapolate_distinct(3e9, 1.0, v), std::length_error);
  EXPECT_TRUE(v.empty());
}

}  // namespace

#include <stdexcept>

#include "approximation/continued_fraction_approximation.h"
#include "host_interface/lumaris.h"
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

// Grids that never end or that hold more values than a 32-bit count, as
// the class and the host entry point refuse them. The class grid starts at
// its step; rows with another start are refused by the entry point only.
// The class throws before touching the output; the entry point writes the
// count 0 and nothing else.
enum class ClassRefusal { not_applicable, endless, too_long };

struct RefusedGrid {
  const char *name;
  double start, step, max_value;
  ClassRefusal by_class;
  bool by_entry_point = true;
};

const RefusedGrid kRefusedGrids[] = {
    {"zero_step", 0.0, 0.0, 1.0, ClassRefusal::endless},
    {"negative_zero_step", -0.0, -0.0, 1.0, ClassRefusal::endless},
    {"negative_step", -0.5, -0.5, 1.0, ClassRefusal::endless},
    {"negative_step_from_zero", 0.0, -1.0, 1.0, ClassRefusal::not_applicable},
    {"minus_inf_step", 0.0, -kInf, 1.0, ClassRefusal::not_applicable},
    {"subnormal_step_at_one", 1.0, 4.9e-324, 2.0, ClassRefusal::not_applicable},
    // t climbs by 1 until 2^53, where adding 1 no longer moves it.
    {"step_lost_after_a_few_points", 9007199254740988.0, 1.0, 1e17,
     ClassRefusal::not_applicable},
    {"step_lost_at_once", 1e17, 1.0, 2e17, ClassRefusal::not_applicable},
    {"minus_inf_start", -kInf, 1.0, 1.0, ClassRefusal::not_applicable},
    {"inf_start_and_max", kInf, 1.0, kInf, ClassRefusal::not_applicable},
    {"overflow_to_inf_max", 1e300, 1e300, kInf, ClassRefusal::endless},
    {"overflow_to_inf_max_from_zero", 0.0, 1e300, kInf, ClassRefusal::not_applicable},
    {"int_max_plus_one_points", 1.0, 1.0, 2147483648.0, ClassRefusal::too_long},
    {"three_billion_points", 1.0, 1.0, 3e9, ClassRefusal::not_applicable},
    // INT_MAX points fit a host count; with the class's leading 0.0 they
    // are one value more than it reports.
    {"int_max_points_and_the_leading_zero", 1.0, 1.0, 2147483647.0, ClassRefusal::too_long,
     false},
};

TEST(Grids, EndlessOrOversizedGridsAreRefusedByTheClassAndTheEntryPoint) {
  const double cf[] = {2.0, 0.5, -0.1, 0.3};
  const int size = 4, diagonal = 0, degree = 4;
  for (const RefusedGrid &g : kRefusedGrids) {
    if (g.by_entry_point) {
      double out[4] = {kCanary, kCanary, kCanary, kCanary};
      int n = 77;
      c_extrapolate_distinct(cf, &size, nullptr, &diagonal, &degree, &g.start, &g.step,
                             &g.max_value, out, &n);
      EXPECT_EQ(n, 0) << g.name;
      for (double v : out) EXPECT_TRUE(SameDouble(kCanary, v)) << g.name;
    }
    if (g.by_class == ClassRefusal::not_applicable) continue;
    ASSERT_TRUE(SameDouble(g.start, g.step)) << g.name << ": the class grid starts at its step";
    std::vector<double> v{1.0, 2.0};
    if (g.by_class == ClassRefusal::endless) {
      EXPECT_THROW(kCurve.extrapolate_distinct(g.max_value, g.step, v), std::invalid_argument)
          << g.name;
    } else {
      EXPECT_THROW(kCurve.extrapolate_distinct(g.max_value, g.step, v), std::length_error)
          << g.name;
    }
    EXPECT_TRUE(SameDoubles({1.0, 2.0}, v)) << g.name;
  }
}

}  // namespace

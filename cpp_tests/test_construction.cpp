/*
 * Checks how a ContinuedFraction is built from a power series. A table compares the stored offset
 * and fraction coefficients with hand-worked values, and series too short for their diagonal must
 * be refused with an exception. Random series then make a round trip: the constructor turns them
 * into coefficients, and expansion multiplies those back out into a series that must match the
 * input. The last test calls quotient_difference directly and checks how many coefficients it
 * adds.
 */
#include <random>
#include <stdexcept>

#include "continued_fraction/quotient_difference.h"
#include "test_support.h"

namespace {

struct ConstructionCase {
  const char *name;
  std::vector<double> series;
  int diagonal;
  std::vector<double> offset;
  std::vector<double> cf;
};

// Worked values. The fractions agree with IEEE results to within a few ulps;
// zeros, infinities and NaNs are compared exactly (the sign of zero too).
class ConstructionTable : public ::testing::TestWithParam<ConstructionCase> {};

::testing::AssertionResult CloseOrSame(const std::vector<double> &expected,
                                       const std::vector<double> &actual) {
  if (expected.size() != actual.size())
    return ::testing::AssertionFailure() << "size " << expected.size() << " vs " << actual.size();
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const double e = expected[i], a = actual[i];
    // These expected values need the exact comparison: a relative bound is zero at zero and loses
    // its sign, and with an infinite or NaN e the test below can never be true, so every actual
    // value would pass.
    if (!std::isfinite(e) || e == 0.0) {
      if (auto r = SameDouble(e, a); !r) return r << " at index " << i;
    } else if (std::fabs(e - a) > 8 * std::numeric_limits<double>::epsilon() * std::fabs(e)) {
      return ::testing::AssertionFailure() << "index " << i << ": expected " << e << ", got " << a;
    }
  }
  return ::testing::AssertionSuccess();
}

TEST_P(ConstructionTable, GivesTheWorkedCoefficients) {
  const ConstructionCase &c = GetParam();
  const ContinuedFraction v(c.series, c.diagonal, 17);
  EXPECT_TRUE(CloseOrSame(c.offset, v.offset_coeffs)) << "offset";
  EXPECT_TRUE(CloseOrSame(c.cf, v.cf_coeffs)) << "cf";
  EXPECT_TRUE(SameDoubles(c.series, v.ps_coeffs));  // always all n
  EXPECT_EQ(v.diagonal, c.diagonal);
  EXPECT_EQ(v.degree, 17u);  // stored unchanged, unrelated to n
}

// In "three" the ratios 3/2 and 5/3 differ by 1/6; the ratio and the difference are stored
// negated, as -1.5 and -1/6. A positive diagonal moves that many leading terms into the offset
// first. A negative one does so on the reciprocal series: {2, 3, 5} becomes 0.5, -0.75, -0.125,
// and -(-0.125 / -0.75) = -1/6.
INSTANTIATE_TEST_SUITE_P(
    WorkedValues, ConstructionTable,
    ::testing::Values(
        ConstructionCase{"single", {5}, 0, {}, {5}},
        ConstructionCase{"two", {2, 3}, 0, {}, {2, -1.5}},
        ConstructionCase{"three", {2, 3, 5}, 0, {}, {2, -1.5, -1.0 / 6}},
        ConstructionCase{"exp", {1, 1, 0.5, 1.0 / 6}, 0, {}, {1, -1, 0.5, -1.0 / 6}},
        ConstructionCase{"above_one", {1, 2, 3, 4}, 1, {1}, {2, -1.5, 1.0 / 6}},
        ConstructionCase{"above_two", {1, 2, 3, 4}, 2, {1, 2}, {3, -4.0 / 3}},
        ConstructionCase{"above_n_is_d_plus_1", {1, 2, 3}, 2, {1, 2}, {3}},
        ConstructionCase{"below_one", {2, 3, 5}, -1, {0.5}, {-0.75, -1.0 / 6}},
        // Reciprocal series 1, -2, 1, -0: q[1][0] = -0 / 1, negated to +0.
        ConstructionCase{"below_two", {1, 2, 3, 4}, -2, {1, -2}, {1, 0.0}},
        ConstructionCase{"geometric_three", {1, 1, 1}, 0, {}, {1, -1, -0.0}},
        // e[1][0] = 0 makes q[2][0] = 0 * 0 / 0.
        ConstructionCase{"geometric_four", {1, 1, 1, 1}, 0, {}, {1, -1, -0.0, kNaN}},
        ConstructionCase{"zero_lead", {0, 1, 2}, 0, {}, {0, -kInf, kInf}},
        ConstructionCase{"below_zero_lead", {0, 1}, -1, {kInf}, {-kInf}}),
    [](const ::testing::TestParamInfo<ConstructionCase> &info) { return std::string(info.param.name); });

TEST(Construction, GeometricPrefixStillGivesOneOverOneMinusX) {
  const ContinuedFraction v({1, 1, 1}, 0, 3);
  for (double x : {0.1, 0.5, -2.0}) EXPECT_DOUBLE_EQ(v(x), 1.0 / (1.0 - x));
}

TEST(Construction, SeriesTooShortForTheDiagonalIsRefused) {
  // A series needs at least |diagonal| + 1 terms, so each row has a size no larger than
  // |diagonal|. The row with the smallest int matters because its absolute value does not fit in
  // an int.
  struct Short {
    std::vector<double> series;
    int diagonal;
  };
  const Short cases[] = {{{}, 0}, {{}, 3}, {{1, 2}, 2}, {{1, 2}, -2}, {{1, 2, 3}, -5},
                         {{1}, std::numeric_limits<int>::min()}};
  for (const Short &c : cases) {
    try {
      ContinuedFraction v(c.series, c.diagonal, 4);
      ADD_FAILURE() << "accepted " << c.series.size() << " coefficients, diagonal " << c.diagonal;
    } catch (const std::invalid_argument &e) {
      EXPECT_NE(std::string(e.what()).find(std::to_string(c.series.size()) + " coefficients"),
                std::string::npos)
          << e.what();
    }
  }
}

// --- The approximant reproduces its series -------------------------------

using Series = std::vector<double>;

Series series_mul(const Series &a, const Series &b, std::size_t n) {
  Series c(n, 0.0);
  for (std::size_t i = 0; i < n && i < a.size(); ++i)
    for (std::size_t j = 0; i + j < n && j < b.size(); ++j) c[i + j] += a[i] * b[j];
  return c;
}

// Solves a * r = 1 term by term: each r[k] cancels the products of a[1..k] with the earlier r. For
// {1, 2, 3} this gives 1, -2, then -(2 * -2 + 3 * 1) = 1. It needs n of at least 1 and a nonzero
// a[0].
Series series_reciprocal(const Series &a, std::size_t n) {
  Series r(n, 0.0);
  r[0] = 1.0 / a[0];
  for (std::size_t k = 1; k < n; ++k) {
    double s = 0;
    for (std::size_t i = 1; i <= k && i < a.size(); ++i) s += a[i] * r[k - i];
    r[k] = -s / a[0];
  }
  return r;
}

// Taylor coefficients 0 .. n-1 of the approximant, from its coefficients,
// by power-series arithmetic from the innermost partial denominator out.
Series expansion(const ContinuedFraction &v, std::size_t n) {
  const auto &c = v.cf_coeffs;
  Series tail(n, 0.0);
  tail[0] = 1.0;  // 1 + a_(t-1) x / (...) built backwards
  // Each pass replaces tail by 1 + c[j] x / tail. With c = {2, -1.5} the single pass gives 1 -
  // 1.5x, whose reciprocal times 2 starts 2 + 3x, the series of "two". c must not be empty, or the
  // unsigned size() - 1 wraps round.
  for (std::size_t j = c.size() - 1; j >= 1; --j) {
    Series ax(n, 0.0);
    if (n > 1) ax[1] = c[j];
    Series next = series_mul(ax, series_reciprocal(tail, n), n);
    next[0] += 1.0;
    tail = next;
  }
  Series k = series_reciprocal(tail, n);
  for (double &x : k) x *= c[0];
  if (v.diagonal == 0) return k;
  const std::size_t m = v.offset_coeffs.size();
  Series sum(n, 0.0);
  for (std::size_t i = 0; i < m && i < n; ++i) sum[i] = v.offset_coeffs[i];
  for (std::size_t i = 0; i + m < n; ++i) sum[i + m] += k[i];
  // For a negative diagonal the sum so far is the expansion of the reciprocal series, so it has to
  // be inverted once more to be comparable with the input.
  return v.diagonal > 0 ? sum : series_reciprocal(sum, n);
}

// The expansion is re-derived in floating point through fraction
// coefficients up to 1e6 in magnitude, which amplify the roundings of the
// construction: about 1e-7 absolute on coefficients of order 1.
constexpr double kExpansionTolerance = 4.5e8 * kEpsilon;

TEST(Construction, FullLengthApproximantReproducesItsSeries) {
  std::mt19937_64 rng(20261222);
  std::uniform_real_distribution<double> coeff(0.5, 2.0);
  int checked = 0;
  for (int trial = 0; trial < 300; ++trial) {
    const std::size_t n = 2 + trial % 7;
    Series s(n);
    for (double &x : s) x = coeff(rng) * (rng() % 2 ? 1.0 : -1.0);
    for (int d : {0, 1, 2, -1, -2}) {
      if (static_cast<std::size_t>(std::abs(d)) >= n) continue;
      const ContinuedFraction v(s, d, n);
      bool finite = true;
      for (double a : v.cf_coeffs) finite = finite && std::isfinite(a) && std::fabs(a) < 1e6;
      if (!finite) continue;  // a near-zero divisor: outside the identity's reach
      const Series e = expansion(v, n);
      for (std::size_t i = 0; i < n; ++i) {
        EXPECT_NEAR(e[i], s[i], kExpansionTolerance) << "trial " << trial << " d " << d << " i " << i;
      }
      ++checked;
    }
  }
  // At most 1414 combinations are possible: 3 diagonals fit the 43 trials with n = 2, and all 5
  // fit the other 257. The bound keeps the test from passing because nearly everything was
  // skipped.
  EXPECT_GT(checked, 1000);
}

TEST(QuotientDifference, AppendsExactlyNCoefficients) {
  for (std::size_t n = 1; n < 40; ++n) {
    Series p(n);
    for (std::size_t i = 0; i < n; ++i) p[i] = 1.0 / (1.0 + i);
    std::vector<double> out;
    quotient_difference(p, out);
    EXPECT_EQ(out.size(), n);
    EXPECT_EQ(out[0], p[0]);
  }
}

}  // namespace

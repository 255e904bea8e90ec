// The typed result (estimate.h): rarefaction below the sample, the curve
// and its coverage through the sample, both intervals' shape, seeds,
// validation and serialization.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "estimator/estimate.h"
#include "estimator/estimate_state.h"
#include "estimator/rarefaction.h"

namespace {

using lumaris::Answer;
using lumaris::ArgumentError;
using lumaris::Estimate;
using lumaris::Interval;
using lumaris::Settings;
using lumaris::SizeScale;

CountHistogram histogram(std::vector<double> j, std::vector<double> n) {
  CountHistogram h;
  h.j = std::move(j);
  h.n = std::move(n);
  return h;
}

// The bundled butterflies as classes (the fixture table's first case).
CountHistogram butterflies() {
  return histogram({3, 5, 6, 9, 10, 11, 12, 14, 15, 19, 20, 22, 24, 29, 44, 74, 118},
                   {2, 1, 3, 2, 2, 1, 2, 1, 1, 1, 2, 1, 1, 1, 1, 1, 1});
}

CountHistogram small_sample() { return histogram({1, 2, 3, 4, 6}, {7, 2, 1, 1, 1}); }

std::uint64_t bits_of(double v) {
  std::uint64_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

// ---- rarefaction -------------------------------------------------------------

TEST(Rarefaction, EndsAreExact) {
  for (const CountHistogram &h : {butterflies(), small_sample(), histogram({1}, {5}),
                                  histogram({2, 7}, {1, 3})}) {
    const double n = h.sample_size(), S = h.distinct();
    EXPECT_EQ(bits_of(rarefy(h, 0).expected), bits_of(0.0));
    EXPECT_EQ(bits_of(rarefy(h, 1).expected), bits_of(1.0));
    EXPECT_EQ(bits_of(rarefy(h, n).expected), bits_of(S));
    // The formula itself just inside the ends, to first order in the step,
    // within 1e-13.
    const double d = 1e-9;
    EXPECT_NEAR(rarefy(h, 1 + d).expected, 1 + d * rarefy(h, 1).slope, 1e-13);
    EXPECT_NEAR(rarefy(h, n - d).expected, S - d * rarefy(h, n).slope, 1e-13 * S);
    EXPECT_TRUE(std::isnan(rarefy(h, n + 1).expected));
    EXPECT_TRUE(std::isnan(rarefy(h, -1).expected));
  }
}

// Direct enumeration of every subsample of a tiny sample: items a (x1),
// b (x1), c (x2), d (x3); n = 7.
TEST(Rarefaction, MatchesEnumerationOfEverySubsample) {
  const std::vector<int> item = {0, 1, 2, 2, 3, 3, 3};
  const CountHistogram h = histogram({1, 2, 3}, {2, 1, 1});
  const int n = 7;
  for (int M = 0; M <= n; ++M) {
    double total = 0, squares = 0, count = 0;
    for (unsigned mask = 0; mask < (1u << n); ++mask) {
      if (__builtin_popcount(mask) != M) continue;
      unsigned seen = 0;
      for (int k = 0; k < n; ++k) {
        if (mask & (1u << k)) seen |= 1u << item[k];
      }
      const double d = __builtin_popcount(seen);
      total += d;
      squares += d * d;
      count += 1;
    }
    const RarefiedPoint r = rarefy(h, M);
    EXPECT_NEAR(r.expected, total / count, 1e-14) << M;
    // The variance over independent inclusions is not the subsample's exact
    // variance (inclusions are dependent); it is the sum of the items'.
    EXPECT_GE(r.variance, 0) << M;
  }
}

TEST(Rarefaction, SlopeIsTheDerivative) {
  const CountHistogram h = butterflies();
  const double n = h.sample_size();
  for (double M : {0.25, 1.0, 3.5, 40.0, 0.5 * n, n - 200, n - 2.5}) {
    const double d = 1e-4;
    const double numeric = (rarefy(h, M + d).expected - rarefy(h, std::max(0.0, M - d)).expected) /
                           (M + d - std::max(0.0, M - d));
    EXPECT_NEAR(rarefy(h, M).slope, numeric, 1e-7) << M;
  }
  // Between 0 and 1 draws the continuation rises faster than one item per
  // draw (E(1) - E(0) = 1 with a concave E): the slope at 0 is above 1.
  EXPECT_GT(rarefy(h, 0).slope, 1.0);
}

// ---- the fit's answers -----------------------------------------------------

Settings quick() {
  Settings s;
  s.bootstrap = 20;
  return s;
}

TEST(Estimate, ExactAnswersAtTheEnds) {
  const Estimate e(butterflies(), quick());
  const double n = e.sample_size(), S = e.distinct();
  const auto a = e.predict({0, 1, n}, SizeScale::sizes, {0.5, 0.95}, Interval::prediction);
  EXPECT_EQ(a[0].estimate, 0);
  EXPECT_EQ(a[1].estimate, 1);
  EXPECT_EQ(a[2].estimate, S);
  for (int l = 0; l < 2; ++l) {
    EXPECT_EQ(a[1].lower[l], 1);
    EXPECT_EQ(a[1].upper[l], 1);
    EXPECT_EQ(a[2].lower[l], S);
    EXPECT_EQ(a[2].upper[l], S);
  }
  const auto c = e.predict({1, n}, SizeScale::sizes, {0.95}, Interval::confidence);
  EXPECT_EQ(c[0].lower[0], 1);
  EXPECT_EQ(c[0].upper[0], 1);
  EXPECT_LT(c[1].lower[0], S);
  EXPECT_GT(c[1].upper[0], S);
}

}  // namespace

// test_estimator.cpp: the estimator's random stream, resamples, settings
// ladder, state and predictions.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "estimator/distinct_estimator.h"
#include "estimator/estimate_state.h"
#include "estimator/random_stream.h"
#include "estimator/resampling.h"
#include "test_support.h"

namespace {

// The known-answer vectors of Philox4x32-10 published with the algorithm.
TEST(RandomStream, PhiloxMatchesItsKnownAnswers) {
  struct Case {
    PhiloxBlock counter;
    std::array<std::uint32_t, 2> key;
    PhiloxBlock expected;
  };
  const Case cases[] = {
      {{0, 0, 0, 0}, {0, 0}, {0x6627e8d5u, 0xe169c58du, 0xbc57ac4cu, 0x9b00dbd8u}},
      {{0xffffffffu, 0xffffffffu, 0xffffffffu, 0xffffffffu},
       {0xffffffffu, 0xffffffffu},
       {0x408f276du, 0x41c83b0eu, 0xa20bc7c6u, 0x6d5451fdu}},
      {{0x243f6a88u, 0x85a308d3u, 0x13198a2eu, 0x03707344u},
       {0xa4093822u, 0x299f31d0u},
       {0xd16cfe09u, 0x94fdccebu, 0x5001e420u, 0x24126ea1u}},
  };
  for (const Case &c : cases) EXPECT_EQ(philox4x32_10(c.counter, c.key), c.expected);
}

TEST(RandomStream, UniformsLieStrictlyInsideTheUnitInterval) {
  CellStream s(7, RandomPurpose::band_resample, 3, 11);
  double lo = 1, hi = 0, sum = 0;
  const int n = 100000;
  for (int k = 0; k < n; ++k) {
    const double u = s.uniform();
    lo = std::min(lo, u);
    hi = std::max(hi, u);
    sum += u;
  }
  EXPECT_GT(lo, 0.0);
  EXPECT_LT(hi, 1.0);
  EXPECT_NEAR(sum / n, 0.5, 0.005);  // 5 standard errors of the mean
}

// Mean and variance of Poisson draws on both sides of the inversion limit,
// within five standard errors.
TEST(RandomStream, PoissonVariatesHaveTheirMeanAndVariance) {
  for (double mean : {0.3, 4.0, 9.99, 10.0, 37.5, 1e4}) {
    const int n = 40000;
    double s1 = 0, s2 = 0;
    for (int k = 0; k < n; ++k) {
      CellStream s(99, RandomPurpose::band_resample, static_cast<std::uint32_t>(k), 1);
      const double x = poisson_variate(mean, s);
      ASSERT_EQ(x, std::floor(x));
      ASSERT_GE(x, 0.0);
      s1 += x;
      s2 += x * x;
    }
    const double m = s1 / n, v = s2 / n - m * m;
    EXPECT_NEAR(m, mean, 5 * std::sqrt(mean / n)) << mean;
    EXPECT_NEAR(v / mean, 1.0, 5 * std::sqrt(2.0 / n) + 0.01) << mean;
  }
  CellStream s(1, RandomPurpose::band_resample, 0, 0);
  EXPECT_EQ(poisson_variate(0, s), 0);
  EXPECT_EQ(poisson_variate(-1, s), 0);
  EXPECT_EQ(poisson_variate(kNaN, s), 0);
}

// Resample b is a function of (key, b) alone: drawn alone or after others.
TEST(Resampling, AResampleDependsOnItsNumberAlone) {
  const std::vector<double> dense = {0, 30, 12, 0, 5, 2, 1, 0, 0};
  const auto alone = poisson_resample(dense, 5, RandomPurpose::band_resample, 17);
  for (std::uint32_t b = 0; b < 17; ++b) poisson_resample(dense, 5, RandomPurpose::band_resample, b);
  EXPECT_EQ(poisson_resample(dense, 5, RandomPurpose::band_resample, 17), alone);
  EXPECT_NE(poisson_resample(dense, 6, RandomPurpose::band_resample, 17), alone);
  EXPECT_NE(poisson_resample(dense, 5, RandomPurpose::design_resample, 17), alone);
  for (std::size_t j = 0; j < dense.size(); ++j) {
    if (dense[j] == 0) {
      EXPECT_EQ(alone[j], 0) << j;
    }
  }
}

TEST(SettingsLadder, TriesEachSettingOnceInOrder) {
  struct Case {
    int diagonal;
    unsigned long long M;
    bool fallback, odd;
    std::vector<std::pair<int, unsigned long long>> expected;
  };
  const Case cases[] = {
      {-1, 100, true, false, {{-1, 100}, {-1, 6}, {-1, 4}}},
      {0, 100, true, false, {{0, 100}, {-1, 100}, {-1, 6}, {-1, 4}}},
      {0, 101, true, false, {{0, 101}, {-1, 100}, {-1, 6}, {-1, 4}}},
      {0, 101, true, true, {{0, 101}, {-1, 100}, {-1, 6}, {-1, 4}, {-1, 101}, {-1, 5}, {-1, 3}}},
      {0, 5, true, true, {{0, 5}, {-1, 4}, {-1, 5}, {-1, 3}}},
      {2, 100, false, true, {{2, 100}}},
  };
  for (const Case &c : cases) {
    std::vector<std::pair<int, unsigned long long>> got;
    for (const SearchSetting &s : settings_ladder(c.diagonal, c.M, c.fallback, c.odd)) {
      got.push_back({s.diagonal, s.max_degree});
    }
    EXPECT_EQ(got, c.expected) << c.diagonal << " " << c.M << " " << c.fallback << c.odd;
  }
}

CountHistogram histogram_of(std::vector<double> j, std::vector<double> n) {
  CountHistogram h;
  h.j = std::move(j);
  h.n = std::move(n);
  return h;
}

// A sample of 501 items in 3,306 draws with a heavy enough tail.
CountHistogram butterflies_like() {
  return histogram_of({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 15, 20, 24},
                      {118, 74, 44, 24, 29, 22, 20, 19, 20, 15, 40, 30, 20, 6});
}

const std::vector<double> kMultiples = {1, 1.5, 2, 5, 10, 20, 50, 100};
const std::vector<double> kLevels = {0.5, 0.8, 0.95};

TEST(Estimator, TheEstimateDependsOnTheDataAlone) {
  EstimatorSettings a, b, c;
  b.seed = 12345;
  c.bootstrap = 0;
  const auto pa = predict_distinct(estimate_distinct(butterflies_like(), a), kMultiples, kLevels);
  const auto pb = predict_distinct(estimate_distinct(butterflies_like(), b), kMultiples, kLevels);
  const auto pc = predict_distinct(estimate_distinct(butterflies_like(), c), kMultiples, kLevels);
  for (std::size_t i = 0; i < kMultiples.size(); ++i) {
    EXPECT_TRUE(SameDouble(pa[i].estimate, pb[i].estimate)) << kMultiples[i];
    EXPECT_TRUE(SameDouble(pa[i].estimate, pc[i].estimate)) << kMultiples[i];
    EXPECT_TRUE(SameDouble(pa[i].coverage, pc[i].coverage)) << kMultiples[i];
    EXPECT_TRUE(std::isnan(pc[i].lower[0]) && std::isnan(pc[i].upper[2]));
  }
}

// The band's shape: at least the observed count, holding the estimate,
// non-decreasing in the size, nested across levels; the estimate rising.
TEST(Estimator, TheBandHasItsShape) {
  const CountHistogram h = butterflies_like();
  const auto fit = estimate_distinct(h, EstimatorSettings{});
  std::vector<double> grid;
  for (int k = 0; k <= 200; ++k) grid.push_back(std::exp(std::log(101.0) * k / 200));
  const auto p = predict_distinct(fit, grid, kLevels);
  for (std::size_t i = 0; i < p.size(); ++i) {
    ASSERT_TRUE(std::isfinite(p[i].estimate));
    for (std::size_t l = 0; l < kLevels.size(); ++l) {
      EXPECT_GE(p[i].lower[l], h.distinct());
      EXPECT_LE(p[i].lower[l], p[i].estimate);
      EXPECT_GE(p[i].upper[l], p[i].estimate);
      if (l > 0) {
        EXPECT_LE(p[i].lower[l], p[i].lower[l - 1]);
        EXPECT_GE(p[i].upper[l], p[i].upper[l - 1]);
      }
      if (i > 0) {
        EXPECT_GE(p[i].lower[l], p[i - 1].lower[l]) << grid[i];
        EXPECT_GE(p[i].upper[l], p[i - 1].upper[l]) << grid[i];
      }
    }
    if (i > 0) {
      EXPECT_GE(p[i].estimate, p[i - 1].estimate);
    }
    EXPECT_GE(p[i].coverage, 0.0);
    EXPECT_LE(p[i].coverage, 1.0);
  }
  // The level governs the whole band: far out too.
  EXPECT_LT(p.back().upper[0], p.back().upper[2]);
}

// The coverage is the curve's own slope, 1 - C(m) = E'(m) / n, held
// non-decreasing where the resampled curves' median is not concave: within
// a few percent of the local slope, never decreasing in the size.
TEST(Estimator, CoverageIsTheSlopeOfTheReportedCurve) {
  const CountHistogram h = butterflies_like();
  const auto fit = estimate_distinct(h, EstimatorSettings{});
  for (double m : {2.0, 7.0, 30.0}) {
    const double d = 1e-6 * m;
    const auto p = predict_distinct(fit, {m - d, m, m + d}, {});
    const double slope = (p[2].estimate - p[0].estimate) / (2 * d * h.sample_size());
    EXPECT_NEAR(1 - p[1].coverage, slope, 5e-2 * slope) << m;
  }
  std::vector<double> grid;
  for (int k = 0; k <= 400; ++k) grid.push_back(std::exp(std::log(150.0) * k / 400));
  const auto p = predict_distinct(fit, grid, {});
  for (std::size_t i = 1; i < p.size(); ++i) EXPECT_GE(p[i].coverage, p[i - 1].coverage) << grid[i];
}

TEST(Estimator, DegenerateSamples) {
  // No singletons: the observed count everywhere.
  const auto observed = estimate_distinct(histogram_of({2, 3}, {10, 4}), EstimatorSettings{});
  EXPECT_EQ(observed.status, EstimateStatus::observed);
  const auto po = predict_distinct(observed, {1, 10, 100}, {0.95});
  for (const auto &r : po) EXPECT_EQ(r.estimate, 14);
  // Every item seen once, and an empty histogram: no estimate, NaN
  // everywhere, no band.
  for (const CountHistogram &h : {histogram_of({1}, {50}), histogram_of({}, {})}) {
    const auto none = estimate_distinct(h, EstimatorSettings{});
    EXPECT_EQ(none.status, EstimateStatus::none);
    for (const auto &r : predict_distinct(none, {1, 2}, {0.95})) {
      EXPECT_TRUE(std::isnan(r.estimate) && std::isnan(r.lower[0]) && std::isnan(r.upper[0]));
    }
  }
  // Multiples below 1 and NaN have no value; an infinite one no coverage
  // and no band; a huge one all of them (its grid doubles past 10^4).
  const auto fit = estimate_distinct(butterflies_like(), EstimatorSettings{});
  for (const auto &r : predict_distinct(fit, {0.5, kNaN, -1}, {0.95})) {
    EXPECT_TRUE(std::isnan(r.estimate) && std::isnan(r.lower[0]));
  }
  const auto far = predict_distinct(fit, {kInf, 1e300}, {0.95});
  EXPECT_TRUE(std::isnan(far[0].coverage) && std::isnan(far[0].lower[0]));
  EXPECT_TRUE(std::isfinite(far[1].estimate) && far[1].lower[0] <= far[1].estimate &&
              far[1].estimate <= far[1].upper[0]);
}

TEST(EstimateState, RoundTripsBitForBit) {
  EstimatorSettings s;
  s.seed = 0x123456789abcdefull;
  s.bootstrap = 20;
  s.odd_degrees = true;
  const auto fit = estimate_distinct(butterflies_like(), s);
  const std::vector<double> state = encode_state(fit);
  const auto back = decode_state(state.data(), state.size());
  EXPECT_EQ(encode_state(back), state);
  const auto a = predict_distinct(fit, kMultiples, kLevels);
  const auto b = predict_distinct(back, kMultiples, kLevels);
  for (std::size_t i = 0; i < a.size(); ++i) {
    EXPECT_TRUE(SameDouble(a[i].estimate, b[i].estimate));
    EXPECT_TRUE(SameDouble(a[i].upper[2], b[i].upper[2]));
  }
  // Truncated, extended or of another version: refused.
  EXPECT_THROW(decode_state(state.data(), state.size() - 1), std::invalid_argument);
  std::vector<double> longer = state;
  longer.push_back(0);
  EXPECT_THROW(decode_state(longer.data(), longer.size()), std::invalid_argument);
  std::vector<double> other = state;
  other[0] = 99;
  EXPECT_THROW(decode_state(other.data(), other.size()), std::invalid_argument);
  // A diagonal (header value 5) that is no whole number of 32 bits.
  for (double bad : {kNaN, 0.5, 3e9, kInf}) {
    std::vector<double> wrong = state;
    wrong[5] = bad;
    EXPECT_THROW(decode_state(wrong.data(), wrong.size()), std::invalid_argument) << bad;
  }
}

// Other constants of the combination change the estimate above the sample
// and travel with the state (the defaults add nothing to it); a state
// holding constants out of range is refused.
TEST(EstimateState, CarriesTheCombinationsConstants) {
  EstimatorSettings s;
  s.bootstrap = 10;
  const auto plain = estimate_distinct(butterflies_like(), s);
  const std::vector<double> plain_state = encode_state(plain);
  s.tuning.fit_weight = 1;
  s.tuning.fit_scale = 3;
  s.tuning.tail_full_multiple = 1.5;
  s.tuning.smooth_growth = true;
  const auto tuned = estimate_distinct(butterflies_like(), s);
  const std::vector<double> state = encode_state(tuned);
  ASSERT_EQ(state.size(), plain_state.size() + 1 + TUNING_VALUES);
  EXPECT_TRUE(std::isfinite(tuned.model_deviance) && tuned.model_deviance >= 0);
  const auto back = decode_state(state.data(), state.size());
  EXPECT_EQ(encode_state(back), state);
  const auto a = predict_distinct(tuned, kMultiples, kLevels);
  const auto b = predict_distinct(back, kMultiples, kLevels);
  const auto c = predict_distinct(plain, kMultiples, kLevels);
  bool differs = false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    EXPECT_TRUE(SameDouble(a[i].estimate, b[i].estimate));
    EXPECT_TRUE(SameDouble(a[i].model_weight, b[i].model_weight));
    differs = differs || a[i].estimate != c[i].estimate;
  }
  EXPECT_TRUE(differs);
  // The share full (the tuning section's fifth value) at 0, the smooth
  // flag (its tenth) not 0 or 1, a tag of another section: no state.
  const std::size_t tail = plain_state.size();
  for (auto [at, bad] : {std::pair<std::size_t, double>{tail + 5, 0}, {tail + 10, 0.5}, {tail, 2}}) {
    std::vector<double> wrong = state;
    wrong[at] = bad;
    EXPECT_THROW(decode_state(wrong.data(), wrong.size()), std::invalid_argument) << at;
  }
}

}  // namespace

// Tests of the Pitman-Yor fit (estimator/pitman_yor.h) and its C entry
// points: the log-likelihood against direct sums, the fit against the
// likelihood around it and on coarse grids, the edges of the parameter
// space, and the predictions against their defining products.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "estimator/pitman_yor.h"
#include "host_interface/lumaris.h"
#include "test_support.h"

namespace {

using Classes = std::vector<CountClass>;
constexpr double kEps = std::numeric_limits<double>::epsilon();

// Draws n items by the Chinese-restaurant scheme of PY(sigma, theta)
// (sigma < 0: theta = -sigma N) and returns the histogram. The uniform
// variates are taken from the top 53 bits of mt19937_64, whose stream the
// standard fixes, so the fixtures are the same on every platform.
Classes draw_sample(double sigma, double theta, int n, std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  auto uniform = [&] { return static_cast<double>(rng() >> 11) * 0x1p-53; };
  std::vector<double> counts;
  for (int i = 0; i < n; ++i) {
    const double k = static_cast<double>(counts.size());
    double u = uniform() * (theta + i);
    if (u < theta + k * sigma) {
      counts.push_back(1);
      continue;
    }
    u -= theta + k * sigma;
    std::size_t j = 0;
    while (j + 1 < counts.size() && u >= counts[j] - sigma) u -= counts[j++] - sigma;
    counts[j] += 1;
  }
  std::sort(counts.begin(), counts.end());
  Classes h;
  for (double c : counts) {
    if (!h.empty() && h.back().count == c) {
      h.back().items += 1;
    } else {
      h.push_back({c, 1});
    }
  }
  return h;
}

struct Totals {
  double K = 0, n = 0;
};

Totals totals(const Classes &h) {
  Totals t;
  for (const CountClass &c : h) {
    t.K += c.items;
    t.n += c.count * c.items;
  }
  return t;
}

// The three sums of the log-likelihood in long double, term by term where
// they have at most 10^6 terms and from lgammal otherwise; also the sum of
// their magnitudes, the scale of the rounding.
struct Direct {
  long double value, scale;
};

Direct direct_log_likelihood(const Classes &h, long double sigma, long double theta) {
  const Totals t = totals(h);
  const long double K = t.K;
  long double a = 0, b = 0, c = 0;
  if (t.K <= 1e6) {
    for (double i = 1; i < t.K; ++i) a += std::log(theta + i * sigma);
  } else if (sigma > 0) {
    a = (K - 1) * std::log(sigma) + std::lgamma(theta / sigma + K) - std::lgamma(theta / sigma + 1);
  } else if (sigma < 0) {
    const long double N = theta / -sigma;
    a = (K - 1) * std::log(-sigma) + std::lgamma(N) - std::lgamma(N - K + 1);
  } else {
    a = (K - 1) * std::log(theta);
  }
  if (t.n <= 1e6) {
    for (double i = 1; i < t.n; ++i) b += std::log(theta + i);
  } else {
    b = std::lgamma(theta + static_cast<long double>(t.n)) - std::lgamma(theta + 1);
  }
  for (const CountClass &k : h) {
    long double s = 0;
    if (k.count <= 1e5) {
      for (double l = 1; l < k.count; ++l) s += std::log(l - sigma);
    } else {
      s = std::lgamma(static_cast<long double>(k.count) - sigma) - std::lgamma(1 - sigma);
    }
    c += k.items * s;
  }
  return {a - b + c, std::fabs(a) + std::fabs(b) + std::fabs(c)};
}

const Classes kExample = {{1e8, 1}, {1, 3}, {2, 1}, {3, 1}};  // a = 1e8, b..f

struct Fixture {
  std::string name;
  Classes classes;
};

std::vector<Fixture> fixtures() {
  return {
      {"heavy tail (sigma 0.6)", draw_sample(0.6, 5, 20000, 1)},
      {"light tail (sigma 0)", draw_sample(0, 20, 5000, 2)},
      {"nearly exhausted (sigma -2, N 40)", draw_sample(-2, 80, 4000, 3)},
      {"one item of 1e8", kExample},
      {"n = 2^50", {{0x1p50 - 10, 1}, {1, 4}, {2, 3}}},
      {"K near 2^46, power-law counts",
       {{1, 0x1p46}, {2, 0x1p44}, {3, 0x1p43}, {10, 0x1p40}, {1000, 0x1p30}}},
      {"K near 2^48, counts 1 to 3", {{1, 0x1p48}, {2, 0x1p46}, {3, 0x1p44}}},
  };
}

// The rounding of the fit's log-likelihood: a few ulps of its terms.
double tolerance_at(const Classes &h, double sigma, double theta) {
  return 64 * kEps * static_cast<double>(direct_log_likelihood(h, sigma, theta).scale) + 1e-12;
}

TEST(PitmanYorLikelihood, MatchesDirectSums) {
  struct Row {
    const char *name;
    Classes h;
    double sigma, theta;
  };
  const Classes small = {{1, 7}, {2, 3}, {3, 2}, {7, 1}, {30, 1}};
  const std::vector<Row> rows = {
      {"sigma 0", small, 0, 2.5},
      {"sigma 0.4", small, 0.4, 3},
      {"sigma 0.4, theta at -0.39", small, 0.4, -0.39},
      {"sigma within 2^-40 of 1", small, 1 - 0x1p-40, 1e-3},
      {"sigma 1e-9", small, 1e-9, 0.5},
      {"sigma -1e-9", small, -1e-9, 0.5},
      {"sigma -3, N = K", small, -3, 3 * 14},
      {"sigma -3, N = 20", small, -3, 60},
      {"sigma -1e6, N = 15", small, -1e6, 1.5e7},
      {"theta 1e12", small, 0.3, 1e12},
      {"n = 1e8", kExample, 0.6, -0.55},
      {"n = 1e8, sigma -5", kExample, -5, 5 * 6.5},
      {"n = 2^50", {{0x1p50 - 10, 1}, {1, 4}, {2, 3}}, 0.2, 4},
      {"n = 2^50, sigma < 0", {{0x1p50 - 10, 1}, {1, 4}, {2, 3}}, -0.5, 0.5 * 9},
  };
  for (const Row &r : rows) {
    const Direct d = direct_log_likelihood(r.h, r.sigma, r.theta);
    const double got = pitman_yor_log_likelihood(r.h, r.sigma, r.theta);
    EXPECT_NEAR(got, static_cast<double>(d.value), 64 * kEps * static_cast<double>(d.scale))
        << r.name;
  }
}

TEST(PitmanYorLikelihood, OutsideTheSpaceAndInvalidInput) {
  const Classes h = {{1, 3}, {4, 2}};  // K = 5
  EXPECT_EQ(pitman_yor_log_likelihood(h, 1, 2), -kInf);
  EXPECT_EQ(pitman_yor_log_likelihood(h, 0.5, -0.5), -kInf);
  EXPECT_EQ(pitman_yor_log_likelihood(h, -1, 4.5), -kInf);  // N = 4.5 < K
  EXPECT_TRUE(std::isfinite(pitman_yor_log_likelihood(h, -1, 5)));
  EXPECT_EQ(pitman_yor_log_likelihood(h, -kInf, 2), -kInf);
  EXPECT_TRUE(std::isnan(pitman_yor_log_likelihood(h, kNaN, 2)));
  EXPECT_TRUE(std::isnan(pitman_yor_log_likelihood({}, 0.5, 1)));
  EXPECT_TRUE(std::isnan(pitman_yor_log_likelihood({{1.5, 2}}, 0.5, 1)));
}

// The fit of the example the R code's bounded search missed: it stopped at
// a log-likelihood of -364.45, where the Ewens fit theta = 0.268 already
// reaches -158.3. The maximum has sigma = 0.611, theta = -0.554.
TEST(PitmanYorFit, ExampleReachesTheMaximum) {
  const PitmanYorFit f = fit_pitman_yor(kExample);
  ASSERT_EQ(f.status, PitmanYorStatus::fitted);
  EXPECT_GE(f.log_likelihood, -158.3);
  EXPECT_GE(f.log_likelihood, pitman_yor_log_likelihood(kExample, 0, 0.268));
  EXPECT_NEAR(f.log_likelihood, -151.5832, 1e-4);
  EXPECT_NEAR(f.sigma, 0.611, 1e-3);
  EXPECT_NEAR(f.theta, -0.554, 1e-3);
  EXPECT_EQ(f.distinct, 6);
  EXPECT_EQ(f.sample_size, 1e8 + 8);
  // The profile over sigma: every sigma's best theta is below the fit.
  for (double sigma = -20; sigma < 1; sigma += 0.01) {
    const double theta_min = sigma >= 0 ? -sigma : -6 * sigma;
    for (double u = -12; u < 8; u += 0.05) {
      ASSERT_LE(pitman_yor_log_likelihood(kExample, sigma, theta_min + std::exp(u)),
                f.log_likelihood + 1e-6)
          << "sigma " << sigma << ", theta " << theta_min + std::exp(u);
    }
  }
}

// No neighbour of the fit in (log(1 - sigma), log(theta + sigma)) at three
// scales is higher, beyond the likelihood's rounding; at the edge N = K the
// neighbours are taken in (sigma, N) with N >= K.
TEST(PitmanYorFit, NoNeighbourIsHigher) {
  for (const Fixture &fx : fixtures()) {
    const PitmanYorFit f = fit_pitman_yor(fx.classes);
    if (f.status == PitmanYorStatus::uniform_limit) {
      // The limit's neighbours: finite sigma, N near the fitted one.
      const double tol = tolerance_at(fx.classes, -1e6, 1e6 * f.species);
      for (double sigma : {-1.0, -1e2, -1e4, -1e6}) {
        for (double d : {-1e-2, 0.0, 1e-2}) {
          const double theta = -sigma * std::max(f.distinct, f.species * (1 + d));
          EXPECT_LE(pitman_yor_log_likelihood(fx.classes, sigma, theta), f.log_likelihood + tol)
              << fx.name << ": sigma " << sigma << ", N step " << d;
        }
      }
      continue;
    }
    ASSERT_TRUE(f.status == PitmanYorStatus::fitted || f.status == PitmanYorStatus::exhausted)
        << fx.name << ": status " << static_cast<int>(f.status);
    EXPECT_NEAR(f.log_likelihood, pitman_yor_log_likelihood(fx.classes, f.sigma, f.theta),
                tolerance_at(fx.classes, f.sigma, f.theta))
        << fx.name;
    const double tol = tolerance_at(fx.classes, f.sigma, f.theta);
    const double z = std::log1p(-f.sigma);
    const double t = std::log(f.theta + f.sigma);
    for (double d : {1e-3, 1e-2, 1e-1}) {
      for (int dz = -1; dz <= 1; ++dz) {
        for (int dt = -1; dt <= 1; ++dt) {
          const double sigma = -std::expm1(z + dz * d);
          double theta = std::exp(t + dt * d) - sigma;
          if (f.status == PitmanYorStatus::exhausted) {
            theta = -sigma * (f.species + (dt + 1) * d * f.species);
          }
          const double ll = pitman_yor_log_likelihood(fx.classes, sigma, theta);
          EXPECT_LE(ll, f.log_likelihood + tol)
              << fx.name << ": step " << d << " (" << dz << ", " << dt << ")";
        }
      }
    }
  }
}

// The fitted parameters, as far as the samples identify them.
TEST(PitmanYorFit, RecoversTheSamplingModel) {
  const PitmanYorFit heavy = fit_pitman_yor(draw_sample(0.6, 5, 20000, 1));
  EXPECT_NEAR(heavy.sigma, 0.6, 0.05);
  const PitmanYorFit light = fit_pitman_yor(draw_sample(0, 20, 5000, 2));
  EXPECT_NEAR(light.sigma, 0, 0.1);
  const PitmanYorFit exhausted = fit_pitman_yor(draw_sample(-2, 80, 4000, 3));
  EXPECT_LT(exhausted.sigma, 0);
  EXPECT_NEAR(exhausted.species, 40, 3);
}

// On the small fixtures, a coarse grid over the whole space finds nothing
// higher than the fit.
TEST(PitmanYorFit, NoGridPointIsHigher) {
  for (const Fixture &fx : fixtures()) {
    const Totals tot = totals(fx.classes);
    if (tot.n > 1e5) continue;
    const PitmanYorFit f = fit_pitman_yor(fx.classes);
    const double tol = tolerance_at(fx.classes, f.sigma, f.theta);
    for (double sigma = -30; sigma < 1; sigma += sigma < -2 ? 0.5 : 0.02) {
      const double theta_min = sigma >= 0 ? -sigma : -tot.K * sigma;
      for (double u = -10; u < 12; u += 0.1) {
        const double theta = theta_min + std::exp(u);
        ASSERT_LE(pitman_yor_log_likelihood(fx.classes, sigma, theta), f.log_likelihood + tol)
            << fx.name << ": sigma " << sigma << ", theta " << theta;
      }
    }
  }
}

TEST(PitmanYorFit, EdgesAndInvalidInput) {
  struct Row {
    const char *name;
    Classes h;
    PitmanYorStatus status;
  };
  const std::vector<Row> rows = {
      {"every item seen once", {{1, 30}}, PitmanYorStatus::not_identified},
      {"2^52 singletons", {{1, 0x1p52}}, PitmanYorStatus::not_identified},
      {"one item", {{12, 1}}, PitmanYorStatus::single_item},
      {"one item seen once", {{1, 1}}, PitmanYorStatus::single_item},
      {"no items", {}, PitmanYorStatus::invalid_input},
      {"only empty classes", {{3, 0}}, PitmanYorStatus::invalid_input},
      {"count 0", {{0, 2}, {1, 3}}, PitmanYorStatus::invalid_input},
      {"fractional count", {{1.5, 2}, {1, 3}}, PitmanYorStatus::invalid_input},
      {"negative items", {{2, -1}, {1, 3}}, PitmanYorStatus::invalid_input},
      {"NaN items", {{2, kNaN}, {1, 3}}, PitmanYorStatus::invalid_input},
      {"infinite count", {{kInf, 1}, {1, 3}}, PitmanYorStatus::invalid_input},
      {"n above 2^53", {{0x1p52, 2}, {1, 1}}, PitmanYorStatus::invalid_input},
  };
  for (const Row &r : rows) {
    const PitmanYorFit f = fit_pitman_yor(r.h);
    EXPECT_EQ(f.status, r.status) << r.name;
    EXPECT_TRUE(std::isnan(f.sigma)) << r.name;
    EXPECT_TRUE(std::isnan(pitman_yor_new_items(f, 10))) << r.name;
    EXPECT_TRUE(std::isnan(pitman_yor_new_items_variance(f, 10))) << r.name;
    if (r.status != PitmanYorStatus::invalid_input) {
      EXPECT_EQ(f.log_likelihood, 0) << r.name;
    }
  }
  // n = 2^53 exactly is accepted.
  EXPECT_EQ(fit_pitman_yor({{0x1p53 - 2, 1}, {1, 2}}).status, PitmanYorStatus::fitted);
}

// Every item seen equally often: less spread than sampling with replacement
// from K equally likely items, so the maximum is that limit with N = K.
TEST(PitmanYorFit, EvenCountsGiveTheUniformLimit) {
  const Classes h = {{10, 100}};
  const PitmanYorFit f = fit_pitman_yor(h);
  ASSERT_EQ(f.status, PitmanYorStatus::uniform_limit);
  EXPECT_EQ(f.sigma, -kInf);
  EXPECT_EQ(f.species, 100);
  // log p = lgamma(N) - lgamma(N - K + 1) - (n - 1) log N at N = K = 100.
  EXPECT_NEAR(f.log_likelihood, std::lgamma(100.0) - 999 * std::log(100.0), 1e-9);
  EXPECT_EQ(pitman_yor_new_items(f, 1e6), 0);
  for (double sigma : {-1.0, -100.0, -1e6}) {
    EXPECT_LE(pitman_yor_log_likelihood(h, sigma, -sigma * 100), f.log_likelihood + 1e-9);
  }
  // Counts 1 to 3 in the ratios of thin sampling from a huge population:
  // the limit again, with N - K new items at most.
  const PitmanYorFit g = fit_pitman_yor({{1, 0x1p48}, {2, 0x1p46}, {3, 0x1p44}});
  ASSERT_EQ(g.status, PitmanYorStatus::uniform_limit);
  EXPECT_GT(g.species, g.distinct);
  const double all = pitman_yor_new_items(g, 1e30);
  EXPECT_LE(all, g.species - g.distinct);
  EXPECT_GE(all, (1 - 1e-9) * (g.species - g.distinct));
}

// Bit for bit the same fit whatever the order and the splitting of the
// classes.
TEST(PitmanYorFit, IndependentOfTheClassesOrder) {
  const Classes h = draw_sample(0.6, 5, 20000, 1);
  Classes shuffled(h.rbegin(), h.rend());
  Classes split;
  for (const CountClass &c : h) {
    if (c.items >= 2) {
      split.push_back({c.count, 1});
      split.push_back({c.count, c.items - 1});
    } else {
      split.push_back(c);
    }
    split.push_back({c.count, 0});
  }
  const PitmanYorFit a = fit_pitman_yor(h);
  for (const Classes *other : {&shuffled, &split}) {
    const PitmanYorFit b = fit_pitman_yor(*other);
    EXPECT_TRUE(SameDouble(a.sigma, b.sigma));
    EXPECT_TRUE(SameDouble(a.theta, b.theta));
    EXPECT_TRUE(SameDouble(a.log_likelihood, b.log_likelihood));
  }
}

// The expected new items against the product (theta + n + sigma)_m /
// (theta + n)_m formed factor by factor in long double (as the sum of
// log1p(sigma / (theta + n + i)), since a + sigma would round sigma away
// at n = 2^50), and the sums of the limits, for whole m; continuity in
// sigma at 0 and in m.
TEST(PitmanYorPrediction, MatchesTheDefiningProducts) {
  for (const Fixture &fx : fixtures()) {
    const PitmanYorFit f = fit_pitman_yor(fx.classes);
    if (f.status == PitmanYorStatus::uniform_limit) continue;  // its own test
    const long double a = static_cast<long double>(f.theta) + f.sample_size;
    // K + theta / sigma from theta - theta_min, as the fit keeps it.
    const long double factor =
        f.sigma > 0 ? f.distinct - 1 + static_cast<long double>(f.theta_excess) / f.sigma
                    : -(static_cast<long double>(f.theta_excess) / -f.sigma);
    for (int m : {1, 7, 40}) {
      long double log_ratio = 0, sum = 0;
      for (int i = 0; i < m; ++i) {
        log_ratio += std::log1p(f.sigma / (a + i));
        sum += 1 / (a + i);
      }
      const long double want = f.sigma == 0 ? f.theta * sum : factor * std::expm1(log_ratio);
      EXPECT_NEAR(pitman_yor_new_items(f, m), static_cast<double>(want),
                  1e-12 * static_cast<double>(std::fabs(want)) + 1e-300)
          << fx.name << ", m = " << m;
    }
    double last = 0;
    for (double t : {0.0, 1e-3, 0.5, 1.0, 10.0, 100.0, 1000.0}) {
      const double v = pitman_yor_new_items(f, t * f.sample_size);
      EXPECT_GE(v, last) << fx.name << ", t = " << t;
      EXPECT_TRUE(std::isfinite(v)) << fx.name << ", t = " << t;
      last = v;
    }
    EXPECT_EQ(pitman_yor_new_items(f, 0), 0);
    EXPECT_TRUE(std::isnan(pitman_yor_new_items(f, -1)));
    EXPECT_TRUE(std::isnan(pitman_yor_new_items(f, kNaN)));
  }
  // Across sigma = 0: the Dirichlet limit theta [psi(theta + n + m) -
  // psi(theta + n)] and its neighbours differ by O(sigma).
  PitmanYorFit f = fit_pitman_yor(draw_sample(0, 20, 5000, 2));
  f.status = PitmanYorStatus::fitted;
  f.distinct = 400;
  f.sample_size = 5000;
  f.theta = 60;
  auto at = [&](double sigma, double m) {
    PitmanYorFit g = f;
    g.sigma = sigma;
    g.theta_excess = sigma >= 0 ? g.theta + sigma : g.theta + g.distinct * sigma;
    g.species = sigma < 0 ? g.distinct + g.theta_excess / -sigma : kInf;
    return pitman_yor_new_items(g, m);
  };
  for (double m : {0.5, 1.0, 3e3, 5e5}) {
    const double e0 = at(0, m);
    for (double sigma : {1e-12, -1e-12, 1e-7, -1e-7}) {
      EXPECT_NEAR(at(sigma, m), e0, 1e-9 * e0 + 1e2 * std::fabs(sigma) * e0)
          << "sigma " << sigma << ", m " << m;
    }
  }
}

TEST(PitmanYorPrediction, VarianceFromTheObservedInformation) {
  const PitmanYorFit f = fit_pitman_yor(draw_sample(0.6, 5, 20000, 1));
  ASSERT_TRUE(std::isfinite(f.cov_zz) && f.cov_zz > 0 && f.cov_tt > 0);
  double last = 0;
  for (double t : {0.1, 1.0, 10.0, 100.0}) {
    const double v = pitman_yor_new_items_variance(f, t * f.sample_size);
    EXPECT_GT(v, last) << "t = " << t;
    last = v;
  }
  // The standard error at 10 n is a modest share of the new items: the
  // sample is large and drawn from the model.
  const double m = 10 * f.sample_size;
  EXPECT_LT(std::sqrt(pitman_yor_new_items_variance(f, m)), 0.2 * pitman_yor_new_items(f, m));
  // Not known on the edge N = K.
  const PitmanYorFit e = fit_pitman_yor({{50, 20}, {40, 10}, {3, 1}, {60, 5}});
  ASSERT_EQ(e.status, PitmanYorStatus::exhausted);
  EXPECT_EQ(pitman_yor_new_items(e, 1e6), 0);
  EXPECT_TRUE(std::isnan(pitman_yor_new_items_variance(e, 1e6)));
}

// The C entry points write the C++ results, bit for bit.
TEST(PitmanYorEntryPoint, WritesTheFitAndItsPredictions) {
  const std::vector<double> counts = {1e8, 1, 2, 3};
  const std::vector<double> items = {1, 3, 1, 1};
  const int size = 4;
  double record[PITMAN_YOR_FIT_SIZE];
  int status = -1;
  c_pitman_yor_fit(counts.data(), items.data(), &size, record, &status);
  const PitmanYorFit f = fit_pitman_yor(kExample);
  EXPECT_EQ(status, PITMAN_YOR_FITTED);
  EXPECT_TRUE(SameDoubles({f.sigma, f.theta, f.theta_excess, f.species, f.log_likelihood,
                           f.distinct, f.sample_size, f.cov_zz, f.cov_zt, f.cov_tt},
                          std::vector<double>(record, record + PITMAN_YOR_FIT_SIZE)));
  const std::vector<double> draws = {0, 1, 1e8, 1e10, -1};
  std::vector<double> new_items(draws.size()), variance(draws.size());
  const int n = static_cast<int>(draws.size());
  c_pitman_yor_new_items(record, &status, draws.data(), &n, new_items.data(), variance.data());
  for (std::size_t i = 0; i < draws.size(); ++i) {
    EXPECT_TRUE(SameDouble(pitman_yor_new_items(f, draws[i]), new_items[i])) << i;
    EXPECT_TRUE(SameDouble(pitman_yor_new_items_variance(f, draws[i]), variance[i])) << i;
  }
  // A negative size reads nothing: no items.
  const int negative = -3;
  c_pitman_yor_fit(counts.data(), items.data(), &negative, record, &status);
  EXPECT_EQ(status, PITMAN_YOR_INVALID_INPUT);
  EXPECT_TRUE(std::isnan(record[0]));
  // A status without a fit gives NaN predictions.
  const int not_identified = PITMAN_YOR_NOT_IDENTIFIED;
  c_pitman_yor_new_items(record, &not_identified, draws.data(), &n, new_items.data(),
                         variance.data());
  EXPECT_TRUE(std::isnan(new_items[1]));
}

}  // namespace

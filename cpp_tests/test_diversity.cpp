// test_diversity.cpp: incidence samples in the typed result and the
// diversity of order 0, 1 and 2 it answers: incidence rarefaction against
// every subset of units, order 0 unchanged, the sample's own values at its
// size, coverage through T, the bands' shape, the refusals, saved fits and
// the fixture table every host asserts.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "diversity_fixture.h"
#include "estimate_fixture.h"
#include "estimator/estimate.h"
#include "estimator/resampling.h"
#include "estimator_histograms.h"
#include "test_support.h"

namespace {

using lumaris::Answer;
using lumaris::ArgumentError;
using lumaris::DataKind;
using lumaris::Estimate;
using lumaris::Interval;
using lumaris::Settings;
using lumaris::SizeScale;

Settings incidence(double units, long long bootstrap = 20) {
  Settings s;
  s.bootstrap = bootstrap;
  s.data = DataKind::incidence;
  s.units = units;
  return s;
}

Settings abundance(long long bootstrap = 20) {
  Settings s;
  s.bootstrap = bootstrap;
  return s;
}

// A 0/1 table of 6 species (rows) in 6 units (columns).
const std::vector<std::vector<int>> kTable = {
    {1, 0, 0, 0, 0, 0}, {0, 0, 1, 0, 0, 0}, {1, 1, 0, 0, 0, 0},
    {0, 1, 1, 1, 0, 1}, {1, 1, 1, 1, 1, 1}, {0, 0, 0, 1, 1, 0}};
constexpr int kUnits = 6;

// Its incidence-frequency histogram: Q_1 = 2, Q_2 = 2, Q_4 = 1, Q_6 = 1.
CountHistogram table_histogram() {
  std::map<double, double> q;
  for (const auto &row : kTable) {
    int k = 0;
    for (int x : row) k += x;
    if (k > 0) q[k] += 1;
  }
  CountHistogram h;
  for (const auto &[k, items] : q) {
    h.j.push_back(k);
    h.n.push_back(items);
  }
  return h;
}

TEST(IncidenceRarefaction, MatchesEverySubsetOfUnits) {
  const Estimate e(table_histogram(), incidence(kUnits));
  for (int t = 0; t <= kUnits; ++t) {
    double species = 0, subsets = 0;
    for (unsigned mask = 0; mask < (1u << kUnits); ++mask) {
      if (__builtin_popcount(mask) != t) continue;
      ++subsets;
      for (const auto &row : kTable) {
        bool found = false;
        for (int u = 0; u < kUnits; ++u) found = found || (row[u] && (mask >> u & 1u));
        species += found;
      }
    }
    const Answer a = e.predict({static_cast<double>(t)}, SizeScale::sizes, {}, Interval::none)[0];
    EXPECT_NEAR(a.estimate, species / subsets, 1e-13) << t;
  }
}

// The same histogram read as draws and as units: above the sample the
// estimator reads the histogram alone, so the curve at a multiple is the
// same; at and below it the two are different rarefactions.
TEST(IncidenceCurve, AboveTheSampleItIsTheEstimatorOfTheSameHistogram) {
  const CountHistogram h = histogram({1, 2, 3, 4, 6}, {7, 2, 1, 1, 1});
  const Estimate draws(h, abundance()), units(h, incidence(8));
  EXPECT_EQ(units.sample_size(), 8);
  EXPECT_EQ(units.weight(), 24);
  const std::vector<double> m = {1.5, 2, 10, 100};
  const auto a = draws.predict(m, SizeScale::multiples, {}, Interval::none);
  const auto b = units.predict(m, SizeScale::multiples, {}, Interval::none);
  for (std::size_t i = 0; i < m.size(); ++i) {
    EXPECT_TRUE(SameDouble(a[i].estimate, b[i].estimate)) << m[i];
    EXPECT_EQ(b[i].size, 8 * m[i]);
  }
  // E[S(1)] is the incidences per unit, U / T (a unit is not one draw).
  EXPECT_DOUBLE_EQ(units.predict({1}, SizeScale::sizes, {}, Interval::none)[0].estimate, 3);
  EXPECT_EQ(draws.predict({1}, SizeScale::sizes, {}, Interval::none)[0].estimate, 1);
  EXPECT_EQ(units.chao1(0.95).estimate, 12 + 7.0 / 8 * 7 * 6 / 6);  // Chao2
}

TEST(IncidenceCoverage, ContinuousAtTheUnitsAndTheirDefinition) {
  struct Case {
    const char *name;
    CountHistogram h;
    double units;
  };
  const Case cases[] = {{"8 units", histogram({1, 2, 3, 4, 6}, {7, 2, 1, 1, 1}), 8},
                        {"40 units", histogram({1, 2, 3, 5, 9, 20}, {14, 6, 5, 2, 1, 1}), 40},
                        {"T at the largest class", histogram({1, 3}, {4, 2}), 3}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const Estimate e(c.h, incidence(c.units));
    const double T = c.units, U = e.weight();
    const auto at = [&](double M) {
      return e.predict({M}, SizeScale::sizes, {}, Interval::none)[0].coverage;
    };
    EXPECT_DOUBLE_EQ(at(T), 1 - c.h.n[0] / U);
    EXPECT_NEAR(at(T * (1 - 1e-7)), at(T), 1e-6);
    if (e.parts().status != EstimateStatus::none) {
      EXPECT_NEAR(at(T * (1 + 1e-7)), at(T), 1e-6);
    }
    // Non-decreasing through the sample (to the rounding of 1 - h_1 / W at
    // T against 1 - D(T) T / W just below it, as for draws).
    double last = 0;
    for (double f : {0.2, 0.5, 0.9, 0.999, 1.0, 1.001, 1.5, 3.0, 20.0}) {
      const double v = at(f * T);
      if (std::isnan(v)) continue;
      EXPECT_GE(v, last - 1e-15) << f;
      last = v;
    }
    // The size at which a coverage is reached, in units, for a target
    // reached below and one above the sample.
    for (double target : {0.5 * at(T), 0.5 * (at(T) + 1)}) {
      const double M = e.size_at_coverage(target);
      if (std::isnan(M)) continue;
      EXPECT_GE(at(M), target);
      EXPECT_LT(at(M * (1 - 1e-9)), target);
    }
  }
}

// Order 0 through the order-taking call is the distinct count, bit for bit.
TEST(DiversityOrders, OrderZeroIsTheDistinctCountUnchanged) {
  const CountHistogram h = histogram({1, 2, 3, 4, 6, 9, 15}, {9, 4, 3, 1, 2, 1, 1});
  for (const Settings &s : {abundance(), incidence(15)}) {
    const Estimate e(h, s);
    const std::vector<double> at = {0, 0.5, 1, 3, 24, 40, 500, 3000};
    for (Interval in : {Interval::none, Interval::confidence, Interval::prediction}) {
      const auto a = e.predict(at, SizeScale::sizes, {0.8, 0.95}, in);
      const auto b = e.predict(at, SizeScale::sizes, {0.8, 0.95}, in, 0);
      for (std::size_t i = 0; i < at.size(); ++i) {
        EXPECT_TRUE(SameDouble(a[i].estimate, b[i].estimate));
        EXPECT_TRUE(SameDouble(a[i].coverage, b[i].coverage));
        for (std::size_t l = 0; l < a[i].lower.size(); ++l) {
          EXPECT_TRUE(SameDouble(a[i].lower[l], b[i].lower[l]));
          EXPECT_TRUE(SameDouble(a[i].upper[l], b[i].upper[l]));
        }
      }
    }
  }
}

// Nearly every item a singleton: the entropy extrapolation alone runs far
// above the number of draws (its estimated population looks unbounded);
// the orders stay at most the distinct count at every size.
TEST(DiversityOrders, NeverAboveTheDistinctCount) {
  const CountHistogram h = histogram({1, 2}, {1000, 2});
  const Estimate e(h, abundance());
  const std::vector<double> at = {1, 10, 500, 1004, 2008, 10040, 100400};
  const auto d0 = e.predict(at, SizeScale::sizes, {0.95}, Interval::confidence);
  for (int q : {1, 2}) {
    const auto d = e.predict(at, SizeScale::sizes, {0.95}, Interval::confidence, q);
    for (std::size_t i = 0; i < at.size(); ++i) {
      EXPECT_LE(d[i].estimate, d0[i].estimate) << "order " << q << " at " << at[i];
      EXPECT_LE(d[i].estimate, at[i]) << "order " << q << " at " << at[i];
      EXPECT_LE(d[i].lower[0], d[i].estimate);
      EXPECT_GE(d[i].upper[0], d[i].estimate);
    }
  }
}

// A sample and the settings it is fitted with, one row of a test's table.
struct Case {
  const char *name;
  CountHistogram h;
  Settings s;
};

// The bands' two common samples: seven classes as draws, and as the
// incidence frequencies of 16 units.
std::vector<Case> band_cases() {
  const CountHistogram h = histogram({1, 2, 3, 4, 6, 9, 15}, {9, 4, 3, 1, 2, 1, 1});
  return {{"abundance", h, abundance(40)}, {"incidence", h, incidence(16, 40)}};
}

TEST(DiversityOrders, AtTheSampleTheyAreTheSamplesOwnValues) {
  const Case cases[] = {
      {"abundance", histogram({1, 2, 3, 4, 6}, {7, 2, 1, 1, 1}), abundance()},
      {"incidence", histogram({1, 2, 3, 4, 6}, {7, 2, 1, 1, 1}), incidence(8)},
      {"incidence, one unit", histogram({1}, {5}), incidence(1)},
      {"abundance, one common item", histogram({1, 40}, {3, 1}), abundance()}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const Estimate e(c.h, c.s);
    const double W = e.weight();
    double shannon = 0, simpson = 0;
    for (std::size_t k = 0; k < c.h.j.size(); ++k) {
      const double p = c.h.j[k] / W;
      shannon -= c.h.n[k] * p * std::log(p);
      simpson += c.h.n[k] * p * p;
    }
    const double own[] = {e.distinct(), std::exp(shannon), 1 / simpson};
    for (int q = 0; q <= 2; ++q) {
      const Answer a = e.predict({1}, SizeScale::multiples, {}, Interval::none, q)[0];
      EXPECT_NEAR(a.estimate, own[q], 1e-13 * own[q]) << q;
      EXPECT_EQ(a.size, e.sample_size());
    }
  }
}

// Every order's band, on sizes from below one draw (unit) to 100 times
// the sample: holding the estimate, non-decreasing ends; and the orders
// ordered at each whole size up to the sample (0 >= 1 >= 2: the Hill
// numbers of the same expected frequency counts decrease in q; between
// whole sizes order 1 is interpolated linearly; above the sample the three
// are separate estimators, and with no item seen twice order 2 grows
// without bound while order 1 levels off).
TEST(DiversityBands, MonotoneAndHoldingTheEstimate) {
  std::vector<Case> cases = band_cases();
  cases.push_back({"incidence, all singletons", histogram({1}, {6}), incidence(5, 40)});
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const Estimate e(c.h, c.s);
    std::vector<double> m;
    for (int i = -40; i <= 40; ++i) m.push_back(std::pow(100.0, i / 40.0));
    for (Interval in : {Interval::confidence, Interval::prediction}) {
      std::vector<std::vector<Answer>> orders;
      for (int q = 0; q <= 2; ++q) {
        orders.push_back(e.predict(m, SizeScale::multiples, {0.5, 0.95}, in, q));
        const auto &a = orders.back();
        for (std::size_t i = 0; i < m.size(); ++i) {
          if (std::isnan(a[i].estimate)) continue;  // order 0 without an estimate
          for (std::size_t l = 0; l < 2; ++l) {
            EXPECT_LE(a[i].lower[l], a[i].estimate) << q << " " << m[i];
            EXPECT_GE(a[i].upper[l], a[i].estimate) << q << " " << m[i];
            // The prediction interval's lower end of orders 1 and 2 may fall
            // above the sample (hill_band.h).
            const bool falls = in == Interval::prediction && q > 0 && m[i] > 1;
            if (i > 0 && !std::isnan(a[i - 1].estimate)) {
              if (!falls) {
                EXPECT_GE(a[i].lower[l], a[i - 1].lower[l]) << q << " " << m[i];
              }
              EXPECT_GE(a[i].upper[l], a[i - 1].upper[l]) << q << " " << m[i];
            }
          }
          EXPECT_LE(a[i].lower[1], a[i].lower[0]);
          EXPECT_GE(a[i].upper[1], a[i].upper[0]);
          EXPECT_TRUE(SameDouble(a[i].coverage, orders[0][i].coverage));
        }
      }
    }
    std::vector<double> whole;
    for (double M = 1; M <= e.sample_size(); ++M) whole.push_back(M);
    std::vector<double> last(whole.size(), kInf);
    for (int q = 0; q <= 2; ++q) {
      const auto a = e.predict(whole, SizeScale::sizes, {}, Interval::none, q);
      for (std::size_t i = 0; i < whole.size(); ++i) {
        EXPECT_LE(a[i].estimate, last[i] * (1 + 1e-12)) << q << " " << whole[i];
        last[i] = a[i].estimate;
      }
    }
    for (int q = 0; q <= 2; ++q) {
      const lumaris::Asymptote A = e.asymptote(q, 0.95);
      EXPECT_EQ(A.order, q);
      if (std::isnan(A.estimate)) continue;
      EXPECT_LE(A.lower, A.estimate);
      EXPECT_GE(A.upper, A.estimate);
    }
  }
}

// The prediction interval of orders 1 and 2 is the sample's own value at
// its size, the subsample's below it (never above the sample's value), and
// above it starts from [D, D]: just past the sample it is narrower than the
// confidence band, which carries the sample's own noise; farther out it
// straddles the estimate on both sides (the extended sample's value may
// fall below the sample's). The confidence band straddles the sample's
// value at its size.
TEST(DiversityPrediction, MeetsTheSampleAndWidensAwayFromIt) {
  std::vector<Case> cases = band_cases();
  cases.push_back({"abundance, few doubles", histogram({1, 2, 5}, {12, 1, 1}), abundance(40)});
  const std::vector<double> m = {0.25, 0.5, 0.9, 1, 1.01, 2, 10, 100};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const Estimate e(c.h, c.s);
    for (int q = 1; q <= 2; ++q) {
      SCOPED_TRACE(q);
      const auto p = e.predict(m, SizeScale::multiples, {0.95}, Interval::prediction, q);
      const auto ci = e.predict(m, SizeScale::multiples, {0.95}, Interval::confidence, q);
      const double D = p[3].estimate;
      EXPECT_TRUE(SameDouble(p[3].lower[0], D));
      EXPECT_TRUE(SameDouble(p[3].upper[0], D));
      EXPECT_LT(ci[3].lower[0], D);
      EXPECT_GT(ci[3].upper[0], D);
      for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_LE(p[i].upper[0], D) << m[i];
        EXPECT_LT(p[i].lower[0], p[i].estimate) << m[i];
        EXPECT_GE(p[i].lower[0], 0) << m[i];
      }
      EXPECT_LT(p[4].upper[0] - p[4].lower[0], ci[4].upper[0] - ci[4].lower[0]);
      for (std::size_t i = 5; i < m.size(); ++i) {
        EXPECT_LT(p[i].lower[0], p[i].estimate) << m[i];
        EXPECT_GT(p[i].upper[0], p[i].estimate) << m[i];
      }
    }
  }
}

// The counts' resamples the Hill bands read: the same for the same key and
// resample, each item seen a whole number of times (at most the cap), never
// more items than the sample's, an abundant item kept near its count (not
// dropped or doubled), and a class past COUNT_RESAMPLE_ITEMS items drawn
// through that many, each standing for its share.
TEST(DiversityResamples, CountsAreDrawnAgainItemByItem) {
  struct Case {
    const char *name;
    CountHistogram h;
    double cap;
  };
  const Case cases[] = {
      {"draws with one abundant item", histogram({1, 2, 7, 1000000}, {5, 3, 1, 1}), kInf},
      {"units, capped at T", histogram({1, 3, 5}, {4, 2, 3}), 5},
      {"a class of two million singletons", histogram({1, 2}, {2000000, 10}), kInf}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    double items = 0;
    for (double n : c.h.n) items += n;
    for (std::uint32_t b = 0; b < 4; ++b) {
      const CountHistogram r = poisson_resample_counts(c.h, 7, b, c.cap);
      const CountHistogram again = poisson_resample_counts(c.h, 7, b, c.cap);
      EXPECT_EQ(r.j, again.j);
      EXPECT_EQ(r.n, again.n);
      double kept = 0;
      for (std::size_t k = 0; k < r.j.size(); ++k) {
        EXPECT_EQ(r.j[k], std::floor(r.j[k]));
        EXPECT_GE(r.j[k], 1);
        EXPECT_LE(r.j[k], c.cap);
        if (k > 0) {
          EXPECT_LT(r.j[k - 1], r.j[k]);
        }
        kept += r.n[k];
      }
      EXPECT_LE(kept, items * (1 + 1e-12));
      if (c.h.j.back() == 1000000) {
        EXPECT_GT(r.j.back(), 1000000 - 6000);
        EXPECT_LT(r.j.back(), 1000000 + 6000);
        EXPECT_EQ(r.n.back(), 1);
      }
      if (c.h.n[0] == 2000000) {
        // Singletons seen at least once: 1 - e^-1 of them, within 1 %.
        EXPECT_NEAR(kept / (2000000 * (1 - std::exp(-1.0))), 1, 0.01);
      }
    }
  }
}

TEST(DiversityAsymptotes, EstimatorsAndNoValue) {
  const CountHistogram h = histogram({1, 2, 3, 4, 6}, {7, 2, 1, 1, 1});
  const Estimate draws(h, abundance()), units(h, incidence(8));
  EXPECT_EQ(draws.asymptote(0, 0.9).estimator, "Chao1");
  EXPECT_EQ(units.asymptote(0, 0.9).estimator, "Chao2");
  EXPECT_EQ(draws.asymptote(0, 0.9).estimate, draws.chao1(0.9).estimate);
  EXPECT_EQ(draws.asymptote(0, 0.9).upper, draws.chao1(0.9).upper);
  EXPECT_EQ(draws.asymptote(1, 0.9).estimator, "Chao-Wang-Jost");
  EXPECT_EQ(draws.asymptote(2, 0.9).estimator, "unbiased Simpson");
  // n (n - 1) / sum j (j - 1) h_j = 24 23 / (2 2 + 6 + 12 + 30).
  EXPECT_DOUBLE_EQ(draws.asymptote(2, 0.9).estimate, 24.0 * 23 / 52);
  // No item seen twice: no concentration to estimate.
  const Estimate singles(histogram({1}, {6}), incidence(5));
  EXPECT_TRUE(std::isnan(singles.asymptote(2, 0.9).estimate));
  EXPECT_TRUE(std::isnan(singles.asymptote(2, 0.9).upper));
  // Without resamples: the estimate, no interval.
  const lumaris::Asymptote bare = Estimate(h, abundance(0)).asymptote(1, 0.9);
  EXPECT_TRUE(std::isfinite(bare.estimate));
  EXPECT_TRUE(std::isnan(bare.lower));
}

TEST(DiversityRefusals, UnitsOrdersAndIntervalsNameTheirArgument) {
  const CountHistogram h = histogram({1, 2, 6}, {3, 1, 1});
  struct Refused {
    const char *name;
    std::function<void()> call;
    const char *argument;
  };
  const Estimate e(h, incidence(6));
  const Refused cases[] = {
      {"units below the largest class", [&] { Estimate(h, incidence(5)); }, "units"},
      {"units not whole", [&] { Estimate(h, incidence(6.5)); }, "units"},
      {"no units", [&] { Estimate(h, incidence(0)); }, "units"},
      {"infinite units", [&] { Estimate(h, incidence(kInf)); }, "units"},
      {"units given to draws",
       [&] {
         Settings s = abundance();
         s.units = 6;
         Estimate(h, s);
       },
       "units"},
      {"an order of 3", [&] { e.predict({1}, SizeScale::sizes, {}, Interval::none, 3); }, "order"},
      {"a negative order", [&] { e.asymptote(-1, 0.9); }, "order"},
      {"order 1's prediction interval without resamples",
       [&] {
         Estimate(h, incidence(6, 0)).predict({1}, SizeScale::sizes, {0.9}, Interval::prediction, 1);
       },
       "interval"},
      {"an interval without resamples",
       [&] {
         Estimate(h, incidence(6, 0)).predict({1}, SizeScale::sizes, {0.9}, Interval::confidence, 2);
       },
       "interval"},
      {"a level of 1", [&] { e.asymptote(1, 1); }, "level"}};
  for (const Refused &c : cases) {
    try {
      c.call();
      ADD_FAILURE() << c.name << ": not refused";
    } catch (const ArgumentError &err) {
      EXPECT_EQ(err.argument(), c.argument) << c.name;
    }
  }
}

TEST(DiversitySaved, AnIncidenceFitReadsBackWithItsUnits) {
  const CountHistogram h = histogram({1, 2, 3, 4, 6}, {7, 2, 1, 1, 1});
  const Estimate e(h, incidence(8));
  const std::vector<double> state = e.serialize();
  EXPECT_EQ(state[0], 3);
  const Estimate back = Estimate::deserialize(state.data(), state.size(), h);
  EXPECT_EQ(back.data_kind(), DataKind::incidence);
  EXPECT_EQ(back.sample_size(), 8);
  for (int q = 0; q <= 2; ++q) {
    const auto a = e.predict({0.5, 1, 4}, SizeScale::multiples, {0.9}, Interval::confidence, q);
    const auto b = back.predict({0.5, 1, 4}, SizeScale::multiples, {0.9}, Interval::confidence, q);
    for (std::size_t i = 0; i < a.size(); ++i) {
      EXPECT_TRUE(SameDouble(a[i].estimate, b[i].estimate));
      EXPECT_TRUE(SameDouble(a[i].upper[0], b[i].upper[0]));
    }
  }
  // A fit of draws is still saved as before.
  EXPECT_EQ(Estimate(h, abundance()).serialize()[0], 2);
  // Units that the histogram cannot have are refused.
  std::vector<double> bad = state;
  bad[7] = 5;
  EXPECT_THROW(Estimate::deserialize(bad.data(), bad.size(), h), ArgumentError);
}

TEST(DiversityFixtures, TheTypedResultGivesTheTablesNumbersBitForBit) {
  using namespace estimate_fixture;
  std::ifstream in(LUMARIS_FIXTURE_DIR "/diversity.tsv");
  ASSERT_TRUE(in.good()) << "fixture table not found";
  std::string line;
  std::getline(in, line);
  ASSERT_EQ(line, diversity_fixture::header);
  std::map<std::string, std::unique_ptr<Estimate>> fits;
  int rows = 0;
  while (std::getline(in, line)) {
    const std::vector<std::string> f = split(line, '\t');
    ASSERT_EQ(f.size(), diversity_fixture::columns) << line;
    std::unique_ptr<Estimate> &e = fits[f[0]];
    if (!e) {
      const Settings s = f[1] == "incidence" ? incidence(std::stod(f[2]), std::stoll(f[5]))
                                             : abundance(std::stoll(f[5]));
      e = std::make_unique<Estimate>(histogram(numbers(f[3]), numbers(f[4])), s);
    }
    const int order = std::stoi(f[6]);
    const double level = std::stod(f[10]);
    double got[4];
    if (f[7] == "asymptote") {
      const lumaris::Asymptote a = e->asymptote(order, level);
      got[0] = a.estimate, got[1] = a.lower, got[2] = a.upper, got[3] = kNaN;
    } else {
      const Answer a =
          e->predict({std::stod(f[8])}, f[7] == "sizes" ? SizeScale::sizes : SizeScale::multiples,
                     {level}, f[9] == "confidence" ? Interval::confidence : Interval::prediction,
                     order)[0];
      got[0] = a.estimate, got[1] = a.lower[0], got[2] = a.upper[0], got[3] = a.coverage;
    }
    for (int k = 0; k < 4; ++k) {
      EXPECT_TRUE(SameDouble(from_hex(f[11 + k]), got[k]))
          << f[0] << " order " << order << " at " << f[7] << " " << f[8] << " " << f[9] << " "
          << f[10] << ", column " << 11 + k;
    }
    ++rows;
  }
  EXPECT_GT(rows, 0);
}

}  // namespace

// The typed result (estimate.h): rarefaction below the sample, the curve
// and its coverage through the sample, both intervals' shape, seeds,
// validation and serialization.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "estimate_fixture.h"
#include "estimator/estimate.h"
#include "estimator_histograms.h"
#include "estimator/estimate_state.h"
#include "estimator/rarefaction.h"

namespace {

using lumaris::Answer;
using lumaris::ArgumentError;
using lumaris::Estimate;
using lumaris::Interval;
using lumaris::Settings;
using lumaris::SizeScale;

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
    double total = 0, count = 0;
    for (unsigned mask = 0; mask < (1u << n); ++mask) {
      if (__builtin_popcount(mask) != M) continue;
      unsigned seen = 0;
      for (int k = 0; k < n; ++k) {
        if (mask & (1u << k)) seen |= 1u << item[k];
      }
      const double d = __builtin_popcount(seen);
      total += d;
      count += 1;
    }
    const RarefiedPoint r = rarefy(h, M);
    EXPECT_NEAR(r.expected, total / count, 1e-14) << M;
    // The variance over independent inclusions is not the subsample's exact
    // variance (inclusions are dependent); it is the sum of the items'.
    EXPECT_GE(r.variance, 0) << M;
  }
}

// A class of more than 256 draws takes the gamma form: its complement and
// P (1 - P) against the product of the j factors in long double (each
// factor exact to 1e-19, the product to j times that), to 1e-13 relative,
// across j and the subsample sizes, tiny and close to n - j + 1.
TEST(Rarefaction, LargeClassesMatchTheProductInLongDouble) {
  for (const double j : {257.0, 1000.0, 1e4, 1e5}) {
    for (const double n : {2 * j, 20 * j, 1e7}) {
      // One item of j draws in a sample of n: E(M) = 1 - P, V_s(M) = P (1 - P).
      const CountHistogram h = histogram({j}, {1});
      for (const double M : {1.0, 3.5, 100.0, 0.01 * n, 0.5 * (n - j), n - j - 10, n - j + 0.5}) {
        long double P = 1;
        for (double i = 0; i < j; i += 1) {
          P *= (static_cast<long double>(n) - M - i) / (static_cast<long double>(n) - i);
        }
        const long double c = 1 - P;
        const RarefiedPoint r = rarefy(h, n, M);
        const double share = r.expected, miss = r.variance;
        SCOPED_TRACE(testing::Message() << "j " << j << " n " << n << " M " << M);
        EXPECT_NEAR(share, static_cast<double>(c), 1e-13 * static_cast<double>(c) + 4e-16);
        EXPECT_NEAR(miss, static_cast<double>(P * c), 1e-13 * static_cast<double>(P * c) + 4e-16);
      }
    }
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

namespace {

// ---- the shape of every answer, on every sample of the test data --------------

// A tab-separated table with a header: its columns by name.
std::map<std::string, std::vector<std::string>> read_columns(const std::string &path,
                                                             std::vector<std::string> &names) {
  std::map<std::string, std::vector<std::string>> out;
  std::ifstream in(path);
  std::string line, cell;
  std::getline(in, line);
  std::stringstream hs(line);
  names.clear();
  while (std::getline(hs, cell, '\t')) names.push_back(cell);
  while (std::getline(in, line)) {
    std::stringstream ls(line);
    for (std::size_t k = 0; std::getline(ls, cell, '\t') && k < names.size(); ++k) {
      out[names[k]].push_back(cell);
    }
  }
  return out;
}

// Classes from a dense column h_j (first column j) or from abundances.
CountHistogram from_dense(const std::vector<std::string> &j, const std::vector<std::string> &h) {
  CountHistogram out;
  for (std::size_t k = 0; k < h.size(); ++k) {
    if (std::stod(h[k]) > 0) {
      out.j.push_back(std::stod(j[k]));
      out.n.push_back(std::stod(h[k]));
    }
  }
  return out;
}

CountHistogram from_abundances(const std::vector<std::string> &a) {
  std::map<double, double> classes;
  for (const std::string &v : a) {
    if (std::stod(v) > 0) classes[std::stod(v)] += 1;
  }
  CountHistogram out;
  for (const auto &c : classes) {
    out.j.push_back(c.first);
    out.n.push_back(c.second);
  }
  return out;
}

std::vector<std::pair<std::string, CountHistogram>> test_samples() {
  std::vector<std::pair<std::string, CountHistogram>> out;
  std::vector<std::string> names;
  auto hist = read_columns(LUMARIS_FIXTURE_DIR "/histograms.tsv", names);
  for (std::size_t k = 1; k < names.size(); ++k) {
    out.push_back({names[k], from_dense(hist[names[0]], hist[names[k]])});
  }
  auto bci = read_columns(LUMARIS_FIXTURE_DIR "/../../../python/tests/data/bci.tsv", names);
  for (std::size_t k = 1; k < names.size(); ++k) {
    out.push_back({"bci " + names[k], from_abundances(bci[names[k]])});
  }
  return out;
}

// Sizes from one draw to 100 times the sample, log-spaced, with points close
// around n.
std::vector<double> fine_sizes(double n) {
  std::vector<double> out;
  const int points = 400;
  for (int i = 0; i <= points; ++i) out.push_back(std::exp(i * std::log(100 * n) / points));
  for (double f : {0.998, 0.999, 1 - 1e-9, 1.0, 1 + 1e-9, 1.001, 1.002}) out.push_back(f * n);
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

// Tolerance of a comparison that exact arithmetic would meet: a few units in
// the last place of the values compared.
double ulps(double v) { return 8 * std::numeric_limits<double>::epsilon() * std::fabs(v); }

TEST(EstimateShape, CurveCoverageAndBandsOnEverySample) {
  const auto samples = test_samples();
  ASSERT_GE(samples.size(), 4u);
  for (const auto &named : samples) {
    SCOPED_TRACE(named.first);
    const Estimate e(named.second, quick());
    const double n = e.sample_size(), S = e.distinct();
    const std::vector<double> sizes = fine_sizes(n);
    const auto conf = e.predict(sizes, SizeScale::sizes, {0.5, 0.95}, Interval::confidence);
    const auto pred = e.predict(sizes, SizeScale::sizes, {0.5, 0.95}, Interval::prediction);
    const bool curve = e.describe().status != "none";
    for (std::size_t i = 0; i < sizes.size(); ++i) {
      const double M = sizes[i];
      const Answer &a = conf[i];
      if (M > n && !curve) {
        EXPECT_TRUE(std::isnan(a.estimate));
        continue;
      }
      ASSERT_TRUE(std::isfinite(a.estimate)) << M;
      EXPECT_GE(a.coverage, 0);
      EXPECT_LE(a.coverage, 1);
      for (const auto *set : {&conf, &pred}) {
        const Answer &b = (*set)[i];
        for (std::size_t l = 0; l < 2; ++l) {
          EXPECT_GE(b.lower[l], 1) << M;
          EXPECT_LE(b.upper[l], M) << M;
          EXPECT_LE(b.lower[l], b.estimate) << M;
          EXPECT_GE(b.upper[l], b.estimate) << M;
          if (i > 0 && std::isfinite((*set)[i - 1].lower[l])) {
            EXPECT_GE(b.lower[l], (*set)[i - 1].lower[l] - ulps(b.lower[l])) << M;
            EXPECT_GE(b.upper[l], (*set)[i - 1].upper[l] - ulps(b.upper[l])) << M;
          }
        }
      }
      for (std::size_t l = 0; l < 2; ++l) {
        if (M > n) {
          EXPECT_GE(pred[i].lower[l], S) << M;
        } else if (M < n) {
          EXPECT_LE(pred[i].upper[l], S) << M;
        } else {
          EXPECT_EQ(pred[i].lower[l], S);
          EXPECT_EQ(pred[i].upper[l], S);
        }
      }
      if (i == 0) continue;
      const Answer &p = conf[i - 1];
      EXPECT_GE(a.estimate, p.estimate - ulps(a.estimate)) << M;
      EXPECT_GE(a.coverage, p.coverage - ulps(1)) << M;
      if (i + 1 < sizes.size() && (sizes[i + 1] <= n || curve)) {
        // Concave: chord slopes never rise (up to the rounding of the
        // differences).
        const Answer &q = conf[i + 1];
        const double left = (a.estimate - p.estimate) / (M - sizes[i - 1]);
        const double right = (q.estimate - a.estimate) / (sizes[i + 1] - M);
        const double tol = 4 * ulps(q.estimate) / (sizes[i + 1] - M) + 1e-12 * left;
        EXPECT_LE(right, left + tol) << M;
      }
    }
    // Coverage is continuous through n: the step across it is no larger
    // than the change over neighbouring steps of the same width.
    auto cov = [&](double f) { return e.predict({f * n}, SizeScale::sizes, {}, Interval::none)[0].coverage; };
    if (curve) {
      const double jump = std::fabs(cov(1.001) - cov(0.999));
      const double around = std::fabs(cov(0.999) - cov(0.997)) + std::fabs(cov(1.003) - cov(1.001));
      EXPECT_LE(jump, 2 * around + 1e-13);
      // And it is 1 - the slope per draw, on both sides.
      for (double f : {0.5, 0.999, 1.001, 3.0, 50.0}) {
        const double d = 1e-6 * n;
        const auto two = e.predict({f * n - d, f * n + d}, SizeScale::sizes, {}, Interval::none);
        EXPECT_NEAR(cov(f), 1 - (two[1].estimate - two[0].estimate) / (2 * d), 1e-6) << f;
      }
    }
  }
}

}  // namespace

namespace {

// ---- validation, memory, serialization, seeds --------------------------------

// Each bad input is refused naming its argument and the error's class.
TEST(EstimateValidation, ErrorsNameTheirArgument) {
  struct Case {
    const char *name;
    CountHistogram h;
    Settings s;
    const char *argument, *kind;
  };
  auto with = [](auto change) {
    Settings s = quick();
    change(s);
    return s;
  };
  const CountHistogram good = small_sample();
  const std::vector<Case> cases = {
      {"fractional class", histogram({1.5}, {2}), quick(), "x", "value"},
      {"class 0", histogram({0, 1}, {2, 1}), quick(), "x", "value"},
      {"descending classes", histogram({2, 1}, {1, 1}), quick(), "x", "value"},
      {"repeated class", histogram({1, 1}, {1, 1}), quick(), "x", "value"},
      {"no items in a class", histogram({1, 2}, {1, 0}), quick(), "x", "value"},
      {"NaN count", histogram({1}, {std::nan("")}), quick(), "x", "value"},
      {"lengths differ", histogram({1, 2}, {1}), quick(), "x", "value"},
      {"sample above 2^53", histogram({1, 2}, {1, 4503599627370497.0}), quick(), "x", "value"},
      {"max_degree 2", good, with([](Settings &s) { s.max_degree = 2; }), "max_degree", "value"},
      {"negative bootstrap", good, with([](Settings &s) { s.bootstrap = -1; }), "bootstrap", "value"},
      {"level 1", good, with([](Settings &s) { s.level = 1; }), "level", "value"},
      {"level NaN", good, with([](Settings &s) { s.level = std::nan(""); }), "level", "value"},
      {"tail weight above 1", good, with([](Settings &s) { s.tuning.tail_weight = 1.5; }),
       "tuning", "value"},
      {"share full 0", good, with([](Settings &s) { s.tuning.share_full = 0; }), "tuning", "value"},
      {"full multiple 1", good, with([](Settings &s) { s.tuning.tail_full_multiple = 1; }),
       "tuning", "value"},
      {"fit scale NaN", good, with([](Settings &s) { s.tuning.fit_scale = std::nan(""); }),
       "tuning", "value"},
      {"a fit beyond its memory", good,
       with([](Settings &s) { s.bootstrap = 1000000; s.max_bytes = 1e6; }), "bootstrap", "memory"},
  };
  for (const Case &c : cases) {
    try {
      const Estimate e(c.h, c.s);
      ADD_FAILURE() << c.name << ": accepted";
    } catch (const ArgumentError &err) {
      EXPECT_EQ(err.argument(), c.argument) << c.name;
      EXPECT_EQ(err.kind(), c.kind) << c.name;
    }
  }
  const Estimate e(good, quick());
  auto refused = [&](auto call, const char *argument) {
    try {
      call();
      ADD_FAILURE() << argument << ": accepted";
    } catch (const ArgumentError &err) {
      EXPECT_EQ(err.argument(), argument);
    }
  };
  refused([&] { e.predict({2}, SizeScale::multiples, {1.5}, Interval::confidence); }, "levels");
  refused([&] { e.chao1(0); }, "level");
  refused([&] { e.size_at_coverage(1); }, "coverage");
  Settings none = quick();
  none.bootstrap = 0;
  const Estimate bare(good, none);
  refused([&] { bare.predict({2}, SizeScale::multiples, {0.9}, Interval::prediction); }, "interval");
}

// The memory limit counts what the fit allocates: a small limit refuses a
// fit that a generous one accepts, before the band's storage is reserved.
TEST(EstimateMemory, TheLimitCountsTheFitsBytes) {
  Settings s = quick();
  s.bootstrap = 200;
  s.max_bytes = 2e4;
  EXPECT_THROW(Estimate(butterflies(), s), ArgumentError);
  s.max_bytes = 1e8;
  EXPECT_NO_THROW(Estimate(butterflies(), s));
}

std::vector<Answer> some_answers(const Estimate &e) {
  return e.predict({0.5, 1, 2, 10, 150}, SizeScale::multiples, {0.8}, Interval::confidence);
}

void expect_same_answers(const std::vector<Answer> &a, const std::vector<Answer> &b) {
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(bits_of(a[i].estimate), bits_of(b[i].estimate)) << i;
    EXPECT_EQ(bits_of(a[i].coverage), bits_of(b[i].coverage)) << i;
    EXPECT_EQ(bits_of(a[i].lower[0]), bits_of(b[i].lower[0])) << i;
    EXPECT_EQ(bits_of(a[i].upper[0]), bits_of(b[i].upper[0])) << i;
  }
}

TEST(EstimateSerialization, RoundTripVersionOneAndAnotherHistogram) {
  Settings s = quick();
  s.level = 0.8;
  const Estimate e(butterflies(), s);
  const std::vector<double> state = e.serialize();
  EXPECT_EQ(state[0], 2);
  const Estimate back = Estimate::deserialize(state.data(), state.size(), butterflies());
  expect_same_answers(some_answers(e), some_answers(back));
  EXPECT_EQ(back.describe().level, 0.8);
  EXPECT_TRUE(back.describe().seed_from_data);
  // A version-1 state (the fit alone) reads back to the same answers.
  const std::vector<double> v1 = encode_state(e.parts());
  const Estimate old = Estimate::deserialize(v1.data(), v1.size(), butterflies());
  expect_same_answers(some_answers(e), some_answers(old));
  EXPECT_TRUE(old.describe().seed_from_data);
  // Another histogram's state, a truncated state, an unknown version.
  CountHistogram other = butterflies();
  other.n[0] += 1;
  // Other classes with the same class count, sample size and distinct count.
  const CountHistogram same_size = histogram({3, 4, 6, 9, 10, 11, 12, 14, 15, 19, 20, 22, 24, 29, 44, 74, 118},
                        {1, 2, 3, 2, 2, 1, 2, 1, 1, 1, 2, 1, 1, 1, 1, 1, 1});
  ASSERT_EQ(same_size.sample_size(), butterflies().sample_size());
  ASSERT_EQ(same_size.distinct(), butterflies().distinct());
  const std::vector<double> wrong_version = {7, 1, 2};
  struct Bad {
    const char *name;
    std::vector<double> state;
    CountHistogram h;
  };
  const std::vector<Bad> bad = {
      {"v2 of another histogram", state, other},
      {"v2 of other classes", state, same_size},
      {"v1 of another histogram", v1, other},
      {"truncated", std::vector<double>(state.begin(), state.end() - 3), butterflies()},
      {"unknown version", wrong_version, butterflies()},
      {"empty", {}, butterflies()},
  };
  for (const Bad &b : bad) {
    try {
      Estimate::deserialize(b.state.data(), b.state.size(), b.h);
      ADD_FAILURE() << b.name << ": accepted";
    } catch (const ArgumentError &err) {
      EXPECT_EQ(err.argument(), "state") << b.name;
    }
  }
}

// Every diagonal a fit accepts is saved and read back, the ends of a 32-bit
// int included (the state once refused the lowest, -2^31, as malformed).
TEST(EstimateSerialization, EveryAcceptedDiagonalReadsBack) {
  for (int diagonal : {INT_MIN, INT_MIN + 1, -1000, 0, 1000, INT_MAX}) {
    Settings s;
    s.diagonal = diagonal;
    s.bootstrap = 4;
    const Estimate e(small_sample(), s);
    const std::vector<double> state = e.serialize();
    const Estimate back = Estimate::deserialize(state.data(), state.size(), small_sample());
    expect_same_answers(some_answers(e), some_answers(back));
  }
}

TEST(EstimateSeeds, SpawnedSeedsAreDistinctAndExactInADouble) {
  std::vector<std::uint64_t> seen;
  for (std::uint64_t batch : {0ull, 1ull, 47735ull}) {
    for (std::uint64_t p = 0; p < 64; ++p) {
      const std::uint64_t s = lumaris::spawn_seed(batch, p);
      EXPECT_LT(s, std::uint64_t{1} << 53);
      EXPECT_EQ(s, lumaris::spawn_seed(batch, p));
      seen.push_back(s);
    }
  }
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(std::unique(seen.begin(), seen.end()), seen.end());
  EXPECT_NE(lumaris::spawn_seed(1, std::uint64_t{1} << 32), lumaris::spawn_seed(1, 0));
}

TEST(EstimateSizeAtCoverage, FindsTheFirstSizeReachingTheTarget) {
  const Estimate e(butterflies(), quick());
  const double n = e.sample_size();
  for (double target : {0.5, 0.9, 0.99, 0.999}) {
    const double M = e.size_at_coverage(target);
    if (std::isnan(M)) continue;
    const auto a = e.predict({M, M * (1 - 1e-9)}, SizeScale::sizes, {}, Interval::none);
    EXPECT_GE(a[0].coverage, target) << target;
    EXPECT_LT(a[1].coverage, target) << target;
    EXPECT_LE(M, lumaris::limits::coverage_search_multiple * n);
  }
  // Every item seen once: no curve above the sample, whose coverage is 0.
  EXPECT_TRUE(std::isnan(Estimate(histogram({1}, {10}), quick()).size_at_coverage(0.5)));
}

}  // namespace

namespace {

// ---- the fixture tables every host asserts ------------------------------------

TEST(EstimateFixtures, TheTypedResultGivesTheTablesNumbersBitForBit) {
  using namespace estimate_fixture;
  std::ifstream in(LUMARIS_FIXTURE_DIR "/estimate.tsv");
  ASSERT_TRUE(in.good()) << "fixture table not found";
  std::string line;
  std::getline(in, line);
  ASSERT_EQ(line, header);
  std::map<std::string, std::unique_ptr<Estimate>> fits;
  int rows = 0;
  while (std::getline(in, line)) {
    const std::vector<std::string> f = split(line, '\t');
    ASSERT_EQ(f.size(), columns) << line;
    std::unique_ptr<Estimate> &e = fits[f[0]];
    const CountHistogram h = case_histogram<CountHistogram>(f);
    if (!e) {
      EXPECT_EQ(lumaris::data_seed(h), std::stoull(f[6])) << f[0];
      e = std::make_unique<Estimate>(h, case_settings<Settings>(f));
    }
    const Answer a = e->predict({std::stod(f[8])},
                                f[7] == "sizes" ? SizeScale::sizes : SizeScale::multiples,
                                {std::stod(f[10])},
                                f[9] == "confidence" ? Interval::confidence : Interval::prediction)[0];
    const double got[] = {a.estimate, a.lower[0], a.upper[0], a.coverage};
    for (int k = 0; k < 4; ++k) {
      EXPECT_TRUE(same_bits(from_hex(f[11 + k]), got[k]))
          << f[0] << " at " << f[7] << " " << f[8] << " " << f[9] << " " << f[10] << ", column "
          << 11 + k;
    }
    ++rows;
  }
  EXPECT_GT(rows, 0);
  std::ifstream seeds(LUMARIS_FIXTURE_DIR "/spawn_seeds.tsv");
  ASSERT_TRUE(seeds.good());
  std::getline(seeds, line);
  int keys = 0;
  while (std::getline(seeds, line)) {
    const std::vector<std::string> f = split(line, '\t');
    ASSERT_EQ(f.size(), 3u);
    EXPECT_EQ(lumaris::spawn_seed(std::stoull(f[0]), std::stoull(f[1])), std::stoull(f[2])) << line;
    ++keys;
  }
  EXPECT_GT(keys, 0);
}

}  // namespace

namespace {

TEST(EstimateChao1, BoundAndIntervalRules) {
  // f1 = 7, f2 = 2, n = 24, S = 12: Chao1 = 12 + (23/24) 7 6 / 6.
  const lumaris::Chao1 c = Estimate(small_sample(), quick()).chao1(0.95);
  EXPECT_DOUBLE_EQ(c.estimate, 12 + 23.0 / 24 * 7);
  EXPECT_LT(c.lower, c.estimate);
  EXPECT_GT(c.lower, 12);
  EXPECT_GT(c.upper, c.estimate);
  // One singleton: nothing unseen, the interval is the upper normal bound.
  const lumaris::Chao1 one = Estimate(histogram({1, 2}, {1, 3}), quick()).chao1(0.95);
  EXPECT_EQ(one.estimate, 4);
  EXPECT_EQ(one.lower, 4);
  EXPECT_GT(one.upper, 4);
  const lumaris::Chao1 none = Estimate(histogram({}, {}), quick()).chao1(0.95);
  EXPECT_EQ(none.estimate, 0);
  EXPECT_EQ(none.upper, 0);
}

}  // namespace

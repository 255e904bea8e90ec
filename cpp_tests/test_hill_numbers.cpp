// test_hill_numbers.cpp: Hill numbers of order 1 and 2 against exact
// enumeration of every subsample, their values at the sample, their
// asymptotes and the entropy estimate's tail form.
#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <vector>

#include "estimator/hill_numbers.h"
#include "test_support.h"

namespace {

using lumaris::FrequencySample;

// Relative tolerance of quantities summed over a few hundred terms.
constexpr double kSummed = 1e-12;

// Calls visit(chosen) for every subset of `size` of the indices 0 .. n - 1.
void each_subset(int n, int size, const std::function<void(const std::vector<int> &)> &visit) {
  std::vector<int> chosen(size);
  std::function<void(int, int)> go = [&](int start, int depth) {
    if (depth == size) {
      visit(chosen);
      return;
    }
    for (int i = start; i <= n - (size - depth); ++i) {
      chosen[depth] = i;
      go(i + 1, depth + 1);
    }
  };
  go(0, 0);
}

// The Hill number of order q of expected frequency counts f_k with weights
// k / total.
double hill_of_counts(const std::map<int, double> &f, double total, int q) {
  double sum = 0;
  for (const auto &[k, items] : f) {
    const double p = k / total;
    sum += q == 1 ? items * p * std::log(p) : items * p * p;
  }
  return q == 1 ? std::exp(-sum) : 1 / sum;
}

// Units (columns) holding each item (row): the item's incidences. With one
// draw per unit this is also an abundance sample (row i seen |row| times).
struct Table {
  std::vector<std::vector<int>> rows;  // rows[i]: the units item i occurs in
  int units;
};

// Expected frequency counts of a subsample of `size` of the units, by
// enumeration: f_k = mean over subsets of the items found in k chosen units.
std::map<int, double> enumerated_counts(const Table &t, int size, double *weight) {
  std::map<int, double> f;
  double subsets = 0, incidences = 0;
  each_subset(t.units, size, [&](const std::vector<int> &chosen) {
    ++subsets;
    for (const std::vector<int> &row : t.rows) {
      int k = 0;
      for (int u : row) k += std::find(chosen.begin(), chosen.end(), u) != chosen.end();
      if (k > 0) f[k] += 1;
      incidences += k;
    }
  });
  for (auto &[k, items] : f) items /= subsets;
  *weight = incidences / subsets;
  return f;
}

CountHistogram histogram_of(const Table &t) {
  std::map<int, double> classes;
  for (const std::vector<int> &row : t.rows) classes[static_cast<int>(row.size())] += 1;
  CountHistogram h;
  for (const auto &[j, n] : classes) {
    h.j.push_back(j);
    h.n.push_back(n);
  }
  return h;
}

// Abundance samples as tables of draws: item i owns counts[i] consecutive
// draws, so a subsample of the draws is a subset of the columns.
Table abundance_table(const std::vector<int> &counts) {
  Table t{{}, 0};
  for (int c : counts) {
    std::vector<int> row;
    for (int k = 0; k < c; ++k) row.push_back(t.units++);
    t.rows.push_back(row);
  }
  return t;
}

TEST(HillNumbers, InterpolationMatchesEverySubsample) {
  struct Case {
    const char *name;
    Table table;
    bool incidence;
  };
  const Case cases[] = {
      {"abundance 4,2,1,1", abundance_table({4, 2, 1, 1}), false},
      {"abundance 3,3,2,1,1,1", abundance_table({3, 3, 2, 1, 1, 1}), false},
      {"abundance one item", abundance_table({5}), false},
      {"incidence 5 species x 6 units",
       {{{0, 1, 2, 3}, {0, 2}, {1}, {4, 5}, {0, 1, 2, 3, 4, 5}}, 6},
       true},
      {"incidence singletons and a common one", {{{0}, {1}, {2}, {0, 1, 2, 3}}, 4}, true},
  };
  for (const Case &c : cases) {
    const CountHistogram h = histogram_of(c.table);
    const FrequencySample s = c.incidence ? FrequencySample::incidence(h, c.table.units)
                                          : FrequencySample::abundance(h);
    for (int size = 1; size <= c.table.units; ++size) {
      double weight = 0;
      const std::map<int, double> f = enumerated_counts(c.table, size, &weight);
      for (int q : {1, 2}) {
        const double expected = hill_of_counts(f, weight, q);
        EXPECT_NEAR(lumaris::hill_number(s, q, size), expected, kSummed * expected)
            << c.name << ", size " << size << ", q " << q;
      }
    }
  }
}

TEST(HillNumbers, AtTheSampleTheyAreTheSamplesOwn) {
  // 12 draws: relative abundances 6/12, 3/12, 2/12, 1/12.
  CountHistogram h;
  h.j = {1, 2, 3, 6};
  h.n = {1, 1, 1, 1};
  const FrequencySample s = FrequencySample::abundance(h);
  double shannon = 0, simpson = 0;
  for (double j : h.j) {
    shannon -= j / 12 * std::log(j / 12);
    simpson += (j / 12) * (j / 12);
  }
  EXPECT_NEAR(lumaris::hill_number(s, 1, 12), std::exp(shannon), kSummed * std::exp(shannon));
  EXPECT_NEAR(lumaris::hill_number(s, 2, 12), 1 / simpson, kSummed / simpson);
  EXPECT_TRUE(SameDouble(lumaris::hill_observed(s, 1), lumaris::hill_number(s, 1, 12)));
}

TEST(HillNumbers, ExtrapolationIsContinuousAtTheSampleAndTendsToTheAsymptote) {
  CountHistogram h;
  h.j = {1, 2, 3, 5, 8};
  h.n = {9, 4, 2, 1, 1};
  for (const FrequencySample &s :
       {FrequencySample::abundance(h), FrequencySample::incidence(h, 10)}) {
    const double N = s.size;
    for (int q : {1, 2}) {
      const double at = lumaris::hill_number(s, q, N);
      EXPECT_NEAR(lumaris::hill_number(s, q, N * (1 + 1e-9)), at, 1e-7 * at) << "q " << q;
      const double far = lumaris::hill_number(s, q, N * 1e9);
      const double limit = lumaris::hill_asymptote(s, q);
      EXPECT_NEAR(far, limit, 1e-6 * limit) << "q " << q;
      // Non-decreasing from one draw (unit) to far beyond the sample.
      double previous = 0;
      for (double M = 1; M < 1000 * N; M *= 1.1) {
        const double v = lumaris::hill_number(s, q, M);
        EXPECT_GE(v, previous * (1 - 1e-12)) << "q " << q << " at " << M;
        previous = v;
      }
    }
  }
}

TEST(HillNumbers, OrderTwoAsymptoteIsTheUnbiasedSimpsonInverse) {
  CountHistogram h;
  h.j = {1, 2, 4};
  h.n = {3, 2, 1};  // n = 11, sum X (X - 1) = 0 + 2 * 2 + 12 = 16
  EXPECT_NEAR(lumaris::hill_asymptote(FrequencySample::abundance(h), 2), 11.0 * 10 / 16, 1e-15 * 7);
  CountHistogram singletons;
  singletons.j = {1};
  singletons.n = {5};
  EXPECT_TRUE(std::isinf(lumaris::hill_asymptote(FrequencySample::abundance(singletons), 2)));
}

// The singletons' part of the entropy estimate, summed as a tail, against
// its closed form (1 - A)^(1 - n) (-log A - sum_{r<n} (1 - A)^r / r) where
// that form does not cancel (small n).
TEST(HillNumbers, EntropyEstimateTailEqualsItsClosedForm) {
  struct Case {
    std::vector<double> j, n;
  };
  const Case cases[] = {{{1, 2, 3}, {4, 2, 1}}, {{1, 3}, {3, 1}}, {{1, 2, 5}, {2, 1, 1}}};
  for (const Case &c : cases) {
    CountHistogram h;
    h.j = c.j;
    h.n = c.n;
    const double n = h.sample_size();
    const double f1 = c.n[0], f2 = c.j[1] == 2 ? c.n[1] : 0;
    const double A = f2 > 0 ? 2 * f2 / ((n - 1) * f1 + 2 * f2) : 2 / ((n - 1) * (f1 - 1) + 2);
    double partial = 0;
    for (int r = 1; r <= n - 1; ++r) partial += std::pow(1 - A, r) / r;
    double expected = f1 / n * std::pow(1 - A, 1 - n) * (-std::log(A) - partial);
    for (std::size_t k = 0; k < c.j.size(); ++k) {
      double harmonic = 0;
      for (double i = c.j[k]; i <= n - 1; ++i) harmonic += 1 / i;
      expected += c.n[k] * c.j[k] / n * harmonic;
    }
    EXPECT_NEAR(lumaris::entropy_estimate(FrequencySample::abundance(h)), expected, 1e-12 * expected);
  }
}

TEST(HillNumbers, NoValueWithoutASampleOrAnOrder) {
  CountHistogram empty;
  EXPECT_TRUE(std::isnan(lumaris::hill_number(FrequencySample::abundance(empty), 1, 3)));
  CountHistogram h;
  h.j = {1, 2};
  h.n = {2, 1};
  EXPECT_TRUE(std::isnan(lumaris::hill_number(FrequencySample::abundance(h), 3, 2)));
  EXPECT_TRUE(std::isnan(lumaris::hill_number(FrequencySample::abundance(h), 1, -1)));
  EXPECT_EQ(lumaris::hill_number(FrequencySample::abundance(h), 2, 0), 0);
}

}  // namespace

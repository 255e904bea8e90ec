// Every kernel table this machine runs, passed explicitly, against the
// literal transcription in reference/ (searches, constructions, host grids)
// and against the one-point evaluation (curves), bit for bit; and the
// choice of the table the library runs on.
#include "common/strict_fp.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

#include "approximation/continued_fraction_approximation.h"
#include "approximation/search.h"
#include "common/grid.h"
#include "continued_fraction/construction.h"
#include "continued_fraction/curve_evaluation.h"
#include "continued_fraction/evaluation.h"
#include "continued_fraction/quotient_difference.h"
#include "host_interface/host_boundary.h"
#include "kernels/kernel_table.h"
#include "kernels/lanes.h"
#include "kernels/log_gamma_parts.h"
#include "reference/literal.h"
#include "sample_histograms.h"
#include "test_support.h"

namespace {

// A quarter of the draws come from the table of specials, a quarter are the whole numbers 0 to 4,
// and the rest are scaled by a power of ten from -6 to 6. Small whole numbers matter because equal
// ones cancel exactly and produce zero divisors. The remainder is cast to int before 6 is taken
// off, as the unsigned type would wrap.
double nasty(std::mt19937_64 &rng) {
  // Both zeros, NaN, both infinities and two subnormals are here, next to values whose squares
  // leave the range of a double: 1e300 overflows to infinity and 1e-300 underflows to zero.
  static const double specials[] = {0.0,    -0.0, kNaN,  kInf, -kInf, 4.9e-324, -2.2e-308,
                                    1e300, -1e300, 1e-300, 1e10, -1e-12, 1.0, -1.0};
  switch (rng() % 4) {
    case 0: return specials[rng() % (sizeof specials / sizeof specials[0])];
    case 1: return static_cast<double>(rng() % 5);
    default: return (unit_uniform(rng) - 0.3) * std::pow(10.0, static_cast<int>(rng() % 13) - 6);
  }
}

// Repeats set the weights: 0 and -1 each take three of the twelve entries, so each is drawn about
// a quarter of the time. The largest magnitude is 7, which fits the eight offsets the tests draw.
const int kDiagonals[] = {0, 0, 0, -1, -1, -1, 1, 2, -2, 3, -4, 7};

int pick_diagonal(std::mt19937_64 &rng) {
  return kDiagonals[rng() % (sizeof kDiagonals / sizeof kDiagonals[0])];
}

// Cases compared per table, printed once per test so that the report can
// quote them.
void report(const char *what, const KernelTable &k, long cases, long nan_bit_differences = -1) {
  std::printf("[ dispatch ] %-28s %-7s %ld cases", what, k.name, cases);
  // The default of -1 means the caller did not count NaN bits, so the suffix is dropped; a counted
  // zero is still printed.
  if (nan_bit_differences >= 0) std::printf(", %ld NaN values with other bits", nan_bit_differences);
  std::printf("\n");
}

// The list ignores runs_here, so a table this CPU cannot run still gets its tests, which then show
// up as skipped instead of vanishing from the report.
std::vector<const char *> table_names() {
  std::vector<const char *> names;
  for (const KernelTable *k : kernel_tables()) names.push_back(k->name);
  return names;
}

TEST(KernelTables, ScalarAndTheBaselineAlwaysRun) {
  ASSERT_NE(runnable_kernels("scalar"), nullptr);
#if defined(__x86_64__)
  // SSE2 belongs to the x86-64 baseline, so a missing table here cannot be blamed on the CPU.
  ASSERT_NE(runnable_kernels("sse2"), nullptr);
#endif
  EXPECT_EQ(runnable_kernels("no such table"), nullptr);
}

TEST(KernelTables, TheSelectedTableIsTheWidestThisCpuRuns) {
  const KernelTable *widest = nullptr;
  for (const KernelTable *k : kernel_tables())
    if (k->runs_here()) widest = k;
  ASSERT_NE(widest, nullptr);
  EXPECT_EQ(&selected_kernels(), widest);
  // Two calls must return the same object, not merely equal tables.
  EXPECT_EQ(&selected_kernels(), &selected_kernels());
}

TEST(KernelTables, NamesAreDistinctAndEveryTableIsComplete) {
  const std::vector<const char *> names = table_names();
  for (std::size_t i = 0; i < names.size(); ++i)
    for (std::size_t j = i + 1; j < names.size(); ++j) EXPECT_STRNE(names[i], names[j]);
  for (const KernelTable *k : kernel_tables()) {
    SCOPED_TRACE(k->name);
    EXPECT_TRUE(k->runs_here && k->curve_points && k->first_accepted && k->next_qe_band &&
                k->reciprocal_block_sums && k->log_gamma_parts && k->stirling_series);
  }
}

// The parameter is a table's name, and SetUp turns it into the table before each test body runs.
// The tests pass kernels() explicitly, so each instance exercises its own table whichever one the
// library selected.
class EveryTable : public ::testing::TestWithParam<const char *> {
 protected:
  void SetUp() override {
    table_ = runnable_kernels(GetParam());
    // A skip raised in SetUp keeps the test body from running, so kernels() is never reached with
    // a null table_.
    if (table_ == nullptr) GTEST_SKIP() << GetParam() << " does not run on this CPU";
  }
  const KernelTable &kernels() const { return *table_; }

 private:
  const KernelTable *table_ = nullptr;
};

// Curves of random and adversarial fractions on every side of the diagonal, at grid lengths
// that leave partial blocks, against operator()(t) * t point by point. NaNs
// match any NaN; how many NaNs carry other bits is counted and printed.
TEST_P(EveryTable, CurvesMatchOnePointEvaluation) {
  // The fixed seed gives each table of a build the same cases, so a trial number from a failure
  // can be compared between tables.
  std::mt19937_64 rng(7001);
  long cases = 0, nan_bits = 0;
  for (int trial = 0; trial < 4000; ++trial) {
    const std::size_t size = rng() % 40;
    std::vector<double> cf(size), off(8);
    const int kind = trial % 4;
    for (double &x : cf) {
      // kind 0: adversarial; 1: large terms that force the rescale often;
      // 2: tiny terms; 3: ordinary.
      x = kind == 0 ? nasty(rng)
          : kind == 1 ? (unit_uniform(rng) - 0.5) * 1e12
          : kind == 2 ? (unit_uniform(rng) - 0.5) * 1e-15
                      : unit_uniform(rng) - 0.5;
    }
    for (double &x : off) x = kind == 0 ? nasty(rng) : unit_uniform(rng) - 0.5;
    int diagonal = pick_diagonal(rng);
    if (std::abs(diagonal) > 8) diagonal = 0;
    // An offset list has as many entries as the diagonal's magnitude: -4 keeps the first four of
    // the eight drawn. Drawing all eight first keeps the random sequence independent of the
    // diagonal.
    off.resize(std::abs(diagonal));
    // Degrees run from 0 to size + 11, so some cut the fraction short and others exceed all its
    // terms. Every 17th trial uses the all-ones value, which is what a host's -1 becomes once
    // widened.
    const unsigned long long degree =
        trial % 17 == 0 ? ~0ull : static_cast<unsigned long long>(rng() % (size + 12));
    const ContinuedFraction f = assembled(cf, off, diagonal, degree);
    const std::size_t points = 1 + rng() % 70;
    std::vector<double> t(points);
    double x = (rng() % 3 == 0) ? nasty(rng) : unit_uniform(rng) * 4 - 1;
    const double step = (rng() % 2) ? 0.05 : unit_uniform(rng) * 10;
    // Points are accumulated by repeated addition, so a NaN or infinite start carries through the
    // whole grid and reaches every lane of a block.
    for (double &p : t) {
      p = x;
      x = x + step;
    }
    // The fill makes a point the kernel skipped, such as the tail of a partial block, show up as a
    // mismatch.
    std::vector<double> out(points, -1.0);
    evaluate_curve(kernels(), view_of(f), t.data(), points, out.data());
    for (std::size_t i = 0; i < points; ++i) {
      const double expected = f(t[i]) * t[i];
      ASSERT_TRUE(SameDouble(expected, out[i]))
          << "trial " << trial << " point " << i << " t " << t[i] << " diagonal " << diagonal
          << " degree " << degree;
      if (std::isnan(expected) && bits_of(expected) != bits_of(out[i])) ++nan_bits;
      ++cases;
    }
  }
  report("curve points", kernels(), cases, nan_bits);
}

// The search on realistic histograms at the benchmark's degrees and on the
// diagonals users pick, and on adversarial ones at small degrees.
TEST_P(EveryTable, HistogramSearchesMatchTheLiteralSearch) {
  std::mt19937_64 rng(7002);
  long cases = 0;
  static const unsigned long long large[] = {10, 20, 50, 100, 200};
  for (int trial = 0; trial < 150; ++trial) {
    const unsigned long long m = large[trial % 5];
    // Degree 200 comes up in 30 of the 150 trials and 10 of those are kept, so this loop compares
    // 130 * 4 = 520 cases.
    if (m == 200 && trial % 3 != 0) continue;  // the literal search is slow there
    const auto h = zipf_sample_histogram(rng(), 500 + rng() % 8000, 1000 + rng() % 20000,
                                         0.4 + unit_uniform(rng), 1.0 + rng() % 10, m + 1);
    for (int diagonal : {0, -1, 1, -2}) {
      ASSERT_TRUE(SameValue(from_literal(literal::search_histogram(diagonal, m, h)),
                            search_histogram(ContinuedFractionApproximation(diagonal, m), h, kernels())))
          << "trial " << trial << " M " << m << " D " << diagonal;
      ++cases;
    }
  }
  static const unsigned long long small[] = {0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 13, 16, 24};
  for (int trial = 0; trial < 1500; ++trial) {
    const unsigned long long m = small[rng() % (sizeof small / sizeof small[0])];
    // The length runs from m + 1 to m + 3, so some histograms carry entries beyond index m, and
    // both searches must treat them alike.
    std::vector<double> h(m + 1 + rng() % 3);
    const int kind = trial % 3;
    for (std::size_t j = 0; j < h.size(); ++j) {
      // Kind 1 gives small counts, below 60 in the first four entries and 0 to 2 after them, so
      // zeros and ties are frequent. Kind 2 falls off like 300 / (1 + j * j), with 0 or 1 added
      // before rounding down.
      h[j] = kind == 0   ? nasty(rng)
             : kind == 1 ? static_cast<double>(rng() % (j < 4 ? 60 : 3))
                         : std::floor(300.0 / (1.0 + j * j) * unit_uniform(rng) + (rng() % 2));
    }
    const int diagonal = pick_diagonal(rng);
    ASSERT_TRUE(SameValue(from_literal(literal::search_histogram(diagonal, m, h)),
                          search_histogram(ContinuedFractionApproximation(diagonal, m), h, kernels())))
        << "trial " << trial << " M " << m << " D " << diagonal;
    ++cases;
  }
  report("histogram searches", kernels(), cases);
}

// Power series longer than M (their cut keeps F's extra coefficients out)
// and of every sign pattern.
TEST_P(EveryTable, PowerSeriesSearchesMatchTheLiteralSearch) {
  std::mt19937_64 rng(7003);
  long cases = 0;
  for (int trial = 0; trial < 1500; ++trial) {
    const unsigned long long m = rng() % 30;
    // With m = 0 the series may be empty, and otherwise it has up to seven coefficients more than
    // m.
    std::vector<double> c(m + rng() % 8);
    for (std::size_t j = 0; j < c.size(); ++j) {
      c[j] = trial % 3 == 0 ? nasty(rng) : std::floor(100.0 / (1.0 + j) * unit_uniform(rng));
      // Negating the odd indices gives the ordinary trials the +, -, + pattern that a histogram's
      // series has; the adversarial ones already carry signs of their own and end up mixed.
      if (j % 2 == 1) c[j] = -c[j];
    }
    const int diagonal = pick_diagonal(rng);
    ASSERT_TRUE(SameValue(from_literal(literal::search_powerseries(diagonal, m, c)),
                          search_powerseries(ContinuedFractionApproximation(diagonal, m), c, kernels())))
        << "trial " << trial << " M " << m << " D " << diagonal;
    ++cases;
  }
  report("power-series searches", kernels(), cases);
}

// The host grid as the entry point forms it (the record assembled from the
// host's arrays, the grid counted, then evaluated in chunks) against the
// per-point literal assembly.
TEST_P(EveryTable, HostGridsMatchTheLiteralGrid) {
  std::mt19937_64 rng(7004);
  long cases = 0;
  for (int trial = 0; trial < 1500; ++trial) {
    const int size = static_cast<int>(rng() % 30);
    // The extra element keeps cf.data() a real pointer when size is 0. The literal side is handed
    // only the first size values, so a result that depended on the extra one would differ.
    std::vector<double> cf(size + 1), off(8);
    for (double &x : cf) x = (trial % 3 == 0) ? nasty(rng) : unit_uniform(rng) - 0.5;
    for (double &x : off) x = (trial % 5 == 0) ? nasty(rng) : unit_uniform(rng) - 0.5;
    int diagonal = pick_diagonal(rng);
    if (std::abs(diagonal) > 8) diagonal = -1;
    // The range is -2 to 33, so negative degrees are covered as well as ones beyond the length of
    // the list.
    const int degree = static_cast<int>(rng() % 36) - 2;
    const double start = (rng() % 2) ? 0.0 : unit_uniform(rng) * 3 - 1;
    const double step = 0.01 + unit_uniform(rng);
    const double max_value = start + unit_uniform(rng) * 60;
    const std::vector<double> ref = literal::host_extrapolate(
        {cf.begin(), cf.begin() + size}, {off.begin(), off.begin() + std::abs(diagonal)}, diagonal,
        degree, start, step, max_value);
    const GridCount grid = count_grid(start, step, max_value, INT_MAX);
    ASSERT_EQ(grid.status, GridStatus::ok) << "trial " << trial;
    // This has to stop the test before evaluation: out is sized from ref, while the evaluator is
    // told to write grid.points values.
    ASSERT_EQ(grid.points, ref.size()) << "trial " << trial;
    const ContinuedFraction record =
        assemble_from_host(cf.data(), &size, off.data(), &diagonal, &degree);
    std::vector<double> out(ref.size(), -1.0);
    evaluate_curve_on_grid(kernels(), view_of(record), start, step, grid.points, out.data());
    ASSERT_TRUE(SameDoubles(ref, out)) << "trial " << trial;
    ++cases;
  }
  report("host grids", kernels(), cases);
}

// extrapolate_distinct on the search grid against the literal extrapolation.
TEST_P(EveryTable, SearchGridCurvesMatchTheLiteralExtrapolation) {
  std::mt19937_64 rng(7005);
  long cases = 0;
  for (int trial = 0; trial < 300; ++trial) {
    const unsigned long long m = 3 + rng() % 60;
    const auto h = zipf_sample_histogram(rng(), 300 + rng() % 3000, 500 + rng() % 6000,
                                         0.5 + unit_uniform(rng), 1.0 + rng() % 5, m + 1);
    std::vector<double> s(m);
    // Entry j of the histogram becomes coefficient j - 1, with even j negated, and h[0] is not
    // used: counts 5, 2, 1 for j = 1, 2, 3 give 5, -2, 1.
    for (unsigned long long j = 1; j <= m; ++j) s[j - 1] = (j % 2 ? 1.0 : -1.0) * h[j];
    const int diagonal = static_cast<int>(rng() % 5) - 2;
    // Degrees run from 2 to m + 1, so the largest is one more than the number of coefficients.
    const unsigned long long degree = 2 + rng() % m;
    const literal::Fraction ref = literal::construct(s, diagonal, degree);
    const std::vector<double> &t = search_grid_points();
    // The literal curve starts with 0.0 for t = 0, which the search grid leaves out. The evaluator
    // therefore writes from the second element, and the first keeps its zero.
    std::vector<double> curve(t.size() + 1, 0.0);
    evaluate_curve(kernels(), view_of(from_literal(ref)), t.data(), t.size(), curve.data() + 1);
    ASSERT_TRUE(SameDoubles(literal::extrapolate(ref, 100.0, 0.05), curve)) << "trial " << trial;
    // The library's verdict on the fraction must equal the literal check of the complete stored
    // curve, accepted or not.
    ASSERT_EQ(literal::check(curve), curve_accepted(from_literal(ref), kernels())) << "trial " << trial;
    ++cases;
  }
  report("search-grid curves", kernels(), cases);
}

// The streaming acceptance on grids of every length (partial blocks, grids
// shorter and longer than the opening stretch) and with the last candidate
// passing where earlier ones do not, against checking each candidate's
// literal curve (0.0 first) in turn.
TEST_P(EveryTable, StreamingAcceptanceOnGridsOfAnyLength) {
  std::mt19937_64 rng(7006);
  long cases = 0;
  for (int trial = 0; trial < 1200; ++trial) {
    const unsigned long long m = 8 + rng() % 40;
    const auto h = zipf_sample_histogram(rng(), 300 + rng() % 3000, 500 + rng() % 6000,
                                         0.5 + unit_uniform(rng), 1.0 + rng() % 5, m + 1);
    std::vector<double> s(m);
    for (unsigned long long j = 1; j <= m; ++j) s[j - 1] = (j % 2 ? 1.0 : -1.0) * h[j];
    const int diagonal = static_cast<int>(rng() % 5) - 2;
    // The fraction is built once at degree m, and each candidate is a truncation of it, so all
    // candidates share one set of coefficients.
    const literal::Fraction full = literal::construct(s, diagonal, m);
    const std::size_t points = 1 + rng() % 180;
    std::vector<double> t(points);
    const double step = trial % 2 ? 0.05 : 0.5 + unit_uniform(rng) * 3;
    double x = step;
    for (double &p : t) {
      p = x;
      x = x + step;
    }
    const std::uint64_t p = full.offset_coeffs.size();
    std::vector<std::uint64_t> terms;
    // npos marks that no candidate has passed yet.
    std::size_t expected = std::string::npos;
    for (unsigned long long d = 3 + rng() % 4; d <= m; d += 1 + rng() % 3) {
      // A candidate is described by its number of fraction terms, the degree less the offsets: d =
      // 5 with p = 2 gives 3. The test against p avoids wrapping the unsigned difference.
      terms.push_back(d > p ? d - p : 0);
      const literal::Fraction cut = literal::truncate_degree(full, d);
      std::vector<double> v{0.0};
      for (double ti : t) v.push_back(literal::evaluate(cut, ti) * ti);
      // Only the first pass is recorded, but the loop goes on, so the kernel also receives the
      // candidates after it and must not prefer one of them.
      if (expected == std::string::npos && literal::check(v)) expected = terms.size() - 1;
    }
    // When none passes, first_accepted must return the number of candidates, one past the last
    // valid index.
    if (expected == std::string::npos) expected = terms.size();
    // The count of cf_coeffs is given as 0 because the lengths to try come from terms. The view
    // points into full, which has to stay alive through the call.
    const FractionView f{full.cf_coeffs.data(), 0, full.offset_coeffs.data(), p,
                         side_of(diagonal)};
    ASSERT_EQ(expected, kernels().first_accepted(f, terms.data(), terms.size(), t.data(), t.size()))
        << "trial " << trial << " points " << points << " D " << diagonal;
    ++cases;
  }
  report("streaming acceptance", kernels(), cases);
}

// Constructions on every diagonal kind, below it through the reciprocal
// series, and the expansion in pieces, against the literal construction.
TEST_P(EveryTable, ConstructionsMatchTheLiteralConstruction) {
  std::mt19937_64 rng(7008);
  long cases = 0;
  for (int trial = 0; trial < 1500; ++trial) {
    const std::size_t n = 1 + rng() % 70;
    std::vector<double> c(n);
    for (double &x : c) x = trial % 3 == 0 ? nasty(rng) : unit_uniform(rng) + 0.05;
    const int diagonal = pick_diagonal(rng);
    // A diagonal needs more coefficients than its magnitude, so n = 4 with diagonal -4 is passed
    // over and not counted.
    if (static_cast<std::size_t>(std::abs(diagonal)) >= n) continue;
    ASSERT_TRUE(SameValue(from_literal(literal::construct(c, diagonal, n)),
                          construct(c, diagonal, n, kernels())))
        << "trial " << trial << " n " << n << " D " << diagonal;
    ASSERT_TRUE(SameDoubles(literal::reciprocal(c), reciprocal_series(c, kernels())))
        << "trial " << trial;
    std::vector<double> whole;
    quotient_difference(c, whole, kernels());
    ASSERT_TRUE(SameDoubles(literal::quotient_difference(c), whole)) << "trial " << trial;
    ++cases;
  }
  report("constructions", kernels(), cases);
}

// Series that end in zeros of either sign (a histogram's past its largest
// count), after a head that may hold zeros, specials and terms whose
// reciprocal overflows: the reciprocal series leaves the zero terms of its
// sums out, and must still give the literal series' bits.
TEST_P(EveryTable, ReciprocalsOfSeriesEndingInZerosMatchTheLiteralSeries) {
  std::mt19937_64 rng(7010);
  for (int trial = 0; trial < 600; ++trial) {
    const std::size_t n = 1 + rng() % 300;
    const std::size_t head = 1 + rng() % std::min<std::size_t>(n, 40);
    std::vector<double> c(n);
    for (std::size_t j = 0; j < n; ++j) {
      if (j >= head) {
        c[j] = rng() % 2 ? 0.0 : -0.0;
      } else {
        c[j] = trial % 4 == 0 ? nasty(rng) : (unit_uniform(rng) - 0.5) * 10;
      }
    }
    ASSERT_TRUE(SameDoubles(literal::reciprocal(c), reciprocal_series(c, kernels())))
        << "trial " << trial << " n " << n << " head " << head;
  }
}

// The Pitman-Yor sum's parts of lgamma(a + m) - lgamma(a) (log_gamma_parts.h)
// for every shift, at lengths that leave partial groups of lanes, against
// the scalar expressions: m / (a + s), the product in order of i from 1,
// and the scalar Stirling tail at a + s + m, series of log1p(x) - x and
// series of the tails' difference (for random terms c).
TEST_P(EveryTable, LogGammaPartsMatchTheScalarExpressions) {
  std::mt19937_64 rng(7013);
  long cases = 0;
  for (int trial = 0; trial < 600; ++trial) {
    const int s = trial % 11;
    const double a = trial % 7 == 0 ? std::ldexp(unit_uniform(rng), -(trial % 60))
                                    : 10 * unit_uniform(rng) + (s == 0 ? 10 : 0);
    double shifted[10];
    for (int i = 0; i < s; ++i) shifted[i] = a + i;
    const double as = a + s;
    const std::size_t count = rng() % 40;
    std::vector<double> m(count), x(count), product(count), tail(count), series(count),
        e(count), close(count);
    for (double &v : m) {
      v = trial % 3 == 0 ? std::floor(std::exp(unit_uniform(rng) * 23))
                         : std::floor(unit_uniform(rng) * 30) + 1;
    }
    kernels().log_gamma_parts(shifted, s, as, m.data(), count, x.data(), product.data(),
                              tail.data(), series.data());
    double c[8];
    for (double &v : c) v = unit_uniform(rng) - 0.5;
    for (std::size_t k = 0; k < count; ++k) e[k] = std::expm1(-std::log1p(x[k]));
    kernels().stirling_series(c, e.data(), count, close.data());
    for (std::size_t k = 0; k < count; ++k) {
      double p = 1;
      for (int i = 0; i < s; ++i) p *= (shifted[i] + m[k]) / shifted[i];
      EXPECT_TRUE(SameDouble(m[k] / as, x[k])) << trial << " " << k;
      EXPECT_TRUE(SameDouble(p, product[k])) << trial << " " << k;
      EXPECT_TRUE(SameDouble(stirling_tail_of<Lanes<1, 1>>(as + m[k]), tail[k]))
          << trial << " " << k;
      EXPECT_TRUE(SameDouble(log1p_minus_x_series_of<Lanes<1, 1>>(x[k]), series[k]))
          << trial << " " << k;
      EXPECT_TRUE(SameDouble(stirling_series_of<Lanes<1, 1>>(c, e[k]), close[k]))
          << trial << " " << k;
      ++cases;
    }
  }
  report("log-gamma parts", kernels(), cases);
}

// The name becomes the last part of the test's name, as in
// Dispatch/EveryTable.HostGridsMatchTheLiteralGrid/sse2, so it may hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Dispatch, EveryTable, ::testing::ValuesIn(table_names()),
                         [](const ::testing::TestParamInfo<const char *> &info) {
                           return std::string(info.param);
                         });

// Produced in pieces of any size, the expansion gives the coefficients of
// the whole one, bit for bit, also past zero divisors (NaN, infinities).
TEST(StreamingSearch, ExpansionOnDemandEqualsTheWholeExpansion) {
  std::mt19937_64 rng(7007);
  for (int trial = 0; trial < 2000; ++trial) {
    const std::size_t n = 1 + rng() % 60;
    std::vector<double> p(n);
    for (double &x : p) x = trial % 3 == 0 ? nasty(rng) : unit_uniform(rng) + 0.05;
    std::vector<double> whole;
    quotient_difference(p, whole);
    QuotientDifferenceExpansion pieces(p.data(), n);
    std::size_t want = 0;
    while (pieces.coefficients().size() < n) {
      // The target is cumulative, not a piece size. With n = 3 and draws of 0 and 4, the targets
      // are 0 and 4 and the sizes are 1 and 3: at least one coefficient is always there, and never
      // more than n.
      want += rng() % 5;  // 0 keeps what is there
      pieces.extend(want);
      const std::vector<double> &c = pieces.coefficients();
      ASSERT_EQ(c.size(), std::min(std::max<std::size_t>(want, 1), n)) << "trial " << trial;
      ASSERT_TRUE(SameDoubles({whole.begin(), whole.begin() + c.size()}, c)) << "trial " << trial;
    }
    // Asking beyond the end once everything is produced must change nothing.
    pieces.extend(n + 5);
    ASSERT_TRUE(SameDoubles(whole, pieces.coefficients())) << "trial " << trial;
  }
}

// Adding 0.05 repeatedly rounds differently from multiplying 0.05 by an index. The last of the
// 2000 points is therefore slightly below 100, and the final check pins its exact bits.
TEST(StreamingSearch, TheSearchGridIsTheAccumulatedOne) {
  const std::vector<double> &t = search_grid_points();
  ASSERT_EQ(t.size(), 2000u);
  double x = 0.05;
  for (double p : t) {
    ASSERT_TRUE(SameDouble(x, p));
    x = x + 0.05;
  }
  EXPECT_TRUE(SameDouble(99.99999999999646, t.back()));
}

}  // namespace

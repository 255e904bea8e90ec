// The grid kernels under every instruction-set path this machine runs,
// against the literal transcription in reference/ (searches, host grids)
// and against the scalar one-point evaluation (curves), bit for bit.
//
// Setting LUMARIS_SIMD=scalar|sse2|avx2|avx512 in the environment forces
// that path for the whole test program, so the entire suite can be run on
// each path; the parameterised tests below force each path in turn.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

#include "approximation/continued_fraction_approximation.h"
#include "approximation/search_kernels.h"
#include "approximation/streaming_search.h"
#include "continued_fraction/curve_evaluation.h"
#include "continued_fraction/quotient_difference.h"
#include "continued_fraction/simd_path.h"
#include "host_interface/lumaris.h"
#include "reference/literal.h"
#include "sample_histograms.h"
#include "test_support.h"

namespace {

// Applied before any test runs (static initialisation of this file).
const bool environment_path_forced = [] {
  const char *wanted = std::getenv("LUMARIS_SIMD");
  if (wanted == nullptr || *wanted == '\0') return false;
  for (SimdPath p : ALL_SIMD_PATHS) {
    if (std::strcmp(wanted, simd_path_name(p)) != 0) continue;
    if (force_simd_path(p)) return true;
    std::fprintf(stderr, "LUMARIS_SIMD=%s: not supported here; using %s\n", wanted,
                 simd_path_name(best_simd_path()));
    return false;
  }
  std::fprintf(stderr, "LUMARIS_SIMD=%s: unknown path; using %s\n", wanted,
               simd_path_name(best_simd_path()));
  return false;
}();

// Forces one path for the lifetime of the object, then restores what was
// active before (the environment's choice, if any).
class ForcedPath {
 public:
  explicit ForcedPath(SimdPath p) : before_(active_simd_path()), ok_(force_simd_path(p)) {}
  ~ForcedPath() { force_simd_path(before_); }
  bool ok() const { return ok_; }

 private:
  SimdPath before_;
  bool ok_;
};

ContinuedFraction from_literal(const literal::Fraction &f) {
  ContinuedFraction v = assembled(f.cf_coeffs, f.offset_coeffs, f.diagonal, f.degree);
  v.ps_coeffs = f.ps_coeffs;
  return v;
}

double nasty(std::mt19937_64 &rng) {
  static const double specials[] = {0.0,    -0.0, kNaN,  kInf, -kInf, 4.9e-324, -2.2e-308,
                                    1e300, -1e300, 1e-300, 1e10, -1e-12, 1.0, -1.0};
  switch (rng() % 4) {
    case 0: return specials[rng() % (sizeof specials / sizeof specials[0])];
    case 1: return static_cast<double>(rng() % 5);
    default: return (unit_uniform(rng) - 0.3) * std::pow(10.0, static_cast<int>(rng() % 13) - 6);
  }
}

const int kDiagonals[] = {0, 0, 0, -1, -1, -1, 1, 2, -2, 3, -4, 7};

int pick_diagonal(std::mt19937_64 &rng) {
  return kDiagonals[rng() % (sizeof kDiagonals / sizeof kDiagonals[0])];
}

// Cases compared per path, printed once per test so that the report can
// quote them.
void report(const char *what, SimdPath p, long cases, long nan_bit_differences = -1) {
  std::printf("[ dispatch ] %-28s %-7s %ld cases", what, simd_path_name(p), cases);
  if (nan_bit_differences >= 0) std::printf(", %ld NaN values with other bits", nan_bit_differences);
  std::printf("\n");
}

TEST(SimdPath, ScalarAndTheBaselineAreAlwaysThere) {
  EXPECT_TRUE(simd_path_supported(SimdPath::scalar));
#if defined(__x86_64__)
  EXPECT_TRUE(simd_path_supported(SimdPath::sse2));
#endif
  EXPECT_TRUE(simd_path_supported(best_simd_path()));
}

TEST(SimdPath, ForcingSwitchesTheActivePathAndRefusesWhatTheCpuLacks) {
  const SimdPath before = active_simd_path();
  for (SimdPath p : ALL_SIMD_PATHS) {
    SCOPED_TRACE(simd_path_name(p));
    const bool supported = simd_path_supported(p);
    EXPECT_EQ(force_simd_path(p), supported);
    if (supported) {
      EXPECT_EQ(active_simd_path(), p);
    }
  }
  release_simd_path();
  EXPECT_EQ(active_simd_path(), best_simd_path());
  force_simd_path(before);
}

TEST(SimdPath, NamesAreTheEnvironmentValues) {
  EXPECT_STREQ(simd_path_name(SimdPath::scalar), "scalar");
  EXPECT_STREQ(simd_path_name(SimdPath::sse2), "sse2");
  EXPECT_STREQ(simd_path_name(SimdPath::avx2), "avx2");
  EXPECT_STREQ(simd_path_name(SimdPath::avx512), "avx512");
  (void)environment_path_forced;
}

class EveryPath : public ::testing::TestWithParam<SimdPath> {
 protected:
  void SetUp() override {
    if (!simd_path_supported(GetParam()))
      GTEST_SKIP() << simd_path_name(GetParam()) << " is not supported on this CPU";
    forced_ = std::make_unique<ForcedPath>(GetParam());
    ASSERT_TRUE(forced_->ok());
  }
  void TearDown() override { forced_.reset(); }

 private:
  std::unique_ptr<ForcedPath> forced_;
};

// Curves of random and adversarial fractions at every mode, at grid lengths
// that leave partial blocks, against operator()(t) * t point by point. NaNs
// match any NaN; how many NaNs carry other bits is counted and printed.
TEST_P(EveryPath, CurvesMatchOnePointEvaluation) {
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
    off.resize(std::abs(diagonal));
    const unsigned long long degree =
        trial % 17 == 0 ? ~0ull : static_cast<unsigned long long>(rng() % (size + 12));
    const ContinuedFraction f = assembled(cf, off, diagonal, degree);
    const std::size_t points = 1 + rng() % 70;
    std::vector<double> t(points);
    double x = (rng() % 3 == 0) ? nasty(rng) : unit_uniform(rng) * 4 - 1;
    const double step = (rng() % 2) ? 0.05 : unit_uniform(rng) * 10;
    for (double &p : t) {
      p = x;
      x = x + step;
    }
    std::vector<double> out(points, -1.0);
    evaluate_curve(view_of(f), t.data(), points, out.data());
    for (std::size_t i = 0; i < points; ++i) {
      const double expected = f(t[i]) * t[i];
      ASSERT_TRUE(SameDouble(expected, out[i]))
          << "trial " << trial << " point " << i << " t " << t[i] << " diagonal " << diagonal
          << " degree " << degree;
      if (std::isnan(expected) && bits_of(expected) != bits_of(out[i])) ++nan_bits;
      ++cases;
    }
  }
  report("curve points", GetParam(), cases, nan_bits);
}

// The search on realistic histograms at the benchmark's degrees and on the
// diagonals users pick, and on adversarial ones at small degrees.
TEST_P(EveryPath, HistogramSearchesMatchTheLiteralSearch) {
  std::mt19937_64 rng(7002);
  long cases = 0;
  static const unsigned long long large[] = {10, 20, 50, 100, 200};
  for (int trial = 0; trial < 150; ++trial) {
    const unsigned long long m = large[trial % 5];
    if (m == 200 && trial % 3 != 0) continue;  // the literal search is slow there
    const auto h = zipf_sample_histogram(rng(), 500 + rng() % 8000, 1000 + rng() % 20000,
                                         0.4 + unit_uniform(rng), 1.0 + rng() % 10, m + 1);
    for (int diagonal : {0, -1, 1, -2}) {
      ASSERT_TRUE(SameValue(from_literal(literal::search_histogram(diagonal, m, h)),
                            ContinuedFractionApproximation(diagonal, m).optimal_cont_frac_distinct(h)))
          << "trial " << trial << " M " << m << " D " << diagonal;
      ++cases;
    }
  }
  static const unsigned long long small[] = {0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 13, 16, 24};
  for (int trial = 0; trial < 1500; ++trial) {
    const unsigned long long m = small[rng() % (sizeof small / sizeof small[0])];
    std::vector<double> h(m + 1 + rng() % 3);
    const int kind = trial % 3;
    for (std::size_t j = 0; j < h.size(); ++j) {
      h[j] = kind == 0   ? nasty(rng)
             : kind == 1 ? static_cast<double>(rng() % (j < 4 ? 60 : 3))
                         : std::floor(300.0 / (1.0 + j * j) * unit_uniform(rng) + (rng() % 2));
    }
    const int diagonal = pick_diagonal(rng);
    ASSERT_TRUE(SameValue(from_literal(literal::search_histogram(diagonal, m, h)),
                          ContinuedFractionApproximation(diagonal, m).optimal_cont_frac_distinct(h)))
        << "trial " << trial << " M " << m << " D " << diagonal;
    ++cases;
  }
  report("histogram searches", GetParam(), cases);
}

// Power series longer than M (their cut keeps F's extra coefficients out)
// and of every sign pattern.
TEST_P(EveryPath, PowerSeriesSearchesMatchTheLiteralSearch) {
  std::mt19937_64 rng(7003);
  long cases = 0;
  for (int trial = 0; trial < 1500; ++trial) {
    const unsigned long long m = rng() % 30;
    std::vector<double> c(m + rng() % 8);
    for (std::size_t j = 0; j < c.size(); ++j) {
      c[j] = trial % 3 == 0 ? nasty(rng) : std::floor(100.0 / (1.0 + j) * unit_uniform(rng));
      if (j % 2 == 1) c[j] = -c[j];
    }
    const int diagonal = pick_diagonal(rng);
    ASSERT_TRUE(SameValue(from_literal(literal::search_powerseries(diagonal, m, c)),
                          ContinuedFractionApproximation(diagonal, m).optimal_powerseries_to_cont_frac(c)))
        << "trial " << trial << " M " << m << " D " << diagonal;
    ++cases;
  }
  report("power-series searches", GetParam(), cases);
}

// The host grid entry point against the per-point literal assembly.
TEST_P(EveryPath, HostGridsMatchTheLiteralGrid) {
  std::mt19937_64 rng(7004);
  long cases = 0;
  for (int trial = 0; trial < 1500; ++trial) {
    const int size = static_cast<int>(rng() % 30);
    std::vector<double> cf(size + 1), off(8);
    for (double &x : cf) x = (trial % 3 == 0) ? nasty(rng) : unit_uniform(rng) - 0.5;
    for (double &x : off) x = (trial % 5 == 0) ? nasty(rng) : unit_uniform(rng) - 0.5;
    int diagonal = pick_diagonal(rng);
    if (std::abs(diagonal) > 8) diagonal = -1;
    const int degree = static_cast<int>(rng() % 36) - 2;
    const double start = (rng() % 2) ? 0.0 : unit_uniform(rng) * 3 - 1;
    const double step = 0.01 + unit_uniform(rng);
    const double max_value = start + unit_uniform(rng) * 60;
    const std::vector<double> ref = literal::host_extrapolate(
        {cf.begin(), cf.begin() + size}, {off.begin(), off.begin() + std::abs(diagonal)}, diagonal,
        degree, start, step, max_value);
    std::vector<double> out(ref.size() + 1, -1.0);
    int n = -1;
    c_extrapolate_distinct(cf.data(), &size, off.data(), &diagonal, &degree, &start, &step,
                           &max_value, out.data(), &n);
    ASSERT_EQ(n, static_cast<int>(ref.size())) << "trial " << trial;
    out.resize(n);
    ASSERT_TRUE(SameDoubles(ref, out)) << "trial " << trial;
    ++cases;
  }
  report("host grids", GetParam(), cases);
}

// extrapolate_distinct on the search grid against the literal extrapolation.
TEST_P(EveryPath, SearchGridCurvesMatchTheLiteralExtrapolation) {
  std::mt19937_64 rng(7005);
  long cases = 0;
  for (int trial = 0; trial < 300; ++trial) {
    const unsigned long long m = 3 + rng() % 60;
    const auto h = zipf_sample_histogram(rng(), 300 + rng() % 3000, 500 + rng() % 6000,
                                         0.5 + unit_uniform(rng), 1.0 + rng() % 5, m + 1);
    std::vector<double> s(m);
    for (unsigned long long j = 1; j <= m; ++j) s[j - 1] = (j % 2 ? 1.0 : -1.0) * h[j];
    const int diagonal = static_cast<int>(rng() % 5) - 2;
    const unsigned long long degree = 2 + rng() % m;
    const literal::Fraction ref = literal::construct(s, diagonal, degree);
    std::vector<double> curve;
    from_literal(ref).extrapolate_distinct(100.0, 0.05, curve);
    ASSERT_TRUE(SameDoubles(literal::extrapolate(ref, 100.0, 0.05), curve)) << "trial " << trial;
    ++cases;
  }
  report("search-grid curves", GetParam(), cases);
}

std::size_t first_accepted_on(SimdPath p, const FractionView &f, const std::vector<std::uint64_t> &terms,
                              const std::vector<double> &t) {
  switch (p) {
    case SimdPath::avx512: return first_accepted_avx512(f, terms.data(), terms.size(), t.data(), t.size());
    case SimdPath::avx2: return first_accepted_avx2(f, terms.data(), terms.size(), t.data(), t.size());
    case SimdPath::sse2: return first_accepted_sse2(f, terms.data(), terms.size(), t.data(), t.size());
    case SimdPath::scalar: break;
  }
  return first_accepted_scalar(f, terms.data(), terms.size(), t.data(), t.size());
}

// The streaming acceptance on grids of every length (partial blocks, grids
// shorter and longer than the opening stretch) and with the last candidate
// passing where earlier ones do not, against checking each candidate's
// literal curve (0.0 first) in turn.
TEST_P(EveryPath, StreamingAcceptanceOnGridsOfAnyLength) {
  std::mt19937_64 rng(7006);
  long cases = 0;
  for (int trial = 0; trial < 1200; ++trial) {
    const unsigned long long m = 8 + rng() % 40;
    const auto h = zipf_sample_histogram(rng(), 300 + rng() % 3000, 500 + rng() % 6000,
                                         0.5 + unit_uniform(rng), 1.0 + rng() % 5, m + 1);
    std::vector<double> s(m);
    for (unsigned long long j = 1; j <= m; ++j) s[j - 1] = (j % 2 ? 1.0 : -1.0) * h[j];
    const int diagonal = static_cast<int>(rng() % 5) - 2;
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
    std::size_t expected = std::string::npos;
    for (unsigned long long d = 3 + rng() % 4; d <= m; d += 1 + rng() % 3) {
      terms.push_back(d > p ? d - p : 0);
      const literal::Fraction cut = literal::truncate_degree(full, d);
      std::vector<double> v{0.0};
      for (double ti : t) v.push_back(literal::evaluate(cut, ti) * ti);
      if (expected == std::string::npos && literal::check(v)) expected = terms.size() - 1;
    }
    if (expected == std::string::npos) expected = terms.size();
    const FractionView f{full.cf_coeffs.data(), 0, full.offset_coeffs.data(), p,
                         diagonal > 0 ? 1 : (diagonal < 0 ? -1 : 0)};
    ASSERT_EQ(expected, first_accepted_on(GetParam(), f, terms, t))
        << "trial " << trial << " points " << points << " D " << diagonal;
    ++cases;
  }
  report("streaming acceptance", GetParam(), cases);
}

std::string path_name(const ::testing::TestParamInfo<SimdPath> &info) {
  return simd_path_name(info.param);
}

INSTANTIATE_TEST_SUITE_P(Dispatch, EveryPath, ::testing::ValuesIn(ALL_SIMD_PATHS), path_name);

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
      want += rng() % 5;  // 0 keeps what is there
      pieces.extend(want);
      const std::vector<double> &c = pieces.coefficients();
      ASSERT_EQ(c.size(), std::min(std::max<std::size_t>(want, 1), n)) << "trial " << trial;
      ASSERT_TRUE(SameDoubles({whole.begin(), whole.begin() + c.size()}, c)) << "trial " << trial;
    }
    pieces.extend(n + 5);
    ASSERT_TRUE(SameDoubles(whole, pieces.coefficients())) << "trial " << trial;
  }
}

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

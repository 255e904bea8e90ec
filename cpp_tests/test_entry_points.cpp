/*
 * Calls the C entry points as a host would, with scalars passed by address and results written
 * into arrays the caller owns, and compares them with the C++ classes given the same input.
 * Outputs are filled beforehand with values no correct call leaves in a slot it should write, so
 * both a missing write and one past the reported size are noticed. The estimation tests also
 * follow a result through: the arrays from a search go back into the extrapolation entry point and
 * must reproduce the curve of the C++ record.
 */
#include <climits>

#include "approximation/continued_fraction_approximation.h"
#include "host_interface/lumaris.h"
#include "sample_histograms.h"
#include "test_support.h"

namespace {

TEST(CalculateEntryPoint, MatchesTheAssembledRecordInEveryMode) {
  const double cf[] = {1.5, -0.25, 0.75, 2.0};
  const double off[] = {0.5, -1.0, 3.0};
  for (int diagonal : {0, 2, -2, 3, -3}) {
    for (int degree : {0, 1, 2, 4, 6, -1}) {
      const int size = 4;
      // The degree is widened through long long, so -1 becomes the largest unsigned value and
      // leaves every term in use.
      const ContinuedFraction v = assembled(
          {cf, cf + 4}, std::vector<double>(off, off + std::abs(diagonal)), diagonal,
          static_cast<unsigned long long>(static_cast<long long>(degree)));
      for (double x : {0.0, 0.3, 2.0}) {
        double result = kCanary;
        c_calculate_continued_fraction(cf, &size, off, &diagonal, &degree, &x, &result);
        // Low degrees give NaN here, for instance degree 0, so the comparison has to accept NaN as
        // equal to NaN.
        EXPECT_TRUE(SameDouble(v(x), result)) << diagonal << " " << degree << " " << x;
      }
    }
  }
}

// Null arrays go with the negative size, so any read of a coefficient would crash. The result
// starts at 0, which means the NaN must have been written by the call.
TEST(CalculateEntryPoint, NegativeSizeReadsNothing) {
  const int size = -5, diagonal = 0, degree = 10;
  const double x = 1.0;
  double result = 0;
  c_calculate_continued_fraction(nullptr, &size, nullptr, &diagonal, &degree, &x, &result);
  EXPECT_TRUE(std::isnan(result));
}

// count is how many points the loop "t = start; t <= max_value; t += step" visits.
struct Grid {
  double start, step, max_value;
  int count;
};

TEST(ExtrapolateEntryPoint, GridCountsAndValuesMatchSinglePoints) {
  const double cf[] = {2.0, 0.5, -0.1};
  const double off[] = {1.0};
  const int size = 3, degree = 4;
  // The first row gives 2, not 3, because 0.1 + 0.1 + 0.1 rounds to just above 0.3. A NaN step
  // still yields the starting point, after which the comparison with the maximum fails; a NaN
  // start or maximum yields none.
  const Grid grids[] = {{0.1, 0.1, 0.3, 2},  {1.0, 1.0, 1.0, 1},   {0.05, 0.05, 100.0, 2000},
                        {0.5, kNaN, 3.0, 1}, {2.0, 1.0, 1.0, 0},   {kNaN, 1.0, 3.0, 0},
                        {0.0, 1.0, kNaN, 0}, {-2.0, 0.5, 0.0, 5}};
  for (int diagonal : {0, 1, -1}) {
    for (const Grid &g : grids) {
      std::vector<double> out(g.count + 1, kCanary);
      int n = -1;
      c_extrapolate_distinct(cf, &size, off, &diagonal, &degree, &g.start, &g.step,
                             &g.max_value, out.data(), &n);
      // This must be an ASSERT, as the loop below reads out[k] for every k below n.
      ASSERT_EQ(n, g.count) << g.start << " " << g.step << " " << g.max_value;
      EXPECT_EQ(out[g.count], kCanary);  // nothing past what was reported
      double t = g.start;
      for (int k = 0; k < n; ++k) {
        double f = 0;
        c_calculate_continued_fraction(cf, &size, off, &diagonal, &degree, &t, &f);
        EXPECT_TRUE(SameDouble(f * t, out[k])) << "k " << k;
        // The point is accumulated as the grid does it; start + k * step could differ in the last
        // bits and fail the exact comparison.
        t = t + g.step;
      }
    }
  }
}

// Each array has one slot more than the n values it may receive, so the canary after the last one
// survives a correct call. The integers start at -7, which differs from the 0 of a failed search
// and from every value the tests expect.
struct Outputs {
  explicit Outputs(std::size_t n) : ps(n + 1, kCanary), cf(n + 1, kCanary), off(n + 1, kCanary) {}
  std::vector<double> ps, cf, off;
  int ps_size = -7, cf_size = -7, diagonal = -7, degree = -7, valid = -7;
};

void estimate(const std::vector<double> &h, int diagonal, int max_degree, Outputs &o) {
  const int size = static_cast<int>(h.size());
  c_continued_fraction_estimate(h.data(), &size, &diagonal, &max_degree, o.ps.data(), &o.ps_size,
                                o.cf.data(), &o.cf_size, o.off.data(), &o.diagonal, &o.degree,
                                &o.valid);
}

// Finding nothing has two sides: all five integers are written as 0, and the arrays are left
// untouched.
void expect_nothing_found(const Outputs &o, const char *what) {
  EXPECT_EQ(o.valid, 0) << what;
  EXPECT_EQ(o.ps_size, 0) << what;
  EXPECT_EQ(o.cf_size, 0) << what;
  EXPECT_EQ(o.diagonal, 0) << what;
  EXPECT_EQ(o.degree, 0) << what;
  for (double v : o.ps) EXPECT_EQ(v, kCanary) << what;
  for (double v : o.cf) EXPECT_EQ(v, kCanary) << what;
  for (double v : o.off) EXPECT_EQ(v, kCanary) << what;
}

TEST(EstimateEntryPoint, InvalidSettingsAndInputsFindNothing) {
  const auto h = zipf_sample_histogram(3, 800, 2000, 0.8, 3.0, 40);
  struct Row {
    const char *name;
    std::vector<double> histogram;
    int diagonal, max_degree;
  };
  // All rows but the empty one share a usable histogram, so the setting alone is what yields no
  // result. INT_MIN is listed because its magnitude does not fit in an int.
  const Row rows[] = {{"negative_max_degree", h, 0, -1},
                      {"empty_histogram", {}, 0, 10},
                      {"int_min_diagonal", h, INT_MIN, 10},
                      {"int_max_diagonal", h, INT_MAX, 10},
                      {"max_degree_two", h, 0, 2}};
  for (const Row &r : rows) {
    Outputs o(8);
    estimate(r.histogram, r.diagonal, r.max_degree, o);
    expect_nothing_found(o, r.name);
  }
  Outputs o(8);
  const int negative = -3, diagonal = 0, m = 4;
  c_continued_fraction_estimate(nullptr, &negative, &diagonal, &m, o.ps.data(), &o.ps_size,
                                o.cf.data(), &o.cf_size, o.off.data(), &o.diagonal, &o.degree,
                                &o.valid);
  expect_nothing_found(o, "negative_histogram_size");
}

TEST(EstimateEntryPoint, ValidResultWritesExactlyTheApproximantAndRoundTrips) {
  const auto h = zipf_sample_histogram(2, 3000, 6000, 0.8, 5.0, 120);
  for (int diagonal : {0, -1, -2, 1}) {
    const int m = 40;
    Outputs o(m);
    estimate(h, diagonal, m, o);
    const ContinuedFraction r = ContinuedFractionApproximation(diagonal, m).optimal_cont_frac_distinct(h);
    // An empty cf_coeffs is how the C++ search reports that it found nothing, so valid must be 0
    // in that case.
    ASSERT_EQ(o.valid, r.cf_coeffs.empty() ? 0 : 1) << diagonal;
    if (!o.valid) continue;
    EXPECT_EQ(o.ps_size, static_cast<int>(r.ps_coeffs.size()));
    EXPECT_EQ(o.cf_size, static_cast<int>(r.cf_coeffs.size()));
    EXPECT_EQ(o.diagonal, diagonal);
    EXPECT_EQ(o.degree, static_cast<int>(r.degree));
    EXPECT_TRUE(SameDoubles(r.ps_coeffs, {o.ps.begin(), o.ps.begin() + o.ps_size}));
    EXPECT_TRUE(SameDoubles(r.cf_coeffs, {o.cf.begin(), o.cf.begin() + o.cf_size}));
    const std::size_t p = std::abs(diagonal);
    EXPECT_TRUE(SameDoubles(r.offset_coeffs, {o.off.begin(), o.off.begin() + p}));
    // The slot right after the written part must still hold the canary; on diagonal 0 that is
    // off[0], as no offsets are written.
    EXPECT_EQ(o.off[p], kCanary);
    EXPECT_EQ(o.ps[o.ps_size], kCanary);
    EXPECT_EQ(o.cf[o.cf_size], kCanary);
    // The arrays handed back evaluate the curve the search judged.
    std::vector<double> curve;
    r.extrapolate_distinct(100.0, 0.05, curve);
    std::vector<double> host(2000);
    int n = 0;
    const double start = 0.05, step = 0.05, max_value = 100.0;
    c_extrapolate_distinct(o.cf.data(), &o.cf_size, o.off.data(), &o.diagonal, &o.degree, &start,
                           &step, &max_value, host.data(), &n);
    ASSERT_EQ(n, 2000);
    // The record's curve has 2001 values, the first belonging to t = 0, while the host grid starts
    // at 0.05, so that first value is left out.
    EXPECT_TRUE(SameDoubles({curve.begin() + 1, curve.end()}, host));
  }
}

TEST(PowerSeriesEntryPoint, KeepsEveryInputCoefficientAndRefusesShortInput) {
  const auto h = zipf_sample_histogram(9, 900, 2500, 0.8, 3.0, 40);
  std::vector<double> s(30);
  for (int j = 1; j <= 30; ++j) s[j - 1] = (j % 2 ? 1.0 : -1.0) * h[j];
  const int size = 30;
  // 31 exceeds the 30 coefficients supplied, and -1 does so too once widened to unsigned.
  for (int m : {5, 12, 31, -1}) {
    const int diagonal = -1;
    // The arrays are sized by the input and not by m, since the returned power series may be
    // longer than m: with m = 5 it can still hold all 30 coefficients.
    Outputs o(size);
    c_powerseries_to_cont_frac(&diagonal, &m, s.data(), &size, o.ps.data(), &o.ps_size, o.cf.data(),
                               &o.cf_size, o.off.data(), &o.diagonal, &o.degree, &o.valid);
    const ContinuedFraction r = ContinuedFractionApproximation(
        diagonal, static_cast<unsigned long long>(static_cast<long long>(m)))
        .optimal_powerseries_to_cont_frac(s);
    if (r.cf_coeffs.empty()) {
      expect_nothing_found(o, "no result");
      continue;
    }
    EXPECT_EQ(o.valid, 1);
    EXPECT_EQ(o.ps_size, static_cast<int>(r.ps_coeffs.size()));
    EXPECT_TRUE(SameDoubles(r.cf_coeffs, {o.cf.begin(), o.cf.begin() + o.cf_size}));
    EXPECT_EQ(o.ps[size], kCanary);
  }
}

}  // namespace

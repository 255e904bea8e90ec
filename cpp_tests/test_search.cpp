/*
 * Tests the search for an acceptable continued fraction, from the list of degrees it tries to the
 * fraction it returns. The expected answer is worked out separately: a histogram becomes a signed
 * series, the full fraction is cut to each degree, its curve is judged by check_estimates, and the
 * first passing degree on the schedule must be the one returned. Other cases pin down how much
 * input a search needs, which entries it reads, and when it must return the empty value.
 */
#include "approximation/check_estimates.h"
#include "approximation/continued_fraction_approximation.h"
#include "approximation/search_schedule.h"
#include "continued_fraction/evaluation.h"
#include "sample_histograms.h"
#include "test_support.h"

namespace {

using Settings = ContinuedFractionApproximation;
using Degrees = std::vector<unsigned long long>;

// Walks a schedule the way a caller must: test empty() before using first, then let next() advance
// d in place until it returns false. The schedule itself does not change, so only the break ends a
// non-empty walk.
Degrees listed(const TrialDegrees &t) {
  Degrees out;
  for (unsigned long long d = t.first; !t.empty();) {
    out.push_back(d);
    if (!t.next(d)) break;
  }
  return out;
}

// Even a largest degree of 0 is stored as given; unusable settings show up later, as an empty
// search result.
TEST(SearchSettings, ConstructorStoresBothValuesUnchanged) {
  const Settings s(-3, 0);
  EXPECT_EQ(s.diagonal, -3);
  EXPECT_EQ(s.max_degree, 0u);
  EXPECT_TRUE(SameDouble(0.05, Settings::SEARCH_STEP_SIZE));
  EXPECT_TRUE(SameDouble(100.0, Settings::SEARCH_MAX_VAL));
  EXPECT_EQ(Settings::MIN_ALLOWED_DEGREE, 4u);
}

TEST(SearchSchedule, DegreesTriedForEachLargestDegree) {
  const std::pair<unsigned long long, Degrees> cases[] = {
      {0, {}},     {1, {}},     {2, {}},        {3, {3}},        {6, {6}},
      {7, {7}},    {8, {8}},    {9, {7, 9}},    {10, {8, 10}},   {13, {7, 9, 11, 13}},
  };
  for (const auto &[m, expected] : cases) {
    EXPECT_EQ(listed(trial_degrees(m)), expected) << "M = " << m;
    EXPECT_EQ(trial_degrees(m).count(), expected.size()) << "M = " << m;
  }
  const Degrees hundred = listed(trial_degrees(100));
  // Even degrees from 8 to 100 make (100 - 8) / 2 + 1 = 47 entries.
  EXPECT_EQ(hundred.size(), 47u);
  EXPECT_EQ(hundred.front(), 8u);
  EXPECT_EQ(hundred.back(), 100u);
  // Near the top of the range the schedule still ends at M, without wrapping.
  const TrialDegrees top = trial_degrees(~0ull);
  EXPECT_EQ(top.first, 7u);
  // Starts one step below the end, since listing the whole schedule from 7 would never finish in
  // practice.
  unsigned long long d = ~0ull - 2;
  EXPECT_TRUE(top.next(d));
  EXPECT_EQ(d, ~0ull);
  EXPECT_FALSE(top.next(d));
}

// The degrees whose candidate, cut from the full-length fraction, passes
// the acceptance test: an independent view of what the search must pick.
std::vector<bool> passing_degrees(const ContinuedFraction &full, unsigned long long m) {
  // Indexed by degree, hence m + 1 entries; 0 to 2 stay false because no candidate that small is
  // tried.
  std::vector<bool> pass(m + 1, false);
  std::vector<double> curve;
  for (unsigned long long d = 3; d <= m; ++d) {
    const ContinuedFraction c = ContinuedFraction::truncate_degree(full, d);
    c.extrapolate_distinct(Settings::SEARCH_MAX_VAL, Settings::SEARCH_STEP_SIZE, curve);
    pass[d] = check_estimates(curve);
  }
  return pass;
}

// Builds the series h[1], -h[2], h[3], ... of m terms. h[0] is skipped, so h must hold at least m
// + 1 entries. Multiplying by -1.0 turns a zero count at an even index into -0.
std::vector<double> alternating(const std::vector<double> &h, unsigned long long m) {
  std::vector<double> s(m);
  for (unsigned long long j = 1; j <= m; ++j) s[j - 1] = (j % 2 ? 1.0 : -1.0) * h[j];
  return s;
}

TEST(HistogramSearch, FirstAcceptedDegreeOfTheScheduleWins) {
  int skipped_lower_or_other_parity = 0, found = 0;
  for (std::uint64_t seed = 1; seed <= 60; ++seed) {
    const auto h = zipf_sample_histogram(seed, 400 + 30 * seed, 800 + 50 * seed,
                                         0.7 + 0.02 * (seed % 20), 3.0, 40);
    for (unsigned long long m : {3ull, 4ull, 5ull, 6ull, 7ull, 8ull, 9ull, 10ull, 11ull, 16ull, 25ull}) {
      for (int diagonal : {0, -1, 1}) {
        const ContinuedFraction full(alternating(h, m), diagonal, m);
        const std::vector<bool> pass = passing_degrees(full, m);
        // 0 stands for "nothing accepted", which is also the degree of the empty value, so the
        // same comparison covers both outcomes.
        unsigned long long expected = 0;
        for (unsigned long long d : listed(trial_degrees(m))) {
          if (pass[d]) { expected = d; break; }
        }
        const ContinuedFraction r = Settings(diagonal, m).optimal_cont_frac_distinct(h);
        EXPECT_EQ(r.degree, expected) << "seed " << seed << " M " << m << " D " << diagonal;
        if (expected == 0) {
          EXPECT_TRUE(is_empty_value(r));
        } else {
          ++found;
          // Up to M = 6 the only degree tried is M itself, so the result is the full fraction;
          // from 7 on it must equal the full fraction cut to the chosen degree.
          EXPECT_TRUE(SameValue(m <= 6 ? full : ContinuedFraction::truncate_degree(full, expected), r));
          EXPECT_EQ(r.ps_coeffs.size(), expected);
        }
        for (unsigned long long d = 3; d <= m; ++d) {
          // Counts passing degrees the search must pass over. With M = 10 the schedule is 8, 10,
          // so a passing degree 7 is counted when 8 or 10 wins, or when neither passes.
          if (pass[d] && (d < expected || expected == 0) && m >= 7) ++skipped_lower_or_other_parity;
        }
      }
    }
  }
  // The inputs must exercise both outcomes and degrees the schedule skips.
  EXPECT_GT(found, 0);
  EXPECT_GT(skipped_lower_or_other_parity, 0);
}

TEST(HistogramSearch, SizeTestAtTheBoundary) {
  const auto h = zipf_sample_histogram(7, 600, 1500, 0.8, 3.0, 40);
  for (unsigned long long m : {4ull, 10ull, 20ull}) {
    const Settings s(-1, m);
    // These entries end at h[M - 1], so the last series term, h[M], is missing. One more entry
    // supplies it, and the result must then match the one from the whole histogram.
    const std::vector<double> exact(h.begin(), h.begin() + m);          // M entries
    const std::vector<double> one_more(h.begin(), h.begin() + m + 1);   // M + 1
    EXPECT_TRUE(is_empty_value(s.optimal_cont_frac_distinct(exact))) << m;
    EXPECT_TRUE(SameValue(s.optimal_cont_frac_distinct(h), s.optimal_cont_frac_distinct(one_more)));
  }
}

TEST(HistogramSearch, EntryZeroAndEntriesPastMaxDegreeAreNeverRead) {
  const auto h = zipf_sample_histogram(11, 500, 1200, 0.9, 2.0, 30);
  for (int diagonal : {0, -1, 2}) {
    const Settings s(diagonal, 12);
    const ContinuedFraction base = s.optimal_cont_frac_distinct(h);
    auto poisoned = h;
    poisoned[0] = kNaN;
    // With M = 12 the last entry used is h[12], so poisoning starts at 13.
    for (std::size_t j = 13; j < poisoned.size(); ++j) poisoned[j] = (j % 2) ? kNaN : -kInf;
    EXPECT_TRUE(SameValue(base, s.optimal_cont_frac_distinct(poisoned))) << diagonal;
  }
}

TEST(HistogramSearch, SeriesSignsGiveNegativeZeros) {
  // h[4] = 0 enters the series as -0 and stays -0 in the accepted result's
  // ps_coeffs (a histogram with h[2] = 0 is never accepted: its curve
  // starts convex).
  const std::vector<double> h{0, 31, 8, 3, 0, 6};
  // The series is 31, -8, 3, -0, 6. M = 5 allows only degree 5, so all five terms are kept and
  // h[4] lands in ps_coeffs[3].
  const ContinuedFraction r = Settings(-1, 5).optimal_cont_frac_distinct(h);
  ASSERT_FALSE(r.cf_coeffs.empty());
  ASSERT_EQ(r.ps_coeffs.size(), 5u);
  EXPECT_TRUE(SameDouble(-0.0, r.ps_coeffs[3]));
  EXPECT_TRUE(SameDouble(-8.0, r.ps_coeffs[1]));
  EXPECT_TRUE(SameDouble(6.0, r.ps_coeffs[4]));
}

TEST(Search, EmptyResultsBeforeAnythingIsBuilt) {
  // Fifty entries are enough for each row except the last, so those rows come back empty because
  // of their settings: too small an M, or a |D| that is not below M.
  const std::vector<double> long_h(50, 1.0);
  struct Row {
    const char *name;
    int diagonal;
    unsigned long long m;
  };
  for (const Row r : {Row{"m0", 0, 0}, Row{"m1", -1, 1}, Row{"m2", 2, 2},
                      Row{"d_equals_m", -5, 5}, Row{"d_above_m", 9, 5},
                      Row{"int_min_diagonal", std::numeric_limits<int>::min(), 10},
                      Row{"widened_negative_m", 0, ~0ull}}) {
    EXPECT_TRUE(is_empty_value(Settings(r.diagonal, r.m).optimal_cont_frac_distinct(long_h))) << r.name;
  }
  // One series term more than |D| is searched (and may or may not pass).
  EXPECT_NO_THROW(Settings(-4, 5).optimal_cont_frac_distinct(long_h));
  EXPECT_TRUE(is_empty_value(Settings(0, 10).optimal_cont_frac_distinct({})));
}

TEST(PowerSeriesSearch, SizeTestAndWholeSeriesKept) {
  const auto h = zipf_sample_histogram(5, 800, 2000, 0.8, 3.0, 40);
  const std::vector<double> s = alternating(h, 30);
  for (int diagonal : {0, -1}) {
    // M - 1 coefficients: empty; M: searched.
    const Settings settings(diagonal, 10);
    // A power series has no unused entry zero, so M coefficients are enough here where a histogram
    // needs M + 1 entries.
    EXPECT_TRUE(is_empty_value(settings.optimal_powerseries_to_cont_frac({s.begin(), s.begin() + 9})));
    const std::vector<double> ten(s.begin(), s.begin() + 10);
    // The ten terms are h[1] to h[10] with alternating signs, the series the histogram search
    // builds for M = 10, so both searches must agree bit for bit.
    EXPECT_TRUE(SameValue(Settings(diagonal, 10).optimal_cont_frac_distinct(h),
                          settings.optimal_powerseries_to_cont_frac(ten)));
  }
  // 3 <= M <= 6: F itself, with every input coefficient kept.
  for (unsigned long long m = 3; m <= 6; ++m) {
    // s has 30 coefficients, more than any M here. M limits the degree but does not shorten the
    // stored series.
    const ContinuedFraction r = Settings(0, m).optimal_powerseries_to_cont_frac(s);
    if (!r.cf_coeffs.empty()) {
      EXPECT_EQ(r.ps_coeffs.size(), s.size());
      EXPECT_EQ(r.cf_coeffs.size(), s.size());
      EXPECT_EQ(r.degree, m);
    }
    const ContinuedFraction full(s, 0, m);
    std::vector<double> curve;
    full.extrapolate_distinct(100.0, 0.05, curve);
    // The search must return a fraction exactly when the curve of the full one passes, so
    // rejections are checked as well as successes.
    EXPECT_EQ(!r.cf_coeffs.empty(), check_estimates(curve));
  }
  // |D| = 3 is below M = 5, so it is the three coefficients, two short of M, that leave this
  // empty.
  EXPECT_TRUE(is_empty_value(Settings(-3, 5).optimal_powerseries_to_cont_frac({1, 2, 3})));
}

TEST(Search, RealisticHistogramGivesAnAcceptableApproximant) {
  const auto h = zipf_sample_histogram(2, 3000, 6000, 0.8, 5.0, 120);
  const ContinuedFraction r = Settings(-1, 100).optimal_cont_frac_distinct(h);
  ASSERT_FALSE(r.cf_coeffs.empty());
  EXPECT_EQ(r.diagonal, -1);
  // The schedule for M = 100 runs over 8, 10, ..., 100, so an odd degree could not have come from
  // it.
  EXPECT_EQ(r.degree % 2, 0u);
  std::vector<double> curve;
  // Uses the search's own bound and step, so this is the curve on which the fraction was accepted.
  r.extrapolate_distinct(100.0, 0.05, curve);
  EXPECT_TRUE(check_estimates(curve));
  // t f(t) is the number of new items in t more samples of the same size:
  // at t = 1 it lies between 0 and the singleton count's order.
  EXPECT_GT(r(1.0), 0.0);
  EXPECT_LT(r(1.0), 2 * h[1]);
  // Deterministic: the same call gives the same bits.
  EXPECT_TRUE(SameValue(r, Settings(-1, 100).optimal_cont_frac_distinct(h)));
}

}  // namespace

/*
 * Checks that one call searching many histograms gives exactly what separate single-search calls
 * give. The first test packs histograms and their settings end to end, makes the single call, then
 * walks the packed results with running positions while recomputing each histogram's answer on its
 * own. The second covers calls that must be refused and a call that leaves out the power series.
 * Output slots are filled beforehand with canaries or -7, so a slot that was not written can be
 * recognised.
 */
#include <cstdlib>

#include "host_interface/lumaris.h"
#include "host_interface/many_searches.h"
#include "sample_histograms.h"
#include "test_support.h"

namespace {

// What one histogram's searches gave, through either entry point.
struct Found {
  // accepted is the 1-based position of the setting that succeeded, with 0 for none.
  int accepted = 0, diagonal = 0, degree = 0;
  std::vector<double> ps, cf, off;
};

// The settings one after another through c_continued_fraction_estimate:
// the reference the many-search call must reproduce bit for bit.
Found one_by_one(const std::vector<double> &h, const std::vector<int> &diagonals,
                 const std::vector<int> &max_degrees, int tries) {
  Found f;
  const int size = static_cast<int>(h.size());
  for (int k = 0; k < tries; ++k) {
    // Fresh buffers for each try, so nothing written by a rejected setting can reach the result.
    std::vector<double> ps(size + 1), cf(size + 1), off(size + 1);
    int ps_size = 0, cf_size = 0, diagonal = 0, degree = 0, valid = 0;
    c_continued_fraction_estimate(h.data(), &size, &diagonals[k], &max_degrees[k], ps.data(),
                                  &ps_size, cf.data(), &cf_size, off.data(), &diagonal, &degree,
                                  &valid);
    // The first valid setting ends the loop, so later ones are not tried even if they would
    // succeed as well.
    if (valid) {
      f.accepted = k + 1;
      f.diagonal = diagonal;
      f.degree = degree;
      f.ps.assign(ps.begin(), ps.begin() + ps_size);
      f.cf.assign(cf.begin(), cf.begin() + cf_size);
      // The entry point reports no offset count; it follows from the diagonal it returns, as its
      // absolute value.
      f.off.assign(off.begin(), off.begin() + std::abs(diagonal));
      return f;
    }
  }
  // Nothing was accepted: all counts stay 0 and the vectors empty, which is also what the
  // many-search results are compared with.
  return f;
}

TEST(ManySearches, EachHistogramGetsTheFirstAcceptedSettingBitForBit) {
  // Histograms that succeed at once, only at a fallback setting, or never.
  std::vector<std::vector<double>> hs;
  for (std::uint64_t seed = 1; seed <= 12; ++seed) {
    hs.push_back(zipf_sample_histogram(seed, 400 + 150 * seed, 300 * seed, 0.6 + 0.06 * seed,
                                       3.0, 40));
  }
  hs.push_back(std::vector<double>(41, 0.0));  // no item: nothing accepted
  // The twelve seeded histograms take indices 0 to 11, so this is the one just added; its only
  // nonzero entry is at index 1.
  hs[12][1] = 5;
  const std::vector<int> diagonals = {0, -1, -1, -1}, max_degrees = {40, 40, 6, 4};
  // One offset slot per histogram is enough because no diagonal here exceeds 1 in absolute value;
  // 41 is the length of the longest histogram.
  const int K = 4, stride = 41, offsets = 1;
  std::vector<double> all;
  // Each histogram's settings right after the previous one's; some
  // histograms try the first setting only.
  std::vector<int> sizes, tries, dd, mm;
  for (std::size_t i = 0; i < hs.size(); ++i) {
    all.insert(all.end(), hs[i].begin(), hs[i].end());
    sizes.push_back(static_cast<int>(hs[i].size()));
    // Histograms 4 and 9 get one setting and the other eleven get four, 46 in total, so dd and mm
    // cannot be indexed as i * K.
    tries.push_back(i % 5 == 4 ? 1 : K);
    dd.insert(dd.end(), diagonals.begin(), diagonals.begin() + tries.back());
    mm.insert(mm.end(), max_degrees.begin(), max_degrees.begin() + tries.back());
  }
  const int n = static_cast<int>(hs.size()), keep = 1;
  // Room for 13 * 41 = 533 values in ps and cf, though the results are packed and need not start
  // at multiples of the stride.
  std::vector<double> ps(n * stride, kCanary), cf(n * stride, kCanary), off(n * offsets, kCanary);
  std::vector<int> ps_sizes(n, -7), cf_sizes(n, -7), diag(n, -7), degree(n, -7), accepted(n, -7);
  int valid = -7;
  c_continued_fraction_estimates(&n, all.data(), sizes.data(), tries.data(), dd.data(), mm.data(),
                                 &stride, &offsets, &keep, ps.data(), ps_sizes.data(), cf.data(),
                                 cf_sizes.data(), off.data(), diag.data(), degree.data(),
                                 accepted.data(), &valid);
  ASSERT_EQ(valid, 1);
  int fallbacks = 0, nothing = 0;
  std::size_t ps_at = 0, cf_at = 0, off_at = 0;  // each approximant right after the last
  for (int i = 0; i < n; ++i) {
    const Found f = one_by_one(hs[i], diagonals, max_degrees, tries[i]);
    // Stops at the first mismatch, since the positions of all following approximants depend on
    // this one.
    ASSERT_EQ(accepted[i], f.accepted) << i;
    fallbacks += f.accepted > 1;
    nothing += f.accepted == 0;
    EXPECT_EQ(diag[i], f.diagonal) << i;
    EXPECT_EQ(degree[i], f.degree) << i;
    EXPECT_EQ(ps_sizes[i], static_cast<int>(f.ps.size())) << i;
    EXPECT_EQ(cf_sizes[i], static_cast<int>(f.cf.size())) << i;
    // Moves the position past count values and returns the slice just passed. The count comes from
    // the reference result, so a histogram with nothing accepted contributes an empty slice and
    // leaves the position where it was.
    const auto next = [](const std::vector<double> &v, std::size_t &from, std::size_t count) {
      from += count;
      return std::vector<double>(v.begin() + (from - count), v.begin() + from);
    };
    EXPECT_TRUE(SameDoubles(f.ps, next(ps, ps_at, f.ps.size()))) << i;
    EXPECT_TRUE(SameDoubles(f.cf, next(cf, cf_at, f.cf.size()))) << i;
    EXPECT_TRUE(SameDoubles(f.off, next(off, off_at, f.off.size()))) << i;
  }
  // Nothing past the last approximant.
  EXPECT_EQ(cf[cf_at], kCanary);
  EXPECT_EQ(ps[ps_at], kCanary);
  // The fixture exercises all three outcomes.
  EXPECT_GT(fallbacks, 0);
  EXPECT_GT(nothing, 0);
}

TEST(ManySearches, RefusesNegativeCountsAndResultsLargerThanTheStrides) {
  const auto h = zipf_sample_histogram(3, 800, 2000, 0.8, 3.0, 40);
  const int n = 1, size = static_cast<int>(h.size()), tries = 1, diagonal = -1, max_degree = 40;
  // With keep at 0 the power series is not wanted, which is why the calls below pass a null
  // pointer for it.
  const int keep = 0, offsets = 1;
  std::vector<double> cf(64, kCanary), off(4, kCanary);
  int ps_size = -7, cf_size = -7, d = -7, degree = -7, accepted = -7, valid = -7;
  // A stride of 2 holds no accepted approximant of this histogram.
  const int small = 2;
  c_continued_fraction_estimates(&n, h.data(), &size, &tries, &diagonal, &max_degree, &small,
                                 &offsets, &keep, nullptr, &ps_size, cf.data(), &cf_size,
                                 off.data(), &d, &degree, &accepted, &valid);
  EXPECT_EQ(valid, 0);
  // The refusal shows in valid alone: the per-histogram result and the coefficient buffer keep
  // their presets.
  EXPECT_EQ(accepted, -7);
  EXPECT_EQ(cf[0], kCanary);
  const int negative = -1, stride = 41;
  // Same arguments with ample stride, but the histogram's length is -1.
  c_continued_fraction_estimates(&n, h.data(), &negative, &tries, &diagonal, &max_degree,
                                 &stride, &offsets, &keep, nullptr, &ps_size, cf.data(), &cf_size,
                                 off.data(), &d, &degree, &accepted, &valid);
  EXPECT_EQ(valid, 0);
  // With room and without the power series: found, ps not written.
  c_continued_fraction_estimates(&n, h.data(), &size, &tries, &diagonal, &max_degree, &stride,
                                 &offsets, &keep, nullptr, &ps_size, cf.data(), &cf_size,
                                 off.data(), &d, &degree, &accepted, &valid);
  EXPECT_EQ(valid, 1);
  // This is the position of the only setting tried, not a flag.
  EXPECT_EQ(accepted, 1);
  // The size is still written, as 0 in place of the preset -7.
  EXPECT_EQ(ps_size, 0);
  EXPECT_GT(cf_size, 0);
}

}  // namespace

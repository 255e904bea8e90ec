// The quotient-difference expansion and the reciprocal series produced on
// demand, and the search's stop at a coefficient that is not finite: bit
// for bit what the whole expansion and the literal search give, on every
// kernel table this CPU runs; and, on long inputs whose answer needs
// little, how much of the expansion the search computes (counted through a
// kernel table that counts, never timed).
#include "common/strict_fp.h"

#include <algorithm>
#include <cmath>
#include <random>

#include "approximation/continued_fraction_approximation.h"
#include "approximation/search.h"
#include "continued_fraction/quotient_difference.h"
#include "kernels/kernel_table.h"
#include "kernels/series_rows.h"
#include "reference/literal.h"
#include "sample_histograms.h"
#include "test_support.h"

namespace {

std::vector<const KernelTable *> runnable_tables() {
  std::vector<const KernelTable *> out;
  for (const KernelTable *k : kernel_tables())
    if (k->runs_here()) out.push_back(k);
  return out;
}

// Series that break the tables: zeros (an infinite or NaN q), runs of
// equal ratios (a zero e), single NaNs and infinities, and ordinary terms.
std::vector<double> awkward_series(std::mt19937_64 &rng, std::size_t n) {
  std::vector<double> p(n);
  const int kind = static_cast<int>(rng() % 4);
  for (std::size_t j = 0; j < n; ++j) {
    switch (kind) {
      case 0: p[j] = static_cast<double>(rng() % 3); break;
      case 1: p[j] = std::pow(2.0, static_cast<double>(j % 5)); break;
      case 2: p[j] = (rng() % 16 == 0) ? 0.0 : unit_uniform(rng) - 0.4; break;
      default: p[j] = unit_uniform(rng) + 0.05; break;
    }
  }
  if (rng() % 4 == 0) p[rng() % n] = (rng() % 2) ? kNaN : -kInf;
  return p;
}

// The next length asked for: mostly a few terms more, sometimes none,
// sometimes a long jump (bands of every width, vectors and remainders).
std::size_t next_length(std::mt19937_64 &rng, std::size_t have) {
  switch (rng() % 4) {
    case 0: return have;
    case 1: return have + 1 + rng() % 80;
    default: return have + rng() % 5;
  }
}

// Each extension reads the series from a fresh copy of exactly the terms it
// may read, freed afterwards: a read past them or through an earlier
// pointer is a heap error under the sanitizers.
TEST(OnDemand, ExpansionInPiecesEqualsTheWholeExpansionOnEveryTable) {
  for (const KernelTable *k : runnable_tables()) {
    SCOPED_TRACE(k->name);
    std::mt19937_64 rng(9101);
    for (int trial = 0; trial < 400; ++trial) {
      const std::size_t n = 1 + rng() % 260;
      const std::vector<double> p = awkward_series(rng, n);
      const std::vector<double> whole = literal::quotient_difference(p);
      QuotientDifferenceExpansion pieces(p.data(), n, *k);
      for (std::size_t want = 1; pieces.coefficients().size() < n;) {
        want = next_length(rng, want);
        const std::vector<double> terms(p.begin(), p.begin() + std::min(want, n));
        pieces.extend(want, terms.data());
        const std::vector<double> &c = pieces.coefficients();
        ASSERT_EQ(c.size(), std::min(std::max<std::size_t>(want, 1), n)) << "trial " << trial;
        ASSERT_TRUE(SameDoubles({whole.begin(), whole.begin() + c.size()}, c))
            << "trial " << trial << " n " << n << " after extending to " << want;
      }
    }
  }
}

TEST(OnDemand, ReciprocalSeriesInPiecesEqualsTheWholeSeriesOnEveryTable) {
  for (const KernelTable *k : runnable_tables()) {
    SCOPED_TRACE(k->name);
    std::mt19937_64 rng(9102);
    for (int trial = 0; trial < 400; ++trial) {
      const std::size_t n = 1 + rng() % 200;
      const std::vector<double> c = awkward_series(rng, n);
      const std::vector<double> whole = literal::reciprocal(c);
      ReciprocalSeries pieces(c.data(), n, *k);
      for (std::size_t want = 1; pieces.values().size() < n;) {
        want = next_length(rng, want);
        pieces.extend(want);
        const std::vector<double> &r = pieces.values();
        ASSERT_GE(r.size(), std::min(want, n)) << "trial " << trial;
        ASSERT_LE(r.size(), n) << "trial " << trial;
        ASSERT_TRUE(SameDoubles({whole.begin(), whole.begin() + r.size()}, r))
            << "trial " << trial << " n " << n;
      }
    }
  }
}

// Histograms poisoned from a random entry on (zeros, a NaN, an infinity),
// at largest degrees whose candidates span several windows, so that the
// search stops in any window, against the literal search that judges
// every candidate; and power series longer than M against their cut to M
// entries (for M >= 7 no candidate reads past term M).
TEST(OnDemand, SearchesStoppedEarlyMatchTheLiteralSearchOnEveryTable) {
  std::mt19937_64 rng(9103);
  const std::vector<const KernelTable *> tables = runnable_tables();
  for (int trial = 0; trial < 40; ++trial) {
    const unsigned long long m = 30 + rng() % 70;
    std::vector<double> h = zipf_sample_histogram(rng(), 300 + rng() % 3000, 500 + rng() % 8000,
                                                  0.5 + unit_uniform(rng), 1.0 + rng() % 6, m + 1);
    const std::size_t from = 2 + rng() % (m - 1);
    const int poison = static_cast<int>(rng() % 3);
    for (std::size_t j = from; j < h.size(); ++j) h[j] = 0.0;
    if (poison == 1) h[from] = kNaN;
    if (poison == 2) h[from] = kInf;
    for (int diagonal : {0, -1, 1, -2}) {
      const ContinuedFraction expected = from_literal(literal::search_histogram(diagonal, m, h));
      for (const KernelTable *k : tables) {
        ASSERT_TRUE(SameValue(expected, search_histogram(ContinuedFractionApproximation(diagonal, m),
                                                         h, *k)))
            << k->name << " trial " << trial << " M " << m << " D " << diagonal << " poisoned from "
            << from;
      }
    }
  }
  for (int trial = 0; trial < 200; ++trial) {
    const unsigned long long m = 7 + rng() % 40;
    std::vector<double> c = awkward_series(rng, m + rng() % 300);
    const std::vector<double> cut(c.begin(), c.begin() + static_cast<std::ptrdiff_t>(m));
    for (int diagonal : {0, -1, 2, -3}) {
      const ContinuedFractionApproximation settings(diagonal, m);
      const ContinuedFraction expected = from_literal(literal::search_powerseries(diagonal, m, cut));
      for (const KernelTable *k : tables) {
        ASSERT_TRUE(SameValue(expected, search_powerseries(settings, c, *k)))
            << k->name << " trial " << trial << " M " << m << " D " << diagonal;
      }
    }
  }
}

// A kernel table that does what the selected one does and counts: the band
// slots of the quotient-difference table computed, the longest candidate
// judged, and the reciprocal series' terms summed.
struct Work {
  unsigned long long band_slots = 0;
  unsigned long long longest_candidate = 0;
  unsigned long long reciprocal_terms = 0;
};
Work counted;

KernelTable counting_table() {
  KernelTable t = selected_kernels();
  t.name = "counting";
  t.first_accepted = [](const FractionView &f, const std::uint64_t *terms, std::size_t count,
                        const double *x, std::size_t points) {
    if (count > 0) counted.longest_candidate = std::max<unsigned long long>(
        counted.longest_candidate, terms[count - 1]);
    return selected_kernels().first_accepted(f, terms, count, x, points);
  };
  t.next_qe_band = [](double *q, double *e, std::size_t q_from, std::size_t e_from,
                      std::size_t to, const double *q0) {
    if (to > q_from) counted.band_slots += to - q_from;
    selected_kernels().next_qe_band(q, e, q_from, e_from, to, q0);
  };
  t.reciprocal_block_sums = [](const double *c, const double *r, std::size_t from,
                                std::size_t k0, double *s) {
    counted.reciprocal_terms =
        std::max<unsigned long long>(counted.reciprocal_terms, k0 + RECIPROCAL_BLOCK);
    selected_kernels().reciprocal_block_sums(c, r, from, k0, s);
  };
  return t;
}

// Index of the first coefficient of the expansion of s (cut to `terms`
// terms, on `diagonal`) that is not finite, or `terms` - |diagonal|.
std::size_t first_not_finite_coefficient(const std::vector<double> &s, int diagonal,
                                         std::size_t terms) {
  const std::vector<double> head(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(terms));
  const ContinuedFraction f(head, diagonal, terms);
  for (std::size_t j = 0; j < f.cf_coeffs.size(); ++j)
    if (!std::isfinite(f.cf_coeffs[j])) return j;
  return f.cf_coeffs.size();
}

// M = 50,000 on zero-padded realistic histograms: accepted at degree 8, the
// search computes the triangle of its first window (degrees 8 to 22) and no
// more, and returns what the search with largest degree 8 returns; with
// nothing accepted it judges no candidate that reads the first coefficient
// that is not finite, and expands at most one step (an eighth, or 256
// terms) past it. The full expansion would compute about M^2 / 4 = 6.25e8
// slots and judge candidates of up to 50,000 terms.
TEST(OnDemand, LongSearchesComputeOnlyWhatTheirCandidatesRead) {
  const KernelTable counting = counting_table();
  const unsigned long long m = 50000;
  const std::vector<double> accepted = large_histogram(1, m + 1);
  const std::vector<double> rejected = large_histogram(3, m + 1);
  for (int diagonal : {0, -1}) {
    SCOPED_TRACE(diagonal);
    counted = Work{};
    const ContinuedFraction found =
        search_histogram(ContinuedFractionApproximation(diagonal, m), accepted, counting);
    EXPECT_EQ(found.degree, 8u);
    EXPECT_TRUE(SameValue(
        from_literal(literal::search_histogram(diagonal, 8, accepted)), found));
    EXPECT_LE(counted.longest_candidate, 22u);
    EXPECT_LE(counted.band_slots, 22u * 22u);
    EXPECT_LE(counted.reciprocal_terms, 23u + RECIPROCAL_BLOCK);

    std::vector<double> s(m);
    for (unsigned long long j = 1; j <= m; ++j) s[j - 1] = (j % 2 ? 1.0 : -1.0) * rejected[j];
    // Far enough for both diagonals (about 540 and 25,700 terms).
    const std::size_t bad = first_not_finite_coefficient(s, diagonal, 30000);
    ASSERT_LT(bad, 30000u);
    counted = Work{};
    const ContinuedFraction none =
        search_histogram(ContinuedFractionApproximation(diagonal, m), rejected, counting);
    EXPECT_TRUE(is_empty_value(none));
    EXPECT_LE(counted.longest_candidate, bad);
    const double reach = static_cast<double>(bad) * 9 / 8 + 256 + 2;
    EXPECT_LE(static_cast<double>(counted.band_slots), reach * reach / 4) << "first bad " << bad;
    if (diagonal < 0) {
      EXPECT_LE(static_cast<double>(counted.reciprocal_terms), reach + RECIPROCAL_BLOCK);
    }
  }
}

// A power series of 10^6 terms on diagonal -1 with largest degree 100: the
// reciprocal series and the expansion stop where the candidates stop, and
// the result is that of the series cut to its first 100 terms.
TEST(OnDemand, LongPowerSeriesSearchReadsOnlyItsCandidatesTerms) {
  const KernelTable counting = counting_table();
  const std::vector<double> h = large_histogram(1, 1000001);
  std::vector<double> series(h.begin() + 1, h.end());
  for (std::size_t j = 1; j < series.size(); j += 2) series[j] = -series[j];
  const std::vector<double> cut(series.begin(), series.begin() + 100);
  counted = Work{};
  const ContinuedFractionApproximation settings(-1, 100);
  const ContinuedFraction found = search_powerseries(settings, series, counting);
  EXPECT_FALSE(found.cf_coeffs.empty());
  EXPECT_TRUE(SameValue(from_literal(literal::search_powerseries(-1, 100, cut)), found));
  EXPECT_LE(counted.longest_candidate, 100u);
  EXPECT_LE(counted.reciprocal_terms, 100u + RECIPROCAL_BLOCK);
  EXPECT_LE(counted.band_slots, 100u * 100u);
}

}  // namespace

// The library against the literal transcription in reference/, bit for bit,
// on seeded random inputs: realistic and adversarial histograms and power
// series (zeros, NaN, infinities, subnormals, huge values), all kinds of
// diagonal and many largest degrees.
#include <climits>
#include <random>

#include "approximation/continued_fraction_approximation.h"
#include "continued_fraction/quotient_difference.h"
#include "host_interface/lumaris.h"
#include "reference/literal.h"
#include "sample_histograms.h"
#include "test_support.h"

namespace {

// Values that break arithmetic: every kind of special double, and ordinary
// counts around them.
double adversarial_value(std::mt19937_64 &rng) {
  static const double specials[] = {0.0,  -0.0, kNaN,    kInf,   -kInf, 4.9e-324, -2.2e-308,
                                    1e300, -1e300, 1e-300, 1.0,  -1.0,  3.0,      0.5};
  // The kind is drawn anew for every value: a quarter are specials, a quarter small counts from 0
  // to 4, and half are signed values scaled by 1e-4 to 1e4. The cast to int comes before the
  // subtraction because rng() is unsigned, and 2 - 4 would wrap to a huge exponent.
  switch (rng() % 4) {
    case 0: return specials[rng() % (sizeof specials / sizeof specials[0])];
    case 1: return static_cast<double>(rng() % 5);
    default: return (unit_uniform(rng) - 0.3) * std::pow(10.0, static_cast<int>(rng() % 9) - 4);
  }
}

std::vector<double> random_histogram(std::mt19937_64 &rng, std::size_t length) {
  std::vector<double> h(length);
  // One kind holds for the whole histogram: arbitrary values, sparse counts that are below 50 in
  // the first four places and below 4 after that, or counts that shrink roughly like 200 / (1 +
  // j).
  const int kind = static_cast<int>(rng() % 3);
  for (std::size_t j = 0; j < length; ++j) {
    if (kind == 0) h[j] = adversarial_value(rng);
    else if (kind == 1) h[j] = static_cast<double>(rng() % (j < 4 ? 50 : 4));  // many zeros
    else h[j] = std::floor(200.0 / (1.0 + j) * unit_uniform(rng) + (rng() % 2));
  }
  return h;
}

// Series that hit the zero divisors of the quotient-difference tables:
// zero coefficients (an infinite or NaN q), runs of equal ratios (a zero e,
// as in the geometric series), and an occasional NaN or infinity.
std::vector<double> zero_divisor_series(std::mt19937_64 &rng, std::size_t n) {
  std::vector<double> s(n);
  const int kind = static_cast<int>(rng() % 4);
  for (std::size_t j = 0; j < n; ++j) {
    switch (kind) {
      case 0: s[j] = static_cast<double>(rng() % 3); break;              // zeros
      // The values run 1, 2, 4, 8, 16 and start again, so neighbouring ratios are all 2 within a
      // run. Their differences are then exactly zero, and the next column of the table divides by
      // them.
      case 1: s[j] = std::pow(2.0, static_cast<double>(j % 5)); break;   // equal ratios
      case 2: s[j] = (rng() % 4 == 0) ? 0.0 : unit_uniform(rng) - 0.5; break;
      default: s[j] = adversarial_value(rng); break;
    }
  }
  // One series in eight also gets a NaN or an infinity at a random place. The remainder by n
  // requires n to be at least 1, which the callers ensure by passing a length plus one or counting
  // from 1.
  if (rng() % 8 == 0) s[rng() % n] = (rng() % 2) ? kNaN : -kInf;
  return s;
}

int random_diagonal(std::mt19937_64 &rng) {
  // 0 and -1 are listed twice so that they are drawn twice as often as the others.
  static const int diagonals[] = {0, 0, -1, -1, 1, 2, -2, 3, -3, 5, -6};
  return diagonals[rng() % (sizeof diagonals / sizeof diagonals[0])];
}

TEST(Differential, QuotientDifferenceAgainstFullTables) {
  // Each test has its own fixed seed, so with the same build the trial number printed by a failure
  // leads back to the same input.
  std::mt19937_64 rng(101);
  for (int trial = 0; trial < 3000; ++trial) {
    const std::size_t n = 1 + rng() % 40;
    std::vector<double> p(n);
    for (double &x : p) x = (trial % 3 == 0) ? adversarial_value(rng) : unit_uniform(rng) + 0.1;
    std::vector<double> fast;
    quotient_difference(p, fast);
    ASSERT_TRUE(SameDoubles(literal::quotient_difference(p), fast)) << "trial " << trial;
  }
}

TEST(Differential, ConstructionAndEvaluation) {
  std::mt19937_64 rng(202);
  for (int trial = 0; trial < 3000; ++trial) {
    const std::size_t n = 1 + rng() % 30;
    std::vector<double> s(n);
    for (double &x : s) x = (trial % 2) ? adversarial_value(rng) : unit_uniform(rng) - 0.4;
    const int diagonal = random_diagonal(rng);
    // The constructor throws when the series has no more than |diagonal| terms, so such draws are
    // passed over here; the refusal has its own test.
    if (static_cast<std::size_t>(std::abs(diagonal)) >= n) continue;
    // The degree ranges from 0 to n + 3, so it can lie below, at or beyond the number of terms.
    // Both sides have to carry it along and evaluate accordingly.
    const unsigned long long degree = rng() % (n + 4);
    const literal::Fraction ref = literal::construct(s, diagonal, degree);
    const ContinuedFraction lib(s, diagonal, degree);
    ASSERT_TRUE(SameValue(from_literal(ref), lib)) << "trial " << trial;
    for (double x : {0.0, -0.0, 0.05, 1.0, 37.5, kNaN, -2.0, 1e300}) {
      ASSERT_TRUE(SameDouble(literal::evaluate(ref, x), lib(x))) << "trial " << trial << " x " << x;
    }
  }
}

TEST(Differential, HistogramSearch) {
  std::mt19937_64 rng(303);
  static const unsigned long long degrees[] = {0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 15, 16, 21, 30};
  for (int trial = 0; trial < 2500; ++trial) {
    const unsigned long long m = degrees[rng() % (sizeof degrees / sizeof degrees[0])];
    // One trial in four uses a realistic histogram. The random ones have m to m + 2 entries, and
    // as h[0] is no count, m = 5 leaves 4 to 6 usable counts: one too few, just enough, or one to
    // spare.
    const std::vector<double> h =
        trial % 4 == 0 ? zipf_sample_histogram(rng(), 200 + rng() % 3000, 300 + rng() % 6000,
                                               0.5 + unit_uniform(rng), 1.0 + rng() % 10, m + 2)
                       : random_histogram(rng, m + rng() % 3);
    const int diagonal = random_diagonal(rng);
    ASSERT_TRUE(SameValue(from_literal(literal::search_histogram(diagonal, m, h)),
                          ContinuedFractionApproximation(diagonal, m).optimal_cont_frac_distinct(h)))
        << "trial " << trial << " M " << m << " D " << diagonal;
  }
}

TEST(Differential, PowerSeriesSearch) {
  std::mt19937_64 rng(404);
  for (int trial = 0; trial < 1500; ++trial) {
    const unsigned long long m = rng() % 16;
    std::vector<double> c = random_histogram(rng, m + rng() % 6);
    // Turns the counts into an alternating series, so {3, 2, 1} becomes {3, -2, 1}. Here index 0
    // is already the first coefficient, unlike in a histogram.
    for (std::size_t j = 1; j < c.size(); j += 2) c[j] = -c[j];
    const int diagonal = random_diagonal(rng);
    ASSERT_TRUE(SameValue(from_literal(literal::search_powerseries(diagonal, m, c)),
                          ContinuedFractionApproximation(diagonal, m).optimal_powerseries_to_cont_frac(c)))
        << "trial " << trial << " M " << m << " D " << diagonal;
  }
}

TEST(Differential, RealisticSearchesAtLargeDegrees) {
  std::mt19937_64 rng(505);
  for (int trial = 0; trial < 60; ++trial) {
    const unsigned long long m = trial % 3 == 0 ? 100 : 40 + rng() % 30;
    const auto h = zipf_sample_histogram(rng(), 1000 + rng() % 4000, 2000 + rng() % 8000,
                                         0.6 + 0.6 * unit_uniform(rng), 1.0 + rng() % 10, m + 1);
    for (int diagonal : {0, -1}) {
      ASSERT_TRUE(SameValue(from_literal(literal::search_histogram(diagonal, m, h)),
                            ContinuedFractionApproximation(diagonal, m).optimal_cont_frac_distinct(h)))
          << "trial " << trial << " M " << m << " D " << diagonal;
    }
  }
}

TEST(Differential, HostGrid) {
  std::mt19937_64 rng(606);
  for (int trial = 0; trial < 3000; ++trial) {
    const int size = static_cast<int>(rng() % 12);
    // The extra element gives cf.data() something to point at even when size is 0. Eight offsets
    // are enough, as the diagonals drawn below reach at most 6 in magnitude.
    std::vector<double> cf(size + 1), off(8);
    for (double &x : cf) x = (trial % 3 == 0) ? adversarial_value(rng) : unit_uniform(rng) - 0.5;
    for (double &x : off) x = unit_uniform(rng) - 0.5;
    int diagonal = random_diagonal(rng);
    if (std::abs(diagonal) > 8) diagonal = 0;
    const int degree = static_cast<int>(rng() % 16) - 2;
    const double start = (rng() % 2) ? 0.0 : unit_uniform(rng) * 3 - 1;
    // The added 0.01 keeps a draw near zero from producing an enormous grid.
    const double step = 0.01 + unit_uniform(rng);
    const double max_value = start + unit_uniform(rng) * 40;
    const std::vector<double> ref = literal::host_extrapolate(
        {cf.begin(), cf.begin() + size}, {off.begin(), off.begin() + std::abs(diagonal)}, diagonal,
        degree, start, step, max_value);
    std::vector<double> out(ref.size() + 1, -1.0);
    int n = -1;
    c_extrapolate_distinct(cf.data(), &size, off.data(), &diagonal, &degree, &start, &step,
                           &max_value, out.data(), &n);
    // This has to come before the resize: n starts at -1, which no reference size can equal, so an
    // entry point that never sets it stops here and -1 is never converted to a huge length.
    ASSERT_EQ(n, static_cast<int>(ref.size())) << "trial " << trial;
    out.resize(n);
    ASSERT_TRUE(SameDoubles(ref, out)) << "trial " << trial;
  }
}

// Every diagonal a series of n terms allows, every degree from 0 to past
// the end: construction, evaluation and truncation against the reference.
TEST(Differential, EveryDiagonalAndDegree) {
  std::mt19937_64 rng(707);
  static const double points[] = {0.0, -0.0, 0.05, 0.5, 1.0, 99.99999999999646, -3.0, kInf, kNaN};
  int constructions = 0;
  for (std::size_t n = 1; n <= 22; ++n) {
    // Covers the 2n - 1 diagonals from -(n - 1) to n - 1, exactly those the constructor accepts.
    // The casts are needed because negating the unsigned n would wrap.
    for (int diagonal = -static_cast<int>(n) + 1; diagonal < static_cast<int>(n); ++diagonal) {
      for (int rep = 0; rep < 3; ++rep, ++constructions) {
        // The three repetitions use a series prone to zero divisors, one of zeros throughout, and
        // one of ordinary random values, which is filled in below.
        const std::vector<double> s = rep == 0 ? zero_divisor_series(rng, n)
                                      : rep == 1 ? std::vector<double>(n, 0.0)
                                                 : std::vector<double>();
        std::vector<double> series = s;
        if (rep == 2) {
          series.resize(n);
          for (double &x : series) x = unit_uniform(rng) - 0.3;
        }
        // Two more than the series has terms, so the cuts to n + 1 and n + 2 further down exercise
        // extension with zeros, while the smaller ones shorten the arrays, down to nothing at 0.
        const unsigned long long degree = n + 2;
        const literal::Fraction ref = literal::construct(series, diagonal, degree);
        const ContinuedFraction lib(series, diagonal, degree);
        ASSERT_TRUE(SameValue(from_literal(ref), lib)) << "n " << n << " D " << diagonal;
        for (unsigned long long d = 0; d <= degree; ++d) {
          const literal::Fraction ref_cut = literal::truncate_degree(ref, d);
          const ContinuedFraction lib_cut = ContinuedFraction::truncate_degree(lib, d);
          ASSERT_TRUE(SameValue(from_literal(ref_cut), lib_cut))
              << "n " << n << " D " << diagonal << " cut to " << d;
          for (double x : points) {
            ASSERT_TRUE(SameDouble(literal::evaluate(ref_cut, x), lib_cut(x)))
                << "n " << n << " D " << diagonal << " degree " << d << " x " << x;
          }
        }
      }
    }
  }
  // The diagonals add up to 1 + 3 + ... + 43 = 22 * 22 = 484 over all n, times three repetitions:
  // 1452. A changed loop bound that silently drops cases shows up here.
  EXPECT_EQ(constructions, 3 * 22 * 22);
}

// The class-level curve on random grids, NaN bounds and steps included.
TEST(Differential, ClassExtrapolation) {
  std::mt19937_64 rng(808);
  for (int trial = 0; trial < 2000; ++trial) {
    const std::size_t n = 1 + rng() % 14;
    const std::vector<double> s = zero_divisor_series(rng, n);
    // The magnitude is at most n - 1, so the constructor accepts every draw and no trial has to be
    // skipped.
    const int diagonal = static_cast<int>(rng() % n) * ((rng() % 2) ? 1 : -1);
    const unsigned long long degree = rng() % (n + 3);
    const literal::Fraction ref = literal::construct(s, diagonal, degree);
    const ContinuedFraction lib(s, diagonal, degree);
    // Every 50th step and every 37th bound is NaN. Both fall together at trials 0 and 1850, so
    // each is tested alone and in combination.
    const double step = trial % 50 == 0 ? kNaN : 0.01 + unit_uniform(rng) * 2;
    const double max_value = trial % 37 == 0 ? kNaN : unit_uniform(rng) * 60 - 2;
    // The reference is never given these two values, so the curves can only match if
    // extrapolate_distinct discards what the vector held before.
    std::vector<double> curve = {1.0, 2.0};
    lib.extrapolate_distinct(max_value, step, curve);
    ASSERT_TRUE(SameDoubles(literal::extrapolate(ref, max_value, step), curve)) << "trial " << trial;
  }
}

// c_calculate_continued_fraction on assembled fractions of every shape:
// sizes 0 to 12, every diagonal up to 8 either way, degrees from INT_MIN to
// INT_MAX, special coefficients and points.
TEST(Differential, CalculateEntryPoint) {
  std::mt19937_64 rng(909);
  static const int extreme_degrees[] = {INT_MIN, -2, -1, INT_MAX};
  for (int trial = 0; trial < 6000; ++trial) {
    const int size = static_cast<int>(rng() % 13);
    const std::vector<double> cf = trial % 3 ? zero_divisor_series(rng, size + 1)
                                             : std::vector<double>(size + 1, 0.0);
    std::vector<double> off(8);
    for (double &x : off) x = (trial % 4 == 0) ? adversarial_value(rng) : unit_uniform(rng) - 0.5;
    int diagonal = static_cast<int>(rng() % 17) - 8;
    int degree = rng() % 5 == 0 ? extreme_degrees[rng() % 4] : static_cast<int>(rng() % 24) - 2;
    const double x = rng() % 3 == 0 ? adversarial_value(rng) : unit_uniform(rng) * 100;
    literal::Fraction f;
    // The reference gets only the first size coefficients and |diagonal| offsets, whereas the
    // entry point receives the longer arrays. If it used an element beyond those limits, the
    // results could differ.
    f.cf_coeffs.assign(cf.begin(), cf.begin() + size);
    f.offset_coeffs.assign(off.begin(), off.begin() + std::abs(diagonal));
    f.diagonal = diagonal;
    // Widening keeps the sign and the second cast then wraps, so -1 becomes 2^64 - 1. The
    // reference therefore sees a negative degree as an extremely large one, and the entry point
    // has to give the same result.
    f.degree = static_cast<unsigned long long>(static_cast<long long>(degree));
    double result = 0.0;
    c_calculate_continued_fraction(cf.data(), &size, off.data(), &diagonal, &degree, &x, &result);
    ASSERT_TRUE(SameDouble(literal::evaluate(f, x), result))
        << "trial " << trial << " size " << size << " D " << diagonal << " degree " << degree;
  }
}

// What the estimation entry points write, value for value, against the
// reference search, with canaries past every array: all diagonals from -7
// to 7 and beyond any input, largest degrees from negative to past the
// input, realistic and adversarial inputs.
struct HostCall {
  // Each array gets one slot more than the call may fill, and everything starts as a canary. The
  // integers start at -7, which is neither a possible size nor a possible flag, so a size or flag
  // left unwritten is noticed.
  explicit HostCall(std::size_t room, std::size_t offsets)
      : ps(room + 1, kCanary), cf(room + 1, kCanary), off(offsets + 1, kCanary) {}
  std::vector<double> ps, cf, off;
  int ps_size = -7, cf_size = -7, diagonal = -7, degree = -7, valid = -7;
};

::testing::AssertionResult SameHostResult(const literal::Fraction &ref, const HostCall &o) {
  const bool found = !ref.cf_coeffs.empty();
  if (o.valid != (found ? 1 : 0)) return ::testing::AssertionFailure() << "valid " << o.valid;
  if (o.ps_size != static_cast<int>(ref.ps_coeffs.size()) ||
      o.cf_size != static_cast<int>(ref.cf_coeffs.size()))
    return ::testing::AssertionFailure() << "sizes " << o.ps_size << "/" << o.cf_size;
  if (o.diagonal != ref.diagonal || o.degree != static_cast<int>(ref.degree))
    return ::testing::AssertionFailure() << "diagonal/degree " << o.diagonal << "/" << o.degree;
  const auto exactly = [](const std::vector<double> &expected, const std::vector<double> &out) {
    // Pads the expected values with canaries to the full output length, so one comparison covers
    // both the values and the untouched rest. With 3 values in 6 slots, the last three must still
    // be canaries; with an empty result, all six must be.
    std::vector<double> want = expected;
    want.resize(out.size(), kCanary);  // everything past the values untouched
    return SameDoubles(want, out);
  };
  if (auto r = exactly(ref.ps_coeffs, o.ps); !r) return r << " (ps_coeffs_out)";
  if (auto r = exactly(ref.cf_coeffs, o.cf); !r) return r << " (cf_coeffs_out)";
  if (auto r = exactly(ref.offset_coeffs, o.off); !r) return r << " (offset_coeffs_out)";
  return ::testing::AssertionSuccess();
}

int host_diagonal(std::mt19937_64 &rng) {
  // One draw in twenty takes a diagonal far beyond any input used here, including both ends of the
  // int range; the rest lie between -7 and 7.
  static const int extremes[] = {INT_MIN, INT_MAX, -40, 40};
  return rng() % 20 == 0 ? extremes[rng() % 4] : static_cast<int>(rng() % 15) - 7;
}

TEST(Differential, EstimationEntryPoints) {
  std::mt19937_64 rng(1010);
  int found[2] = {0, 0};
  for (int trial = 0; trial < 4000; ++trial) {
    const int m = rng() % 25 == 0 ? -1 : static_cast<int>(rng() % 24);
    const std::size_t length = static_cast<std::size_t>(std::max(m, 0)) + rng() % 4;
    // trial % 4 picks the input and trial % 2 the entry point. Realistic counts therefore reach
    // both searches, while zero-divisor series go only to the histogram search and random
    // histograms only to the power-series search.
    const bool realistic = trial % 4 < 2;
    std::vector<double> input =
        realistic ? zipf_sample_histogram(rng(), 200 + rng() % 2000, 300 + rng() % 5000,
                                          0.5 + unit_uniform(rng), 1.0 + rng() % 10, length + 1)
        : trial % 4 == 2 ? zero_divisor_series(rng, length + 1)
                         : random_histogram(rng, length);
    // The power series of a histogram starts at h[1]: h[0] is no count.
    if (realistic && trial % 2 == 1) input.erase(input.begin());
    int diagonal = host_diagonal(rng);
    // Widened before abs because the magnitude of INT_MIN does not fit in an int. The cap at the
    // input size keeps such a diagonal from asking for some two billion offsets, and also limits
    // what the call may write there.
    const std::size_t offsets = std::min<std::size_t>(std::abs(static_cast<long long>(diagonal)),
                                                      input.size());
    const int size = static_cast<int>(input.size());
    const unsigned long long wide = static_cast<unsigned long long>(static_cast<long long>(m));
    // The input can be empty, when m is 0 and the random histogram has length 0; the arrays still
    // get one slot besides the canary.
    const std::size_t room = std::max<std::size_t>(input.size(), 1);
    if (trial % 2 == 0) {
      HostCall o(room, offsets);
      c_continued_fraction_estimate(input.data(), &size, &diagonal, &m, o.ps.data(), &o.ps_size,
                                    o.cf.data(), &o.cf_size, o.off.data(), &o.diagonal, &o.degree,
                                    &o.valid);
      ASSERT_TRUE(SameHostResult(literal::search_histogram(diagonal, wide, input), o))
          << "histogram trial " << trial << " M " << m << " D " << diagonal;
      // valid has just been checked to be 0 or 1, so the sum counts the searches that found an
      // approximant.
      found[0] += o.valid;
    } else {
      for (std::size_t j = 1; j < input.size(); j += 2) input[j] = -input[j];
      HostCall o(room, offsets);
      c_powerseries_to_cont_frac(&diagonal, &m, input.data(), &size, o.ps.data(), &o.ps_size,
                                 o.cf.data(), &o.cf_size, o.off.data(), &o.diagonal, &o.degree,
                                 &o.valid);
      ASSERT_TRUE(SameHostResult(literal::search_powerseries(diagonal, wide, input), o))
          << "power-series trial " << trial << " M " << m << " D " << diagonal;
      found[1] += o.valid;
    }
  }
  // Both kinds of result are compared: found approximants and empty ones.
  EXPECT_GT(found[0], 50);
  EXPECT_GT(found[1], 50);
}

}  // namespace

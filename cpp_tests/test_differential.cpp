// The library against the literal transcription in reference/, bit for bit,
// on seeded random inputs: realistic and adversarial histograms and power
// series (zeros, NaN, infinities, subnormals, huge values), all kinds of
// diagonal and many largest degrees.
#include <random>

#include "approximation/continued_fraction_approximation.h"
#include "continued_fraction/quotient_difference.h"
#include "host_interface/lumaris.h"
#include "reference/literal.h"
#include "sample_histograms.h"
#include "test_support.h"

namespace {

ContinuedFraction from_literal(const literal::Fraction &f) {
  ContinuedFraction v = assembled(f.cf_coeffs, f.offset_coeffs, f.diagonal, f.degree);
  v.ps_coeffs = f.ps_coeffs;
  return v;
}

// Values that break arithmetic: every kind of special double, and ordinary
// counts around them.
double adversarial_value(std::mt19937_64 &rng) {
  static const double specials[] = {0.0,  -0.0, kNaN,    kInf,   -kInf, 4.9e-324, -2.2e-308,
                                    1e300, -1e300, 1e-300, 1.0,  -1.0,  3.0,      0.5};
  switch (rng() % 4) {
    case 0: return specials[rng() % (sizeof specials / sizeof specials[0])];
    case 1: return static_cast<double>(rng() % 5);
    default: return (unit_uniform(rng) - 0.3) * std::pow(10.0, static_cast<int>(rng() % 9) - 4);
  }
}

std::vector<double> random_histogram(std::mt19937_64 &rng, std::size_t length) {
  std::vector<double> h(length);
  const int kind = static_cast<int>(rng() % 3);
  for (std::size_t j = 0; j < length; ++j) {
    if (kind == 0) h[j] = adversarial_value(rng);
    else if (kind == 1) h[j] = static_cast<double>(rng() % (j < 4 ? 50 : 4));  // many zeros
    else h[j] = std::floor(200.0 / (1.0 + j) * unit_uniform(rng) + (rng() % 2));
  }
  return h;
}

int random_diagonal(std::mt19937_64 &rng) {
  static const int diagonals[] = {0, 0, -1, -1, 1, 2, -2, 3, -3, 5, -6};
  return diagonals[rng() % (sizeof diagonals / sizeof diagonals[0])];
}

TEST(Differential, QuotientDifferenceAgainstFullTables) {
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
    if (static_cast<std::size_t>(std::abs(diagonal)) >= n) continue;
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
  for (int trial = 0; trial < 1000; ++trial) {
    const int size = static_cast<int>(rng() % 12);
    std::vector<double> cf(size + 1), off(8);
    for (double &x : cf) x = (trial % 3 == 0) ? adversarial_value(rng) : unit_uniform(rng) - 0.5;
    for (double &x : off) x = unit_uniform(rng) - 0.5;
    int diagonal = random_diagonal(rng);
    if (std::abs(diagonal) > 8) diagonal = 0;
    const int degree = static_cast<int>(rng() % 16) - 2;
    const double start = (rng() % 2) ? 0.0 : unit_uniform(rng) * 3 - 1;
    const double step = 0.01 + unit_uniform(rng);
    const double max_value = start + unit_uniform(rng) * 40;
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
  }
}

}  // namespace

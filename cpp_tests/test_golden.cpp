// Golden bit patterns, recorded from a build without fused multiply-add.
// Every other test compares the library with code compiled the same way,
// so a build that contracted a*b + c everywhere would still pass them; these
// fixed fingerprints do not move with the build. The suite is also built
// with -mfma -mavx2 and without -ffp-contract=off (make cpp-test-fma): only
// the sources' own pragmas then keep the results exact.
#include "common/strict_fp.h"

#include "approximation/continued_fraction_approximation.h"
#include "estimator/pitman_yor.h"
#include "estimator/resampling.h"
#include "estimator_histograms.h"
#include "sample_histograms.h"
#include "test_support.h"

namespace {

// FNV-1a over the bytes of each double's bit pattern.
struct Fingerprint {
  std::uint64_t value = 1469598103934665603ull;
  void add(double x) {
    const std::uint64_t b = bits_of(x);
    for (int i = 0; i < 8; ++i) {
      value ^= (b >> (8 * i)) & 0xffu;
      value *= 1099511628211ull;
    }
  }
};

TEST(Golden, FullLengthConstructionAndEvaluation) {
  const auto h = zipf_sample_histogram(2, 3000, 6000, 0.8, 5.0, 120);
  std::vector<double> s(100);
  for (int j = 1; j <= 100; ++j) s[j - 1] = (j % 2 ? 1.0 : -1.0) * h[j];
  const std::pair<int, std::uint64_t> cases[] = {
      {0, 0x3e5a693f5445d3c2ull}, {-1, 0x31a9bd5b4490e080ull}, {3, 0x44ff3ac9021b58f7ull}};
  for (const auto &[diagonal, expected] : cases) {
    const ContinuedFraction f(s, diagonal, 100);
    Fingerprint fp;
    for (double v : f.cf_coeffs) fp.add(v);
    for (double v : f.offset_coeffs) fp.add(v);
    for (double t = 0.05; t <= 100; t = t + 0.05) fp.add(f(t));
    EXPECT_EQ(fp.value, expected) << "diagonal " << diagonal;
  }
}

struct SearchGolden {
  std::uint64_t seed;
  double exponent;
  int diagonal;
  unsigned long long max_degree;
  unsigned long long degree;
  std::uint64_t fingerprint;
};

TEST(Golden, AcceptedApproximantsAndTheirCurves) {
  const SearchGolden cases[] = {
      {2, 0.8, 0, 6, 6, 0x3eaac327b42c3b77ull},    {2, 0.8, 0, 99, 7, 0xe7d1650ce3cf6682ull},
      {2, 0.8, 0, 100, 8, 0x35b94a3a0a15aadaull},  {2, 0.8, -1, 6, 6, 0xd6d6cabf427fd914ull},
      {2, 0.8, -1, 99, 7, 0xe4508b8d308905abull},  {2, 0.8, -1, 100, 8, 0x1d801ab8c4b5e7e1ull},
      {1, 0.6, -1, 100, 44, 0x12ee9ff4e836053cull}, {5, 0.8, -1, 100, 60, 0x420c1b3f17df26ecull},
      {5, 0.8, 0, 100, 0, 0x14650fb0739d0383ull}};
  for (const SearchGolden &c : cases) {
    const auto h = zipf_sample_histogram(c.seed, 3000, 6000, c.exponent, 5.0, 120);
    const ContinuedFraction r =
        ContinuedFractionApproximation(c.diagonal, c.max_degree).optimal_cont_frac_distinct(h);
    Fingerprint fp;
    for (double v : r.cf_coeffs) fp.add(v);
    for (double v : r.offset_coeffs) fp.add(v);
    std::vector<double> curve;
    if (!r.cf_coeffs.empty()) r.extrapolate_distinct(100.0, 0.05, curve);
    for (double v : curve) fp.add(v);
    EXPECT_EQ(r.degree, c.degree) << c.seed << " D " << c.diagonal << " M " << c.max_degree;
    EXPECT_EQ(fp.value, c.fingerprint) << c.seed << " D " << c.diagonal << " M " << c.max_degree;
  }
}

// The Pitman-Yor fit's whole record (status, parameters, log-likelihood,
// covariance) on families of histograms that reach each part of its
// search: the profile scan with every point taken (under 64 classes) and
// with points left out by their bounds, the scan widened towards the
// uniform limit, the sigma < 0 edge. Every NaN counts as the one quiet NaN
// (its sign is not part of the contract).
void add_fit(Fingerprint &fp, const std::vector<CountClass> &classes) {
  const PitmanYorFit f = fit_pitman_yor(classes);
  fp.add(static_cast<double>(f.status));
  for (double x : {f.sigma, f.theta, f.theta_excess, f.species, f.log_likelihood, f.distinct,
                   f.sample_size, f.cov_zz, f.cov_zt, f.cov_tt})
    fp.add(std::isnan(x) ? kNaN : x);
}

TEST(Golden, PitmanYorFitRecords) {
  struct Family {
    const char *name;
    std::vector<std::vector<CountClass>> histograms;
    std::uint64_t fingerprint;
  };
  std::vector<std::vector<CountClass>> zipf, heavy, finite;
  std::mt19937_64 rng(31);
  for (int i = 0; i < 24; ++i) {
    const int species = 20 + static_cast<int>(rng() % 5000);
    const int draws = 10 + static_cast<int>(rng() % 20000);
    const double exponent = 0.2 + 1.4 * unit_uniform(rng);
    zipf.push_back(classes_of(zipf_sample_histogram(rng(), species, draws, exponent, 3.0, 2)));
  }
  for (std::size_t k : {30, 64, 100, 300, 1000, 3000}) heavy.push_back(many_classes(k, k + 1));
  for (int i = 0; i < 8; ++i) {
    const int items = 40 + 60 * i;
    finite.push_back(uniform_sample_classes(items, items * (10 + 400 * (i % 4)), 900 + i));
  }
  const Family families[] = {{"zipf samples", zipf, 0x3a25ff22f43655eaull},
                             {"heavy tails", heavy, 0x61f0061d9e42fb91ull},
                             {"finite populations", finite, 0x00694a61e2317a3eull}};
  for (const Family &f : families) {
    Fingerprint fp;
    for (const auto &h : f.histograms) add_fit(fp, h);
    EXPECT_EQ(fp.value, f.fingerprint) << f.name;
  }
}

// Poisson resamples, both purposes, on a histogram with means on both
// sides of the inversion limit (and zeros, which draw nothing).
TEST(Golden, PoissonResamples) {
  std::vector<double> dense = {0, 120, 0, 35, 9.0, 10.0, 2, 0, 1, 1, 0, 250};
  Fingerprint fp;
  for (std::uint32_t b = 0; b < 40; ++b) {
    for (RandomPurpose p : {RandomPurpose::band_resample, RandomPurpose::design_resample}) {
      for (double x : poisson_resample(dense, 0x1234abcd5678ull, p, b)) fp.add(x);
    }
  }
  EXPECT_EQ(fp.value, 0xa10aa173c5f641b9ull);
}

}  // namespace

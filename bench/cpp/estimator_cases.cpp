// estimator_cases.cpp: see estimator_cases.h.
//
// The earlier revision's fit and estimate are bound by their C++ names
// from its shared library (RTLD_DEEPBIND, so that nothing of this build
// stands in for it); the two builds must then declare the estimator's
// records alike, which holds while distinct_estimator.h and pitman_yor.h
// keep their layout. Before any timing, every fit record (status, sigma,
// theta, excess, species, log-likelihood, covariance) and every printed
// number of the estimates is compared bit for bit on the fixture
// histograms of the test trees, the community data of the Python tests and
// a few hundred seeded random ones, up to 10^5 count classes.
#include "common/strict_fp.h"

#include "estimator_cases.h"

#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <sstream>

#include "estimator/distinct_estimator.h"
#include "estimator/pitman_yor.h"
#include "estimator/resampling.h"
#include "estimator/settings_ladder.h"
#include "estimator_histograms.h"

namespace {

using Classes = std::vector<CountClass>;
using FitFn = PitmanYorFit (*)(const Classes &);
using EstimateFn = DistinctEstimate (*)(const CountHistogram &, const EstimatorSettings &);
using PredictFn = std::vector<SizePrediction> (*)(const DistinctEstimate &,
                                                  const std::vector<double> &,
                                                  const std::vector<double> &);

struct Estimator {
  FitFn fit;
  EstimateFn estimate;
  PredictFn predict;
};

const Estimator THIS_BUILD{&fit_pitman_yor, &estimate_distinct, &predict_distinct};

bool load(const std::string &path, Estimator &out) {
  void *lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_DEEPBIND);
  if (lib == nullptr) {
    std::fprintf(stderr, "cannot load %s: %s\n", path.c_str(), dlerror());
    return false;
  }
  out.fit = reinterpret_cast<FitFn>(dlsym(lib, "_Z14fit_pitman_yorRKSt6vectorI10CountClassSaIS0_EE"));
  out.estimate = reinterpret_cast<EstimateFn>(
      dlsym(lib, "_Z17estimate_distinctRK14CountHistogramRK17EstimatorSettings"));
  out.predict = reinterpret_cast<PredictFn>(
      dlsym(lib, "_Z16predict_distinctRK16DistinctEstimateRKSt6vectorIdSaIdEES6_"));
  return out.fit != nullptr && out.estimate != nullptr && out.predict != nullptr;
}

// ---------------------------------------------------------------------
// Histograms.

CountHistogram to_histogram(const Classes &c) {
  std::map<double, double> merged;
  for (const CountClass &x : c)
    if (x.items > 0) merged[x.count] += x.items;
  CountHistogram h;
  for (const auto &[j, n] : merged) {
    h.j.push_back(j);
    h.n.push_back(n);
  }
  return h;
}

// The columns of a tab-separated histogram (a count column, then one
// column of multiplicities per histogram), or of an abundance table (a
// name column, then one column of counts per sample, made histograms).
std::vector<Classes> read_table(const std::string &path, bool abundances) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);  // the header
  std::vector<std::map<double, double>> cols;
  while (std::getline(in, line)) {
    std::istringstream row(line);
    std::string first, cell;
    std::getline(row, first, '\t');
    for (std::size_t k = 0; std::getline(row, cell, '\t'); ++k) {
      if (cols.size() <= k) cols.resize(k + 1);
      const double v = std::stod(cell);
      if (abundances) {
        if (v > 0) cols[k][v] += 1;
      } else if (v > 0) {
        cols[k][std::stod(first)] += v;
      }
    }
  }
  std::vector<Classes> out;
  for (const auto &m : cols) {
    Classes c;
    for (const auto &[j, n] : m) c.push_back({j, n});
    out.push_back(c);
  }
  if (out.empty()) std::fprintf(stderr, "note: no histogram read from %s\n", path.c_str());
  return out;
}

// The histograms of the bit-for-bit check.
std::vector<Classes> check_histograms() {
  const std::string root = LUMARIS_SOURCE_DIR;
  std::vector<Classes> out = read_table(root + "/tests/testthat/fixtures/histograms.tsv", false);
  for (const Classes &c : read_table(root + "/python/tests/data/bci.tsv", true)) out.push_back(c);
  std::mt19937_64 rng(77);
  for (int i = 0; i < 300; ++i) {
    const int species = 20 + static_cast<int>(rng() % 20000);
    const int draws = 10 + static_cast<int>(rng() % 50000);
    const double exponent = 0.2 + 1.4 * unit_uniform(rng);
    const double shift = 1.0 + static_cast<double>(rng() % 20);
    out.push_back(classes_of(zipf_sample_histogram(rng(), species, draws, exponent, shift, 2)));
  }
  for (std::size_t k : {10, 100, 1000, 10000, 100000}) out.push_back(many_classes(k, k));
  // Finite populations seen many times over (the fit at sigma < 0, the
  // scan widened towards the uniform limit), 10 to 300 classes.
  for (int i = 0; i < 12; ++i) {
    const int items = 50 + 100 * i;
    out.push_back(uniform_sample_classes(items, items * (20 + 400 * (i % 4)), 500 + i));
  }
  out.push_back({{1, 5}, {2, 5}});  // the edges and the uniform limit
  out.push_back({{2, 40}});
  out.push_back({{1, 7}});
  out.push_back({{3, 1}});
  return out;
}

// ---------------------------------------------------------------------
// Bit-for-bit comparison.

struct Bits {
  std::vector<std::uint64_t> words;
  void add(double x) {
    std::uint64_t b;
    std::memcpy(&b, &x, sizeof b);
    words.push_back(b);
  }
};

Bits fit_bits(const PitmanYorFit &f) {
  Bits b;
  b.words.push_back(static_cast<std::uint64_t>(f.status));
  for (double x : {f.sigma, f.theta, f.theta_excess, f.species, f.log_likelihood, f.distinct,
                   f.sample_size, f.cov_zz, f.cov_zt, f.cov_tt}) {
    b.add(x);
  }
  return b;
}

const std::vector<double> kMultiples = {0.5, 1, 2, 5, 10, 100, 1000};
const std::vector<double> kLevels = {0.8, 0.95};

Bits estimate_bits(const Estimator &e, const CountHistogram &h, const EstimatorSettings &s) {
  const DistinctEstimate fit = e.estimate(h, s);
  Bits b = fit_bits(fit.model.fit);
  b.words.push_back(static_cast<std::uint64_t>(fit.status));
  b.add(fit.observed_variance);
  for (const SizePrediction &p : e.predict(fit, kMultiples, kLevels)) {
    for (double x : {p.estimate, p.resampled, p.model, p.model_weight, p.coverage,
                     p.spread.resamples, p.spread.candidates, p.spread.observed,
                     p.spread.unanswered})
      b.add(x);
    for (double x : p.lower) b.add(x);
    for (double x : p.upper) b.add(x);
  }
  return b;
}

// "the same bits" or the first histogram that differs.
std::string compare_fits(const Estimator &before, const std::vector<Classes> &hs) {
  for (std::size_t i = 0; i < hs.size(); ++i) {
    const Bits a = fit_bits(before.fit(hs[i])), b = fit_bits(THIS_BUILD.fit(hs[i]));
    if (a.words != b.words) {
      std::string words;
      for (std::size_t w = 0; w < a.words.size(); ++w) {
        char line[80];
        std::snprintf(line, sizeof line, "\n    %016llx %016llx",
                      static_cast<unsigned long long>(a.words[w]),
                      static_cast<unsigned long long>(b.words[w]));
        words += line;
      }
      return "A DIFFERENT FIT at histogram " + std::to_string(i) +
             " (status, sigma, theta, excess, species, log-likelihood, K, n, covariance; "
             "before, after):" + words;
    }
  }
  return "the same bits on " + std::to_string(hs.size()) + " histograms";
}

std::string compare_estimates(const Estimator &before, const std::vector<Classes> &hs,
                              const EstimatorSettings &s) {
  for (std::size_t i = 0; i < hs.size(); ++i) {
    const CountHistogram h = to_histogram(hs[i]);
    if (estimate_bits(before, h, s).words != estimate_bits(THIS_BUILD, h, s).words)
      return "A DIFFERENT ESTIMATE at histogram " + std::to_string(i);
  }
  return "the same bits on " + std::to_string(hs.size()) + " histograms";
}

}  // namespace

std::vector<Comparison> estimator_comparisons(const std::string &before_path) {
  std::vector<Comparison> out;
  Estimator before{};
  const bool with_before = !before_path.empty() && load(before_path, before);
  std::string fits_check, estimates_check;
  if (with_before) {
    const std::vector<Classes> hs = check_histograms();
    fits_check = "\n  fit records against before: " + compare_fits(before, hs);
    // The estimates on the fixture and community histograms and every
    // tenth random one (an estimate with its band takes a few hundred
    // times a fit).
    std::vector<Classes> some;
    for (std::size_t i = 0; i < hs.size(); ++i)
      if (i < 6 || i % 10 == 0) some.push_back(hs[i]);
    EstimatorSettings s;
    estimates_check = "\n  estimates (bootstrap 200) against before: " +
                      compare_estimates(before, some, s);
  }

  for (std::size_t k : {std::size_t{1000}, std::size_t{10000}, std::size_t{100000}}) {
    auto c = std::make_shared<Classes>(many_classes(k, k));
    Comparison cmp{"model fit, " + std::to_string(k) +
                       " count classes: time per Pitman-Yor fit, ratio first variant / variant" +
                       fits_check,
                   1.0, {}};
    if (with_before) cmp.variants.push_back({"before", [c, before] { keep(before.fit(*c)); }});
    cmp.variants.push_back({"after", [c] { keep(THIS_BUILD.fit(*c)); }});
    cmp.max_rounds = k >= 100000 ? 7 : 0;
    out.push_back(std::move(cmp));
  }

  // Default estimates: a realistic histogram (a few hundred classes) and
  // one of 10^5 classes, without the band and with its 200 resamples; the
  // model fit alone on the same histogram gives its share.
  const std::pair<std::string, Classes> inputs[] = {
      {"a realistic histogram", classes_of(large_histogram(1, 20001))},
      {"10^5 count classes", many_classes(100000, 100000)}};
  for (const auto &[what, classes] : inputs) {
    for (unsigned bootstrap : {0u, 200u}) {
      auto h = std::make_shared<CountHistogram>(to_histogram(classes));
      auto c = std::make_shared<Classes>(classes);
      EstimatorSettings s;
      s.bootstrap = bootstrap;
      Comparison cmp{"estimate, default settings, bootstrap " + std::to_string(bootstrap) +
                         ", " + what + " (" + std::to_string(classes.size()) +
                         " classes): time per estimate, ratio first variant / variant" +
                         estimates_check,
                     1.0, {}};
      if (with_before) {
        cmp.variants.push_back({"before", [h, s, before] { keep(before.estimate(*h, s)); }});
      }
      cmp.variants.push_back({"after", [h, s] { keep(THIS_BUILD.estimate(*h, s)); }});
      const std::size_t after = cmp.variants.size() - 1;
      cmp.variants.push_back({"after model", [c] { keep(THIS_BUILD.fit(*c)); }});
      // The estimate's 100 design fits alone: its fixed resamples, each
      // fitted on the ladder, as the estimate draws and fits them.
      cmp.variants.push_back({"after design", [h, s] {
        const std::vector<SearchSetting> ladder =
            settings_ladder(s.diagonal, s.max_degree, s.fallback, s.odd_degrees);
        const std::vector<double> dense =
            h->dense_prefix(static_cast<std::size_t>(s.max_degree));
        for (std::uint32_t b = 0; b < K_DESIGN; ++b) {
          keep(fit_ladder(poisson_resample(dense, DESIGN_KEY, RandomPurpose::design_resample, b),
                          ladder, s.fallback, s.method));
        }
      }});
      // The model's share of the estimate, and the estimate against its
      // design fits, in this build.
      cmp.pairs = {{after + 1, after}, {after, after + 2}};
      cmp.max_rounds = 7;
      out.push_back(std::move(cmp));
    }
  }
  return out;
}

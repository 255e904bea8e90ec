// bench_support.h: inputs shared by the benchmarks.
#ifndef LUMARIS_BENCH_SUPPORT_H
#define LUMARIS_BENCH_SUPPORT_H

#include <memory>
#include <random>
#include <vector>

#include "sample_histograms.h"

// Realistic count histograms: samples of 2,000 to 20,000 draws from 1,000
// to 10,000 species with Zipf-like abundances, seeded, at least M + 1
// entries long (so the search runs on them).
inline std::vector<std::vector<double>> realistic_histograms(unsigned long long m, int count) {
  std::mt19937_64 rng(20261222 + m);
  std::vector<std::vector<double>> out;
  for (int i = 0; i < count; ++i) {
    const int species = 1000 + static_cast<int>(rng() % 9000);
    const int draws = 2000 + static_cast<int>(rng() % 18000);
    const double exponent = 0.6 + 0.6 * unit_uniform(rng);
    const double shift = 1.0 + static_cast<double>(rng() % 10);
    out.push_back(zipf_sample_histogram(rng(), species, draws, exponent, shift, m + 1));
  }
  return out;
}

#endif  // LUMARIS_BENCH_SUPPORT_H

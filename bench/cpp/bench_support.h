// bench_support.h: inputs shared by the benchmarks, and a reporter that
// keeps every benchmark's median so that ratios measured in one run can be
// printed at the end.
#ifndef LUMARIS_BENCH_SUPPORT_H
#define LUMARIS_BENCH_SUPPORT_H

#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "continued_fraction/simd_path.h"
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

// Captures the median (or, without repetitions, the only run) of each
// benchmark in nanoseconds per iteration, by name.
class MedianReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run> &runs) override {
    for (const Run &r : runs) {
      const std::string name = r.run_name.str();
      if (r.run_type == Run::RT_Aggregate) {
        if (r.aggregate_name == "median") median[name] = r.GetAdjustedRealTime();
      } else if (r.repetitions <= 1) {
        median[name] = r.GetAdjustedRealTime();
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> median;
};

// Runs `body` with `path` forced, then gives the active path back.
template <class Body>
void on_path(SimdPath path, Body &&body) {
  const SimdPath before = active_simd_path();
  force_simd_path(path);
  body();
  force_simd_path(before);
}

#endif  // LUMARIS_BENCH_SUPPORT_H

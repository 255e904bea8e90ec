// bench_comparison.h: one comparison of the benchmark, its variants timed
// in interleaved rounds (bench_main.cpp measures and prints them).
#ifndef LUMARIS_BENCH_COMPARISON_H
#define LUMARIS_BENCH_COMPARISON_H

#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

// Keeps a result alive without the compiler seeing through it.
template <class T>
void keep(const T &value) {
  asm volatile("" : : "g"(&value) : "memory");
}

struct Variant {
  std::string name;
  std::function<void()> run;  // one unit of work
};

struct Comparison {
  std::string title;
  double units_per_run;        // divides the time per run (e.g. histograms)
  std::vector<Variant> variants;  // variants[0] is the baseline of the ratios
  const char *unit = "us";     // of the printed times: "us" or "ns"
  // Further ratios, variant a's time / variant b's, each the median of the
  // per-round ratios.
  std::vector<std::pair<std::size_t, std::size_t>> pairs = {};
  int max_rounds = 0;          // fewer rounds for slow variants (0: as asked)
};

#endif  // LUMARIS_BENCH_COMPARISON_H

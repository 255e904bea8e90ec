// sample_histograms.h: seeded, platform-independent count histograms of
// samples from skewed abundance distributions, for tests and benchmarks.
#ifndef LUMARIS_SAMPLE_HISTOGRAMS_H
#define LUMARIS_SAMPLE_HISTOGRAMS_H

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

// Uniform in [0, 1) from the raw 64-bit engine output, so that the values
// do not depend on a standard library's distribution algorithms.
inline double unit_uniform(std::mt19937_64 &rng) {
  return static_cast<double>(rng() >> 11) * 0x1.0p-53;
}

// A sample of `sample_size` draws from `species` items with Zipf-like
// abundances p_i ~ 1 / (i + shift)^exponent; returns the count histogram
// h[0 .. max_count] with h[0] = 0 and h[j] the number of items seen j times,
// padded with zeros to at least `min_length` entries.
inline std::vector<double> zipf_sample_histogram(std::uint64_t seed, int species,
                                                 int sample_size, double exponent,
                                                 double shift, std::size_t min_length) {
  std::mt19937_64 rng(seed);
  std::vector<double> cdf(species);
  double total = 0;
  for (int i = 0; i < species; ++i) {
    total += 1.0 / std::pow(i + shift, exponent);
    cdf[i] = total;
  }
  std::vector<int> counts(species, 0);
  for (int k = 0; k < sample_size; ++k) {
    const double u = unit_uniform(rng) * total;
    const auto it = std::upper_bound(cdf.begin(), cdf.end(), u);
    ++counts[std::min<std::ptrdiff_t>(it - cdf.begin(), species - 1)];
  }
  std::vector<double> h(min_length, 0.0);
  for (int c : counts) {
    if (c == 0) continue;
    if (static_cast<std::size_t>(c) >= h.size()) h.resize(c + 1, 0.0);
    h[c] += 1.0;
  }
  return h;
}

// One of a seeded family of realistic histograms (drawn as the
// benchmark's realistic histograms are), zero-padded to `length` entries:
// seed 1 gives one whose degree 8 passes on diagonals 0 and -1, seed 3 one
// that no candidate passes on either.
inline std::vector<double> large_histogram(int seed, std::size_t length) {
  std::mt19937_64 rng(20261222 + seed);
  const int species = 1000 + static_cast<int>(rng() % 9000);
  const int draws = 2000 + static_cast<int>(rng() % 18000);
  const double exponent = 0.6 + 0.6 * unit_uniform(rng);
  const double shift = 1.0 + static_cast<double>(rng() % 10);
  std::vector<double> h = zipf_sample_histogram(rng(), species, draws, exponent, shift, length);
  h.resize(length);
  return h;
}

#endif  // LUMARIS_SAMPLE_HISTOGRAMS_H

// estimator_histograms.h: seeded sparse count histograms for the
// estimator's tests and benchmarks, platform-independent (the uniform
// variates from the raw mt19937_64 stream).
#ifndef LUMARIS_ESTIMATOR_HISTOGRAMS_H
#define LUMARIS_ESTIMATOR_HISTOGRAMS_H

#include <cmath>
#include <cstdint>
#include <map>
#include <random>
#include <utility>
#include <vector>

#include "estimator/histogram_input.h"
#include "estimator/pitman_yor.h"
#include "sample_histograms.h"

// The sparse histogram of classes j (ascending) holding n items each.
inline CountHistogram histogram(std::vector<double> j, std::vector<double> n) {
  CountHistogram h;
  h.j = std::move(j);
  h.n = std::move(n);
  return h;
}

// The classes of a dense histogram h[0 .. J] (h[0] unused).
inline std::vector<CountClass> classes_of(const std::vector<double> &h) {
  std::vector<CountClass> c;
  for (std::size_t j = 1; j < h.size(); ++j)
    if (h[j] > 0) c.push_back({static_cast<double>(j), h[j]});
  return c;
}

// About `classes` count classes, one item in most: counts spread
// log-uniformly over 1 .. 100 times the number of classes, the
// multiplicities falling as count^-1.5 (a heavy-tailed abundance law).
inline std::vector<CountClass> many_classes(std::size_t classes, std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::map<double, double> h;
  const double top = std::log(100.0 * static_cast<double>(classes));
  while (h.size() < classes) {
    const double j = std::floor(std::exp(unit_uniform(rng) * top));
    h[j] += 1 + std::floor(2000 / std::pow(j, 1.5) * unit_uniform(rng));
  }
  std::vector<CountClass> c;
  for (const auto &[j, n] : h) c.push_back({j, n});
  return c;
}

// `draws` draws from `items` equally likely items: a finite population
// seen many times over, whose fit lies at sigma < 0 or in the uniform limit.
inline std::vector<CountClass> uniform_sample_classes(int items, int draws, std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::vector<int> counts(items, 0);
  for (int k = 0; k < draws; ++k) {
    ++counts[std::min(items - 1, static_cast<int>(unit_uniform(rng) * items))];
  }
  std::map<double, double> h;
  for (int c : counts)
    if (c > 0) h[c] += 1;
  std::vector<CountClass> out;
  for (const auto &[j, n] : h) out.push_back({j, n});
  return out;
}

#endif  // LUMARIS_ESTIMATOR_HISTOGRAMS_H

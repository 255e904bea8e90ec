/*
 * Draws Poisson resamples of a count histogram, in dense form (entry j holds the items of class j)
 * or sparse form (paired arrays j and n). A stream is built afresh for every class from the key,
 * purpose, resample number and class, so no generator state passes between classes or calls. The
 * dense path also keeps tables of laws, which the constructor fills and resample() only reads.
 */
#include "../common/strict_fp.h"

#include "resampling.h"

#include <algorithm>
#include <map>
#include <memory>

PoissonResampler::PoissonResampler(const std::vector<double> &dense)
    : dense_(dense), law_(dense.size(), kNone) {
  std::map<double, std::uint32_t> index;  // by h_j: one law per distinct size
  for (std::size_t j = 1; j < dense.size(); ++j) {
    // Written as a negation so that a NaN is skipped along with zero and negative entries; their
    // law_ stays kNone and resample() leaves them 0.
    if (!(dense[j] > 0)) continue;
    // The index offered is the size before the append, which is where a new law lands: {0, 5, 3,
    // 5} gives laws for 5 and 3, and law_ {kNone, 0, 1, 0}.
    const auto [it, added] = index.emplace(dense[j], static_cast<std::uint32_t>(laws_.size()));
    if (added) laws_.emplace_back(dense[j]);
    law_[j] = it->second;
  }
}

std::vector<double> PoissonResampler::resample(std::uint64_t key, RandomPurpose purpose,
                                               std::uint32_t b) const {
  std::vector<double> out(dense_.size(), 0.0);
  for (std::size_t j = 1; j < dense_.size(); ++j) {
    if (law_[j] == kNone) continue;
    CellStream stream(key, purpose, b, static_cast<std::uint32_t>(j));
    out[j] = laws_[law_[j]].draw(stream);
  }
  return out;
}

std::vector<double> poisson_resample(const std::vector<double> &dense, std::uint64_t key,
                                     RandomPurpose purpose, std::uint32_t b) {
  // Compared entry by entry: a histogram with a NaN never matches and is
  // formed anew, which draws the same numbers.
  thread_local std::unique_ptr<PoissonResampler> last;
  if (!last || last->dense() != dense) last = std::make_unique<PoissonResampler>(dense);
  return last->resample(key, purpose, b);
}

CountHistogram poisson_resample_counts(const CountHistogram &h, std::uint64_t key,
                                       std::uint32_t b, double cap) {
  constexpr double LAST_CELL = 4294967295.0;
  // Items are merged by drawn count, and the map's order makes the output classes distinct and
  // ascending.
  std::map<double, double> classes;
  for (std::size_t k = 0; k < h.j.size(); ++k) {
    const double j = h.j[k];
    const double drawn = std::min(h.n[k], COUNT_RESAMPLE_ITEMS);
    // The weight of one draw: 1 up to the limit, 2 for a class of 131072 items. An empty class
    // forms 0 / 0 here, but the loop below then makes no pass.
    const double each = h.n[k] / drawn;
    const PoissonLaw law(j);
    CellStream stream(key, RandomPurpose::count_resample, b,
                      static_cast<std::uint32_t>(j < LAST_CELL ? j : LAST_CELL));
    for (double i = 0; i < drawn; i += 1) {
      const double c = std::min(cap, law.draw(stream));
      if (c > 0) classes[c] += each;
    }
  }
  CountHistogram out;
  out.j.reserve(classes.size());
  out.n.reserve(classes.size());
  for (const auto &[j, items] : classes) {
    out.j.push_back(j);
    out.n.push_back(items);
  }
  return out;
}

CountHistogram poisson_resample_classes(const CountHistogram &h, std::uint64_t key,
                                        RandomPurpose purpose, std::uint32_t b) {
  constexpr double LAST_CELL = 4294967295.0;
  CountHistogram out;
  for (std::size_t k = 0; k < h.j.size(); ++k) {
    const double j = h.j[k];
    CellStream stream(key, purpose, b, static_cast<std::uint32_t>(j < LAST_CELL ? j : LAST_CELL));
    // The mean is the class's number of items, not its count j as in poisson_resample_counts().
    const double items = poisson_variate(h.n[k], stream);
    if (items > 0) {
      out.j.push_back(j);
      out.n.push_back(items);
    }
  }
  return out;
}

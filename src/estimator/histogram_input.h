// histogram_input.h: a count histogram as the estimator reads it.
//
// Sparse: count class j (an item seen exactly j times) with the number n_j of
// items in it, classes ascending and distinct, j >= 1 and n_j > 0 (the
// caller's duty; the host entry point checks it). Counts are doubles so
// that sums up to 2^53 are exact.
#ifndef LUMARIS_HISTOGRAM_INPUT_H
#define LUMARIS_HISTOGRAM_INPUT_H

#include "../common/export.h"

#include <cstddef>
#include <vector>

struct LUMARIS_API CountHistogram {
  std::vector<double> j;  // count classes, ascending
  std::vector<double> n;  // items per class

  // Observed distinct items, sum n_j.
  double distinct() const noexcept;
  // Sample size, sum j n_j.
  double sample_size() const noexcept;
  // Items seen exactly `count` times, n_count (0 for a class not seen).
  double items_in(double count) const noexcept;
  // The dense histogram the searches read: entry 0 unused, then h_1 ... h_M
  // (classes above M left out, missing classes 0).
  std::vector<double> dense_prefix(std::size_t M) const;
};

#endif  // LUMARIS_HISTOGRAM_INPUT_H

/*
 * Totals and lookups over a sparse histogram; the lookups stop at the first class past their
 * target, so they need the classes ascending.
 */
#include "../common/strict_fp.h"

#include "histogram_input.h"

double CountHistogram::distinct() const noexcept {
  double s = 0;
  for (double v : n) s += v;
  return s;
}

double CountHistogram::sample_size() const noexcept {
  double s = 0;
  for (std::size_t k = 0; k < j.size(); ++k) s += j[k] * n[k];
  return s;
}

double CountHistogram::items_in(double count) const noexcept {
  // Classes ascend: the search ends at the first class at or above it.
  for (std::size_t k = 0; k < j.size() && j[k] <= count; ++k) {
    if (j[k] == count) return n[k];
  }
  return 0;
}

std::vector<double> CountHistogram::dense_prefix(std::size_t M) const {
  // M + 1 entries make h[M] valid: classes {1, 3} holding {5, 2} items give {0, 5, 0, 2, 0} for M
  // = 4.
  std::vector<double> h(M + 1, 0.0);
  for (std::size_t k = 0; k < j.size() && j[k] <= static_cast<double>(M); ++k) {
    h[static_cast<std::size_t>(j[k])] = n[k];
  }
  return h;
}

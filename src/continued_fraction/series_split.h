// series_split.h: a power series split into the parts an approximant is
// built from: the offset list and the series the fraction expands.
// Internal to the library (not installed).
//
//   diagonal d = 0:  offset none,                fraction series c_0 ... c_(n-1)
//   d > 0:           offset c_0 ... c_(d-1),     fraction series c_d ...
//   d < 0:           r = 1/c (as many terms as are read),
//                    offset r_0 ... r_(m-1),     fraction series r_m ...
//
// with m = |d|. The constructor and the search both start from this split.
#ifndef LUMARIS_SERIES_SPLIT_H
#define LUMARIS_SERIES_SPLIT_H

#include <cstddef>
#include <memory>
#include <vector>

#include "../kernels/kernel_table.h"

class ReciprocalSeries;

class SeriesSplit {
 public:
  // Requires s.size() > |diagonal| (the caller checks it). Keeps a pointer
  // into s, which must outlive the split. Below the diagonal it computes
  // here only the reciprocal series' first |diagonal| + 1 terms.
  SeriesSplit(const std::vector<double> &s, int diagonal, const KernelTable &kernels);
  ~SeriesSplit();

  SeriesSplit(const SeriesSplit &) = delete;
  SeriesSplit &operator=(const SeriesSplit &) = delete;

  std::vector<double> offset;
  std::size_t fraction_size() const noexcept { return fraction_size_; }
  // The fraction series, its first min(count, fraction_size()) terms made
  // available (below the diagonal the reciprocal series is extended as far
  // as they need, and no further). The pointer stays valid until the next
  // call; the values it points to never change.
  const double *fraction_series(std::size_t count);

 private:
  std::size_t m_;
  const double *series_;  // the series itself on and above the diagonal
  std::unique_ptr<ReciprocalSeries> reciprocal_;  // 1/s below the diagonal
  std::size_t fraction_size_;
};

#endif  // LUMARIS_SERIES_SPLIT_H

// series_split.h: a power series split into the parts an approximant is
// built from: the offset list and the series the fraction expands.
// Internal to the library (not installed).
//
//   diagonal d = 0:  offset none,                fraction series c_0 ... c_(n-1)
//   d > 0:           offset c_0 ... c_(d-1),     fraction series c_d ...
//   d < 0:           r = 1/c (n terms),
//                    offset r_0 ... r_(m-1),     fraction series r_m ...
//
// with m = |d|. The constructor and the search both start from this split.
#ifndef LUMARIS_SERIES_SPLIT_H
#define LUMARIS_SERIES_SPLIT_H

#include <cstddef>
#include <vector>

#include "../kernels/kernel_table.h"

class SeriesSplit {
 public:
  // Requires s.size() > |diagonal| (the caller checks it). Reads s during
  // the call below the diagonal and keeps a pointer into it otherwise: s
  // must outlive the split.
  SeriesSplit(const std::vector<double> &s, int diagonal, const KernelTable &kernels);

  SeriesSplit(const SeriesSplit &) = delete;
  SeriesSplit &operator=(const SeriesSplit &) = delete;

  std::vector<double> offset;
  const double *fraction_series() const noexcept { return fraction_; }
  std::size_t fraction_size() const noexcept { return fraction_size_; }

 private:
  std::vector<double> reciprocal_;  // 1/s below the diagonal, empty otherwise
  const double *fraction_;
  std::size_t fraction_size_;
};

#endif  // LUMARIS_SERIES_SPLIT_H

// series_split.cpp: the split of a power series into offset and fraction
// series (series_split.h). Below the diagonal the split reads the
// reciprocal series, computed term by term only as far as it is read.
#include "../common/strict_fp.h"

#include "series_split.h"

#include "../common/diagonal_magnitude.h"
#include "quotient_difference.h"

SeriesSplit::SeriesSplit(const std::vector<double> &s, int diagonal, const KernelTable &kernels)
    : m_(diagonal_magnitude(diagonal)), series_(s.data()), fraction_size_(s.size() - m_) {
  if (diagonal < 0) {
    reciprocal_ = std::make_unique<ReciprocalSeries>(s.data(), s.size(), kernels);
    reciprocal_->extend(m_ + 1);
    series_ = reciprocal_->values().data();
  }
  offset.assign(series_, series_ + m_);
}

SeriesSplit::~SeriesSplit() = default;

const double *SeriesSplit::fraction_series(std::size_t count) {
  if (reciprocal_) {
    const std::size_t wanted = count < fraction_size_ ? count : fraction_size_;
    reciprocal_->extend(m_ + wanted);
    series_ = reciprocal_->values().data();
  }
  return series_ + m_;
}

#include "../common/strict_fp.h"

#include "resampling.h"

std::vector<double> poisson_resample(const std::vector<double> &dense, std::uint64_t key,
                                     RandomPurpose purpose, std::uint32_t b) {
  std::vector<double> out(dense.size(), 0.0);
  for (std::size_t j = 1; j < dense.size(); ++j) {
    if (dense[j] > 0) {
      CellStream stream(key, purpose, b, static_cast<std::uint32_t>(j));
      out[j] = poisson_variate(dense[j], stream);
    }
  }
  return out;
}

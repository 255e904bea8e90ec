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

CountHistogram poisson_resample_classes(const CountHistogram &h, std::uint64_t key,
                                        RandomPurpose purpose, std::uint32_t b) {
  constexpr double LAST_CELL = 4294967295.0;
  CountHistogram out;
  for (std::size_t k = 0; k < h.j.size(); ++k) {
    const double j = h.j[k];
    CellStream stream(key, purpose, b, static_cast<std::uint32_t>(j < LAST_CELL ? j : LAST_CELL));
    const double items = poisson_variate(h.n[k], stream);
    if (items > 0) {
      out.j.push_back(j);
      out.n.push_back(items);
    }
  }
  return out;
}

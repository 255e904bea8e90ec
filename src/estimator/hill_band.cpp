// hill_band.cpp: the resamples' spread of the Hill numbers (hill_band.h).
#include "../common/strict_fp.h"

#include "hill_band.h"

#include <cmath>
#include <limits>

#include "../common/cancellation_poll.h"
#include "incidence_data.h"
#include "resampling.h"
#include "sample_statistics.h"

namespace lumaris {

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

template <class Each>
void each_resample(const HillResamples &r, Each &&each) {
  CancellationPoll poll;
  for (std::uint32_t b = 0; b < r.resamples; ++b) {
    const CountHistogram h =
        poisson_resample_classes(*r.histogram, r.seed, RandomPurpose::band_resample, b);
    if (h.j.empty()) continue;
    // A resample has no more units than the sample: its classes are the
    // sample's own.
    each(frequency_sample(h, r.kind, r.units));
    poll.tick(h.j.size() + 1);
  }
}

}  // namespace

double hill_value(const FrequencySample &s, int q, double M) {
  return M == s.size ? hill_observed(s, q) : hill_number(s, q, M);
}

double log_spread(std::vector<double> logs) {
  if (logs.size() < 2) return 0;
  return (quantile_of(logs, 0.84) - quantile_of(logs, 0.16)) / 2;
}

std::vector<double> hill_spread(const HillResamples &r, int q, const std::vector<double> &sizes) {
  std::vector<std::vector<double>> logs(sizes.size());
  CancellationPoll poll;
  each_resample(r, [&](const FrequencySample &s) {
    // Order 1 above the resample's size from its two entropies, made once
    // (the estimate's tail sum is the costly part).
    const bool order_one = q == 1;
    const double H_obs = order_one ? observed_entropy(s) : NaN;
    const double H_hat = order_one ? entropy_estimate(s) : NaN;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
      const double M = sizes[i];
      const double v = order_one && M > s.size ? order_one_extrapolated(s.size, M, H_obs, H_hat)
                                               : hill_value(s, q, M);
      if (std::isfinite(v) && v > 0) logs[i].push_back(std::log(v));
      poll.tick(s.histogram->j.size());
    }
  });
  std::vector<double> out;
  out.reserve(sizes.size());
  for (std::vector<double> &l : logs) out.push_back(log_spread(std::move(l)));
  return out;
}

double hill_asymptote_spread(const HillResamples &r, int q) {
  std::vector<double> logs;
  each_resample(r, [&](const FrequencySample &s) {
    const double v = hill_asymptote(s, q);
    if (std::isfinite(v) && v > 0) logs.push_back(std::log(v));
  });
  return log_spread(std::move(logs));
}

}  // namespace lumaris

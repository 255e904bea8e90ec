#include "../common/strict_fp.h"

#include "model_component.h"

#include <cmath>
#include <limits>

// Placeholder until the maximum-likelihood fit lands: the model is never
// identified, so the estimator answers from its resampled fits alone.
ModelComponent fit_model_component(const CountHistogram &histogram) {
  ModelComponent m;
  m.distinct = histogram.distinct();
  m.sample_size = histogram.sample_size();
  return m;
}

double ModelComponent::new_items(double) const noexcept {
  return std::numeric_limits<double>::quiet_NaN();
}

/*
 * Hands the histogram to the Pitman-Yor fit and turns multiples of the sample into draws for its
 * predictions.
 */
#include "../common/strict_fp.h"

#include "model_component.h"

#include <cmath>
#include <limits>

ModelComponent fit_model_component(const CountHistogram &histogram) {
  std::vector<CountClass> classes(histogram.j.size());
  for (std::size_t k = 0; k < classes.size(); ++k) classes[k] = {histogram.j[k], histogram.n[k]};
  ModelComponent m;
  m.fit = fit_pitman_yor(classes);
  return m;
}

bool ModelComponent::identified() const noexcept {
  // An exhausted fit still counts: it predicts 0 new items, not NaN.
  return fit.status == PitmanYorStatus::fitted || fit.status == PitmanYorStatus::exhausted ||
         fit.status == PitmanYorStatus::uniform_limit;
}

double ModelComponent::new_items(double t) const noexcept {
  if (!identified()) return std::numeric_limits<double>::quiet_NaN();
  // With 200 draws observed, t = 0.5 asks for 100 more.
  return pitman_yor_new_items(fit, t * fit.sample_size);
}

// model_component.h: the parametric model the estimator combines with the
// resampled fits: the two-parameter Pitman-Yor model fitted by maximum
// likelihood (pitman_yor.h), as the estimator reads it.
#ifndef LUMARIS_MODEL_COMPONENT_H
#define LUMARIS_MODEL_COMPONENT_H

#include "histogram_input.h"

struct ModelComponent {
  bool identified = false;  // false: the sample does not identify the model
  double sigma = 0;         // discount; < 0 for a finite number of items
  double theta = 0;         // concentration
  double log_likelihood = 0;
  double distinct = 0;      // K
  double sample_size = 0;   // n

  // Expected new items in t more samples of the observed size (t n more
  // draws); NaN when not identified.
  double new_items(double t) const noexcept;
};

ModelComponent fit_model_component(const CountHistogram &histogram);

#endif  // LUMARIS_MODEL_COMPONENT_H

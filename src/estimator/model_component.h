// model_component.h: the parametric model the estimator combines with the
// resampled fits: the two-parameter Pitman-Yor model fitted by maximum
// likelihood (pitman_yor.h), as the estimator reads it.
#ifndef LUMARIS_MODEL_COMPONENT_H
#define LUMARIS_MODEL_COMPONENT_H

#include "../common/export.h"

#include "histogram_input.h"
#include "pitman_yor.h"

struct LUMARIS_API ModelComponent {
  PitmanYorFit fit;

  // False where the sample does not identify the model (every item seen
  // once, a single item, no items).
  bool identified() const noexcept;

  // Expected new items in t more samples of the observed size (t n more
  // draws); NaN when not identified.
  double new_items(double t) const noexcept;
};

LUMARIS_API ModelComponent fit_model_component(const CountHistogram &histogram);

#endif  // LUMARIS_MODEL_COMPONENT_H

// estimate_description.cpp: what a fit is, as named fields (estimate.h).
#include "../common/strict_fp.h"

#include <cmath>
#include <limits>

#include "combined_level.h"
#include "estimate.h"
#include "estimate_settings.h"

namespace lumaris {

namespace {

// Stands for "no value" in the numeric fields: the model's numbers hold it whenever the model is
// not identified, so a reader tests them with isnan and not against 0.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// The default branch covers EstimateStatus::none and would also catch an enumerator added later,
// which then reads as "none" until it gets a case here.
const char *status_name(EstimateStatus s) {
  switch (s) {
    case EstimateStatus::combined:
      return "combined";
    case EstimateStatus::model:
      return "model";
    case EstimateStatus::observed:
      return "observed";
    default:
      return "none";
  }
}

// Each comparison adds 1 or 0, so three fits out of four with a kind other than none give 0.75.
// The early return for an empty list avoids 0 / 0, which would report NaN when no resamples were
// kept.
double share_with_estimate(const std::vector<LadderFit> &fits) {
  if (fits.empty()) return 0;
  double k = 0;
  for (const LadderFit &f : fits) k += f.kind != LadderFit::none;
  return k / static_cast<double>(fits.size());
}

// Relies on the classes being ascending, as validate_histogram() demands: the last class is then
// the largest count, and a last class below 2 means only singletons. The empty test has to stay
// first, since back() on an empty vector is undefined.
std::string none_reason(const CountHistogram &h) {
  if (h.j.empty()) return "the sample has no items";
  if (h.j.back() < 2) {
    return "every item was seen exactly once, so the sample says nothing about how fast new "
           "items stop appearing";
  }
  return "no approximant of any setting tried gives an acceptable curve for the sample or its "
         "resamples, and the sample does not identify the model";
}

}  // namespace

Description Estimate::describe() const {
  const DistinctEstimate &f = fit_;
  const EstimatorSettings &s = f.settings;
  Description d;
  d.status = status_name(f.status);
  d.reason = f.status == EstimateStatus::none ? none_reason(histogram_) : "";
  d.distinct = f.distinct;
  d.sample_size = f.sample_size;
  d.observed_variance = f.observed_variance;
  d.horizon = defaults::horizon;
  d.design_resamples = static_cast<int>(f.design.size());
  d.design_share = f.design_share();
  d.band_resamples = static_cast<long long>(s.bootstrap);
  d.band_share = share_with_estimate(f.band);
  d.seed = s.seed;
  d.seed_from_data = seed_from_data_;
  d.level = level_;
  // Guards the ladder lookups below: the sign is tested before the cast, because -1 as a size_t
  // would be a huge index. Without a usable curve the used_* fields fall back to step -1, degree 0
  // and the requested settings.
  const bool single = f.single.kind == LadderFit::curve && f.single.step >= 0 &&
                      static_cast<std::size_t>(f.single.step) < f.ladder.size();
  d.used_step = single ? f.single.step : -1;
  d.used_diagonal = single ? f.ladder[f.single.step].diagonal : s.diagonal;
  d.used_degree = single ? static_cast<int>(f.single.approximant.degree) : 0;
  d.used_max_degree = single ? f.ladder[f.single.step].max_degree : s.max_degree;
  d.method = s.method == SearchMethod::powerseries ? "powerseries" : "histogram";
  const std::vector<std::string> names = ladder_step_names(f.ladder, s.max_degree);
  for (std::size_t k = 0; k < f.ladder.size(); ++k) {
    // The candidates may be fewer than the ladder's rows, so a row without one, or whose candidate
    // is not a curve, is still listed, with degree 0.
    const LadderFit *c = k < f.candidates.size() ? &f.candidates[k] : nullptr;
    const int degree =
        c != nullptr && c->kind == LadderFit::curve ? static_cast<int>(c->approximant.degree) : 0;
    d.ladder.push_back({names[k], f.ladder[k].diagonal, f.ladder[k].max_degree, degree});
  }
  d.model_identified = f.model.identified();
  d.sigma = d.model_identified ? f.model.fit.sigma : NaN;
  d.theta = d.model_identified ? f.model.fit.theta : NaN;
  // Only a negative sigma gives the Pitman-Yor model a finite number of items, theta / |sigma|:
  // sigma -0.5 with theta 50 means 100 items. At sigma 0 or above there is no such number and the
  // field stays NaN.
  d.model_items = d.model_identified && f.model.fit.sigma < 0 ? f.model.fit.theta / -f.model.fit.sigma
                                                              : NaN;
  d.log_likelihood = d.model_identified ? f.model.fit.log_likelihood : NaN;
  d.model_share_2 = combined_level(f, 2).weight;
  d.model_share_10 = combined_level(f, 10).weight;
  d.model_share_100 = combined_level(f, 100).weight;
  return d;
}

// Flags become 1 or 0, and missing values keep their markers (NaN, or -1 for used_step). The text
// fields and the ladder have no single number and are left to the caller to read from the struct.
std::vector<std::pair<std::string, double>> Description::numbers() const {
  return {{"distinct", distinct},
          {"sample_size", sample_size},
          {"observed_variance", observed_variance},
          {"horizon", horizon},
          {"design_resamples", static_cast<double>(design_resamples)},
          {"design_share", design_share},
          {"band_resamples", static_cast<double>(band_resamples)},
          {"band_share", band_share},
          {"seed", static_cast<double>(seed)},
          {"seed_from_data", seed_from_data ? 1.0 : 0.0},
          {"level", level},
          {"used_step", static_cast<double>(used_step)},
          {"used_diagonal", static_cast<double>(used_diagonal)},
          {"used_degree", static_cast<double>(used_degree)},
          {"used_max_degree", static_cast<double>(used_max_degree)},
          {"model_identified", model_identified ? 1.0 : 0.0},
          {"sigma", sigma},
          {"theta", theta},
          {"model_items", model_items},
          {"log_likelihood", log_likelihood},
          {"model_share_2", model_share_2},
          {"model_share_10", model_share_10},
          {"model_share_100", model_share_100}};
}

}  // namespace lumaris

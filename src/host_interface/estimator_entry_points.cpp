// estimator_entry_points.cpp: the estimator for hosts (lumaris.h): fit once
// into a state array, predict from it at any sizes and levels, describe its
// components. Each body runs in the exception funnel and writes its outputs
// only once everything that can throw has run.
#include "../common/strict_fp.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>

#include "../estimator/estimate_state.h"
#include "estimation_status.h"
#include "host_boundary.h"
#include "lumaris.h"

namespace {

// Completed maps to ESTIMATION_FOUND, which here says that the body ran to its end and not that a
// curve was accepted. ESTIMATION_NOT_FOUND is never returned, so a host reads what the fit found
// from the state, through the describe or single-fit call.
int status_of(BoundaryOutcome outcome) {
  switch (outcome) {
    case BoundaryOutcome::completed:
      return ESTIMATION_FOUND;
    case BoundaryOutcome::out_of_memory:
      return ESTIMATION_OUT_OF_MEMORY;
    case BoundaryOutcome::cancelled:
      return ESTIMATION_CANCELLED;
    default:
      return ESTIMATION_FAILED;
  }
}

// A host length held in a double (a state may exceed INT_MAX values).
std::size_t double_length(double v) {
  // The bound is 2^53, up to which a double holds every whole number exactly. A NaN fails v > 0
  // and gives 0, as do negative and larger values; a fraction is cut, so 3.7 gives 3.
  return v > 0 && v <= 9007199254740992.0 ? static_cast<std::size_t>(v) : 0;
}

}  // namespace

// Gives the number of doubles to allocate for the state before a fit with the same degree,
// diagonal and bootstrap. Negative degrees or bootstrap counts give 0 before the casts, which
// would turn -1 into a huge unsigned value.
extern "C" void c_estimator_state_capacity(const int *max_degree, const int *diagonal,
                                           const int *bootstrap, double *capacity) {
  *capacity = *max_degree < 0 || *bootstrap < 0
                  ? 0
                  : state_capacity(static_cast<unsigned long long>(*max_degree), *diagonal,
                                   static_cast<unsigned>(*bootstrap));
}

// Checks and copies the histogram, fits it, encodes the result and copies it to the host's state
// last. The size 0 and the failed status are set first, so the early return for refused arguments
// already leaves defined outputs.
extern "C" void c_estimator_fit(const double *classes_j, const double *classes_n,
                                const int *classes, const int *diagonal, const int *max_degree,
                                const int *method, const int *fallback, const int *odd_degrees,
                                const int *bootstrap, const int *seed, double *state, const double *state_capacity_in,
                                double *state_size, int *status) {
  *state_size = 0;
  *status = ESTIMATION_FAILED;
  if (*classes < 0 || *max_degree < 3 || *bootstrap < 0) return;
  const BoundaryOutcome outcome = run_at_boundary(
      [&] {
        CountHistogram h;
        h.j = copy_in(classes_j, *classes);
        h.n = copy_in(classes_n, *classes);
        for (std::size_t k = 0; k < h.j.size(); ++k) {
          // The finiteness tests are needed beside the floor tests, because an infinity equals its
          // own floor and would pass as whole.
          const bool whole = std::isfinite(h.j[k]) && std::isfinite(h.n[k]) &&
                             h.j[k] == std::floor(h.j[k]) && h.n[k] == std::floor(h.n[k]);
          // Counts j must rise strictly from at least 1, and each class needs at least one item.
          // With j = 1, 2, 2 the third class fails 2 > 2 and throws, which reaches the host as
          // ESTIMATION_FAILED.
          if (!(whole && h.j[k] >= 1 && h.n[k] >= 1 && (k == 0 || h.j[k] > h.j[k - 1]))) {
            throw std::invalid_argument("not a count histogram");
          }
        }
        EstimatorSettings s;
        s.diagonal = *diagonal;
        s.max_degree = static_cast<unsigned long long>(*max_degree);
        s.fallback = *fallback != 0;
        s.odd_degrees = *odd_degrees != 0;
        // Only 1 selects the power-series search; every other value falls back to the histogram
        // search.
        s.method = *method == 1 ? SearchMethod::powerseries : SearchMethod::histogram;
        s.bootstrap = static_cast<unsigned>(*bootstrap);
        // Two host ints form one 64-bit seed, seed[0] the low half. Going through uint32_t first
        // stops a negative low half from spreading its sign over the high half: seed = {-1, 0}
        // gives 4294967295.
        s.seed = static_cast<std::uint64_t>(static_cast<std::uint32_t>(seed[0])) |
                 (static_cast<std::uint64_t>(static_cast<std::uint32_t>(seed[1])) << 32);
        const std::vector<double> encoded = encode_state(estimate_distinct(h, s));
        // The length is checked before the copy, so a state array that is too short is left
        // untouched and the call reports failure. An exact fit is accepted.
        if (encoded.size() > double_length(*state_capacity_in)) throw std::length_error("state");
        std::copy(encoded.begin(), encoded.end(), state);
        *state_size = static_cast<double>(encoded.size());
      },
      [&] { *state_size = 0; });
  *status = status_of(outcome);
}

// Decodes the state afresh on each call, so nothing is kept between calls and one fit can serve
// many predictions. The reason for a failure is dropped: the host sees only *is_valid = 0.
extern "C" void c_estimator_predict(const double *state, const double *state_size,
                                    const double *multiples, const int *multiples_size,
                                    const double *levels, const int *levels_size,
                                    double *estimate, double *lower, double *upper,
                                    double *coverage, double *resampled, double *model,
                                    double *model_weight, double *band_parts, int *is_valid) {
  *is_valid = 0;
  run_at_boundary(
      [&] {
        const DistinctEstimate fit = decode_state(state, double_length(*state_size));
        const std::vector<double> m = copy_in(multiples, *multiples_size);
        const std::vector<double> l = copy_in(levels, *levels_size);
        const std::vector<SizePrediction> p = predict_distinct(fit, m, l);
        const std::size_t L = l.size();
        for (std::size_t i = 0; i < p.size(); ++i) {
          estimate[i] = p[i].estimate;
          coverage[i] = p[i].coverage;
          resampled[i] = p[i].resampled;
          model[i] = p[i].model;
          model_weight[i] = p[i].model_weight;
          const double parts[] = {p[i].spread.resamples, p[i].spread.candidates,
                                  p[i].spread.observed, p[i].spread.unanswered};
          // Each size takes four consecutive values in the order above, so size i = 2 fills
          // band_parts[8 .. 11].
          std::copy(parts, parts + 4, band_parts + 4 * i);
          for (std::size_t k = 0; k < L; ++k) {
            // The bounds are stored level by level, with all sizes of one level together. With 3
            // sizes, level k = 1 of size i = 2 lands at 1 * 3 + 2 = 5.
            lower[k * p.size() + i] = p[i].lower[k];
            upper[k * p.size() + i] = p[i].upper[k];
          }
        }
        *is_valid = 1;
      },
      [&] { *is_valid = 0; });
}

// The ladder's length is known to the host only from the last summary value, written by this same
// call, so `ladder` must already have room for three ints per step.
extern "C" void c_estimator_describe(const double *state, const double *state_size,
                                     double *summary, int *ladder, int *is_valid) {
  *is_valid = 0;
  run_at_boundary(
      [&] {
        const DistinctEstimate f = decode_state(state, double_length(*state_size));
        double band_share = 0;
        for (const LadderFit &r : f.band) band_share += r.kind != LadderFit::none;
        // Turns the count of band fits that have a kind other than none into a share: 80 of 100
        // gives 0.8. An empty band keeps 0 instead of dividing 0 by 0.
        if (!f.band.empty()) band_share /= static_cast<double>(f.band.size());
        // Hosts read these values by position, so their order is part of the interface: status is
        // 0, the single fit's kind 8, the ladder length 16.
        const double values[ESTIMATOR_SUMMARY_SIZE] = {
            static_cast<double>(static_cast<int>(f.status)),
            f.distinct,
            f.sample_size,
            f.observed_variance,
            f.design_share(),
            static_cast<double>(f.design.size()),
            band_share,
            static_cast<double>(f.band.size()),
            static_cast<double>(f.single.kind),
            static_cast<double>(f.single.step),
            static_cast<double>(f.single.approximant.diagonal),
            static_cast<double>(f.single.approximant.degree),
            f.model.identified() ? 1.0 : 0.0,
            f.model.fit.sigma,
            f.model.fit.theta,
            f.model.fit.log_likelihood,
            static_cast<double>(f.ladder.size())};
        std::copy(values, values + ESTIMATOR_SUMMARY_SIZE, summary);
        for (std::size_t k = 0; k < f.ladder.size(); ++k) {
          ladder[3 * k] = f.ladder[k].diagonal;
          ladder[3 * k + 1] = static_cast<int>(f.ladder[k].max_degree);
          // Candidates pair with ladder steps by index, so each triple holds a step's diagonal,
          // its degree limit and the degree its candidate reached.
          ladder[3 * k + 2] = static_cast<int>(f.candidates[k].approximant.degree);
        }
        *is_valid = 1;
      },
      [&] { *is_valid = 0; });
}

extern "C" void c_estimator_single_fit(const double *state, const double *state_size,
                                       const int *capacity, double *ps_coeffs_out,
                                       int *ps_coeffs_out_size, double *cf_coeffs_out,
                                       int *cf_coeffs_out_size, double *offset_coeffs_out,
                                       int *diagonal_out, int *degree_out, int *is_valid) {
  *is_valid = 0;
  run_at_boundary(
      [&] {
        const DistinctEstimate f = decode_state(state, double_length(*state_size));
        const ContinuedFraction &cf = f.single.approximant;
        const std::size_t room = host_length(*capacity);
        // One capacity bounds each of the three arrays separately, not their sum. All are checked
        // before the first copy, so a refusal writes no coefficients.
        if (cf.ps_coeffs.size() > room || cf.cf_coeffs.size() > room ||
            cf.offset_coeffs.size() > room) {
          throw std::length_error("single fit");
        }
        std::copy(cf.ps_coeffs.begin(), cf.ps_coeffs.end(), ps_coeffs_out);
        *ps_coeffs_out_size = static_cast<int>(cf.ps_coeffs.size());
        std::copy(cf.cf_coeffs.begin(), cf.cf_coeffs.end(), cf_coeffs_out);
        *cf_coeffs_out_size = static_cast<int>(cf.cf_coeffs.size());
        std::copy(cf.offset_coeffs.begin(), cf.offset_coeffs.end(), offset_coeffs_out);
        *diagonal_out = cf.diagonal;
        *degree_out = static_cast<int>(cf.degree);
        *is_valid = f.single.kind == LadderFit::curve ? 1 : 0;
      },
      [&] { *is_valid = 0; });
}

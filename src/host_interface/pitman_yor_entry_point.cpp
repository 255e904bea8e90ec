// pitman_yor_entry_point.cpp: the Pitman-Yor fit and its predictions for
// the host (see lumaris.h for the layout of the fit record).
#include "../common/strict_fp.h"

#include <limits>
#include <vector>

#include "../estimator/pitman_yor.h"
#include "host_boundary.h"
#include "lumaris.h"

namespace {

// Fills every slot of the fit record when no fit was completed, so the host finds NaN there and
// not numbers left from an earlier call.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The slot order must match read_record, which takes the same array back from the host. The status
// is not in the record; it travels as its own argument.
void write_record(const PitmanYorFit &f, double *record) noexcept {
  record[0] = f.sigma;
  record[1] = f.theta;
  record[2] = f.theta_excess;
  record[3] = f.species;
  record[4] = f.log_likelihood;
  record[5] = f.distinct;
  record[6] = f.sample_size;
  record[7] = f.cov_zz;
  record[8] = f.cov_zt;
  record[9] = f.cov_tt;
}

PitmanYorFit read_record(const double *record, int status) noexcept {
  PitmanYorFit f;
  // The host's integer is range-checked before the cast: a value below PITMAN_YOR_FITTED or above
  // PITMAN_YOR_INVALID_INPUT becomes invalid_input.
  f.status = status >= PITMAN_YOR_FITTED && status <= PITMAN_YOR_INVALID_INPUT
                 ? static_cast<PitmanYorStatus>(status)
                 : PitmanYorStatus::invalid_input;
  f.sigma = record[0];
  f.theta = record[1];
  f.theta_excess = record[2];
  f.species = record[3];
  f.log_likelihood = record[4];
  f.distinct = record[5];
  f.sample_size = record[6];
  f.cov_zz = record[7];
  f.cov_zt = record[8];
  f.cov_tt = record[9];
  return f;
}

// Called only when the outcome is not completed, so the default case stands for the remaining
// failures.
int failure_status(BoundaryOutcome outcome) noexcept {
  switch (outcome) {
    case BoundaryOutcome::out_of_memory:
      return PITMAN_YOR_OUT_OF_MEMORY;
    case BoundaryOutcome::cancelled:
      return PITMAN_YOR_CANCELLED;
    default:
      return PITMAN_YOR_FAILED;
  }
}

}  // namespace

extern "C" void c_pitman_yor_fit(const double *counts, const double *items,
                                 const int *classes_size, double *fit, int *status) {
  PitmanYorFit result;
  // The vector is allocated inside the boundary call, so an exhausted heap comes back as an
  // outcome. The failure handler is empty because that outcome is examined below.
  const BoundaryOutcome outcome = run_at_boundary(
      [&] {
        const std::size_t n = host_length(*classes_size);
        std::vector<CountClass> classes(n);
        for (std::size_t i = 0; i < n; ++i) classes[i] = {counts[i], items[i]};
        result = fit_pitman_yor(classes);
      },
      [] {});
  // Completed means only that the call ran to its end: result.status may still report an
  // unsuccessful fit, and the record is written either way.
  if (outcome == BoundaryOutcome::completed) {
    write_record(result, fit);
    *status = static_cast<int>(result.status);
    return;
  }
  for (int i = 0; i < PITMAN_YOR_FIT_SIZE; ++i) fit[i] = kNaN;
  *status = failure_status(outcome);
}

extern "C" void c_pitman_yor_new_items(const double *fit, const int *status,
                                       const double *draws, const int *draws_size,
                                       double *new_items, double *variance) {
  // Plain arithmetic on the host's arrays: nothing here allocates or throws.
  const PitmanYorFit f = read_record(fit, *status);
  const std::size_t n = host_length(*draws_size);
  // Each draw is predicted independently from the same fit, so entry i of both outputs depends
  // only on draws[i].
  for (std::size_t i = 0; i < n; ++i) {
    new_items[i] = pitman_yor_new_items(f, draws[i]);
    variance[i] = pitman_yor_new_items_variance(f, draws[i]);
  }
}

// evaluation_entry_points.cpp: f(t) at one point, t f(t) on a grid, and
// t f(t) of many approximants at the same points, for approximants the host
// holds as arrays.
//
// The record is assembled once per call and evaluated at all grid points
// together; every grid value is the record's operator()(t) times t, bit for
// bit what c_calculate_continued_fraction gives at t, multiplied by t.
#include "../common/strict_fp.h"

#include <climits>
#include <limits>

#include "../continued_fraction/curve_evaluation.h"
#include "../continued_fraction/evaluation.h"
#include "../common/cancellation_poll.h"
#include "../common/diagonal_magnitude.h"
#include "../common/grid.h"
#include "../kernels/kernel_table.h"
#include "../kernels/recurrence.h"
#include "host_boundary.h"
#include "lumaris.h"

extern "C" void c_calculate_continued_fraction(
    const double *cf_coeffs, const int *cf_coeffs_size,
    const double *offset_coeffs, const int *diagonal, const int *degree,
    const double *point, double *result) {
  run_at_boundary(
      [&] {
        const ContinuedFraction cf = assemble_from_host(
            cf_coeffs, cf_coeffs_size, offset_coeffs, diagonal, degree);
        // The value's own evaluation, bit for bit cf(*point), with a poll
        // so that a fraction of millions of terms can be stopped.
        CancellationPoll poll;
        *result = value_at<Lanes<1, 1>>(view_of(cf), *point, poll);
      },
      // No value could be computed (the copy ran out of memory, or the
      // call was cancelled): report it as the library reports every
      // unusable value.
      [&] { *result = std::numeric_limits<double>::quiet_NaN(); });
}

extern "C" void c_extrapolate_distinct(
    const double *cf_coeffs, const int *cf_coeffs_size,
    const double *offset_coeffs, const int *diagonal, const int *degree,
    const double *start, const double *step, const double *max_value,
    double *estimates, int *estimates_size) {
  run_at_boundary(
      [&] {
        // The grid is counted before anything is written: an endless grid
        // (a step that cannot advance t, a start of -Inf, a max_value of
        // +Inf) or one too long for a 32-bit count is refused with size 0,
        // and an empty grid writes nothing but the 0.
        const GridCount grid = count_grid(*start, *step, *max_value, INT_MAX);
        if (grid.status != GridStatus::ok || grid.points == 0) {
          *estimates_size = 0;
          return;
        }
        const ContinuedFraction cf = assemble_from_host(
            cf_coeffs, cf_coeffs_size, offset_coeffs, diagonal, degree);
        // All points at once through the grid kernels: bit for bit
        // cf(t) * t at every accumulated t.
        evaluate_curve_on_grid(selected_kernels(), view_of(cf), *start, *step, grid.points, estimates);
        *estimates_size = static_cast<int>(grid.points);
      },
      [&] { *estimates_size = 0; });
}

extern "C" void c_evaluate_curves(
    const int *fractions, const double *cf_coeffs, const int *cf_coeffs_sizes,
    const double *offset_coeffs, const int *diagonals, const int *degrees,
    const double *points, const int *points_size, double *values, int *is_valid) {
  run_at_boundary(
      [&] {
        const std::size_t count = host_length(*points_size);
        const std::size_t n = host_length(*fractions);
        // Every fraction is read in place from the concatenated host
        // arrays: nothing is copied, so nothing can run out of memory.
        const double *cf = cf_coeffs;
        const double *offset = offset_coeffs;
        for (std::size_t k = 0; k < n; ++k) {
          const std::size_t size = host_length(cf_coeffs_sizes[k]);
          const std::size_t p = diagonal_magnitude(diagonals[k]);
          const FractionView view =
              fraction_view(cf, size, offset, p, diagonals[k], widen_degree(degrees[k]));
          // Bit for bit c_calculate_continued_fraction at t, times t.
          evaluate_curve(selected_kernels(), view, points, count, values + k * count);
          cf += size;
          offset += p;
        }
        *is_valid = 1;
      },
      [&] { *is_valid = 0; });
}

// evaluation_entry_points.cpp: f(t) at one point, and t f(t) on a grid, for
// an approximant the host holds as arrays.
//
// The record is assembled once per call and evaluated at all grid points
// together; every grid value is the record's operator()(t) times t, bit for
// bit what c_calculate_continued_fraction gives at t, multiplied by t.
#include "../continued_fraction/strict_fp.h"

#include <climits>
#include <limits>

#include "../continued_fraction/curve_evaluation.h"
#include "../continued_fraction/grid.h"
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
        *result = cf(*point);
      },
      // No value could be computed (the copy ran out of memory): report it
      // as the library reports every unusable value.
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
        evaluate_curve_on_grid(view_of(cf), *start, *step, grid.points, estimates);
        *estimates_size = static_cast<int>(grid.points);
      },
      [&] { *estimates_size = 0; });
}

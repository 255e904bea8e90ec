// extrapolation.cpp: the distinct-count curve t f(t) of an approximant on
// the grid 0, step, step + step, ... up to max_value.
//
// The value at t = 0 is the constant 0.0 (f is not evaluated there); every
// other value is operator()(t) * t, one multiplication, so a grid value is
// bit for bit the point times the approximant's value at it. The points are
// evaluated together by the grid kernels (curve_evaluation.h), which give
// exactly those bits. Non-finite values are kept: judging them is the
// caller's business.
#include "../common/strict_fp.h"

#include <stdexcept>
#include <string>

#include "continued_fraction.h"
#include "curve_evaluation.h"
#include "evaluation.h"
#include "../common/grid.h"
#include "../kernels/kernel_table.h"

void ContinuedFraction::extrapolate_distinct(
    double max_value, double step, std::vector<double> &estimates) const {
  // Count first: a step that cannot advance t would otherwise grow the
  // sequence until memory runs out; refusing before touching `estimates`
  // leaves the caller's sequence as it was.
  const GridCount grid = count_grid(step, step, max_value, GRID_POINT_LIMIT - 1);
  if (grid.status == GridStatus::stalled) {
    throw std::invalid_argument(
        "ContinuedFraction::extrapolate_distinct: step " +
        std::to_string(step) + " does not advance t below max_value " +
        std::to_string(max_value) + "; the grid would never end");
  }
  if (grid.status == GridStatus::too_long) {
    throw std::length_error(
        "ContinuedFraction::extrapolate_distinct: the grid up to " +
        std::to_string(max_value) + " in steps of " + std::to_string(step) +
        " holds more than " + std::to_string(GRID_POINT_LIMIT) + " values");
  }
  std::vector<double> curve(grid.points + 1);
  curve[0] = 0.0;
  evaluate_curve_on_grid(selected_kernels(), view_of(*this), step, step, grid.points, curve.data() + 1);
  estimates.swap(curve);
}

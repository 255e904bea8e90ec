// curve_above_sample.cpp: the slope-built curve above the sample (formulas
// in curve_above_sample.h).
#include "../common/strict_fp.h"

#include "curve_above_sample.h"

#include <algorithm>
#include <cmath>

#include "../common/cancellation_poll.h"
#include "combined_level.h"

namespace {

// r(g): the combined level's slope per multiple at g > 1 by a central
// difference of relative step derivative_step().
double level_slope(const DistinctEstimate &fit, double g) {
  const double h = derivative_step() * g;
  const double above = combined_level(fit, g + h).estimate;
  const double below = combined_level(fit, g - h).estimate;
  return (above - below) / (2 * h);
}

}  // namespace

CurveAboveSample start_curve_above(const DistinctEstimate &fit, double singletons) {
  CurveAboveSample c;
  c.grid.push_back(band_grid_point(0));
  c.slope.push_back(singletons);
  c.level.push_back(fit.distinct);
  return c;
}

void CurveAboveSample::extend(const DistinctEstimate &fit, double top) {
  CancellationPoll poll;  // the combined level polls per curve; this per point
  while (grid.back() < top) {
    poll.tick(1);
    const int k = static_cast<int>(grid.size());
    const double g = band_grid_point(k);
    const double r = level_slope(fit, g);
    // NaN: no evidence of growth; max() with 0 as written would keep a NaN.
    const double rising = std::isnan(r) ? 0.0 : std::max(0.0, r);
    const double s = std::min(slope.back(), rising);
    // Kept in this order: the levels are bit-exact.
    level.push_back(level.back() + (g - grid.back()) * (slope.back() + s) / 2);
    slope.push_back(s);
    grid.push_back(g);
  }
}

CurveAboveSample::Point CurveAboveSample::at(double m) const {
  const std::size_t k = static_cast<std::size_t>(
      std::lower_bound(grid.begin(), grid.end(), m) - grid.begin());
  if (k < grid.size() && grid[k] == m) return {level[k], slope[k]};
  if (k == 0 || k >= grid.size()) return {std::nan(""), std::nan("")};
  const double u = m - grid[k - 1], width = grid[k] - grid[k - 1];
  const double s = slope[k - 1] + (slope[k] - slope[k - 1]) * (u / width);
  return {level[k - 1] + u * (slope[k - 1] + s) / 2, s};
}

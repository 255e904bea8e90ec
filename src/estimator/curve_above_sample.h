// curve_above_sample.h: the reported curve above the observed sample, built
// from its slope so that it is non-decreasing and concave by construction.
//
// On the fixed grid of multiples g_0 = 1 < g_1 < ... (band_grid_point(),
// the same for every fit and every call) the slope per multiple is
//   s_0 = h_1,   s_k = min(s_{k-1}, max(0, r(g_k))),
// r the central-difference slope of the combined level (combined_level.h)
// at g_k; between grid points the slope is linear in m and the level is its
// exact integral from E(1) = S,
//   E(m) = E(g_{k-1}) + u (s_{k-1} + s(m)) / 2,   u = m - g_{k-1},
// (the trapezoid of a linear slope is exact). s_0 = h_1 is n times the
// rarefied curve's slope per draw at the sample, so the slope is continuous
// through n, and it never rises. A size where the combined level has no
// finite slope (a NaN) adds nothing: its slope is 0.
//
// The grid is made once up to a multiple and extended on demand; point k
// depends on the fit and on k alone, so an answer never depends on how far
// the grid was taken.
#ifndef LUMARIS_CURVE_ABOVE_SAMPLE_H
#define LUMARIS_CURVE_ABOVE_SAMPLE_H

#include "../common/export.h"

#include <vector>

#include "distinct_estimator.h"

struct LUMARIS_API CurveAboveSample {
  std::vector<double> grid;   // g_k
  std::vector<double> slope;  // s_k, per multiple
  std::vector<double> level;  // E(g_k)

  // The grid taken on until its last point is at least `top` (a finite
  // multiple >= 1).
  void extend(const DistinctEstimate &fit, double top);

  struct Point {
    double level, slope;
  };
  // The level and slope per multiple at m in [1, grid.back()].
  Point at(double m) const;
};

// The curve's first point (k = 0) for a fit with an estimate: (1, h_1, S).
CurveAboveSample start_curve_above(const DistinctEstimate &fit, double singletons);

#endif  // LUMARIS_CURVE_ABOVE_SAMPLE_H

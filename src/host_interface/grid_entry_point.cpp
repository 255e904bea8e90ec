// grid_entry_point.cpp: the library's evaluation grid for hosts, counted
// (and written) by the library itself, so that a host sizes its arrays from
// the grid the evaluation entry points will walk, with every addition's
// rounding, instead of restating how the grid accumulates.
#include "../common/strict_fp.h"

#include <cstdint>

#include "../common/grid.h"
#include "lumaris.h"

extern "C" void c_grid_points(const double *start, const double *step, const double *max_value,
                              const double *limit, const int *fill, double *points,
                              double *count, int *status) {
  const double cap = *limit;
  const std::uint64_t most =
      cap >= 0 && cap <= 9007199254740992.0 ? static_cast<std::uint64_t>(cap) : 0;
  const GridCount grid = count_grid(*start, *step, *max_value, most);
  *count = static_cast<double>(grid.points);
  *status = static_cast<int>(grid.status);
  if (grid.status != GridStatus::ok || *fill == 0) return;
  double t = *start;
  for (std::uint64_t k = 0; k < grid.points; ++k) {
    points[k] = t;
    t = t + *step;  // accumulated, as the evaluation walks it
  }
}

// grid.h: the evenly spaced grid t_0 = start, t_(k+1) = t_k + step, with the
// rounding of every addition accumulated (never start + k * step), ending at
// the last t_k <= max_value. Internal to the library (not installed).
#ifndef LUMARIS_GRID_H
#define LUMARIS_GRID_H

#include <cstdint>

enum class GridStatus {
  ok,        // the grid ends; `points` is its length (0 when start > max)
  stalled,   // a step fails to move t forward while t <= max_value: the
             // grid would never end (step zero, negative, -Inf, or lost in
             // the rounding of a large t; also start = -Inf)
  too_long,  // the grid holds more than `limit` points
};

struct GridCount {
  GridStatus status;
  std::uint64_t points;
};

// Counts the grid without evaluating anything, so that callers can refuse
// an endless or oversized grid before writing a single value. A NaN in
// start, step or max_value ends the grid as the comparison t <= max_value
// fails. Cost: one addition per point, at most `limit` + 1 of them.
inline GridCount count_grid(double start, double step, double max_value,
                            std::uint64_t limit) noexcept {
  std::uint64_t points = 0;
  double t = start;
  while (t <= max_value) {
    if (points == limit) return {GridStatus::too_long, points};
    ++points;
    const double next = t + step;
    if (next <= max_value && !(next > t)) return {GridStatus::stalled, points};
    t = next;
  }
  return {GridStatus::ok, points};
}

#endif  // LUMARIS_GRID_H

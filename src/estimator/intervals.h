// intervals.h: the confidence and prediction intervals' ends (formulas in
// estimate.h): the raw ends at each point of the fixed size grid, their
// running maxima from one draw up, and the ends at any size read from them.
#ifndef LUMARIS_INTERVALS_H
#define LUMARIS_INTERVALS_H

#include <vector>

#include "combined_level.h"
#include "estimate.h"

namespace lumaris {

// What the ends read besides the grid point: S, N (draws or units), the
// observed count's variance V, E(2N) (NaN without a curve above the
// sample), the weight a unit of size adds, W / N (1 for draws, the
// incidences per unit U / T for units: the most new items a unit adds in
// expectation), and the least count one draw or unit shows (1 for a
// draw; 0 for a unit, which may hold no species).
struct IntervalBasis {
  double distinct, sample_size, observed_variance, at_twice;
  double weight_per_size = 1, least_at_one = 1;
};

struct Ends {
  double lower, upper;
};

// The running maxima of the raw ends over `grid`, one pair per point.
std::vector<Ends> running_ends(const std::vector<SizeGridPoint> &grid, Interval interval,
                               const BandQuantiles &q, const IntervalBasis &basis);

// The ends at `size` with the estimate E there: the running maxima
// interpolated linearly in log M between grid points, then
// [max(a, min(lo, E)), min(M w, max(hi, E))] from one draw (unit) on,
// [E, E] below one draw and, below one unit (a = 0), the ends at one unit
// times E / E(1) (rising from [0, 0] with the estimate); a =
// basis.least_at_one and w =
// basis.weight_per_size (M w bounds the expected count: no more items
// than draws, no more species than incidences). NaN past the grid.
Ends ends_at(double size, double estimate, const std::vector<SizeGridPoint> &grid,
             const std::vector<Ends> &running, const IntervalBasis &basis);

}  // namespace lumaris

#endif  // LUMARIS_INTERVALS_H

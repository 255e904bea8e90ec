// intervals.h: the confidence and prediction intervals' ends (formulas in
// estimate.h): the raw ends at each point of the fixed size grid, their
// running maxima from one draw up, and the ends at any size read from them.
#ifndef LUMARIS_INTERVALS_H
#define LUMARIS_INTERVALS_H

#include <vector>

#include "combined_level.h"
#include "estimate.h"

namespace lumaris {

// What the ends read besides the grid point: S, n, the observed count's
// variance V, and E(2n) (NaN without a curve above the sample).
struct IntervalBasis {
  double distinct, sample_size, observed_variance, at_twice;
};

struct Ends {
  double lower, upper;
};

// The running maxima of the raw ends over `grid`, one pair per point.
std::vector<Ends> running_ends(const std::vector<SizeGridPoint> &grid, Interval interval,
                               const BandQuantiles &q, const IntervalBasis &basis);

// The ends at `size` with the estimate E there: the running maxima
// interpolated linearly in log M between grid points, then
// [max(1, min(lo, E)), min(M, max(hi, E))] from one draw on and [E, E]
// below it. NaN past the grid.
Ends ends_at(double size, double estimate, const std::vector<SizeGridPoint> &grid,
             const std::vector<Ends> &running);

}  // namespace lumaris

#endif  // LUMARIS_INTERVALS_H

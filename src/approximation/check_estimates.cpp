// check_estimates.cpp: accepts a distinct-count curve when it can be one:
// finite, not negative, non-decreasing and concave. The test is the
// kernels' acceptance test (acceptance.h), the one the search runs, taken
// here one point at a time with the host's finiteness test.
#include "../common/strict_fp.h"

#include "check_estimates.h"

#include <R_ext/Arith.h>

#include "../kernels/acceptance.h"

namespace {

// One lane whose finiteness test is R's: false exactly for NaN (R's
// missing value included) and +-Inf, as the lane test !(|v| < +Inf).
struct HostLane : Lanes<1, 1> {
  static LUMARIS_LANE_INLINE M not_finite(V a) { return R_finite(a) == 0; }
};

}  // namespace

bool check_estimates(const std::vector<double> &v) noexcept {
  CandidateHistory h;
  for (const double x : v) {
    if (point_fails<HostLane>(x, h.last, h.before_last)) return false;
    h.before_last = h.last;
    h.last = x;
  }
  return true;
}

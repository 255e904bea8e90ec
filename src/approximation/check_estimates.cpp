// check_estimates.cpp: accepts a distinct-count curve when it can be one:
// finite, not negative, non-decreasing and concave. The test is the
// kernels' acceptance test (acceptance.h), the one the search runs, taken
// here one point at a time with the library's finiteness test.
#include "../common/strict_fp.h"

#include "check_estimates.h"

#include "../common/finite.h"
#include "../kernels/acceptance.h"

namespace {

// One lane whose finiteness test is the library's bit test (finite.h):
// false exactly for NaN (a host's missing value included) and +-Inf, as
// the lane test !(|v| < +Inf).
struct HostLane : Lanes<1, 1> {
  static LUMARIS_LANE_INLINE M not_finite(V a) { return !is_finite(a); }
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

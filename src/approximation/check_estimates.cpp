// check_estimates.cpp: accepts a distinct-count curve when it can be one.
//
// An expected distinct count as a function of sample size is finite, not
// negative, non-decreasing and concave. The test is written in exactly the
// comparisons below: the increments are compared as computed differences,
// d1 = v[i] - v[i-1] against d0 = v[i-1] - v[i-2]; an algebraically equal
// form such as v[i] + v[i-2] > 2 v[i-1] rounds differently and would accept
// or reject other curves.
#include "../continued_fraction/strict_fp.h"

#include "check_estimates.h"

#include <R_ext/Arith.h>

bool check_estimates(const std::vector<double> &v) noexcept {
  const std::size_t n = v.size();
  for (std::size_t i = 0; i < n; ++i) {
    if (!R_finite(v[i])) return false;
    // Zero against the value, so that a negative zero passes.
    if (0.0 > v[i]) return false;
  }
  if (n < 2) return true;
  if (v[0] > v[1]) return false;
  for (std::size_t i = 2; i < n; ++i) {
    if (v[i - 1] > v[i]) return false;  // level is fine, falling is not
    const double d1 = v[i] - v[i - 1];
    const double d0 = v[i - 1] - v[i - 2];
    if (d1 > d0) return false;  // an equal increment is fine, a larger not
  }
  return true;
}

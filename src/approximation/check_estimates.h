// check_estimates.h: the acceptance test of an extrapolated curve.
// Internal to the library (not installed).
#ifndef LUMARIS_CHECK_ESTIMATES_H
#define LUMARIS_CHECK_ESTIMATES_H

#include <vector>

// True when the curve v (index 0 at t = 0) is finite, not below zero,
// non-decreasing and concave: successive increments, each computed as one
// subtraction, never grow. Ties pass everywhere; exact comparisons only.
bool check_estimates(const std::vector<double> &v) noexcept;

#endif  // LUMARIS_CHECK_ESTIMATES_H

// candidate_history.h: the values the acceptance test carries from one
// point of a curve to the next. Internal (not installed).
//
// Defined apart from the kernels and included before any target region, so
// that no copy of its inline members is compiled for a wider instruction
// set (the linker keeps one copy of an inline function for the whole
// library, and a baseline caller must not get the wide one).
#ifndef LUMARIS_CANDIDATE_HISTORY_H
#define LUMARIS_CANDIDATE_HISTORY_H

#include <cmath>

// v[i - 2] and v[i - 1] for the next point i. At the start of a curve both
// are -Inf: the fall test of the first point compares with -Inf, which no
// value is below, and the increment tests of the first two points compare
// with -Inf - (-Inf) = NaN and with v[0] - (-Inf) = +Inf, which nothing
// exceeds (a non-finite v[0] fails on its own).
struct CandidateHistory {
  double before_last = -HUGE_VAL;
  double last = -HUGE_VAL;

  // The state after the constant v[0] = 0.0 that every search curve starts
  // with: the grid's first point is then compared with 0.0.
  static CandidateHistory before_the_constant_zero() noexcept {
    CandidateHistory h;
    h.last = 0.0;
    return h;
  }
};

#endif  // LUMARIS_CANDIDATE_HISTORY_H

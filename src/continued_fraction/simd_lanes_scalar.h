// simd_lanes_scalar.h: the one-point lane type of plain C++, for every
// platform. One point at a time: interleaving several scalar recurrences
// measured slower than the plain loop (the per-step "any lane rescales"
// test costs more than the overlap gains).
#ifndef LUMARIS_SIMD_LANES_SCALAR_H
#define LUMARIS_SIMD_LANES_SCALAR_H

#include <cmath>

#include "simd_lanes.h"

struct ScalarLanes {
  using V = double;
  using M = bool;
  static constexpr int width = 1;
  static constexpr int unroll = 1;

  static LUMARIS_LANE_INLINE V set1(double x) { return x; }
  static LUMARIS_LANE_INLINE V loadu(const double *p) { return *p; }
  static LUMARIS_LANE_INLINE void storeu(double *p, V v) { *p = v; }
  static LUMARIS_LANE_INLINE V add(V a, V b) { return a + b; }
  static LUMARIS_LANE_INLINE V sub(V a, V b) { return a - b; }
  static LUMARIS_LANE_INLINE V mul(V a, V b) { return a * b; }
  static LUMARIS_LANE_INLINE V div(V a, V b) { return a / b; }
  static LUMARIS_LANE_INLINE V abs(V a) { return std::fabs(a); }
  static LUMARIS_LANE_INLINE M gt(V a, V b) { return a > b; }
  static LUMARIS_LANE_INLINE M lt(V a, V b) { return a < b; }
  static LUMARIS_LANE_INLINE M either(M a, M b) { return a || b; }
  static LUMARIS_LANE_INLINE M not_finite(V a) { return !(std::fabs(a) < HUGE_VAL); }
  static LUMARIS_LANE_INLINE V shift_in(V c, V) { return c; }
  static LUMARIS_LANE_INLINE double last(V v) { return v; }
  static LUMARIS_LANE_INLINE V select(M m, V t, V f) { return m ? t : f; }
  static LUMARIS_LANE_INLINE unsigned bits(M m) { return m ? 1u : 0u; }
};

#endif  // LUMARIS_SIMD_LANES_SCALAR_H

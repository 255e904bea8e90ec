// simd_lanes_sse2.h: two points per instruction with SSE2, the baseline of
// every x86-64 CPU. Include only on x86-64, after <immintrin.h>.
#ifndef LUMARIS_SIMD_LANES_SSE2_H
#define LUMARIS_SIMD_LANES_SSE2_H

#include <cmath>

#include "simd_lanes.h"

struct Sse2Lanes {
  using V = __m128d;
  using M = __m128d;  // all-ones or all-zeros per lane
  static constexpr int width = 2;
  static constexpr int unroll = 4;

  static LUMARIS_LANE_INLINE V set1(double x) { return _mm_set1_pd(x); }
  static LUMARIS_LANE_INLINE V loadu(const double *p) { return _mm_loadu_pd(p); }
  static LUMARIS_LANE_INLINE void storeu(double *p, V v) { _mm_storeu_pd(p, v); }
  static LUMARIS_LANE_INLINE V add(V a, V b) { return _mm_add_pd(a, b); }
  static LUMARIS_LANE_INLINE V sub(V a, V b) { return _mm_sub_pd(a, b); }
  static LUMARIS_LANE_INLINE V mul(V a, V b) { return _mm_mul_pd(a, b); }
  static LUMARIS_LANE_INLINE V div(V a, V b) { return _mm_div_pd(a, b); }
  static LUMARIS_LANE_INLINE V abs(V a) { return _mm_andnot_pd(_mm_set1_pd(-0.0), a); }
  static LUMARIS_LANE_INLINE M gt(V a, V b) { return _mm_cmpgt_pd(a, b); }
  static LUMARIS_LANE_INLINE M lt(V a, V b) { return _mm_cmplt_pd(a, b); }
  static LUMARIS_LANE_INLINE M either(M a, M b) { return _mm_or_pd(a, b); }
  // "not less than", unordered: true for NaN as well.
  static LUMARIS_LANE_INLINE M not_finite(V a) { return _mm_cmpnlt_pd(abs(a), _mm_set1_pd(HUGE_VAL)); }
  // (c1, v0)
  static LUMARIS_LANE_INLINE V shift_in(V c, V v) { return _mm_shuffle_pd(c, v, 1); }
  static LUMARIS_LANE_INLINE double last(V v) { return _mm_cvtsd_f64(_mm_unpackhi_pd(v, v)); }
  static LUMARIS_LANE_INLINE V select(M m, V t, V f) {
    return _mm_or_pd(_mm_and_pd(m, t), _mm_andnot_pd(m, f));
  }
  static LUMARIS_LANE_INLINE unsigned bits(M m) {
    return static_cast<unsigned>(_mm_movemask_pd(m));
  }
};

#endif  // LUMARIS_SIMD_LANES_SSE2_H

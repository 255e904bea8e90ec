// simd_lanes_avx2.h: four points per instruction with AVX (the 256-bit
// double operations; "avx2" is the feature the path is chosen by). Include
// only on x86-64, after <immintrin.h>, inside a region compiled for the
// "avx2" target without "fma".
#ifndef LUMARIS_SIMD_LANES_AVX2_H
#define LUMARIS_SIMD_LANES_AVX2_H

#include <cmath>

#include "simd_lanes.h"

struct Avx2Lanes {
  using V = __m256d;
  using M = __m256d;  // all-ones or all-zeros per lane
  static constexpr int width = 4;
  static constexpr int unroll = 2;

  static LUMARIS_LANE_INLINE V set1(double x) { return _mm256_set1_pd(x); }
  static LUMARIS_LANE_INLINE V loadu(const double *p) { return _mm256_loadu_pd(p); }
  static LUMARIS_LANE_INLINE void storeu(double *p, V v) { _mm256_storeu_pd(p, v); }
  static LUMARIS_LANE_INLINE V add(V a, V b) { return _mm256_add_pd(a, b); }
  static LUMARIS_LANE_INLINE V sub(V a, V b) { return _mm256_sub_pd(a, b); }
  static LUMARIS_LANE_INLINE V mul(V a, V b) { return _mm256_mul_pd(a, b); }
  static LUMARIS_LANE_INLINE V div(V a, V b) { return _mm256_div_pd(a, b); }
  static LUMARIS_LANE_INLINE V abs(V a) { return _mm256_andnot_pd(_mm256_set1_pd(-0.0), a); }
  // _OQ: ordered, quiet: false when either side is NaN, like C's > and <.
  static LUMARIS_LANE_INLINE M gt(V a, V b) { return _mm256_cmp_pd(a, b, _CMP_GT_OQ); }
  static LUMARIS_LANE_INLINE M lt(V a, V b) { return _mm256_cmp_pd(a, b, _CMP_LT_OQ); }
  static LUMARIS_LANE_INLINE M either(M a, M b) { return _mm256_or_pd(a, b); }
  // "not less than", unordered: true for NaN as well.
  static LUMARIS_LANE_INLINE M not_finite(V a) {
    return _mm256_cmp_pd(abs(a), _mm256_set1_pd(HUGE_VAL), _CMP_NLT_UQ);
  }
  // (c3, v0, v1, v2): (c2, c3, v0, v1) from the 128-bit halves, then
  // within each half the odd lane of the first and the even of the second.
  static LUMARIS_LANE_INLINE V shift_in(V c, V v) {
    return _mm256_shuffle_pd(_mm256_permute2f128_pd(c, v, 0x21), v, 0x5);
  }
  static LUMARIS_LANE_INLINE double last(V v) {
    const __m128d high = _mm256_extractf128_pd(v, 1);
    return _mm_cvtsd_f64(_mm_unpackhi_pd(high, high));
  }
  static LUMARIS_LANE_INLINE V select(M m, V t, V f) { return _mm256_blendv_pd(f, t, m); }
  static LUMARIS_LANE_INLINE unsigned bits(M m) {
    return static_cast<unsigned>(_mm256_movemask_pd(m));
  }
};

#endif  // LUMARIS_SIMD_LANES_AVX2_H

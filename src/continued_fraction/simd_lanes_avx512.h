// simd_lanes_avx512.h: eight points per instruction with AVX-512F. Include
// only on x86-64, after <immintrin.h>, inside a region compiled for the
// "avx512f" target. That target implies FMA to the compiler, so the file
// that includes this must forbid contraction (strict_fp.h) and the objects
// are checked for fused instructions (see the benchmarks' README).
#ifndef LUMARIS_SIMD_LANES_AVX512_H
#define LUMARIS_SIMD_LANES_AVX512_H

#include <cmath>

#include "simd_lanes.h"

struct Avx512Lanes {
  using V = __m512d;
  using M = __mmask8;  // one bit per lane
  static constexpr int width = 8;
  static constexpr int unroll = 2;

  static LUMARIS_LANE_INLINE V set1(double x) { return _mm512_set1_pd(x); }
  static LUMARIS_LANE_INLINE V loadu(const double *p) { return _mm512_loadu_pd(p); }
  static LUMARIS_LANE_INLINE void storeu(double *p, V v) { _mm512_storeu_pd(p, v); }
  static LUMARIS_LANE_INLINE V add(V a, V b) { return _mm512_add_pd(a, b); }
  static LUMARIS_LANE_INLINE V sub(V a, V b) { return _mm512_sub_pd(a, b); }
  static LUMARIS_LANE_INLINE V mul(V a, V b) { return _mm512_mul_pd(a, b); }
  static LUMARIS_LANE_INLINE V div(V a, V b) { return _mm512_div_pd(a, b); }
  static LUMARIS_LANE_INLINE V abs(V a) { return _mm512_abs_pd(a); }
  static LUMARIS_LANE_INLINE M gt(V a, V b) { return _mm512_cmp_pd_mask(a, b, _CMP_GT_OQ); }
  static LUMARIS_LANE_INLINE M lt(V a, V b) { return _mm512_cmp_pd_mask(a, b, _CMP_LT_OQ); }
  static LUMARIS_LANE_INLINE M either(M a, M b) { return static_cast<M>(a | b); }
  static LUMARIS_LANE_INLINE M finite(V a) { return lt(abs(a), _mm512_set1_pd(HUGE_VAL)); }
  static LUMARIS_LANE_INLINE V select(M m, V t, V f) { return _mm512_mask_blend_pd(m, f, t); }
  static LUMARIS_LANE_INLINE unsigned bits(M m) { return static_cast<unsigned>(m); }
};

#endif  // LUMARIS_SIMD_LANES_AVX512_H

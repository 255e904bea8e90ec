// simd_lanes_avx512.h: eight points per instruction with AVX-512F. Include
// only on x86-64, after <immintrin.h>, inside a region compiled for the
// "avx512f" target. That target implies FMA to the compiler, so the file
// that includes this must forbid contraction (strict_fp.h) and the objects
// are checked for fused instructions (benchmarks/check_no_fma.sh). With
// GCC 12 at -O2 the kernels of this target emit vfmadd instructions
// without strict_fp.h's pragma and none with it: the pragma's
// fp-contract=off holds inside the target region.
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
  // "not less than", unordered: true for NaN as well.
  static LUMARIS_LANE_INLINE M not_finite(V a) {
    return _mm512_cmp_pd_mask(abs(a), _mm512_set1_pd(HUGE_VAL), _CMP_NLT_UQ);
  }
  // (c7, v0, ..., v6): indices 8 and up pick from v.
  static LUMARIS_LANE_INLINE V shift_in(V c, V v) {
    return _mm512_permutex2var_pd(c, _mm512_set_epi64(14, 13, 12, 11, 10, 9, 8, 7), v);
  }
  // Through memory: GCC 12's lane-extract intrinsics for 512 bits warn
  // about their own undefined pass-through operand.
  static LUMARIS_LANE_INLINE double last(V v) {
    alignas(64) double lanes[8];
    _mm512_store_pd(lanes, v);
    return lanes[7];
  }
  static LUMARIS_LANE_INLINE V select(M m, V t, V f) { return _mm512_mask_blend_pd(m, f, t); }
  static LUMARIS_LANE_INLINE unsigned bits(M m) { return static_cast<unsigned>(m); }
};

#endif  // LUMARIS_SIMD_LANES_AVX512_H

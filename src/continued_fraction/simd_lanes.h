// simd_lanes.h: the common shape of the lane types the grid kernels are
// written against. Internal to the library (not installed).
//
// A lane type L provides, for a vector V of L::width doubles and a mask M:
//   set1, loadu, storeu                      broadcast, unaligned load/store
//   add, sub, mul, div                       one IEEE operation per lane
//   abs                                      clears the sign bit (NaN too)
//   gt, lt                                   ordered compares: false on NaN
//   either                                   mask or
//   not_finite                               !(|v| < +Inf): true for NaN, +-Inf
//   shift_in(c, v)                           (c's last lane, v's lanes 0..W-2)
//   last(v)                                  v's last lane
//   select(m, t, f)                          per lane m ? t : f
//   bits(m)                                  lane i's flag at bit i
// and L::unroll, the number of independent vectors a kernel keeps in
// flight to hide the latency of the recurrence.
//
// Every lane operation is one correctly rounded IEEE operation of the
// scalar code, so a kernel written with them gives, lane by lane, the
// scalar code's bits. Nothing here may be a fused multiply-add: the files
// that define the wide lane types forbid contraction and do not enable FMA.
#ifndef LUMARIS_SIMD_LANES_H
#define LUMARIS_SIMD_LANES_H

#define LUMARIS_LANE_INLINE __attribute__((always_inline)) inline

#endif  // LUMARIS_SIMD_LANES_H

// lanes.h: the lane type every kernel is written against, generic over the
// number of doubles one instruction handles. Internal (not installed).
//
// Lanes<W, U> holds W doubles per vector (GCC/Clang vector extensions; a
// plain double for W = 1) and asks the kernels to keep U independent
// vectors in flight to hide the latency of the recurrence. Its operations:
//   set1, broadcast, loadu, storeu           broadcast (of a value, of one in
//                                            memory), unaligned load/store
//   add, sub, mul, div                       one IEEE operation per lane
//   abs                                      clears the sign bit (NaN too)
//   gt, lt                                   ordered compares: false on NaN
//   either                                   mask or
//   not_finite                               !(|v| < +Inf): true for NaN, +-Inf
//   shift_in(c, v)                           (c's last lane, v's lanes 0..W-2)
//   last(v)                                  v's last lane
//   select(m, t, f)                          per lane m ? t : f
//   bits(m)                                  lane i's flag at bit i
//   any(m)                                   some lane's flag is set
//   all_in_window(s, low)                    every lane of the vectors s in
//                                            [low, low 2^128) (false: perhaps
//                                            not; for sums of absolute values)
//
// Every arithmetic operation is one correctly rounded IEEE operation of the
// scalar code, so a kernel written with them gives, lane by lane, the
// scalar code's bits. Nothing here may become a fused multiply-add: every
// file that instantiates a lane type includes strict_fp.h first, and the
// built libraries are checked for fused instructions.
//
// The vector extensions have no operation that gathers a mask's lanes into
// an integer, which the kernels need once per step ("does any lane
// rescale?", "which points fail?"). On x86-64 bits() therefore uses the
// 128- and 256-bit movemask instructions, and wider vectors are taken in
// 256-bit halves, so every width runs the code the narrower ones run. They
// read sign bits only and compute nothing: the values do not depend on
// them. Elsewhere bits() reads the lanes one by one.
//
// Include after strict_fp.h and, for a wider instruction set, inside the
// target region of the file that instantiates it (a template takes its
// target from where it is defined).
#ifndef LUMARIS_LANES_H
#define LUMARIS_LANES_H

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#define LUMARIS_LANE_INLINE __attribute__((always_inline)) inline

// Clang has always had __builtin_shufflevector, GCC since version 12; older
// GCC has __builtin_shuffle with an index vector.
#if defined(__clang__) || (defined(__GNUC__) && __GNUC__ >= 12)
#define LUMARIS_HAS_SHUFFLEVECTOR 1
#else
#define LUMARIS_HAS_SHUFFLEVECTOR 0
#endif

// A mask lane is all ones or all zeros. It is kept as an unsigned vector
// and compares are reinterpreted into it: as the compilers' own signed
// result type, GCC treats it as a vector of booleans and re-normalises its
// lanes one by one before every use (through general registers).
template <int W>
struct LaneStorage {
  typedef double V __attribute__((vector_size(8 * W)));
  typedef std::uint64_t M __attribute__((vector_size(8 * W)));
};

template <>
struct LaneStorage<1> {
  using V = double;
  using M = bool;
};

template <int W, int U>
struct Lanes {
  static_assert(W >= 1 && (W & (W - 1)) == 0, "a power of two of lanes");
  using V = typename LaneStorage<W>::V;
  using M = typename LaneStorage<W>::M;
  static constexpr int width = W;
  static constexpr int unroll = U;

  static LUMARIS_LANE_INLINE V set1(double x) {
    if constexpr (W == 1) {
      return x;
    } else {
      V v;
      for (int i = 0; i < W; ++i) v[i] = x;
      return v;
    }
  }
  // set1(*p), as one broadcast from memory where the instruction set has
  // one (the generic set1 of a loaded value takes two instructions).
  static LUMARIS_LANE_INLINE V broadcast(const double *p) {
#if defined(__x86_64__)
    if constexpr (W == 4) return reinterpret_cast<V>(_mm256_broadcast_sd(p));
#endif
    return set1(*p);
  }
  static LUMARIS_LANE_INLINE V loadu(const double *p) {
    V v;
    std::memcpy(&v, p, sizeof v);
    return v;
  }
  static LUMARIS_LANE_INLINE void storeu(double *p, V v) { std::memcpy(p, &v, sizeof v); }
  static LUMARIS_LANE_INLINE V add(V a, V b) { return a + b; }
  static LUMARIS_LANE_INLINE V sub(V a, V b) { return a - b; }
  static LUMARIS_LANE_INLINE V mul(V a, V b) { return a * b; }
  static LUMARIS_LANE_INLINE V div(V a, V b) { return a / b; }
  static LUMARIS_LANE_INLINE V abs(V a) {
    if constexpr (W == 1) {
      return std::fabs(a);
    } else {
      return reinterpret_cast<V>(reinterpret_cast<M>(a) & static_cast<std::uint64_t>(INT64_MAX));
    }
  }
  static LUMARIS_LANE_INLINE M gt(V a, V b) {
    if constexpr (W == 1) {
      return a > b;
    } else {
      return reinterpret_cast<M>(a > b);
    }
  }
  static LUMARIS_LANE_INLINE M lt(V a, V b) {
    if constexpr (W == 1) {
      return a < b;
    } else {
      return reinterpret_cast<M>(a < b);
    }
  }
  static LUMARIS_LANE_INLINE M either(M a, M b) {
    if constexpr (W == 1) {
      return a || b;
    } else {
      return a | b;
    }
  }
  static LUMARIS_LANE_INLINE M not_finite(V a) {
    if constexpr (W == 1) {
      return !(abs(a) < HUGE_VAL);
    } else {
      return ~lt(abs(a), set1(HUGE_VAL));
    }
  }
  static LUMARIS_LANE_INLINE V shift_in(V c, V v) {
    if constexpr (W == 1) {
      return c;
    } else {
      return shifted(c, v, std::make_index_sequence<W>{});
    }
  }
  static LUMARIS_LANE_INLINE double last(V v) {
    if constexpr (W == 1) {
      return v;
    } else {
      return v[W - 1];
    }
  }
  static LUMARIS_LANE_INLINE V select(M m, V t, V f) {
    if constexpr (W == 1) {
      return m ? t : f;
    } else {
      return reinterpret_cast<V>((reinterpret_cast<M>(t) & m) | (reinterpret_cast<M>(f) & ~m));
    }
  }
  static LUMARIS_LANE_INLINE unsigned bits(M m) { return mask_bits<W>(m); }
  static LUMARIS_LANE_INLINE bool any(M m) { return any_lane<W>(m); }

  // True only when every lane of s[0 .. N) lies in [low, low 2^128), for
  // values that are +0 or more, or a NaN without its sign bit (a sum of
  // absolute values is one of these); `low` is a power of two. False says
  // nothing. Such values are ordered as their bit patterns, and the window
  // is 2^59 patterns wide from low's: each lane's pattern minus low's lies
  // in [0, 2^59) exactly when it is inside (below wraps past 2^63, above
  // and NaN land at 2^59 or more), so the or of all these differences has
  // no bit from 59 up exactly when every lane is inside: one subtraction a
  // vector, one or, one test. On the instruction sets with a 256- or
  // 512-bit bit test (AVX2 and wider); elsewhere always false. It computes
  // nothing that enters a value: a caller that gets false takes the exact
  // compares.
  template <int N>
  static LUMARIS_LANE_INLINE bool all_in_window(const V (&s)[N], double low) {
#if defined(__x86_64__)
    if constexpr (W == 4 || W == 8) {
      std::uint64_t low_bits;
      std::memcpy(&low_bits, &low, sizeof low);
      M off = reinterpret_cast<M>(s[0]) - low_bits;
#pragma GCC unroll 8
      for (int u = 1; u < N; ++u) off |= reinterpret_cast<M>(s[u]) - low_bits;
      const std::uint64_t high = ~((std::uint64_t{1} << 59) - 1);
      if constexpr (W == 4) {
        return _mm256_testz_si256(reinterpret_cast<__m256i>(off), _mm256_set1_epi64x(high));
      } else {
        return _mm512_test_epi64_mask(reinterpret_cast<__m512i>(off), _mm512_set1_epi64(high)) == 0;
      }
    }
#endif
    (void)s;
    (void)low;
    return false;
  }

 private:
  // Lane i of the result is lane W - 1 + i of the pair (c, v).
  template <std::size_t... I>
  static LUMARIS_LANE_INLINE V shifted(V c, V v, std::index_sequence<I...>) {
#if LUMARIS_HAS_SHUFFLEVECTOR
    return __builtin_shufflevector(c, v, (W - 1 + I)...);
#else
    return __builtin_shuffle(c, v, M{(W - 1 + I)...});
#endif
  }

  template <int N>
  static LUMARIS_LANE_INLINE unsigned mask_bits(typename LaneStorage<N>::M m) {
    if constexpr (N == 1) {
      return m ? 1u : 0u;
#if defined(__x86_64__)
    } else if constexpr (N == 2) {
      return static_cast<unsigned>(_mm_movemask_pd(reinterpret_cast<__m128d>(m)));
    } else if constexpr (N == 4) {
      return static_cast<unsigned>(_mm256_movemask_pd(reinterpret_cast<__m256d>(m)));
#endif
    } else if constexpr (N >= 4) {
      return mask_bits<N / 2>(half<N, 0>(m, std::make_index_sequence<N / 2>{})) |
             mask_bits<N / 2>(half<N, N / 2>(m, std::make_index_sequence<N / 2>{})) << (N / 2);
    } else {
      unsigned b = 0;
      for (int i = 0; i < N; ++i) b |= static_cast<unsigned>(m[i] >> 63) << i;
      return b;
    }
  }

  template <int N>
  static LUMARIS_LANE_INLINE bool any_lane(typename LaneStorage<N>::M m) {
    if constexpr (N > 4) {
      // The halves' lanes or-ed together: one mask of half the width.
      return any_lane<N / 2>(half<N, 0>(m, std::make_index_sequence<N / 2>{}) |
                             half<N, N / 2>(m, std::make_index_sequence<N / 2>{}));
    } else {
      return mask_bits<N>(m) != 0;
    }
  }

  // Lanes FROM .. FROM + N/2 - 1 of m.
  template <int N, std::size_t FROM, std::size_t... I>
  static LUMARIS_LANE_INLINE typename LaneStorage<N / 2>::M half(typename LaneStorage<N>::M m,
                                                                 std::index_sequence<I...>) {
#if LUMARIS_HAS_SHUFFLEVECTOR
    return __builtin_shufflevector(m, m, (FROM + I)...);
#else
    return typename LaneStorage<N / 2>::M{m[FROM + I]...};
#endif
  }
};

#endif  // LUMARIS_LANES_H

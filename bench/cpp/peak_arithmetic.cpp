// peak_arithmetic.cpp: the peak workload (peak_arithmetic.h), one copy per
// vector width, each compiled for its instruction set.
#include "common/strict_fp.h"

#include "peak_arithmetic.h"

namespace {

// Chains of each kind: a multiplication or an addition has a latency of 3
// to 4 cycles and 2 issue a cycle on current x86-64 CPUs, so 6 of each keep
// both units full where 16 vector registers hold them all (and the two
// constants), 8 where there are 32 (AVX-512). A chain spilled to memory
// would measure the store-to-load latency instead.
template <int W>
constexpr int CHAINS = W == 8 ? 8 : 6;

template <int W>
struct Vec {
  typedef double V __attribute__((vector_size(8 * W)));
};
template <>
struct Vec<1> {
  using V = double;
};

// Multiplying by 1 and adding 0, read where the compiler cannot see them,
// keeps every value finite and every operation in the loop.
template <int W>
__attribute__((always_inline)) inline double peak_loop(std::int64_t n) {
  using V = typename Vec<W>::V;
  volatile double one_v = 1.0, zero_v = 0.0;
  const double one = one_v, zero = zero_v;
  V f, g, m[CHAINS<W>], a[CHAINS<W>];
  if constexpr (W == 1) {
    f = one;
    g = zero;
  } else {
    for (int i = 0; i < W; ++i) {
      f[i] = one;
      g[i] = zero;
    }
  }
  for (int c = 0; c < CHAINS<W>; ++c) {
    m[c] = f + static_cast<double>(c);
    a[c] = g + static_cast<double>(c);
  }
  for (std::int64_t i = 0; i < n; ++i) {
#pragma GCC unroll 8
    for (int c = 0; c < CHAINS<W>; ++c) {
      m[c] = m[c] * f;
      a[c] = a[c] + g;
    }
    asm volatile("" : "+g"(i));
  }
  double sum = 0;
  for (int c = 0; c < CHAINS<W>; ++c) {
    if constexpr (W == 1) {
      sum = sum + m[c] + a[c];
    } else {
      for (int i = 0; i < W; ++i) sum = sum + m[c][i] + a[c][i];
    }
  }
  return sum;
}

// Division chains: a division's latency is about 3 to 4 times its issue
// interval, so 8 chains keep the divider busy.
constexpr int DIVISION_CHAINS = 8;

// x = d / x in every chain: the values stay near 1 and finite.
template <int W>
__attribute__((always_inline)) inline double division_loop(std::int64_t n) {
  using V = typename Vec<W>::V;
  volatile double near_one = 1.0000001;
  const double one = near_one;
  V d, x[DIVISION_CHAINS];
  if constexpr (W == 1) {
    d = one;
  } else {
    for (int i = 0; i < W; ++i) d[i] = one;
  }
  for (int c = 0; c < DIVISION_CHAINS; ++c) x[c] = d + static_cast<double>(c);
  for (std::int64_t i = 0; i < n; ++i) {
#pragma GCC unroll 8
    for (int c = 0; c < DIVISION_CHAINS; ++c) x[c] = d / x[c];
    asm volatile("" : "+g"(i));
  }
  double sum = 0;
  for (int c = 0; c < DIVISION_CHAINS; ++c) {
    if constexpr (W == 1) {
      sum = sum + x[c];
    } else {
      for (int i = 0; i < W; ++i) sum = sum + x[c][i];
    }
  }
  return sum;
}

double div1(std::int64_t n) { return division_loop<1>(n); }
double div2(std::int64_t n) { return division_loop<2>(n); }
#if defined(__x86_64__)
__attribute__((target("avx2"))) double div4(std::int64_t n) { return division_loop<4>(n); }
__attribute__((target("avx512f"))) double div8(std::int64_t n) { return division_loop<8>(n); }
#else
double div4(std::int64_t n) { return division_loop<4>(n); }
double div8(std::int64_t n) { return division_loop<8>(n); }
#endif

double peak1(std::int64_t n) { return peak_loop<1>(n); }
double peak2(std::int64_t n) { return peak_loop<2>(n); }
#if defined(__x86_64__)
__attribute__((target("avx2"))) double peak4(std::int64_t n) { return peak_loop<4>(n); }
__attribute__((target("avx512f"))) double peak8(std::int64_t n) { return peak_loop<8>(n); }
#else
double peak4(std::int64_t n) { return peak_loop<4>(n); }
double peak8(std::int64_t n) { return peak_loop<8>(n); }
#endif

}  // namespace

std::int64_t peak_operations_per_iteration(int width) {
  return 2 * (width == 8 ? CHAINS<8> : CHAINS<1>) * width;
}

double peak_arithmetic(std::int64_t n, int width) {
  switch (width) {
    case 1: return peak1(n);
    case 2: return peak2(n);
    case 4: return peak4(n);
    default: return peak8(n);
  }
}

std::int64_t peak_divisions_per_iteration(int width) { return DIVISION_CHAINS * width; }

double peak_divisions(std::int64_t n, int width) {
  switch (width) {
    case 1: return div1(n);
    case 2: return div2(n);
    case 4: return div4(n);
    default: return div8(n);
  }
}

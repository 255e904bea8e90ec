// log_gamma_parts.h: the parts of many log-gamma differences of one
// argument that need no logarithm, generic over the lane type (lanes.h),
// and Stirling's series tail they use. Internal.
//
// The Pitman-Yor model's sum C (estimator/pitman_yor.cpp) adds, for one
// a = 1 - sigma, lgamma(a + m) - lgamma(a) over every count class m. With
// the shift s that brings a to at least 10 and as = a + s, each term reads
//   x = m / as,
//   product = prod_{i<s} (a + i + m) / (a + i)   (from 1, in order of i),
//   tail = sum_k S_k (as + m)^{1-2k}            (stirling_tail_of()),
// with log1p(x) - x by its series for small x and, close to as (where the
// tails' difference is a series in expm1(-r), r = log1p(x)), that series;
// the kernels form them for many m at once, lane by lane the scalar
// operations, so the same bits; the logarithms and exponentials stay with
// the caller (the C library's).
//
// Include after strict_fp.h and lanes.h; in a file of a wider instruction
// set, inside its target region.
#ifndef LUMARIS_LOG_GAMMA_PARTS_H
#define LUMARIS_LOG_GAMMA_PARTS_H

#include <cstddef>
#include <cstring>

#include "lanes.h"

// lgamma(x) = (x - 1/2) log x - x + log(2 pi) / 2 + sum_k S_k x^{1-2k},
// S_k = B_{2k} / (2k (2k - 1)); eight terms (the ninth is 1.8e-18 x^-17).
constexpr double kStirlingTerms[] = {1.0 / 12,   -1.0 / 360,      1.0 / 1260, -1.0 / 1680,
                                     1.0 / 1188, -691.0 / 360360, 1.0 / 156,  -3617.0 / 122400};

// sum_k S_k x^{1-2k}, by Horner's rule in 1 / x^2.
template <class L>
LUMARIS_LANE_INLINE typename L::V stirling_tail_of(typename L::V x) {
  using V = typename L::V;
  const V u = L::div(L::set1(1.0), x);
  const V u2 = L::mul(u, u);
  V sum = L::set1(kStirlingTerms[7]);
  for (int k = 6; k >= 0; --k) sum = L::add(L::mul(sum, u2), L::set1(kStirlingTerms[k]));
  return L::mul(sum, u);
}

// log1p(x) - x by its series -x^2/2 + x^3/3 - ... through x^14 (for
// |x| < 1/32; pitman_yor.cpp).
template <class L>
LUMARIS_LANE_INLINE typename L::V log1p_minus_x_series_of(typename L::V x) {
  using V = typename L::V;
  V s = L::set1(-1.0 / 14);
  for (int k = 13; k >= 2; --k) s = L::add(L::mul(s, x), L::set1(((k % 2) ? 1.0 : -1.0) / k));
  return L::mul(L::mul(s, x), x);
}

// expm1(-k r) from expm1(-(k - 1) r) (`current`, 0 for k = 1) and e =
// expm1(-r): current + e (1 + current), terms of one sign.
template <class L>
LUMARIS_LANE_INLINE typename L::V next_power_minus_one(typename L::V e, typename L::V current) {
  return L::add(current, L::mul(e, L::add(L::set1(1.0), current)));
}

// sum_k c_k expm1(-(2k + 1) r), k < 8, from e = expm1(-r), with c_k =
// S_k a^{1-2k} (pitman_yor.cpp): the Stirling tail's difference
// between a and a + m close to a, r = log1p(m / a).
template <class L>
LUMARIS_LANE_INLINE typename L::V stirling_series_of(const double *c, typename L::V e) {
  using V = typename L::V;
  V current = L::set1(0.0);
  V sum = L::set1(0.0);
  for (int k = 0; k < 8; ++k) {
    current = next_power_minus_one<L>(e, current);  // expm1(-(2k + 1) r)
    sum = L::add(sum, L::mul(L::set1(c[k]), current));
    current = next_power_minus_one<L>(e, current);
  }
  return sum;
}

// x, product and tail (above) for the m of W lanes, and log1p_minus_x_series_of(x).
template <class L>
LUMARIS_LANE_INLINE void log_gamma_parts_lanes(const double *shifted, int s, double as,
                                               const double *m, double *x, double *product,
                                               double *tail, double *series) {
  using V = typename L::V;
  const V vas = L::set1(as);
  const V vm = L::loadu(m);
  const V vx = L::div(vm, vas);
  L::storeu(x, vx);
  L::storeu(series, log1p_minus_x_series_of<L>(vx));
  V p = L::set1(1.0);
  for (int i = 0; i < s; ++i) {
    const V a = L::broadcast(shifted + i);
    p = L::mul(p, L::div(L::add(a, vm), a));
  }
  L::storeu(product, p);
  L::storeu(tail, stirling_tail_of<L>(L::add(vas, vm)));
}

// The parts for m[0 .. count): shifted[i] = a + i for i < s (s <= 10),
// as = a + s. The last partial group of lanes runs on copies padded with
// m = 1 (its padding discarded), so every value comes from the same code.
template <class L>
void log_gamma_parts(const double *shifted, int s, double as, const double *m, std::size_t count,
                     double *x, double *product, double *tail, double *series) {
  constexpr std::size_t W = static_cast<std::size_t>(L::width);
  std::size_t k = 0;
  for (; k + W <= count; k += W) {
    log_gamma_parts_lanes<L>(shifted, s, as, m + k, x + k, product + k, tail + k, series + k);
  }
  if (k == count) return;
  double pm[W], px[W], pp[W], pt[W], ps[W];
  for (std::size_t i = 0; i < W; ++i) pm[i] = k + i < count ? m[k + i] : 1.0;
  log_gamma_parts_lanes<L>(shifted, s, as, pm, px, pp, pt, ps);
  const std::size_t rest = count - k;
  std::memcpy(x + k, px, rest * sizeof(double));
  std::memcpy(product + k, pp, rest * sizeof(double));
  std::memcpy(tail + k, pt, rest * sizeof(double));
  std::memcpy(series + k, ps, rest * sizeof(double));
}

// out[k] = stirling_series_of(c, e[k]) for k < count (padded likewise).
template <class L>
void stirling_series(const double *c, const double *e, std::size_t count, double *out) {
  constexpr std::size_t W = static_cast<std::size_t>(L::width);
  std::size_t k = 0;
  for (; k + W <= count; k += W) L::storeu(out + k, stirling_series_of<L>(c, L::loadu(e + k)));
  if (k == count) return;
  double pe[W], po[W];
  for (std::size_t i = 0; i < W; ++i) pe[i] = k + i < count ? e[k + i] : 0.0;
  L::storeu(po, stirling_series_of<L>(c, L::loadu(pe)));
  std::memcpy(out + k, po, (count - k) * sizeof(double));
}

#endif  // LUMARIS_LOG_GAMMA_PARTS_H

// series_rows.h: the row updates of the quotient-difference table and the
// block sums of the reciprocal series, over the lane type. Internal.
//
// Row k+1 of the q and e tables depends only on row k, and within a row
// every entry reads entries to its right that still hold the old row: a
// vector of W entries loads q[i+1 .. i+W] (and e) before it stores
// q[i .. i+W-1], so it reads exactly what the one-at-a-time loop reads.
// Each lane does the scalar operations in the scalar order: bit-exact.
//
// Include after strict_fp.h and, for a wider instruction set, inside its
// target region.
#ifndef LUMARIS_SERIES_ROWS_H
#define LUMARIS_SERIES_ROWS_H

#include <cstddef>

#include "lanes.h"

// Sums carried side by side by the reciprocal series (a multiple of every
// lane width).
constexpr std::size_t RECIPROCAL_BLOCK = 8;

// q[i] = (q[i+1] * e[i+1]) / e[i] for i < len, in increasing i.
template <class L>
void next_q_row(double *q, const double *e, std::size_t len) noexcept {
  constexpr std::size_t W = L::width;
  std::size_t i = 0;
  for (; i + W <= len; i += W) {
    const typename L::V v =
        L::div(L::mul(L::loadu(q + i + 1), L::loadu(e + i + 1)), L::loadu(e + i));
    L::storeu(q + i, v);
  }
  for (; i < len; ++i) q[i] = (q[i + 1] * e[i + 1]) / e[i];
}

// e[i] = (q[i+1] - q[i]) + e[i+1] for i < len, in increasing i.
template <class L>
void next_e_row(const double *q, double *e, std::size_t len) noexcept {
  constexpr std::size_t W = L::width;
  std::size_t i = 0;
  for (; i + W <= len; i += W) {
    const typename L::V v =
        L::add(L::sub(L::loadu(q + i + 1), L::loadu(q + i)), L::loadu(e + i + 1));
    L::storeu(e + i, v);
  }
  for (; i < len; ++i) e[i] = (q[i + 1] - q[i]) + e[i + 1];
}

// s[j] = sum_(i < k0) c_(k0 + j - i) r_i for j < RECIPROCAL_BLOCK, each
// summed from zero in increasing i: the part of the reciprocal series'
// sums for k = k0 + j whose r_i are all known. c must hold k0 + the block.
template <class L>
void reciprocal_block_sums(const double *c, const double *r, std::size_t k0,
                           double *s) noexcept {
  constexpr std::size_t W = L::width;
  constexpr std::size_t V = RECIPROCAL_BLOCK / W;
  static_assert(RECIPROCAL_BLOCK % W == 0, "whole vectors per block");
  typename L::V sums[V];
  for (std::size_t v = 0; v < V; ++v) sums[v] = L::set1(0.0);
  for (std::size_t i = 0; i < k0; ++i) {
    const typename L::V ri = L::set1(r[i]);
    const double *ck = c + (k0 - i);  // c_(k-i) for k = k0 + j
    for (std::size_t v = 0; v < V; ++v)
      sums[v] = L::add(sums[v], L::mul(L::loadu(ck + v * W), ri));
  }
  for (std::size_t v = 0; v < V; ++v) L::storeu(s + v * W, sums[v]);
}

#endif  // LUMARIS_SERIES_ROWS_H

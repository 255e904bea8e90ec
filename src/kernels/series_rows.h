// series_rows.h: the row updates of the quotient-difference table and the
// block sums of the reciprocal series, over the lane type. Internal.
//
// Row k+1 of the q and e tables depends only on row k, so a row is
// updated in place; every vector loads all it reads of the old row before
// it stores (see the band updates). Each lane does the scalar operations
// in the scalar order: bit-exact.
//
// Include after strict_fp.h and, for a wider instruction set, inside its
// target region.
#ifndef LUMARIS_SERIES_ROWS_H
#define LUMARIS_SERIES_ROWS_H

#include <cstddef>

#include "lanes.h"

// Sums carried side by side by the reciprocal series (a multiple of every
// lane width). Each sum is a chain of dependent additions, so the block
// must hold enough of them to keep the adders busy: 32 sums make 8
// independent chains of 4-wide vectors, more than an adder's latency
// times its rate (about 3 x 2 on current x86-64 CPUs).
constexpr std::size_t RECIPROCAL_BLOCK = 32;

// The row updates, on a band of the table stored by anti-diagonal: slot j
// of the band holds q[k][o + j] and e[k][o + j - 1], with o = C - 2k for
// row k and a fixed C, so that row k's entry at slot j reads row k-1's
// entries at slots j - 1 and j:
//
//   q[k][i] = (q[k-1][i+1] * e[k-1][i+1]) / e[k-1][i]    -> q[j] = (q[j-1] * e[j]) / e[j-1]
//   e[k][i] = (q[k][i+1] - q[k][i]) + e[k-1][i+1]         -> e[j] = (q[j] - q[j-1]) + e[j-1]
//
// In place, slots in decreasing j: a vector of W slots loads slot j - 1
// (and its own slots) before it stores, so it reads only the old row. The
// operands and their order are those of the row updates above: bit-exact.

// The two updates at the W slots from b (b >= 1), as one vector of lane
// type L (a plain double with Lanes<1, 1>): the one place of each formula.
// q_update stores and returns the new q; e_value takes its operands from
// wherever the caller has them.
template <class L>
LUMARIS_LANE_INLINE typename L::V q_update(double *q, const double *e, std::size_t b) {
  const typename L::V v =
      L::div(L::mul(L::loadu(q + b - 1), L::loadu(e + b)), L::loadu(e + b - 1));
  L::storeu(q + b, v);
  return v;
}
template <class L>
LUMARIS_LANE_INLINE typename L::V e_value(typename L::V q_here, typename L::V q_below,
                                          typename L::V e_below) {
  return L::add(L::sub(q_here, q_below), e_below);
}
template <class L>
LUMARIS_LANE_INLINE void e_update(const double *q, double *e, std::size_t b) {
  L::storeu(e + b, e_value<L>(L::loadu(q + b), L::loadu(q + b - 1), L::loadu(e + b - 1)));
}

// e[j] = (q[j] - q[j-1]) + e[j-1] for from <= j < to (from >= 1), in
// decreasing j.
template <class L>
void next_e_band(const double *q, double *e, std::size_t from, std::size_t to) noexcept {
  constexpr std::size_t W = L::width;
  std::size_t j = to;
  for (; j >= from + W; j -= W) e_update<L>(q, e, j - W);
  while (j > from) e_update<Lanes<1, 1>>(q, e, --j);
}

// A whole row in one pass: q[j] = (q[j-1] * e[j]) / e[j-1] for
// q_from <= j < to in decreasing j, then q[0] = *q0 when q0 is given, then
// next_e_band(q, e, e_from, to) (1 <= q_from <= e_from <= q_from + 1): the
// same operations on the same operands as these three in turn. The e
// update of a vector of slots trails the q update by one vector, so that
// the new q values it reads are computed (it takes them from the two
// newest q vectors, not from memory: a load across two fresh stores would
// wait for them) and the old e values the q update reads are not yet
// overwritten; the e updates then run beside the divisions of the q
// updates, which bound the row's time, instead of in a pass of their own.
template <class L>
void next_qe_band(double *q, double *e, std::size_t q_from, std::size_t e_from, std::size_t to,
                  const double *q0) noexcept {
  using V = typename L::V;
  constexpr std::size_t W = L::width;
  std::size_t j = to;  // q is new at slots >= j, e above the newest q vector
  V above{};           // the new q at slots j .. j + W - 1
  if (j >= q_from + W) above = q_update<L>(q, e, j -= W);
  while (j >= q_from + W) {
    // Reads e up to the slot below the last q vector: the old row there.
    const V v = q_update<L>(q, e, j -= W);
    // e at slots j + W .. j + 2W - 1 (all >= e_from): the new q there and
    // one slot below, the old e one slot below.
    L::storeu(e + j + W, e_value<L>(above, L::shift_in(v, above), L::loadu(e + j + W - 1)));
    above = v;
  }
  const std::size_t e_new = j + W < to ? j + W : to;  // e is new from here
  while (j > q_from) q_update<Lanes<1, 1>>(q, e, --j);
  if (q0 != nullptr) q[0] = *q0;
  next_e_band<L>(q, e, e_from, e_new);
}

// s[j] = sum_(from <= i < k0) c_(k0 + j - i) r_i for j < RECIPROCAL_BLOCK,
// each summed from zero in increasing i: the part of the reciprocal
// series' sums for k = k0 + j whose r_i are all known, without the terms
// before `from` (the caller's: see ReciprocalSeries). c must hold k0 + the
// block.
// The sums go in passes of at most 8 vectors (the accumulators stay in
// registers on every instruction set: 16 of them at most besides r_i);
// each pass runs over every i, so each sum still adds its terms in
// increasing i.
template <class L>
void reciprocal_block_sums(const double *c, const double *r, std::size_t from, std::size_t k0,
                           double *s) noexcept {
  constexpr std::size_t W = L::width;
  constexpr std::size_t PASS = (RECIPROCAL_BLOCK / W < 8 ? RECIPROCAL_BLOCK / W : 8);
  static_assert(RECIPROCAL_BLOCK % (W * PASS) == 0, "whole vectors per pass");
  for (std::size_t first = 0; first < RECIPROCAL_BLOCK; first += W * PASS) {
    typename L::V sums[PASS];
#pragma GCC unroll 8
    for (std::size_t v = 0; v < PASS; ++v) sums[v] = L::set1(0.0);
    for (std::size_t i = from; i < k0; ++i) {
      const typename L::V ri = L::broadcast(r + i);
      const double *ck = c + (k0 - i) + first;  // c_(k-i) for k = k0 + first + j
#pragma GCC unroll 8
      for (std::size_t v = 0; v < PASS; ++v)
        sums[v] = L::add(sums[v], L::mul(L::loadu(ck + v * W), ri));
    }
#pragma GCC unroll 8
    for (std::size_t v = 0; v < PASS; ++v) L::storeu(s + first + v * W, sums[v]);
  }
}

#endif  // LUMARIS_SERIES_ROWS_H

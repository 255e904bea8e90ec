// recurrence.h: the forward recurrence of a continued fraction and the
// value it yields, for one point or for a block of points at once (one
// point per vector lane). Written once, over the lane type (lanes.h): the
// one-point evaluation of the value uses one lane, the curve and search
// kernels use every instruction set's width.
//
// Method: the forward (Wallis) recurrence for the convergents of
//
//   K_n(x) = c_0 / (1 + c_1 x / (1 + c_2 x / (1 + ... / (1 + c_(n-1) x))))
//
//   A_(-1) = 0, A_0 = c_0,   B_(-1) = 1, B_0 = 1,
//   h = c_i x,  A_new = A_cur + h A_prev,  B_new = B_cur + h B_prev,
//   s = |A_new| + |B_new|,  g = (s > 1e20 || s < 1e-20) ? 1 / s : 1,
//   A_prev = A_cur g,  B_prev = B_cur g,  A_cur = A_new g,  B_cur = B_new g,
//
// and K_n = A_(n-1) / B_(n-1). A and B grow or shrink geometrically with i;
// the rescale keeps them far from overflow and underflow and cancels in the
// quotient. With n < 2 no step runs and the value is 0 / 0 = NaN: a
// one-term fraction is deliberately not c_0, so that a candidate too short
// to have a shape is never mistaken for a usable one.
//
// The outer loop runs over the terms and the inner one over the lanes, so
// one instruction advances L::width points and L::unroll independent
// vectors hide the latency of the chain. Each lane does exactly the scalar
// operations, in the scalar order. The rescale is per lane by select: g is
// 1 / s in the lanes whose sum left [1e-20, 1e20] and 1 in the others. When
// no lane of a step needs it, the multiplications by g = 1 are skipped:
// x * 1 == x for every double that is not a NaN, and a NaN stays a NaN
// (only a signalling NaN's quiet bit can differ, never a non-NaN value).
//
// The order of every operation here is part of the result (the values are
// defined bit for bit); nothing may be reassociated, fused or "simplified".
// Nothing is validated: zero divisors and overflow give infinities and NaNs
// that flow on to the caller.
#ifndef LUMARIS_RECURRENCE_H
#define LUMARIS_RECURRENCE_H

#include <cstddef>
#include <cstdint>

#include "../common/cancellation_poll.h"
#include "../common/fraction_view.h"
#include "lanes.h"

// Rescale thresholds. A step multiplies |A| + |B| by at most about
// 1 + |c_i x|, so bringing the sum back to 1 whenever it passes 1e20 (or
// falls below 1e-20) keeps the running values far from overflow and
// underflow for any coefficient below ~1e280 in magnitude.
constexpr double RESCALE_ABOVE = 1e20;
constexpr double RESCALE_BELOW = 1e-20;

// The window of the step's fast test (lanes.h, all_in_window): the 128
// binades [2^-66, 2^62), inside [RESCALE_BELOW, RESCALE_ABOVE].
constexpr double WINDOW_LOW = 0x1p-66;
static_assert(WINDOW_LOW >= RESCALE_BELOW && 0x1p62 <= RESCALE_ABOVE, "window inside the range");

template <class L>
struct RecurrenceBlock {
  using V = typename L::V;
  using M = typename L::M;
  static constexpr int U = L::unroll;
  static constexpr int W = L::width;
  static constexpr int POINTS = U * W;

  V x[U];
  V a_prev[U], b_prev[U], a_cur[U], b_cur[U];

  LUMARIS_LANE_INLINE void load_points(const double *t) {
#pragma GCC unroll 8
    for (int u = 0; u < U; ++u) x[u] = L::loadu(t + u * W);
  }

  // A_(-1) = 0, A_0 = c_0, B_(-1) = 1, B_0 = 1.
  LUMARIS_LANE_INLINE void start(double c0) {
#pragma GCC unroll 8
    for (int u = 0; u < U; ++u) {
      a_prev[u] = L::set1(0.0);
      b_prev[u] = L::set1(1.0);
      a_cur[u] = L::set1(c0);
      b_cur[u] = L::set1(1.0);
    }
  }

  // Steps i = from, ..., to - 1 over the coefficients c. The running
  // values are copied into locals for the loop: as members they could
  // alias c (both are doubles), and the compiler would keep them in memory.
  // Steps go in pairs that trade the roles of the two sets of locals, so
  // that no value is ever copied (see step()).
  LUMARIS_LANE_INLINE void steps(const double *c, std::uint64_t from, std::uint64_t to) {
    V xs[U], pa[U], pb[U], qa[U], qb[U];
#pragma GCC unroll 8
    for (int u = 0; u < U; ++u) {
      xs[u] = x[u];
      pa[u] = a_prev[u];
      pb[u] = b_prev[u];
      qa[u] = a_cur[u];
      qb[u] = b_cur[u];
    }
    std::uint64_t i = from;
    for (; i + 1 < to; i += 2) {
      step(c + i, xs, pa, pb, qa, qb);      // p: the current values, q: the previous
      step(c + i + 1, xs, qa, qb, pa, pb);  // and back
    }
    const bool odd = i < to;
    if (odd) step(c + i, xs, pa, pb, qa, qb);
#pragma GCC unroll 8
    for (int u = 0; u < U; ++u) {
      a_prev[u] = odd ? qa[u] : pa[u];
      b_prev[u] = odd ? qb[u] : pb[u];
      a_cur[u] = odd ? pa[u] : qa[u];
      b_cur[u] = odd ? pb[u] : qb[u];
    }
  }

  // steps(c, from, to) in runs of at most POLL_STEPS, each run's work told
  // to `poll`. A run continues exactly where the last one stopped (the
  // running values go back into the members in between), so the result is
  // bit for bit that of one call.
  template <class Poll>
  LUMARIS_LANE_INLINE void polled_steps(const double *c, std::uint64_t from, std::uint64_t to,
                                        Poll &poll) {
    while (from < to) {
      const std::uint64_t end = to - from > POLL_STEPS ? from + POLL_STEPS : to;
      steps(c, from, end);
      poll.tick((end - from) * POINTS);
      from = end;
    }
  }

  // One step, with coefficient *c, in place: (pa, pb) hold A_prev, B_prev
  // on entry and A_cur, B_cur on return; (qa, qb) hold A_cur, B_cur on
  // entry and A_prev, B_prev on return. Without a rescale the new previous
  // values are the old current ones, untouched, and the new values take
  // the place of the old previous ones; with one, both are multiplied by g
  // where they stand.
  static LUMARIS_LANE_INLINE void step(const double *c, const V *x, V *pa, V *pb, V *qa,
                                       V *qb) {
    const V ci = L::broadcast(c);
    V s[U];
#pragma GCC unroll 8
    for (int u = 0; u < U; ++u) {
      const V h = L::mul(ci, x[u]);
      pa[u] = L::add(qa[u], L::mul(h, pa[u]));  // A_new = A_cur + h A_prev
      pb[u] = L::add(qb[u], L::mul(h, pb[u]));  // B_new = B_cur + h B_prev
      s[u] = L::add(L::abs(pa[u]), L::abs(pb[u]));
    }
    // Every sum inside [2^-66, 2^62), itself inside [RESCALE_BELOW,
    // RESCALE_ABOVE]: no lane rescales. One cheap test for all the
    // vectors where the instruction set has it; otherwise, or when a sum
    // lies outside the window, the exact ordered compares decide.
    if (L::all_in_window(s, WINDOW_LOW)) return;
    unsigned any = 0;
    M rescale[U];
#pragma GCC unroll 8
    for (int u = 0; u < U; ++u) {
      // Plain ordered compares: a NaN sum keeps g = 1, an exactly zero sum
      // makes g infinite, as in the scalar code.
      rescale[u] = L::either(L::gt(s[u], L::set1(RESCALE_ABOVE)),
                             L::lt(s[u], L::set1(RESCALE_BELOW)));
      any |= L::bits(rescale[u]);
    }
    if (!any) return;
    const V one = L::set1(1.0);
#pragma GCC unroll 8
    for (int u = 0; u < U; ++u) {
      const V g = L::select(rescale[u], L::div(one, s[u]), one);
      qa[u] = L::mul(qa[u], g);  // A_prev = A_cur g
      qb[u] = L::mul(qb[u], g);
      pa[u] = L::mul(pa[u], g);  // A_cur = A_new g
      pb[u] = L::mul(pb[u], g);
    }
  }
};

// x^j by square-and-multiply over the bits of j, lowest bit first.
// x^0 == 1 for every x, NaN and 0 included.
template <class L>
LUMARIS_LANE_INLINE typename L::V lane_power(typename L::V x, std::uint64_t j) {
  typename L::V r = (j & 1u) ? x : L::set1(1.0);
  typename L::V b = x;
  for (;;) {
    j >>= 1;
    if (j == 0) break;
    b = L::mul(b, b);
    if (j & 1u) r = L::mul(r, b);
  }
  return r;
}

// The parts of a value that do not depend on the fraction: x^p and the
// offset sum S = sum_j x^j o_j, accumulated from 0.0 in increasing j with
// every power computed afresh.
template <class L>
struct OffsetParts {
  typename L::V power;
  typename L::V sum;
};

template <class L>
LUMARIS_LANE_INLINE OffsetParts<L> offset_parts(const FractionView &f, typename L::V x) {
  typename L::V s = L::set1(0.0);
  for (std::uint64_t j = 0; j < f.offsets; ++j) {
    s = L::add(s, L::mul(lane_power<L>(x, j), L::set1(f.offset[j])));
  }
  return {lane_power<L>(x, f.offsets), s};
}

// f(t) from the last numerator and denominator, by side of the diagonal:
//   on the diagonal  A / B,
//   above            (x^p A) / B + S,
//   below            1 / ((x^p A) / B + S)
// (a zero sum below gives an infinity, with no error). Kept in this order
// of operations: the results are bit-exact.
template <class L>
LUMARIS_LANE_INLINE typename L::V fraction_value(Side side, typename L::V a, typename L::V b,
                                                 const OffsetParts<L> &o) {
  if (side == Side::on) return L::div(a, b);
  const typename L::V f = L::add(L::div(L::mul(o.power, a), b), o.sum);
  return side == Side::below ? L::div(L::set1(1.0), f) : f;
}

// t f(t): the value times the point, one multiplication.
template <class L>
LUMARIS_LANE_INLINE typename L::V curve_value(Side side, typename L::V a, typename L::V b,
                                              const OffsetParts<L> &o, typename L::V t) {
  return L::mul(fraction_value<L>(side, a, b, o), t);
}

// The last numerator and denominator of the fraction's recurrence at the
// block's points: A_(n-1), B_(n-1), or 0 and 0 when n < 2.
template <class L, class Poll>
LUMARIS_LANE_INLINE void last_convergents(const FractionView &f, RecurrenceBlock<L> &blk,
                                          typename L::V *a_last, typename L::V *b_last,
                                          Poll &poll) {
  using Block = RecurrenceBlock<L>;
  if (f.terms >= 2) {
    blk.start(f.cf[0]);
    blk.polled_steps(f.cf, 1, f.terms, poll);
#pragma GCC unroll 8
    for (int u = 0; u < Block::U; ++u) {
      a_last[u] = blk.a_cur[u];
      b_last[u] = blk.b_cur[u];
    }
  } else {
#pragma GCC unroll 8
    for (int u = 0; u < Block::U; ++u) a_last[u] = b_last[u] = L::set1(0.0);
  }
}

// f(x) at one point, with one lane: the value's own evaluation. With a
// CancellationPoll a long fraction can be stopped; with NoPoll (the
// value's operator(), which cannot throw) it runs to the end.
template <class L, class Poll = NoPoll>
double value_at(const FractionView &f, double x, Poll &&poll = Poll()) {
  static_assert(L::width == 1 && L::unroll == 1, "one point");
  RecurrenceBlock<L> blk;
  blk.load_points(&x);
  typename L::V a_last[1], b_last[1];
  last_convergents<L>(f, blk, a_last, b_last, poll);
  const OffsetParts<L> o = f.side == Side::on ? OffsetParts<L>{} : offset_parts<L>(f, x);
  return fraction_value<L>(f.side, a_last[0], b_last[0], o);
}

// out[k] = t[k] f(t[k]) for one block of RecurrenceBlock<L>::POINTS points.
template <class L>
LUMARIS_LANE_INLINE void curve_block(const FractionView &f, const double *t, double *out,
                                     CancellationPoll &poll) {
  using Block = RecurrenceBlock<L>;
  Block blk;
  blk.load_points(t);
  typename L::V a_last[Block::U], b_last[Block::U];
  last_convergents<L>(f, blk, a_last, b_last, poll);
#pragma GCC unroll 8
  for (int u = 0; u < Block::U; ++u) {
    const OffsetParts<L> o = f.side == Side::on ? OffsetParts<L>{} : offset_parts<L>(f, blk.x[u]);
    L::storeu(out + u * Block::W, curve_value<L>(f.side, a_last[u], b_last[u], o, blk.x[u]));
  }
}

// out[k] = t[k] f(t[k]) for k < count. A last partial block is computed on
// a padded copy of its points (the padding repeats the last point; its
// values are dropped), so every point goes through the same lane code.
// Each block ticks the cancellation poll (as do its long recurrences), so
// a long curve can be stopped: it then throws Cancelled with `out` partly
// written, which the callers discard.
template <class L>
void curve_points(const FractionView &f, const double *t, std::size_t count, double *out) {
  constexpr std::size_t P = RecurrenceBlock<L>::POINTS;
  CancellationPoll poll;
  std::size_t k = 0;
  for (; k + P <= count; k += P) {
    curve_block<L>(f, t + k, out + k, poll);
    poll.tick(P);
  }
  if (k == count) return;
  double tt[P], vv[P];
  for (std::size_t i = 0; i < P; ++i) tt[i] = t[k + i < count ? k + i : count - 1];
  curve_block<L>(f, tt, vv, poll);
  for (std::size_t i = 0; k + i < count; ++i) out[k + i] = vv[i];
}

#endif  // LUMARIS_RECURRENCE_H

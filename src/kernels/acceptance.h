// acceptance.h: the acceptance test of a distinct-count curve, point by
// point, and every candidate of a search judged with it in one pass over
// the grid, a block of points at a time.
//
// The candidates are F's cuts to the trial degrees; a cut to n fraction
// terms runs exactly the first n - 1 steps of F's recurrence (the running
// values after a step do not depend on how many steps follow, the rescale
// included). So one recurrence per block of points, run up to the longest
// candidate still in play, yields every candidate's last numerator and
// denominator on the way: candidate k's are the running values right after
// step terms[k] - 1. The offset sum and x^p do not depend on the cut and
// are formed once per block.
//
// Acceptance is a conjunction of side-effect-free tests on the curve v, so
// it can be taken point by point: for each point i, with v[i - 1] and
// v[i - 2] carried over from the points before (CandidateHistory),
//
//   reject if !finite(v[i]), if 0 > v[i], if v[i - 1] > v[i],
//   or if (v[i] - v[i - 1]) > (v[i - 1] - v[i - 2]),
//
// exactly these comparisons on these computed differences: an
// algebraically equal form such as v[i] + v[i-2] > 2 v[i-1] rounds
// differently and would accept or reject other curves. Zero is compared
// against the value so that a negative zero passes; ties pass everywhere.
// The carried values start at -Inf, which makes the tests that need
// earlier points vacuous at the first two (see candidate_history.h).
// check_estimates runs this test over a whole curve; the search runs it on
// the curves of its candidates, which begin with the constant 0.0 (passing
// its own tests) and go on with t_1 f(t_1), t_2 f(t_2), ... A candidate
// stops being evaluated at its first failing block; the first candidate in
// schedule order that passes every point is the search's result.
//
// Include after candidate_history.h and, for a wider instruction set,
// inside its target region.
#ifndef LUMARIS_ACCEPTANCE_H
#define LUMARIS_ACCEPTANCE_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "../common/cancellation_poll.h"
#include "../common/fraction_view.h"
#include "candidate_history.h"
#include "lanes.h"
#include "recurrence.h"

// The acceptance test at the points `cur`, whose predecessors are `prev`
// and `prev2`: true in the lanes that fail. The one definition of the test.
template <class L>
LUMARIS_LANE_INLINE typename L::M point_fails(typename L::V cur, typename L::V prev,
                                              typename L::V prev2) {
  const typename L::V d1 = L::sub(cur, prev);
  const typename L::V d0 = L::sub(prev, prev2);
  return L::either(L::either(L::not_finite(cur), L::gt(L::set1(0.0), cur)),
                   L::either(L::gt(prev, cur), L::gt(d1, d0)));
}

// Bit j set when point j of the block fails one of the tests above. The
// values v[i - 1] and v[i - 2] of every lane come from shifting the
// block's values (and the two carried ones) by one lane and by two.
template <class L>
LUMARIS_LANE_INLINE std::uint32_t failing_points(const typename L::V *v, CandidateHistory &h) {
  using Block = RecurrenceBlock<L>;
  using V = typename L::V;
  V carry1 = L::set1(h.last);          // last lane: the point before the vector
  V carry2 = L::set1(h.before_last);   // last lane: the point two before
  std::uint32_t fail = 0;
#pragma GCC unroll 8
  for (int u = 0; u < Block::U; ++u) {
    const V cur = v[u];
    const V prev = L::shift_in(carry1, cur);
    const V prev2 = L::shift_in(carry2, prev);
    fail |= L::bits(point_fails<L>(cur, prev, prev2)) << (u * Block::W);
    carry1 = cur;
    carry2 = prev;
  }
  h.last = L::last(carry1);
  h.before_last = L::last(carry2);
  return fail;
}

// Runs the n candidates listed in `live` (indices in increasing order) over
// the grid points [from, to), a block at a time, and removes from the list
// every candidate that fails a point there (the survivors move to its
// front, in order); returns how many are left. `from` is a multiple of the
// block length; each listed candidate's history holds its values at the
// two points before `from`.
template <class L>
std::size_t sweep(const FractionView &f, const std::uint64_t *terms, CandidateHistory *history,
                  std::size_t *live, std::size_t n, const double *t, std::size_t from,
                  std::size_t to, CancellationPoll &poll) {
  using Block = RecurrenceBlock<L>;
  using V = typename L::V;
  constexpr std::size_t P = Block::POINTS;
  // Read once: the poll's call to the hook could, for all the compiler
  // knows, change f, which would leave `parts` unset on one path.
  const Side side = f.side;
  for (std::size_t first = from; first < to && n > 0; first += P) {
    // The last partial block runs on a padded copy; its padding lanes are
    // left out of the verdict.
    const std::size_t valid = to - first < P ? to - first : P;
    const std::uint32_t valid_mask = valid == 32 ? ~0u : ((1u << valid) - 1u);
    double padded[P];
    const double *block_t = t + first;
    if (valid < P) {
      for (std::size_t i = 0; i < P; ++i) padded[i] = t[first + (i < valid ? i : valid - 1)];
      block_t = padded;
    }
    Block blk;
    blk.load_points(block_t);
    OffsetParts<L> parts[Block::U]{};  // read off the diagonal only
    if (side != Side::on) {
#pragma GCC unroll 8
      for (int u = 0; u < Block::U; ++u) parts[u] = offset_parts<L>(f, blk.x[u]);
    }
    blk.start(f.cf[0]);
    std::uint64_t done = 1;  // steps 1 .. done - 1 have run
    std::size_t kept = 0;
    for (std::size_t a = 0; a < n; ++a) {
      const std::size_t k = live[a];
      blk.polled_steps(f.cf, done, terms[k], poll);
      poll.tick(P);  // the candidate's values and tests at the block's points
      done = terms[k];
      V v[Block::U];
#pragma GCC unroll 8
      for (int u = 0; u < Block::U; ++u) {
        v[u] = curve_value<L>(side, blk.a_cur[u], blk.b_cur[u], parts[u], blk.x[u]);
      }
      if ((failing_points<L>(v, history[k]) & valid_mask) == 0) live[kept++] = k;
    }
    n = kept;
  }
  return n;
}

// One candidate of `terms` fraction terms over the grid points [from, to),
// as sweep() runs a list of one: true when it passes every point there
// (its history then holds its values at the last two), false at its first
// failing block. The common case after the opening, without the list's
// bookkeeping: the history stays in locals and the blocks follow each
// other with nothing in memory between them but the points.
template <class L>
bool sweep_one(const FractionView &f, std::uint64_t terms, CandidateHistory &history,
               const double *t, std::size_t from, std::size_t to, CancellationPoll &poll) {
  using Block = RecurrenceBlock<L>;
  using V = typename L::V;
  constexpr std::size_t P = Block::POINTS;
  const Side side = f.side;
  const double *cf = f.cf;
  CandidateHistory h = history;
  for (std::size_t first = from; first < to; first += P) {
    const std::size_t valid = to - first < P ? to - first : P;
    const std::uint32_t valid_mask = valid == 32 ? ~0u : ((1u << valid) - 1u);
    double padded[P];
    const double *block_t = t + first;
    if (valid < P) {
      for (std::size_t i = 0; i < P; ++i) padded[i] = t[first + (i < valid ? i : valid - 1)];
      block_t = padded;
    }
    Block blk;
    blk.load_points(block_t);
    OffsetParts<L> parts[Block::U]{};  // read off the diagonal only
    if (side != Side::on) {
#pragma GCC unroll 8
      for (int u = 0; u < Block::U; ++u) parts[u] = offset_parts<L>(f, blk.x[u]);
    }
    blk.start(cf[0]);
    blk.polled_steps(cf, 1, terms, poll);
    poll.tick(P);
    V v[Block::U];
#pragma GCC unroll 8
    for (int u = 0; u < Block::U; ++u) {
      v[u] = curve_value<L>(side, blk.a_cur[u], blk.b_cur[u], parts[u], blk.x[u]);
    }
    if ((failing_points<L>(v, h) & valid_mask) != 0) return false;
  }
  history = h;
  return true;
}

// Points every candidate is run over together before the search narrows
// down: realistic candidates that fail mostly do so within the first few
// dozen points, where one shared recurrence judges them all cheaply.
constexpr std::size_t OPENING_POINTS = 32;

// Index of the first of `count` candidates whose curve on the `points` grid
// points t passes, or `count` when none does. terms[k] is candidate k's
// number of fraction terms in use, non-decreasing in k; all share f.cf
// (holding at least terms[count - 1] entries), the offset list and side of
// f (f.terms is not read).
//
// Order of work (the verdicts do not depend on it: each candidate's is the
// conjunction of its tests at all points):
//   1. all candidates over the opening points, sharing one recurrence;
//   2. the first candidate still alive (with any of the same length) over
//      the remaining points. If it passes it is the result: every earlier
//      candidate has failed. If it fails, the next survivor of the opening
//      follows, from the end of the opening. Survivors of the opening mostly
//      pass everywhere, so carrying later, longer ones along would mostly
//      lengthen the recurrence for nothing.
template <class L>
std::size_t first_accepted(const FractionView &f, const std::uint64_t *terms, std::size_t count,
                           const double *t, std::size_t points) {
  static_assert(OPENING_POINTS % RecurrenceBlock<L>::POINTS == 0,
                "the opening must end on a block boundary");
  // The bookkeeping of up to SMALL_LIST candidates (the search's first
  // windows) stays on the stack; a longer list is allocated.
  constexpr std::size_t SMALL_LIST = 16;
  std::size_t alive_here[SMALL_LIST];
  CandidateHistory history_here[SMALL_LIST];
  std::vector<std::size_t> alive_heap;
  std::vector<CandidateHistory> history_heap;
  std::size_t *alive = alive_here;
  CandidateHistory *history = history_here;
  if (count > SMALL_LIST) {
    alive_heap.resize(count);
    history_heap.resize(count);
    alive = alive_heap.data();
    history = history_heap.data();
  }
  // A candidate with fewer than two terms is NaN at every point (no step
  // runs and 0 / 0 is NaN), so its curve fails at the first point.
  std::size_t n = 0;
  for (std::size_t k = 0; k < count; ++k) {
    history[k] = CandidateHistory::before_the_constant_zero();
    if (terms[k] >= 2) alive[n++] = k;
  }
  const std::size_t opening = points < OPENING_POINTS ? points : OPENING_POINTS;
  CancellationPoll poll;
  n = sweep<L>(f, terms, history, alive, n, t, 0, opening, poll);

  std::size_t next = 0;  // first survivor of the opening not yet in a group
  while (next < n) {
    // The group: the survivors of the lead's length, a run of the list.
    const std::size_t lead = alive[next];
    const std::size_t group = next;
    while (next < n && terms[alive[next]] == terms[lead]) ++next;
    if (next - group == 1) {
      if (sweep_one<L>(f, terms[lead], history[lead], t, opening, points, poll)) return lead;
      continue;
    }
    if (sweep<L>(f, terms, history, alive + group, next - group, t, opening, points, poll) > 0)
      return alive[group];
  }
  return count;
}

#endif  // LUMARIS_ACCEPTANCE_H

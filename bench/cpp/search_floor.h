// search_floor.h: the arithmetic a histogram search cannot avoid, counted
// in additions and multiplications, for the benchmark's floor.
//
// The count is that of an ideal search with the same answer:
//   - every grid point is advanced by the recurrence only as deep as the
//     deepest candidate that still needs it: a candidate up to the winner
//     needs a point until it fails there (the winner needs every point);
//     a later candidate needs none;
//   - a candidate that reads a coefficient that is not finite needs no
//     point (it fails everywhere), and the quotient-difference table and,
//     below the diagonal, the reciprocal series are computed only as far
//     as the candidates judged read them, and never past the first
//     coefficient that is not finite;
//   - one recurrence step at one point is 3 multiplications and 3
//     additions (h = c x, h A, h B, A + h A, B + h B, |A| + |B|); a
//     candidate's value at a point and its test 4 operations (the
//     division counted as one), or 6 off the diagonal; a
//     quotient-difference entry 2 operations, the reciprocal series'
//     term k 2 k + 1.
// Comparisons, selects and the rescale (which fires rarely) are not
// counted, and a division counts as one operation: the floor is a lower
// bound. The verdicts come from the library's own curves, tested point by
// point as the search tests them.
#ifndef LUMARIS_BENCH_SEARCH_FLOOR_H
#define LUMARIS_BENCH_SEARCH_FLOOR_H

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "approximation/search.h"
#include "approximation/search_schedule.h"
#include "common/diagonal_magnitude.h"
#include "continued_fraction/construction.h"
#include "continued_fraction/curve_evaluation.h"

struct FloorCount {
  double recurrence = 0;  // point steps x 6
  double values = 0;      // candidate values and tests at their points
  double expansion = 0;   // quotient-difference entries and reciprocal terms
  double total() const { return recurrence + values + expansion; }
  // Of these, the divisions: one per q entry of the table, per reciprocal
  // term and per candidate value (two below the diagonal).
  double divisions = 0;
};

// The points of `v` (the curve after the constant 0.0) a search must
// judge: up to and including the first that fails the acceptance test,
// or all of them when none fails (`passes`).
struct Verdict {
  std::size_t needed;
  bool passes;
};

inline Verdict judge_curve(const std::vector<double> &v) {
  double before_last = -HUGE_VAL, last = 0.0;
  for (std::size_t i = 0; i < v.size(); ++i) {
    const double cur = v[i];
    const bool fails = !(std::fabs(cur) < HUGE_VAL) || 0.0 > cur || last > cur ||
                       (cur - last) > (last - before_last);
    if (fails) return {i + 1, false};
    before_last = last;
    last = cur;
  }
  return {v.size(), true};
}

// The floor's operations for the search of histogram h (at least M + 1
// entries) with diagonal d and largest degree M >= 7.
inline FloorCount search_floor(const std::vector<double> &h, int d, unsigned long long m,
                               const KernelTable &kernels) {
  std::vector<double> s(m);
  for (unsigned long long j = 1; j <= m; ++j) s[j - 1] = ((j % 2 == 1) ? 1.0 : -1.0) * h[j];
  const ContinuedFraction full = construct(s, d, m, kernels);
  const std::size_t p = diagonal_magnitude(d);
  const Side side = side_of(d);
  std::size_t finite = 0;
  while (finite < full.cf_coeffs.size() && std::fabs(full.cf_coeffs[finite]) < HUGE_VAL) ++finite;
  const std::vector<double> &t = search_grid_points();
  std::vector<std::uint64_t> depth(t.size(), 0);  // steps each point needs
  std::vector<double> curve(t.size());
  FloorCount out;
  const double value_ops = side == Side::on ? 4.0 : (side == Side::above ? 6.0 : 7.0);
  std::size_t read = 1;  // fraction coefficients the judged candidates read
  const TrialDegrees schedule = trial_degrees(m);
  for (unsigned long long deg = schedule.first;;) {
    const std::uint64_t terms = deg > p ? deg - p : 0;
    if (terms >= 2 && terms <= finite) {
      read = std::max<std::size_t>(read, terms);
      const FractionView f{full.cf_coeffs.data(), terms, full.offset_coeffs.data(), p, side};
      evaluate_curve(kernels, f, t.data(), t.size(), curve.data());
      const Verdict verdict = judge_curve(curve);
      for (std::size_t i = 0; i < verdict.needed; ++i)
        depth[i] = std::max<std::uint64_t>(depth[i], terms - 1);
      out.values += value_ops * static_cast<double>(verdict.needed);
      out.divisions += (side == Side::below ? 2.0 : 1.0) * static_cast<double>(verdict.needed);
      if (verdict.passes) break;  // the winner: no later candidate is needed
    } else if (terms > finite) {
      read = std::max<std::size_t>(read, finite + 1);
      break;  // this and every later candidate read a coefficient that is not finite
    }
    if (!schedule.next(deg)) break;
  }
  for (std::uint64_t steps : depth) out.recurrence += 6.0 * static_cast<double>(steps);
  // The triangle of the first `read` coefficients: row k holds C - 2k + 1 q
  // entries and C - 2k e entries (C = read), 2 operations each (row 1's q
  // one).
  const double c = static_cast<double>(read);
  for (double k = 1; 2 * k <= c; ++k) out.expansion += 2 * (c - 2 * k + 1) + 2 * (c - 2 * k);
  out.expansion -= c - 1;  // row 1's q entries: one division each
  for (double k = 1; 2 * k <= c; ++k) out.divisions += c - 2 * k + 1;
  if (side == Side::below) {
    const double n = c + static_cast<double>(p);  // reciprocal terms read
    out.expansion += n * n;
    out.divisions += n;
  }
  return out;
}

#endif  // LUMARIS_BENCH_SEARCH_FLOOR_H

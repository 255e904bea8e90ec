// settings_ladder.h: the search settings a fit tries, in order, and the
// first accepted approximant among them.
//
// With the requested diagonal d and largest degree M:
//   1. the requested settings (d, M);
//   2. diagonal -1 at M, when M is even: diagonal 0 divides by any zero
//      count and spoils every later candidate, diagonal -1 does not;
//   3. even largest degrees on diagonal -1: the largest even one below an
//      odd M, then 6, then 4 (often accepted where every degree from 8 up
//      is rejected);
//   4. with odd degrees allowed, the largest odd degree, then 5, then 3
//      (odd-degree curves grow about linearly and overshoot far out).
// Repeats are dropped. A smaller largest degree of the same parity is never
// tried: its candidates are among those a larger one has already rejected.
// Without fallback only the requested settings are tried.
#ifndef LUMARIS_SETTINGS_LADDER_H
#define LUMARIS_SETTINGS_LADDER_H

#include "../common/export.h"

#include <vector>

#include "../continued_fraction/continued_fraction.h"

struct SearchSetting {
  int diagonal;
  unsigned long long max_degree;
};

LUMARIS_API std::vector<SearchSetting> settings_ladder(int diagonal, unsigned long long max_degree,
                                           bool fallback, bool odd_degrees);

// What one histogram's fit on the ladder gives.
struct LUMARIS_API LadderFit {
  enum Kind { none, observed, curve } kind = none;
  ContinuedFraction approximant;  // for kind == curve
  int step = -1;                  // position of the accepting setting, -1 if none

  // New items in t more samples of the observed size: t f(t) for a curve, 0
  // for an observed one (a sample without singletons shows no sign of
  // unseen items), NaN for none.
  double new_items(double t) const noexcept;
};

// Which search a setting runs: the histogram search, or the power-series
// search given the same alternating series h_1, -h_2, h_3, ... (M terms).
enum class SearchMethod : int { histogram = 0, powerseries = 1 };

// The first accepted approximant of `dense` (entry 0 unused, more entries
// than any setting's degree). A histogram without singletons tries only the
// first setting and is "observed" when it finds nothing, with fallback; one
// without any item (entries 1 up all 0) finds nothing.
LUMARIS_API LadderFit fit_ladder(const std::vector<double> &dense, const std::vector<SearchSetting> &ladder,
                     bool fallback, SearchMethod method);

#endif  // LUMARIS_SETTINGS_LADDER_H

// search_schedule.h: the trial degrees of a search. Internal (not installed).
#ifndef LUMARIS_SEARCH_SCHEDULE_H
#define LUMARIS_SEARCH_SCHEDULE_H

// The degrees first, first + 2, ..., last, tried in this order; empty when
// first > last.
struct TrialDegrees {
  unsigned long long first;
  unsigned long long last;

  bool empty() const noexcept { return first > last; }
  // Number of degrees, without forming last - first + 2 (which could wrap).
  unsigned long long count() const noexcept { return empty() ? 0 : (last - first) / 2 + 1; }
  // The degree after d, or false when d was the last one.
  bool next(unsigned long long &d) const noexcept {
    if (last - d < 2) return false;
    d += 2;
    return true;
  }
};

// Degrees tried for largest degree M:
//   M <= 2       none: no fraction of two or more terms has a shape to judge;
//   3 <= M <= 6  M alone (the full-length fraction, uncut);
//   M >= 7       8 - (M mod 2), then every second degree up to M.
// Degrees of the other parity are never tried: odd and even degrees give
// curves of a different character (growing on, or levelling off).
constexpr TrialDegrees trial_degrees(unsigned long long max_degree) noexcept {
  if (max_degree <= 2) return {1, 0};
  if (max_degree <= 6) return {max_degree, max_degree};
  return {8 - max_degree % 2, max_degree};
}

// With 3 <= M <= 6 the one candidate is the full-length fraction itself,
// as constructed (every coefficient of the series kept); otherwise each
// candidate is the full-length fraction cut to its trial degree.
constexpr bool judges_whole_fraction(unsigned long long max_degree) noexcept {
  return max_degree <= 6;
}

#endif  // LUMARIS_SEARCH_SCHEDULE_H

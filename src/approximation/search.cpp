// search.cpp: the search for the first acceptable approximant, as a client
// of the value: it splits the series as the constructor does
// (series_split.h), expands the fraction only as far as the judged
// candidates need (QuotientDifferenceExpansion), and returns
// truncate_degree of the expanded prefix.
//
// The full-length fraction F = ContinuedFraction(s, diagonal, M) is never
// built for M >= 7. Its cut to trial degree d holds F's first r = d - p
// fraction coefficients (p offset coefficients; r = 0 when d <= p) and F's
// offset list, and uses all r of them at its own degree (F holds at least
// M - p >= r). So every candidate is F's recurrence stopped after r - 1
// steps, with F's offset sum and x^p: the kernels' streaming acceptance
// (acceptance.h) judges all of them in one pass of that recurrence per
// block of grid points, and none needs to be built. The result is the same,
// bit for bit, as extrapolating and checking every candidate in turn.
#include "../common/strict_fp.h"

#include "search.h"

#include <cstdint>

#include "../common/diagonal_magnitude.h"
#include "../common/grid.h"
#include "../continued_fraction/construction.h"
#include "../continued_fraction/evaluation.h"
#include "../continued_fraction/quotient_difference.h"
#include "../continued_fraction/series_split.h"
#include "search_schedule.h"

namespace {

std::size_t first_accepted_on_grid(const KernelTable &kernels, const FractionView &f,
                                   const std::uint64_t *terms, std::size_t count) {
  const std::vector<double> &t = search_grid_points();
  return kernels.first_accepted(f, terms, count, t.data(), t.size());
}

// Candidates judged together at first; each later window is twice as long.
// Realistic searches mostly end in the first window, so F's coefficients
// past its longest candidate are never computed.
constexpr std::size_t FIRST_WINDOW = 8;

// The search on the series s (at least M entries) with largest degree M.
ContinuedFraction search_series(const std::vector<double> &s, int diagonal,
                                unsigned long long max_degree, const KernelTable &kernels) {
  const TrialDegrees schedule = trial_degrees(max_degree);
  if (schedule.empty()) return ContinuedFraction();
  const std::size_t p = diagonal_magnitude(diagonal);
  // The split needs a coefficient left over for the fraction.
  if (s.size() <= p) return ContinuedFraction();
  if (judges_whole_fraction(max_degree)) {
    ContinuedFraction full = construct(s, diagonal, max_degree, kernels);
    return curve_accepted(full, kernels) ? full : ContinuedFraction();
  }

  std::vector<std::uint64_t> terms;
  std::vector<unsigned long long> degrees;
  terms.reserve(static_cast<std::size_t>(schedule.count()));
  degrees.reserve(static_cast<std::size_t>(schedule.count()));
  for (unsigned long long d = schedule.first;;) {
    degrees.push_back(d);
    terms.push_back(d > p ? d - p : 0);
    if (!schedule.next(d)) break;
  }

  SeriesSplit split(s, diagonal, kernels);
  QuotientDifferenceExpansion fraction(split.fraction_series(), split.fraction_size(), kernels);
  const Side side = side_of(diagonal);
  for (std::size_t first = 0, window = FIRST_WINDOW; first < degrees.size(); window *= 2) {
    const std::size_t end = degrees.size() - first < window ? degrees.size() : first + window;
    fraction.extend(static_cast<std::size_t>(terms[end - 1]));
    const FractionView f{fraction.coefficients().data(), 0, split.offset.data(), p, side};
    const std::size_t k = first_accepted_on_grid(kernels, f, terms.data() + first, end - first);
    if (k < end - first) {
      // F as far as the winner's cut reads it: its series up to M, its
      // fraction as expanded so far, its offset list, diagonal and degree.
      ContinuedFraction prefix;
      prefix.ps_coeffs.assign(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(max_degree));
      prefix.cf_coeffs = fraction.coefficients();
      prefix.offset_coeffs = std::move(split.offset);
      prefix.diagonal = diagonal;
      prefix.degree = max_degree;
      return ContinuedFraction::truncate_degree(prefix, degrees[first + k]);
    }
    first = end;
  }
  return ContinuedFraction();
}

}  // namespace

const std::vector<double> &search_grid_points() {
  static const std::vector<double> points = [] {
    const double step = ContinuedFractionApproximation::SEARCH_STEP_SIZE;
    const double max_value = ContinuedFractionApproximation::SEARCH_MAX_VAL;
    const GridCount grid = count_grid(step, step, max_value, UINT64_MAX);
    std::vector<double> t(grid.points);
    double x = step;
    for (double &point : t) {
      point = x;
      x = x + step;  // accumulated, never k * step
    }
    return t;
  }();
  return points;
}

bool curve_accepted(const ContinuedFraction &cf, const KernelTable &kernels) {
  const FractionView f = view_of(cf);
  return first_accepted_on_grid(kernels, f, &f.terms, 1) == 0;
}

ContinuedFraction search_histogram(const ContinuedFractionApproximation &settings,
                                   const std::vector<double> &histogram,
                                   const KernelTable &kernels) {
  const unsigned long long m = settings.max_degree;
  if (histogram.size() <= m) return ContinuedFraction();
  // s[j-1] = (-1)^(j+1) h[j], the sign applied as a multiplication by the
  // integer power of -1, which is exactly +1 for odd j and -1 for even j
  // (so it is written as that constant): a zero at an even j becomes -0.
  std::vector<double> s(m);
  for (unsigned long long j = 1; j <= m; ++j) {
    const double sign = (j % 2 == 1) ? 1.0 : -1.0;
    s[j - 1] = sign * histogram[j];
  }
  return search_series(s, settings.diagonal, m, kernels);
}

ContinuedFraction search_powerseries(const ContinuedFractionApproximation &settings,
                                     const std::vector<double> &ps_coeffs,
                                     const KernelTable &kernels) {
  if (ps_coeffs.size() < settings.max_degree) return ContinuedFraction();
  return search_series(ps_coeffs, settings.diagonal, settings.max_degree, kernels);
}

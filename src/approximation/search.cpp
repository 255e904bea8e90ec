// search.cpp: the search for the first acceptable approximant, as a client
// of the value: it splits the series as the constructor does
// (series_split.h), expands the fraction only as far as the judged
// candidates need (QuotientDifferenceExpansion; below the diagonal the
// reciprocal series likewise), stops as soon as no remaining candidate can
// pass, and returns the expanded prefix cut to the winner's degree (what
// truncate_degree would give).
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

#include <algorithm>
#include <cmath>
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
// past its longest candidate are never computed (nor, below the diagonal,
// the reciprocal series' terms past them).
constexpr std::size_t FIRST_WINDOW = 8;

// Fewest terms one step of the expansion adds: a step costs a pass over the
// rows so far besides its band of the table.
constexpr std::size_t EXPANSION_STEP = 256;

// A candidate that reads a coefficient that is not finite fails: its curve
// is NaN at every grid point t > 0. Proof, from the recurrence
// (recurrence.h), at a point x > 0 and finite, with c_j the first
// coefficient that is a NaN or an infinity:
//   - j >= 1: h = c_j x is not finite, so h A_prev is not finite whatever
//     A_prev is (Inf * 0 and NaN * y are NaN, Inf * y != 0 is Inf), and
//     A_new = A_cur + h A_prev is +-Inf or NaN; likewise B_new. Then s is
//     Inf or NaN: Inf gives g = 0 and A_cur = A_new * 0 = NaN; NaN means
//     A_new or B_new is NaN, g = 1, and it stays NaN.
//   - j = 0: A_cur = c_0 from the start; NaN is NaN, and +-Inf makes A_new
//     of step 1 +-Inf or NaN (Inf + y, or c_1 x * 0 = NaN), with s Inf or
//     NaN, so A_cur or B_cur is NaN after step 1 as above. (With fewer than
//     two terms the value is 0 / 0 anyway.)
//   - a running value that is NaN stays NaN through every later step:
//     NaN + y = NaN, and s is then NaN, so g = 1 (NaN * 1 = NaN).
//   - A_last / B_last with a NaN operand is NaN, and so is every
//     composition with the offset ((x^p NaN) / B + S, 1 / NaN) and t f(t).
// The curve then holds a NaN and check_estimates rejects it. Candidates are
// cuts of one expansion in increasing length, so once coefficient j is not
// finite every candidate reading more than j terms fails: the search stops
// there, without expanding further. (A non-finite offset coefficient proves
// nothing: below the diagonal 1 / Inf is 0.)
std::size_t first_not_finite(const std::vector<double> &c, std::size_t from) {
  for (std::size_t j = from; j < c.size(); ++j)
    if (!(std::fabs(c[j]) < HUGE_VAL)) return j;
  return c.size();
}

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

  SeriesSplit split(s, diagonal, kernels);
  QuotientDifferenceExpansion fraction(split.fraction_series(1), split.fraction_size(), kernels);
  const Side side = side_of(diagonal);
  std::size_t finite = 0;  // leading coefficients known to be finite
  // The candidates of one window: their degrees and fraction terms in use.
  std::vector<unsigned long long> degrees;
  std::vector<std::uint64_t> terms;
  unsigned long long d = schedule.first;
  for (bool more = true, first_window = true; more; first_window = false) {
    const std::size_t window = first_window ? FIRST_WINDOW : 2 * degrees.size();
    degrees.clear();
    terms.clear();
    // Room for the whole window at once (d is the next degree to try).
    const unsigned long long left = (schedule.last - d) / 2 + 1;
    const std::size_t room = left < window ? static_cast<std::size_t>(left) : window;
    degrees.reserve(room);
    terms.reserve(room);
    while (more && degrees.size() < window) {
      degrees.push_back(d);
      terms.push_back(d > p ? d - p : 0);
      more = schedule.next(d);
    }
    // Expanded in steps of an eighth of what is there (at least
    // EXPANSION_STEP terms), so that a coefficient that is not finite ends
    // the expansion soon after it: the work wasted past it stays within
    // about a quarter of the work before it (the triangle grows as the
    // square of its length).
    const std::size_t needed = static_cast<std::size_t>(terms.back());
    finite = first_not_finite(fraction.coefficients(), finite);
    for (std::size_t have = fraction.coefficients().size();
         have < needed && finite == have;) {
      const std::size_t step = have / 8 > EXPANSION_STEP ? have / 8 : EXPANSION_STEP;
      const std::size_t to = needed - have < step ? needed : have + step;
      fraction.extend(to, split.fraction_series(to));
      finite = first_not_finite(fraction.coefficients(), finite);
      if (fraction.coefficients().size() == have) break;  // the series ends here
      have = fraction.coefficients().size();
    }
    if (finite < fraction.coefficients().size()) {
      // Every candidate reading coefficient `finite` fails (see above): these
      // are the last of this window and all later ones.
      while (!terms.empty() && terms.back() > finite) {
        terms.pop_back();
        degrees.pop_back();
      }
      more = false;
      if (terms.empty()) break;
    }
    const FractionView f{fraction.coefficients().data(), 0, split.offset.data(), p, side};
    const std::size_t k = first_accepted_on_grid(kernels, f, terms.data(), terms.size());
    if (k < terms.size()) {
      // F cut to the winner's degree, as truncate_degree(F, winner) gives
      // it, formed directly from what F's cut reads: its series up to that
      // degree (at most M), the first winner - p fraction coefficients (all
      // computed: the winner read them; zeros past the expansion, as there),
      // its offset list and diagonal.
      const unsigned long long winner = degrees[k];
      const std::size_t r = winner > p ? static_cast<std::size_t>(winner - p) : 0;
      const std::vector<double> &cf = fraction.coefficients();
      ContinuedFraction cut;
      cut.ps_coeffs.assign(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(winner));
      cut.cf_coeffs.assign(cf.begin(),
                           cf.begin() + static_cast<std::ptrdiff_t>(std::min(r, cf.size())));
      cut.cf_coeffs.resize(r, 0.0);
      cut.offset_coeffs = std::move(split.offset);
      cut.diagonal = diagonal;
      cut.degree = winner;
      return cut;
    }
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
  return search_histogram(settings, histogram.data(), histogram.size(), kernels);
}

ContinuedFraction search_histogram(const ContinuedFractionApproximation &settings,
                                   const double *histogram, std::size_t size,
                                   const KernelTable &kernels) {
  const unsigned long long m = settings.max_degree;
  if (size <= m) return ContinuedFraction();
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

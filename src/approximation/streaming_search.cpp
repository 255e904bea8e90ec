// streaming_search.cpp: the candidates of a search as F's coefficient
// prefixes, judged by the streaming acceptance on the active path.
//
// A candidate truncate_degree(F, d) holds F's first r = d - p fraction
// coefficients (p offset coefficients; r = 0 when d <= p), extended with
// zeros when F holds fewer, and F's offset list; evaluated at its own
// degree it uses n = min(r, d - p) of them. So every candidate is F's
// recurrence stopped after n - 1 steps, with F's offset sum and x^p
// (streaming_acceptance.h), and none needs to be built.
#include "../continued_fraction/strict_fp.h"

#include "streaming_search.h"

#include <cstdint>

#include "../continued_fraction/diagonal_magnitude.h"
#include "../continued_fraction/evaluation.h"
#include "../continued_fraction/fraction_view.h"
#include "../continued_fraction/grid.h"
#include "../continued_fraction/quotient_difference.h"
#include "../continued_fraction/simd_path.h"
#include "continued_fraction_approximation.h"
#include "search_kernels.h"

namespace {

std::size_t first_accepted_on_active_path(const FractionView &f, const std::uint64_t *terms,
                                          std::size_t count) {
  const std::vector<double> &t = search_grid_points();
  switch (active_simd_path()) {
    case SimdPath::avx512: return first_accepted_avx512(f, terms, count, t.data(), t.size());
    case SimdPath::avx2: return first_accepted_avx2(f, terms, count, t.data(), t.size());
    case SimdPath::sse2: return first_accepted_sse2(f, terms, count, t.data(), t.size());
    case SimdPath::scalar: break;
  }
  return first_accepted_scalar(f, terms, count, t.data(), t.size());
}

int mode_of(int diagonal) noexcept { return diagonal > 0 ? 1 : (diagonal < 0 ? -1 : 0); }

// Candidates judged together at first; each later window is twice as long.
// Realistic searches mostly end in the first window, so F's coefficients
// past its longest candidate are never computed.
constexpr std::size_t FIRST_WINDOW = 8;

}  // namespace

const std::vector<double> &search_grid_points() {
  static const std::vector<double> points = [] {
    const double step = ContinuedFractionApproximation::SEARCH_STEP_SIZE;
    const double max_value = ContinuedFractionApproximation::SEARCH_MAX_VAL;
    const GridCount grid = count_grid(step, step, max_value, UINT64_MAX);
    std::vector<double> t(grid.points);
    double x = step;
    for (double &p : t) {
      p = x;
      x = x + step;  // accumulated, never k * step
    }
    return t;
  }();
  return points;
}

std::size_t first_accepted_candidate(const ContinuedFraction &full,
                                     const std::vector<unsigned long long> &degrees,
                                     bool uncut) {
  const std::uint64_t p = full.offset_coeffs.size();
  std::vector<std::uint64_t> terms(degrees.size());
  std::uint64_t longest = 0;
  for (std::size_t k = 0; k < degrees.size(); ++k) {
    const unsigned long long d = degrees[k];
    const std::uint64_t cut_size = uncut ? full.cf_coeffs.size() : (d > p ? d - p : 0);
    terms[k] = fraction_terms_in_use(cut_size, p, full.diagonal, d);
    if (terms[k] > longest) longest = terms[k];
  }
  // The zeros truncate_degree would append when F is shorter than a cut.
  std::vector<double> extended;
  const double *cf = full.cf_coeffs.data();
  if (full.cf_coeffs.size() < longest) {
    extended = full.cf_coeffs;
    extended.resize(longest, 0.0);
    cf = extended.data();
  }
  const FractionView f{cf, 0, full.offset_coeffs.data(), p, mode_of(full.diagonal)};
  return first_accepted_on_active_path(f, terms.data(), terms.size());
}

ContinuedFraction search_trial_degrees(const std::vector<double> &s, int diagonal,
                                       const std::vector<unsigned long long> &degrees) {
  // F's parts as the constructor makes them: the offset list and the
  // series whose quotient-difference expansion is F's fraction.
  const std::size_t p = diagonal_magnitude(diagonal);
  std::vector<double> reciprocal;
  const double *series = s.data();
  if (diagonal < 0) {
    reciprocal = reciprocal_series(s);
    series = reciprocal.data();
  }
  std::vector<double> offset(series, series + p);
  QuotientDifferenceExpansion fraction(series + p, s.size() - p);
  const std::size_t fraction_size = s.size() - p;  // F's cf_coeffs.size()

  // Candidate d holds d - p of F's coefficients (none when d <= p) and
  // uses all of them at its own degree.
  std::vector<std::uint64_t> terms(degrees.size());
  for (std::size_t k = 0; k < degrees.size(); ++k)
    terms[k] = degrees[k] > p ? degrees[k] - p : 0;

  std::size_t winner = degrees.size();
  std::vector<double> extended;
  for (std::size_t first = 0, window = FIRST_WINDOW; first < degrees.size(); window *= 2) {
    const std::size_t end = degrees.size() - first < window ? degrees.size() : first + window;
    const std::uint64_t longest = terms[end - 1];
    fraction.extend(static_cast<std::size_t>(longest));
    const double *cf = fraction.coefficients().data();
    // The zeros truncate_degree would append when F is shorter than a cut.
    if (fraction_size < longest) {
      extended = fraction.coefficients();
      extended.resize(longest, 0.0);
      cf = extended.data();
    }
    const FractionView f{cf, 0, offset.data(), p, mode_of(diagonal)};
    const std::size_t k = first_accepted_on_active_path(f, terms.data() + first, end - first);
    if (k < end - first) {
      winner = first + k;
      break;
    }
    first = end;
  }
  if (winner == degrees.size()) return ContinuedFraction();

  // truncate_degree(F, d): F's series and fraction cut to d and d - p
  // entries (extended with zeros where shorter), the whole offset list.
  const unsigned long long d = degrees[winner];
  ContinuedFraction result;
  result.ps_coeffs.assign(s.begin(), s.begin() + (d < s.size() ? d : s.size()));
  result.ps_coeffs.resize(d, 0.0);
  const std::size_t r = static_cast<std::size_t>(terms[winner]);
  fraction.extend(r);
  const std::vector<double> &c = fraction.coefficients();
  result.cf_coeffs.assign(c.begin(), c.begin() + (r < c.size() ? r : c.size()));
  result.cf_coeffs.resize(r, 0.0);
  result.offset_coeffs = std::move(offset);
  result.diagonal = diagonal;
  result.degree = d;
  return result;
}

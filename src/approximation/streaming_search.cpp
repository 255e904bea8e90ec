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

#include "../continued_fraction/evaluation.h"
#include "../continued_fraction/fraction_view.h"
#include "../continued_fraction/grid.h"
#include "../continued_fraction/simd_path.h"
#include "continued_fraction_approximation.h"
#include "search_kernels.h"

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
  const FractionView f{cf, 0, full.offset_coeffs.data(), p,
                       full.diagonal > 0 ? 1 : (full.diagonal < 0 ? -1 : 0)};
  const std::vector<double> &t = search_grid_points();
  switch (active_simd_path()) {
    case SimdPath::avx512:
      return first_accepted_avx512(f, terms.data(), terms.size(), t.data(), t.size());
    case SimdPath::avx2:
      return first_accepted_avx2(f, terms.data(), terms.size(), t.data(), t.size());
    case SimdPath::sse2:
      return first_accepted_sse2(f, terms.data(), terms.size(), t.data(), t.size());
    case SimdPath::scalar:
      break;
  }
  return first_accepted_scalar(f, terms.data(), terms.size(), t.data(), t.size());
}

/*
 * Lists the search settings in order of preference, then runs them on a histogram until one yields
 * a fraction. The order decides the result, since fit_ladder() returns at the first success and
 * later settings are not tried. The resulting kind then selects how new_items() extrapolates.
 */
#include "../common/strict_fp.h"

#include "settings_ladder.h"

#include <cmath>
#include <limits>

#include "../approximation/continued_fraction_approximation.h"

std::vector<SearchSetting> settings_ladder(int diagonal, unsigned long long M, bool fallback,
                                           bool odd_degrees) {
  std::vector<SearchSetting> out{{diagonal, M}};
  if (!fallback) return out;
  auto add = [&](int d, unsigned long long degree) {
    // A repeat keeps its earlier, preferred place.
    for (const SearchSetting &s : out) {
      if (s.diagonal == d && s.max_degree == degree) return;
    }
    out.push_back({d, degree});
  };
  auto largest = [M](unsigned long long parity) { return M - ((M - parity) % 2); };
  if (M % 2 == 0) add(-1, M);
  // With (0, 10) requested the even steps are (0, 10), (-1, 10), (-1, 6), (-1, 4), as largest(0) =
  // 10 repeats; odd degrees then add 9, 5 and 3 on diagonal -1.
  for (unsigned long long e : {largest(0), 6ull, 4ull}) {
    if (e >= 4 && e <= M) add(-1, e);
  }
  // The bound on M also keeps largest(1) from wrapping around at M = 0, where M - parity is
  // unsigned.
  if (odd_degrees && M >= 3) {
    for (unsigned long long o : {largest(1), 5ull, 3ull}) {
      if (o >= 3 && o <= M) add(-1, o);
    }
  }
  return out;
}

double LadderFit::new_items(double t) const noexcept {
  switch (kind) {
    case curve:
      return t == 0 ? 0.0 : approximant(t) * t;
    case observed:
      return 0.0;
    default:
      return std::numeric_limits<double>::quiet_NaN();
  }
}

LadderFit fit_ladder(const std::vector<double> &dense, const std::vector<SearchSetting> &ladder,
                     bool fallback, SearchMethod method) {
  LadderFit fit;
  bool empty = true;
  for (std::size_t j = 1; j < dense.size() && empty; ++j) empty = dense[j] == 0;
  // A histogram without items (a resample that drew none) predicts nothing.
  if (empty) return fit;
  const bool no_singletons = dense.size() > 1 && dense[1] == 0;
  // The single try reads ladder[0], so the ladder must not be empty; settings_ladder() always puts
  // the requested setting there.
  const std::size_t tries = fallback && no_singletons ? 1 : ladder.size();
  for (std::size_t k = 0; k < tries; ++k) {
    const ContinuedFractionApproximation search(ladder[k].diagonal, ladder[k].max_degree);
    ContinuedFraction cf;
    if (method == SearchMethod::histogram) {
      cf = search.optimal_cont_frac_distinct(dense);
    } else {
      // h_1, -h_2, h_3, ...: the series the histogram search forms, all of
      // it given to the power-series search.
      std::vector<double> series(dense.begin() + 1, dense.end());
      for (std::size_t i = 1; i < series.size(); i += 2) series[i] = -series[i];
      cf = search.optimal_powerseries_to_cont_frac(series);
    }
    // Empty coefficients are how a search reports that it accepted nothing.
    if (!cf.cf_coeffs.empty()) {
      fit.kind = LadderFit::curve;
      fit.approximant = std::move(cf);
      fit.step = static_cast<int>(k);
      return fit;
    }
  }
  // Reached only after every try was rejected. Without fallback the kind stays none, so
  // new_items() gives NaN instead of 0.
  if (fallback && no_singletons) fit.kind = LadderFit::observed;
  return fit;
}

// intervals.cpp: the intervals' ends (formulas in estimate.h).
//
// Raw ends at a grid point of size M (m = M / n), h the log-scale
// half-width, c_obs = observed_spread_weight(), c_ext =
// extension_spread_weight(), n the draws or units and w the weight a draw
// or unit adds (1 for draws; U / T for units, where every M - n below reads
// (M - n) w). Above n each side adds the components' reach on its side,
// a_up = reach_above_weight() times the log distance to the component
// above the estimate, a_down likewise below (0 where none lies there):
//   h_up^2 = h^2 + (z a_up)^2, h_down^2 = h^2 + (z a_down)^2, the lower end
//   reading h_down and the upper h_up.
//   confidence: h^2 = (z c_obs sqrt(V(M)) / E)^2 + t^2 x(m)^2,
//     V(M) = V for M >= n; below it, with D = E(2n) - S and f = M / n,
//     V(M) = f (E(2M) - E(M)) min(1, V / D) + f^2 max(0, V - D)
//     (f^2 V where D is not positive or not known);
//     [E e^-h, min(E e^h, S + t sqrt(V) + max(0, M - n))].
//   prediction: above n, h^2 = (z c_ext sqrt(V_p) / E)^2 + t^2 x(m)^2 with
//     V_p = E((2m - 1) n) - E(m n), [max(S, E e^-h), min(E e^h, S + M - n)]
//     (a further draw adds at most one item); below n, h = z c_ext
//     sqrt(V_s) / E with the subsample's variance V_s, [E e^-h,
//     min(E e^h, S)]. Both are [S, S] at n.
#include "../common/strict_fp.h"

#include "intervals.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace lumaris {

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

Ends raw_ends(const SizeGridPoint &p, Interval interval, const BandQuantiles &q,
              const IntervalBasis &b) {
  const double S = b.distinct, n = b.sample_size, E = p.estimate, M = p.size;
  const bool above = M > n;
  const double x = above ? p.spread : 0.0;
  // The reach towards each component, on the normal quantile.
  const double up = above ? q.normal * reach_above_weight() * p.reach_above : 0.0;
  const double down = above ? q.normal * reach_below_weight() * p.reach_below : 0.0;
  if (interval == Interval::confidence) {
    double V = b.observed_variance;
    if (M < n) {
      // The rarefied count is an average over the subsamples of size M of
      // the sample, a U-statistic of degree M: its variance is at most
      // (M / n) times that of one subsample's count (Hoeffding 1948), which
      // under Poisson sampling is E(2M) - E(M). That bound, scaled so that
      // it meets V at n, plus the part of V the curve does not carry (the
      // observed items' own noise), shrinking as (M / n)^2.
      const double D = b.at_twice - S, f = M / n;
      V = D > 0 && std::isfinite(D) && std::isfinite(p.twice)
              ? f * (p.twice - E) * std::min(1.0, V / D) + f * f * std::max(0.0, V - D)
              : V * f * f;
    }
    const double o = q.normal * observed_spread_weight() * std::sqrt(V) / E, e = q.student * x;
    const double h2 = o * o + e * e;
    const double ceiling =
        S + q.student * std::sqrt(b.observed_variance) + std::max(0.0, M - n) * b.weight_per_size;
    return {E * std::exp(-std::sqrt(h2 + down * down)),
            std::min(E * std::exp(std::sqrt(h2 + up * up)), ceiling)};
  }
  const double o = q.normal * extension_spread_weight() * std::sqrt(std::max(0.0, p.noise)) / E,
               e = q.student * x;
  const double h2 = o * o + e * e;
  const double lower = E * std::exp(-std::sqrt(h2 + down * down)),
               upper = E * std::exp(std::sqrt(h2 + up * up));
  if (M >= n) return {std::max(S, lower), std::min(upper, S + (M - n) * b.weight_per_size)};
  return {lower, std::min(upper, S)};
}

}  // namespace

std::vector<Ends> running_ends(const std::vector<SizeGridPoint> &grid, Interval interval,
                               const BandQuantiles &q, const IntervalBasis &basis) {
  std::vector<Ends> out;
  out.reserve(grid.size());
  for (const SizeGridPoint &p : grid) {
    const Ends r = raw_ends(p, interval, q, basis);
    if (out.empty()) {
      out.push_back(r);
    } else {
      out.push_back({std::max(out.back().lower, r.lower), std::max(out.back().upper, r.upper)});
    }
  }
  return out;
}

Ends ends_at(double M, double E, const std::vector<SizeGridPoint> &grid,
             const std::vector<Ends> &run, const IntervalBasis &basis) {
  if (!(M >= 0) || !std::isfinite(E)) return {NaN, NaN};
  if (M < 1) {
    // Below one draw: [E, E], the ends at one draw being [1, 1]. Below one
    // unit, which holds E(1) species and any band: the band of one unit in
    // proportion to the estimate, so that the ends rise from 0 with it.
    if (basis.least_at_one > 0 || grid.empty() || !(grid[0].estimate > 0)) return {E, E};
    const double E1 = grid[0].estimate;
    const Ends one = ends_at(grid[0].size, E1, grid, run, basis);
    return {std::min(E, E * (one.lower / E1)), std::max(E, E * (one.upper / E1))};
  }
  if (grid.empty() || M > grid.back().size) return {NaN, NaN};
  const auto it = std::lower_bound(grid.begin(), grid.end(), M,
                                   [](const SizeGridPoint &p, double v) { return p.size < v; });
  const std::size_t k = static_cast<std::size_t>(it - grid.begin());
  double lo, hi;
  if (grid[k].size == M || k == 0) {
    lo = run[k].lower;
    hi = run[k].upper;
  } else {
    const double u = (std::log(M) - std::log(grid[k - 1].size)) /
                     (std::log(grid[k].size) - std::log(grid[k - 1].size));
    lo = run[k - 1].lower + u * (run[k].lower - run[k - 1].lower);
    hi = run[k - 1].upper + u * (run[k].upper - run[k - 1].upper);
  }
  if (!std::isfinite(lo) || !std::isfinite(hi)) return {NaN, NaN};
  // The bounds are the expected count's, and E meets them within its
  // rounding (every item a singleton: E(M) = M w): the estimate stays inside.
  return {std::min(E, std::max(basis.least_at_one, std::min(lo, E))),
          std::max(E, std::min(M * basis.weight_per_size, std::max(hi, E)))};
}

}  // namespace lumaris

// intervals.cpp: the intervals' ends (formulas in estimate.h).
//
// Raw ends at a grid point of size M (m = M / n), h the log-scale
// half-width, c_obs = observed_spread_weight():
//   confidence: h^2 = (z c_obs sqrt(V(M)) / E)^2 + t^2 x(m)^2,
//     V(M) = V for M >= n, V (E(2M) - E(M)) / (E(2n) - S) below it (M / n
//     times V where E(2n) - S is not positive or not known);
//     [E e^-h, min(E e^h, S + t sqrt(V) + max(0, M - n))].
//   prediction: above n, h^2 = (z c_obs sqrt(V_p) / E)^2 + t^2 x(m)^2 with
//     V_p = E((2m - 1) n) - E(m n), [max(S, E e^-h), min(E e^h, S + M - n)]
//     (a further draw adds at most one item); below n, h = z c_obs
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
  const double c = observed_spread_weight();
  const bool above = M > n;
  const double x = above ? p.spread : 0.0;
  if (interval == Interval::confidence) {
    double V = b.observed_variance;
    if (M < n) {
      const double at_n = b.at_twice - S;
      V = at_n > 0 && std::isfinite(at_n) && std::isfinite(p.twice)
              ? V * ((p.twice - E) / at_n)
              : V * (M / n);
    }
    const double o = q.normal * c * std::sqrt(V) / E, e = q.student * x;
    const double h = std::sqrt(o * o + e * e);
    const double ceiling = S + q.student * std::sqrt(b.observed_variance) + std::max(0.0, M - n);
    return {E * std::exp(-h), std::min(E * std::exp(h), ceiling)};
  }
  const double o = q.normal * c * std::sqrt(std::max(0.0, p.noise)) / E, e = q.student * x;
  const double h = std::sqrt(o * o + e * e);
  if (M >= n) return {std::max(S, E * std::exp(-h)), std::min(E * std::exp(h), S + (M - n))};
  return {E * std::exp(-h), std::min(E * std::exp(h), S)};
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
             const std::vector<Ends> &run) {
  if (!(M >= 0) || !std::isfinite(E)) return {NaN, NaN};
  if (M < 1) return {E, E};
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
  return {std::max(1.0, std::min(lo, E)), std::min(M, std::max(hi, E))};
}

}  // namespace lumaris

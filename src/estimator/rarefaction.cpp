// rarefaction.cpp: exact rarefaction (formulas in rarefaction.h).
//
// Per class, the product form is run as a forward recurrence over the j
// factors, with the miss probability P, its complement c = 1 - P and the
// slope Q = -dP/dM carried along:
//   P_0 = 1, c_0 = 0, Q_0 = 0,
//   a_i = M / (n - i),                       (1 - f_i)
//   c_{i+1} = c_i + P_i a_i,                 (1 - P_i f_i)
//   Q_{i+1} = Q_i f_i + P_i / (n - i),       (-(P_i f_i)')
//   P_{i+1} = P_i f_i.
// Every term is non-negative for M <= n - j + 1, so c and Q are sums of
// positive terms: no cancellation, where 1 - P would lose the digits of a
// miss probability close to 1 (a few draws from a large sample). At M = 0
// it gives c = 0 exactly; at M = n, f_0 = 0 and c = 1 exactly. The
// recurrence stops once P and Q have underflowed to 0 (the factors are at
// most 1, so they stay 0).
//
// A class with more than PRODUCT_CLASS_LIMIT draws takes the gamma form
// instead (its cost would grow with j): log p_j as a difference of two
// log-gamma differences (gamma_differences.h), each formed without
// subtracting two large values, and the slope from a digamma difference.
// Such a class is missed by M draws with probability at most
// (1 - M / n)^j: below MISS_LOG_FLOOR on the log scale it is 0 in double
// precision, and nothing is evaluated.
#include "../common/strict_fp.h"

#include "rarefaction.h"

#include <boost/math/special_functions/beta.hpp>

#include <cmath>
#include <cstdint>
#include <limits>

#include "../common/cancellation_poll.h"
#include "gamma_differences.h"

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// Classes up to this many draws run the product recurrence (at most this
// many steps of four operations); above it the gamma form's fixed cost of
// two log-gamma differences and a digamma difference is smaller.
constexpr double PRODUCT_CLASS_LIMIT = 256;

// exp(-746) is below the smallest subnormal double.
constexpr double MISS_LOG_FLOOR = -746;

// A gamma-form class counted as this many units of work by the
// cancellation poll (a log-gamma and a digamma evaluation).
constexpr std::uint64_t GAMMA_FORM_WORK = 64;

Rarefaction::Terms product_terms(double n, double j, double M) {
  double P = 1, c = 0, Q = 0;
  for (double i = 0; i < j; i += 1) {
    const double rest = n - i;
    const double f = (rest - M) / rest;
    c = c + P * (M / rest);
    Q = Q * f + P / rest;
    P = P * f;
    if (P == 0 && Q == 0) break;
  }
  return {P, c, Q};
}

using lumaris::gamma_differences::digamma_difference;
using lumaris::gamma_differences::log_rising_ratio;

}  // namespace

Rarefaction::Rarefaction(const CountHistogram &histogram, double N)
    : histogram_(&histogram), n_(N), one_draw_(N == histogram.sample_size()) {}

// At M = n - j + 1 the last factor is 0: P = 0, and the slope is its limit
// from below, -x psi(x) -> 1 as x = n - M - j + 1 -> 0:
//   Q = Gamma(n - j + 1) Gamma(j) / Gamma(n + 1) = B(n - j + 1, j),
// Boost's beta function, which keeps the digits that the difference of two
// log-gamma values near n would lose (Q = 1 / n for j = n, at any n).
// x is formed as (n - j + 1) - M, whole numbers first: n - M would round at
// the scale of n and leave nothing (or less) of a small x.
// Elsewhere, with x = n - M - j + 1,
//   P = Gamma(x + M) Gamma(x + j) / (Gamma(x + M + j) Gamma(x))
//     = (x)_j / (x + M)_j,
// the ratio of two rising factorials, whose logarithm
// log_rising_ratio() (gamma_differences.h) forms with the terms of
// Stirling's series that are linear in the argument cancelled exactly:
// it keeps its digits where P is close to 1 (a few draws from a large
// sample) as well as where it is tiny. Q = P (psi(n - M + 1) - psi(x)),
// the digamma difference over j.
Rarefaction::Terms Rarefaction::gamma_terms(double j, double M, const AtSize &above,
                                            bool with_slope) const {
  const double n = n_;
  if (M == n - j + 1) {
    return {0, 1, boost::math::beta(n - j + 1, j)};
  }
  if (j * above.log_keep < MISS_LOG_FLOOR) return {0, 1, 0};
  const double x = (n - j + 1) - M;
  const double log_miss = -log_rising_ratio(x, M, j);
  const double P = std::exp(log_miss);
  const double Q = with_slope ? P * digamma_difference(x, j) : 0.0;
  return {P, -std::expm1(log_miss), Q};
}

RarefiedPoint Rarefaction::at(double M, bool with_slope) const {
  const CountHistogram &h = *histogram_;
  const double n = n_;
  if (!(M >= 0 && M <= n)) return {NaN, NaN, NaN};
  // The exact ends: none seen in no draws, S in all of them; one draw sees
  // one item (abundance data, where n is the histogram's own sum; a unit
  // may hold any number of species).
  const bool at_sample = M == n;
  const bool one_item = M == 1 && one_draw_;
  AtSize above{NaN};
  bool above_known = false;
  CancellationPoll poll;
  double expected = 0, slope = 0, variance = 0;
  for (std::size_t k = 0; k < h.j.size(); ++k) {
    const double j = h.j[k];
    Terms t;
    if (M > n - j + 1) {
      t = {0, 1, 0};  // the subsample holds the item for sure
    } else if (j <= PRODUCT_CLASS_LIMIT) {
      t = product_terms(n, j, M);
      poll.tick(static_cast<std::uint64_t>(j));
    } else {
      if (!above_known) {
        above = {std::log1p(-M / n)};
        above_known = true;
      }
      t = gamma_terms(j, M, above, with_slope);
      poll.tick(GAMMA_FORM_WORK);
    }
    if (M == n - j + 1) {
      t.miss = 0;
      t.complement = 1;
    }
    expected += h.n[k] * t.complement;
    slope += h.n[k] * t.slope;
    variance += h.n[k] * (t.miss * t.complement);
  }
  if (at_sample) expected = h.distinct();
  if (one_item) expected = 1;
  if (M == 0) expected = 0;
  return {expected, with_slope ? slope : NaN, variance};
}

RarefiedPoint rarefy(const CountHistogram &h, double M) {
  return rarefy(h, h.sample_size(), M);
}

RarefiedPoint rarefy(const CountHistogram &h, double n, double M) {
  return Rarefaction(h, n).at(M, true);
}

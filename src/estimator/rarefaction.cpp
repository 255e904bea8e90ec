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
// instead (its cost would grow with j): log p_j from Boost's log-gamma
// (the thread-safe one: libm's lgamma writes the global signgam) and the
// slope from Boost's digamma. Such a class is missed by M draws with
// probability at most (1 - M / n)^j: below MISS_LOG_FLOOR on the log scale
// it is 0 in double precision, and nothing is evaluated.
#include "../common/strict_fp.h"

#include "rarefaction.h"

#include <boost/math/special_functions/digamma.hpp>
#include <boost/math/special_functions/gamma.hpp>

#include <cmath>
#include <limits>

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// Classes up to this many draws run the product recurrence (at most this
// many steps of four operations); above it the gamma form's fixed cost of
// four log-gamma and two digamma evaluations is smaller.
constexpr double PRODUCT_CLASS_LIMIT = 256;

// exp(-746) is below the smallest subnormal double.
constexpr double MISS_LOG_FLOOR = -746;

struct ClassTerms {
  double miss, complement, slope;  // P, c = 1 - P, Q = -dP/dM
};

ClassTerms product_terms(double n, double j, double M) {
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

double log_gamma(double x) {
  int sign = 0;
  return boost::math::lgamma(x, &sign);
}

// At M = n - j + 1 the last factor is 0: P = 0, and the slope is its limit
// from below, -x psi(x) -> 1 as x = n - M - j + 1 -> 0:
//   Q = Gamma(n - j + 1) Gamma(j) / Gamma(n + 1).
ClassTerms gamma_terms(double n, double j, double M) {
  if (M == n - j + 1) {
    return {0, 1, std::exp(log_gamma(n - j + 1) + log_gamma(j) - log_gamma(n + 1))};
  }
  if (j * std::log1p(-M / n) < MISS_LOG_FLOOR) return {0, 1, 0};
  const double log_miss = (log_gamma(n - M + 1) - log_gamma(n - M - j + 1)) -
                          (log_gamma(n + 1) - log_gamma(n - j + 1));
  const double P = std::exp(log_miss);
  const double Q = P * (boost::math::digamma(n - M + 1) - boost::math::digamma(n - M - j + 1));
  return {P, -std::expm1(log_miss), Q};
}

}  // namespace

RarefiedPoint rarefy(const CountHistogram &h, double M) {
  const double n = h.sample_size();
  if (!(M >= 0 && M <= n)) return {NaN, NaN, NaN};
  // The exact ends: none seen in no draws, S in all of them; one draw sees
  // one item.
  const bool at_sample = M == n;
  double expected = 0, slope = 0, variance = 0;
  for (std::size_t k = 0; k < h.j.size(); ++k) {
    const double j = h.j[k];
    ClassTerms t;
    if (M > n - j + 1) {
      t = {0, 1, 0};  // the subsample holds the item for sure
    } else if (j <= PRODUCT_CLASS_LIMIT) {
      t = product_terms(n, j, M);
    } else {
      t = gamma_terms(n, j, M);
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
  if (M == 1) expected = 1;
  if (M == 0) expected = 0;
  return {expected, slope, variance};
}

// gamma_differences.cpp: differences of log-gamma and digamma values
// (gamma_differences.h).
//
// Each difference lgamma(a + m) - lgamma(a) is formed without subtracting
// two large values: for a >= 10 from Stirling's series as
// m log a + a (log1p(m / a) - m / a) + (m - 1/2) log1p(m / a) + the
// difference of the series' tails, each tail term scaled by expm1(); below
// 10 the argument is first raised by the recurrence Gamma(x + 1) = x
// Gamma(x).
#include "../common/strict_fp.h"

#include "gamma_differences.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "../kernels/lanes.h"
#include "../kernels/log_gamma_parts.h"

namespace lumaris {
namespace gamma_differences {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();



// Stirling's series for lgamma: its terms S_k in kStirlingTerms
// (log_gamma_parts.h).
// psi(x) = log x - 1/(2x) - sum_k P_k x^{-2k}, P_k = B_{2k} / (2k).
constexpr double kDigamma[] = {1.0 / 12,  -1.0 / 120,       1.0 / 252, -1.0 / 240,
                               1.0 / 132, -691.0 / 32760,   1.0 / 12,  -3617.0 / 8160};

// log1p(x) - x without cancellation, given log1p_x = log1p(x) (which
// every caller has at hand). Below |x| = 1/32 its series
// -x^2/2 + x^3/3 - ..., through x^14 (the next term is under 2^-65 of the
// first); above, log1p(x) and x differ by at least 1/64 of x, which the
// subtraction keeps to 64 ulps of the result.
constexpr double kLog1pSeriesBelow = 1.0 / 32;

double log1p_minus_x(double x, double log1p_x) noexcept {
  if (std::fabs(x) < kLog1pSeriesBelow) return log1p_minus_x_series_of<Lanes<1, 1>>(x);
  return log1p_x - x;
}

// The tails' differences below are taken as differences of the two sums
// where |log1p(m / a)| is at least this: the tail at a + m is then at
// most e^{-1/16} = 94% of the one at a, so the subtraction keeps the
// difference to about 16 ulps, of a value far below the result's own
// rounding. Closer, each term is scaled by its own expm1().
constexpr double kTailDirectFrom = 1.0 / 16;

// expm1(-k r) for k = 1, 2, ... from e = expm1(-r) by
// expm1(-k r) = expm1(-(k-1) r) + e (1 + expm1(-(k-1) r)): terms of one
// sign, so each keeps its relative precision (k ulps at most).
struct PowersMinusOne {
  double e;
  double current = 0;
  double next() noexcept { return current = next_power_minus_one<Lanes<1, 1>>(e, current); }
};

// sum_k S_k x^{1-2k}
double stirling_tail(double x) noexcept { return stirling_tail_of<Lanes<1, 1>>(x); }

// sum_k P_k x^{-2k}
double digamma_tail(double x) noexcept {
  const double u2 = 1 / (x * x);
  double sum = kDigamma[7];
  for (int k = 6; k >= 0; --k) sum = sum * u2 + kDigamma[k];
  return sum * u2;
}

// sum_k S_k [(a + m)^{1-2k} - a^{1-2k}], with r = log1p(m / a) and
// tail_a = stirling_tail(a) (formed once where a is shared). Close to a,
// each term is S_k a^{1-2k} expm1(-(2k - 1) r), exact to its own rounding
// however small m is.
// The series' terms S_k a^{1-2k}, k < 8, the powers by repeated
// multiplication by 1 / a^2 from 1 / a.
void stirling_series_terms(double a, double *c) noexcept {
  const double u = 1 / a;
  const double u2 = u * u;
  double power = u;
  for (int k = 0; k < 8; ++k) {
    c[k] = kStirlingTerms[k] * power;
    power *= u2;
  }
}

double stirling_tail_difference(double a, double m, double r, double tail_a) noexcept {
  if (std::fabs(r) >= kTailDirectFrom) return stirling_tail(a + m) - tail_a;
  double c[8];
  stirling_series_terms(a, c);
  return stirling_series_of<Lanes<1, 1>>(c, std::expm1(-r));
}

// sum_k P_k [a^{-2k} - (a + m)^{-2k}] = -sum_k P_k a^{-2k} expm1(-2k r).
double digamma_tail_difference(double a, double m, double r) noexcept {
  if (std::fabs(r) >= kTailDirectFrom) return digamma_tail(a) - digamma_tail(a + m);
  const double u = 1 / a;
  const double u2 = u * u;
  PowersMinusOne powers{std::expm1(-r)};
  double power = u2;
  double sum = 0;
  for (int k = 0; k < 8; ++k) {
    powers.next();
    sum -= kDigamma[k] * power * powers.next();  // expm1(-(2k + 2) r)
    power *= u2;
  }
  return sum;
}

// lgamma(a + m) - lgamma(a) - m log a for a, a + m >= kAsymptoticFrom:
//   (a + m - 1/2) log1p(m/a) - m + tails = a (log1p(x) - x) + (m - 1/2) log1p(x) + tails,
// x = m / a; tail_a = stirling_tail(a).
// From its parts: r = log1p(x), x = m / a, lmx = log1p(x) - x and the
// tails' difference.
double relative_lgamma_of(double a, double m, double r, double lmx, double tails) noexcept {
  return a * lmx + (m - 0.5) * r + tails;
}

double relative_lgamma_asymptotic(double a, double m, double tail_a) noexcept {
  const double x = m / a;
  const double r = std::log1p(x);
  return relative_lgamma_of(a, m, r, log1p_minus_x(x, r), stirling_tail_difference(a, m, r, tail_a));
}

// psi(a + m) - psi(a) for a, a + m >= kAsymptoticFrom:
//   log1p(m/a) + m / (2 a (a + m)) + digamma tails, m / (2a(a+m)) = -expm1(-r) / (2a).
double digamma_difference_asymptotic(double a, double m) noexcept {
  const double r = std::log1p(m / a);
  return r - std::expm1(-r) / (2 * a) + digamma_tail_difference(a, m, r);
}

}  // namespace

// The shift s that brings min(a, a + m) to kAsymptoticFrom or above (at
// most 10, since both are positive); -1 when either is not positive or is
// NaN, where the callers return NaN.
int asymptotic_shift(double a, double m) noexcept {
  const double low = std::min(a, a + m);
  if (!(low > 0)) return -1;
  int s = 0;
  while (low + s < kAsymptoticFrom) ++s;
  return s;
}

namespace {

// sum_{i<s} log1p(m / (a + i)): the recurrence's share of a shifted
// log-gamma difference. Where every factor 1 + m / (a + i) is at least
// 1 + 1/16 and their product finite, as the logarithm of the product (one
// logarithm instead of s; the product's s roundings cost about 2s ulps of
// a sum that is at least s / 17); otherwise term by term.
// `known` is the product where it was formed already (null: formed here).
double shift_log_sum(const Shift &sh, double m, const double *known = nullptr) noexcept {
  if (sh.s == 0) return 0;
  if (m >= sh.product_from) {
    double product = 1;
    if (known != nullptr) {
      product = *known;
    } else {
      for (int i = 0; i < sh.s; ++i) product *= (sh.shifted[i] + m) / sh.shifted[i];
    }
    if (std::isfinite(product)) return std::log(product);
  }
  double sum = 0;
  for (int i = 0; i < sh.s; ++i) sum += std::log1p(m / sh.shifted[i]);
  return sum;
}

}  // namespace

LgammaDifferences::LgammaDifferences(double a, int s) noexcept
    : shift_(a, s), as_(a + s), log_as_(std::log(as_)), tail_as_(stirling_tail(as_)) {}

double LgammaDifferences::operator()(double m) const noexcept {
  const double below = shift_log_sum(shift_, m);
  return m * log_as_ + relative_lgamma_asymptotic(as_, m, tail_as_) - below;
}

void LgammaDifferences::many(const KernelTable &kernels, const double *m, std::size_t count,
                             double *out) const {
  double x[kMany], product[kMany], tail[kMany], series[kMany], r[kMany], e[kMany],
      close[kMany];
  kernels.log_gamma_parts(shift_.shifted, shift_.s, as_, m, count, x, product, tail, series);
  bool any_close = false;
  for (std::size_t k = 0; k < count; ++k) {
    r[k] = std::log1p(x[k]);
    const bool near = !(std::fabs(r[k]) >= kTailDirectFrom);
    e[k] = near ? std::expm1(-r[k]) : 0.0;
    any_close = any_close || near;
  }
  if (any_close) {
    double c[8];
    stirling_series_terms(as_, c);
    kernels.stirling_series(c, e, count, close);
  }
  for (std::size_t k = 0; k < count; ++k) {
    const double mk = m[k];
    const double lmx = std::fabs(x[k]) < kLog1pSeriesBelow ? series[k] : r[k] - x[k];
    const double tails = std::fabs(r[k]) >= kTailDirectFrom ? tail[k] - tail_as_ : close[k];
    const double below = shift_log_sum(shift_, mk, &product[k]);
    out[k] = mk * log_as_ + relative_lgamma_of(as_, mk, r[k], lmx, tails) - below;
  }
}

// lgamma(a + m) - lgamma(a), for a > 0 and a + m > 0 (m real, of either
// sign), with the shift s of asymptotic_shift().
double lgamma_difference(double a, double m) noexcept {
  if (m == 0) return 0;
  const int s = asymptotic_shift(a, m);
  if (s < 0) return kNaN;
  return LgammaDifferences(a, s)(m);
}

// lgamma(a + m) - lgamma(a) - m log a: the same, with m log a taken out
// exactly (m log(a + s) - m log a = m log1p(s / a)).
double relative_lgamma_difference(double a, double m) noexcept {
  if (m == 0) return 0;
  const int s = asymptotic_shift(a, m);
  if (s < 0) return kNaN;
  if (s == 0) return relative_lgamma_asymptotic(a, m, stirling_tail(a));
  const double below = shift_log_sum(Shift(a, s), m);
  const double as = a + s;
  return m * std::log1p(s / a) + relative_lgamma_asymptotic(as, m, stirling_tail(as)) - below;
}

// psi(a + m) - psi(a), for a > 0 and a + m > 0: with the shift, plus
// sum_{i<s} [1/(a + i) - 1/(a + m + i)] = sum_{i<s} m / ((a + i)(a + m + i)).
double digamma_difference(double a, double m) noexcept {
  if (m == 0) return 0;
  const int s = asymptotic_shift(a, m);
  if (s < 0) return kNaN;
  double below = 0;
  for (int i = 0; i < s; ++i) below += m / ((a + i) * (a + m + i));
  return digamma_difference_asymptotic(a + s, m) + below;
}

// log[(a + sigma)_m / (a)_m] = lgamma(a + sigma + m) - lgamma(a + sigma)
//                            - lgamma(a + m) + lgamma(a),
// for a > 0, a + sigma > 0, m >= 0 real: the predictions' ratio. A
// difference of two log-gamma differences of the order of sigma m / a,
// formed so that it keeps its digits for m << a as well as for m >> a.
// With Stirling's series (a and a + sigma >= 10) the terms linear in the
// argument cancel exactly, and (x + sigma - 1/2) log1p(sigma/x) = sigma +
// x (log1p(sigma/x) - sigma/x) + (sigma - 1/2) log1p(sigma/x) leaves
//   sigma log1p(m/a) + [x (log1p(sigma/x) - sigma/x)]_{x=a}^{a+m}
//   + (sigma - 1/2) log1p(-sigma m / ((a + m)(a + sigma))) + [tails]_{x=a}^{a+m},
// each term small where the result is. Below 10 the shift s contributes
//   log[(a+sigma)_m/(a)_m] = [the same at a + s]
//                            - sum_{i<s} log1p(-sigma m / ((a + sigma + i)(a + m + i))).
double log_rising_ratio(double a, double sigma, double m) noexcept {
  if (m == 0 || sigma == 0) return 0;
  const int s = asymptotic_shift(a, sigma);
  if (s < 0 || !(m > 0)) return kNaN;
  double below = 0;
  for (int i = 0; i < s; ++i) below += std::log1p(-sigma * m / ((a + sigma + i) * (a + m + i)));
  const double x = a + s;
  const double y = x + m;
  const double rx = std::log1p(sigma / x);
  const double ry = std::log1p(sigma / y);
  const double linear = y * log1p_minus_x(sigma / y, ry) - x * log1p_minus_x(sigma / x, rx);
  const double half = (sigma - 0.5) * std::log1p(-sigma * m / (y * (x + sigma)));
  const double tails = stirling_tail_difference(y, sigma, ry, stirling_tail(y)) -
                       stirling_tail_difference(x, sigma, rx, stirling_tail(x));
  return sigma * std::log1p(m / x) + linear + half + tails - below;
}
}  // namespace gamma_differences
}  // namespace lumaris

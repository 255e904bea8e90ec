// hill_numbers.cpp: Hill numbers of order 1 and 2 against the sample size.
// The formulas are drawn in hill_numbers.h.
#include "../common/strict_fp.h"

#include "hill_numbers.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <boost/math/special_functions/digamma.hpp>
#include <boost/math/special_functions/expint.hpp>

namespace lumaris {

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();

// A hypergeometric probability below this share of the largest one ends the
// walk away from the mode: what is left of the tail is below a double's
// resolution of the sum.
constexpr double PMF_NEGLIGIBLE = 1e-18;

// x log x, with 0 log 0 = 0.
double x_log_x(double x) { return x > 0 ? x * std::log(x) : 0; }

// E[Y log Y] for Y ~ Hypergeometric(N, j, M): M of N units drawn, j of
// them marked. The probabilities are walked from the mode outwards by the
// ratio
//   P(k + 1) / P(k) = (j - k)(M - k) / ((k + 1)(N - j - M + k + 1)),
// unnormalised (P(mode) = 1) and divided by their sum at the end, so no
// binomial coefficient is formed and nothing overflows.
double expected_y_log_y(double N, double j, double M) {
  const double lo = std::max(0.0, M - (N - j)), hi = std::min(j, M);
  if (hi <= lo) return x_log_x(lo);
  double mode = std::floor((M + 1) * (j + 1) / (N + 2));
  mode = std::min(hi, std::max(lo, mode));
  double total = 1, sum = x_log_x(mode);
  double p = 1;
  for (double k = mode; k < hi; ++k) {  // upwards
    p *= (j - k) * (M - k) / ((k + 1) * (N - j - M + k + 1));
    total += p;
    sum += p * x_log_x(k + 1);
    if (p < PMF_NEGLIGIBLE) break;
  }
  p = 1;
  for (double k = mode; k > lo; --k) {  // downwards: P(k - 1) / P(k) is the inverse ratio at k - 1
    p *= k * (N - j - M + k) / ((j - k + 1) * (M - k + 1));
    total += p;
    sum += p * x_log_x(k - 1);
    if (p < PMF_NEGLIGIBLE) break;
  }
  return sum / total;
}

// Shannon entropy of the expected frequency counts of a subsample of whole
// size M (0 < M <= N), with weights k / W(M):
//   H(M) = log W(M) - sum_j h_j E[Y_j log Y_j] / W(M).
double interpolated_entropy(const FrequencySample &s, double M) {
  const CountHistogram &h = *s.histogram;
  const double WM = M * s.weight / s.size;
  double sum = 0;
  for (std::size_t c = 0; c < h.j.size(); ++c) sum += h.n[c] * expected_y_log_y(s.size, h.j[c], M);
  return std::log(WM) - sum / WM;
}

// sum_j h_j j (j - 1): twice the number of pairs of draws (incidences) of
// the same item.
double pair_sum(const CountHistogram &h) {
  double sum = 0;
  for (std::size_t c = 0; c < h.j.size(); ++c) sum += h.n[c] * h.j[c] * (h.j[c] - 1);
  return sum;
}

// Terms of the tail series beyond which its rest is taken from the integral.
constexpr double TAIL_TERMS = 1e6;

// sum_{s >= 1} x^s / (s + c) for 0 <= x < 1, c >= 0: the singletons' part
// of the entropy estimate, (1 - A)^(1 - n) (-log A - sum_{r=1}^{n-1} (1 -
// A)^r / r) with x = 1 - A and c = n - 1, written as the tail it is so that
// no huge power multiplies a difference of nearly equal values. Summed
// term by term to TAIL_TERMS terms; what is left then (x within about
// 1e-5 of 1) is the integral of x^s / (s + c) from TAIL_TERMS + 1/2 on,
// x^-c E1((TAIL_TERMS + 1/2 + c) (-log x)).
double singleton_tail(double x, double c) {
  if (!(x > 0)) return 0;
  double sum = 0, power = 1;
  for (double s = 1; s <= TAIL_TERMS; ++s) {
    power *= x;
    const double term = power / (s + c);
    sum += term;
    if (term < 1e-17 * sum) return sum;
  }
  const double lambda = -std::log(x);
  return sum + std::exp(c * lambda) * boost::math::expint(1, (TAIL_TERMS + 0.5 + c) * lambda);
}

// Chao, Wang and Jost's estimate for a sample of N draws with h_j items
// seen j times (abundance form).
double entropy_estimate_abundance(const CountHistogram &h, double N) {
  double H = 0;
  const double psi_N = boost::math::digamma(N);
  for (std::size_t c = 0; c < h.j.size(); ++c) {
    const double j = h.j[c];
    if (j <= N - 1) H += h.n[c] * (j / N) * (psi_N - boost::math::digamma(j));
  }
  const double f1 = h.items_in(1), f2 = h.items_in(2);
  double A = 1;
  if (f2 > 0) {
    A = 2 * f2 / ((N - 1) * f1 + 2 * f2);
  } else if (f1 > 0) {
    A = 2 / ((N - 1) * (f1 - 1) + 2);
  }
  if (f1 > 0 && A < 1) H += f1 / N * singleton_tail(1 - A, N - 1);
  return H;
}

bool usable(const FrequencySample &s) {
  return s.histogram != nullptr && s.size >= 1 && s.weight > 0 && !s.histogram->j.empty();
}

}  // namespace

FrequencySample FrequencySample::abundance(const CountHistogram &h) {
  const double n = h.sample_size();
  return FrequencySample{&h, n, n};
}

FrequencySample FrequencySample::incidence(const CountHistogram &h, double units) {
  return FrequencySample{&h, units, h.sample_size()};
}

double observed_entropy(const FrequencySample &s) {
  if (!usable(s)) return NaN;
  const CountHistogram &h = *s.histogram;
  double sum = 0;
  for (std::size_t c = 0; c < h.j.size(); ++c) sum += h.n[c] * x_log_x(h.j[c] / s.weight);
  return -sum;
}

double order_one_extrapolated(double N, double M, double H_obs, double H_hat) {
  return std::exp(N / M * H_obs + (1 - N / M) * H_hat);
}

double entropy_estimate(const FrequencySample &s) {
  if (!usable(s)) return NaN;
  const double H = entropy_estimate_abundance(*s.histogram, s.size);
  if (s.weight == s.size) return H;
  // Incidence: the entropy of relative incidences, from that of the
  // detection probabilities scaled by their estimated sum U / T.
  return s.size / s.weight * H + std::log(s.weight / s.size);
}

double hill_observed(const FrequencySample &s, int q) {
  if (!usable(s)) return NaN;
  if (q == 1) return std::exp(observed_entropy(s));
  if (q == 2) {
    const CountHistogram &h = *s.histogram;
    double sum = 0;
    for (std::size_t c = 0; c < h.j.size(); ++c) {
      const double p = h.j[c] / s.weight;
      sum += h.n[c] * p * p;
    }
    return 1 / sum;
  }
  return NaN;
}

double hill_asymptote(const FrequencySample &s, int q) {
  if (!usable(s)) return NaN;
  if (q == 1) return std::exp(entropy_estimate(s));
  if (q == 2) {
    const double pairs = pair_sum(*s.histogram);
    if (!(pairs > 0) || !(s.size > 1)) return Inf;
    return s.weight * s.weight * (s.size - 1) / (s.size * pairs);
  }
  return NaN;
}

double hill_number(const FrequencySample &s, int q, double M) {
  if (!usable(s) || !(M >= 0) || (q != 1 && q != 2)) return NaN;
  if (M == 0) return 0;
  const double N = s.size;
  if (q == 2) {
    // W(M)^2 / (W(M) + M (M - 1) / (N (N - 1)) sum_j h_j j (j - 1)); for a
    // single unit (N = 1) the pairs within it are the sample's own.
    const double WM = M * s.weight / N;
    const double pairs = pair_sum(*s.histogram);
    const double within = N > 1 ? M * (M - 1) / (N * (N - 1)) * pairs : M * M * pairs;
    return WM * WM / (WM + within);
  }
  if (M >= N) {
    const double H_obs = observed_entropy(s);
    return M == N ? std::exp(H_obs) : order_one_extrapolated(N, M, H_obs, entropy_estimate(s));
  }
  // Below the sample: whole sizes, linear in between (from 0 at M = 0).
  const double below = std::floor(M), above = std::ceil(M);
  const double at_above = std::exp(interpolated_entropy(s, above));
  if (below == above) return at_above;
  const double at_below = below == 0 ? 0 : std::exp(interpolated_entropy(s, below));
  return at_below + (M - below) * (at_above - at_below);
}

}  // namespace lumaris

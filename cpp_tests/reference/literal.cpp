/*
 * Turns a power series into a continued fraction and looks for the lowest degree whose curve t *
 * f(t) is finite, non-negative, rising and concave. A search builds the full fraction once, cuts
 * it to each trial degree, samples the curve on a grid and judges the samples; an empty Fraction
 * means nothing was found. Results are compared by their bits, so the order of the floating-point
 * operations is part of the contract: an algebraically equal rewrite can change the last digit.
 */
#include "common/strict_fp.h"

#include "literal.h"

#include <cmath>
#include <cstdlib>

namespace literal {

// Squares b once per binary digit of j and multiplies in the digits that are 1: for j = 5, r
// starts as x, skips x^2 and takes x^4. A j of 0 gives 1.
double power(double x, unsigned long long j) {
  double r = (j % 2 == 1) ? x : 1.0;
  double b = x;
  while (true) {
    j = j / 2;
    if (j == 0) break;
    b = b * b;
    if (j % 2 == 1) r = r * b;
  }
  return r;
}

// The result c stands for c[0] / (1 + c[1] x / (1 + c[2] x / ...)). For p = {2, 3, 5}, q(1,0) =
// 3/2 and q(1,1) = 5/3, so e(1,0) = 1/6 and the result is {2, -3/2, -1/6}.
std::vector<double> quotient_difference(const std::vector<double> &p) {
  const std::size_t n = p.size();
  if (n == 0) return {};
  // Two zero-filled tables of n rows and n + 1 columns, row-major.
  std::vector<double> q_table(n * (n + 1), 0.0), e_table(n * (n + 1), 0.0);
  const auto q = [&](std::size_t k, std::size_t i) -> double & { return q_table[k * (n + 1) + i]; };
  const auto e = [&](std::size_t k, std::size_t i) -> double & { return e_table[k * (n + 1) + i]; };
  if (n > 1) {
    for (std::size_t i = 0; i <= n - 2; ++i) q(1, i) = p[i + 1] / p[i];
    for (std::size_t i = 0; i <= n - 2; ++i) e(1, i) = (q(1, i + 1) - q(1, i)) + e(0, i + 1);
    for (std::size_t k = 2; k <= n - 1; ++k) {
      // Index i + 1 reaches n, hence the extra zero column. Entries near the right edge mix in
      // those zeros and may be NaN, but they never reach column 0 in the rows read for the output.
      for (std::size_t i = 0; i <= n - 1; ++i) q(k, i) = (q(k - 1, i + 1) * e(k - 1, i + 1)) / e(k - 1, i);
      for (std::size_t i = 0; i <= n - 1; ++i) e(k, i) = (q(k, i + 1) - q(k, i)) + e(k - 1, i + 1);
    }
  }
  std::vector<double> out;
  out.push_back(p[0]);
  for (std::size_t j = 2; j <= n; ++j) out.push_back(j % 2 == 0 ? -q(j / 2, 0) : -e((j - 1) / 2, 0));
  return out;
}

// Solves c * r = 1 term by term, so c must not be empty: {2, 3, 5} gives {0.5, -0.75, -0.125}.
std::vector<double> reciprocal(const std::vector<double> &c) {
  std::vector<double> r(c.size());
  r[0] = 1.0 / c[0];
  for (std::size_t k = 1; k < c.size(); ++k) {
    double s = 0.0;
    for (std::size_t i = 0; i < k; ++i) s = s + c[k - i] * r[i];
    r[k] = (-s) / c[0];
  }
  return r;
}

Fraction construct(const std::vector<double> &series, int diagonal, unsigned long long degree) {
  Fraction f;
  f.ps_coeffs = series;
  f.diagonal = diagonal;
  f.degree = degree;
  // Widened first, because the absolute value of INT_MIN does not fit an int.
  const std::size_t m = static_cast<std::size_t>(std::llabs(static_cast<long long>(diagonal)));
  if (diagonal == 0) {
    f.cf_coeffs = quotient_difference(series);
  } else if (diagonal > 0) {
    f.offset_coeffs.assign(series.begin(), series.begin() + m);
    f.cf_coeffs = quotient_difference(std::vector<double>(series.begin() + m, series.end()));
  } else {
    const std::vector<double> r = reciprocal(series);
    f.offset_coeffs.assign(r.begin(), r.begin() + m);
    f.cf_coeffs = quotient_difference(std::vector<double>(r.begin() + m, r.end()));
  }
  return f;
}

namespace {

// Steps numerator and denominator forward together. For c = {2, -3/2, -1/6} and x = 1 the pairs
// are 2 / -1/2, then 5/3 / -2/3, which is -2.5. With n = 0 both stay 0 and the caller's quotient
// is NaN.
void recurrence(const std::vector<double> &c, unsigned long long n, double x, double &a_last,
                double &b_last) {
  double a_prev = 0, a_cur = 0, b_prev = 1, b_cur = 1;
  a_last = 0;
  b_last = 0;
  if (n == 0) return;
  a_cur = c[0];
  for (unsigned long long i = 1; i <= n - 1; ++i) {
    const double h = c[i] * x;
    const double a_new = a_cur + h * a_prev;
    const double b_new = b_cur + h * b_prev;
    const double s = std::fabs(a_new) + std::fabs(b_new);
    double g = 1.0;
    // One factor scales all four values, so a / b keeps its value while the terms stay clear of
    // overflow and underflow.
    if (s > 1e20 || s < 1e-20) g = 1.0 / s;
    a_prev = a_cur * g;
    b_prev = b_cur * g;
    a_cur = a_new * g;
    b_cur = b_new * g;
    a_last = a_cur;
    b_last = b_cur;
  }
}

}  // namespace

double evaluate(const Fraction &f, double x) {
  const unsigned long long m = f.cf_coeffs.size();
  const unsigned long long p = f.offset_coeffs.size();
  double a = 0, b = 0;
  if (f.diagonal == 0) {
    recurrence(f.cf_coeffs, f.degree < m ? f.degree : m, x, a, b);
    return a / b;
  }
  unsigned long long n = 0;
  // The degree counts the offset terms too. Testing degree > p first keeps the unsigned
  // subtraction from wrapping.
  if (f.degree > p) n = (f.degree - p < m) ? f.degree - p : m;
  recurrence(f.cf_coeffs, n, x, a, b);
  double s = 0.0;
  for (unsigned long long j = 0; j < p; ++j) s = s + power(x, j) * f.offset_coeffs[j];
  const double sum = (power(x, p) * a) / b + s;
  // A negative diagonal was built from the reciprocal series, so its sum is inverted here.
  return f.diagonal > 0 ? sum : 1.0 / sum;
}

// Cutting equals rebuilding from n terms, since each coefficient depends on no later series term.
Fraction truncate_degree(const Fraction &f, unsigned long long n) {
  if (f.degree < n) return Fraction();
  Fraction out = f;
  out.ps_coeffs.resize(n, 0.0);
  const unsigned long long p = f.offset_coeffs.size();
  out.cf_coeffs.resize(n > p ? n - p : 0, 0.0);
  out.degree = n;
  return out;
}

std::vector<double> extrapolate(const Fraction &f, double max_value, double step) {
  std::vector<double> v;
  v.push_back(0.0);
  double t = step;
  while (t <= max_value) {
    // t grows by repeated addition, so its rounding decides the grid points; i * step could
    // differ.
    v.push_back(evaluate(f, t) * t);
    t = t + step;
  }
  return v;
}

bool check(const std::vector<double> &v) {
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (!std::isfinite(v[i])) return false;
    // Written this way round, the test lets -0.0 pass.
    if (0 > v[i]) return false;
  }
  if (v.size() < 2) return true;
  if (v[0] > v[1]) return false;
  for (std::size_t i = 2; i < v.size(); ++i) {
    if (v[i - 1] > v[i]) return false;
    const double d1 = v[i] - v[i - 1];
    const double d0 = v[i - 1] - v[i - 2];
    // Increments may not grow: {0, 1, 1.8} passes, {0, 1, 2.5} fails because 1.5 > 1.
    if (d1 > d0) return false;
  }
  return true;
}

namespace {

Fraction search(int diagonal, unsigned long long m, const std::vector<double> &s) {
  if (s.size() <= static_cast<unsigned long long>(std::llabs(static_cast<long long>(diagonal))))
    return Fraction();
  const Fraction full = construct(s, diagonal, m);
  if (m <= 6) return check(extrapolate(full, 100.0, 0.05)) ? full : Fraction();
  // Starts at 7 or 8, whichever has the parity of m, so steps of 2 end exactly on m: 13 tries 7,
  // 9, 11, 13 and 40 tries 8, 10, ... 40.
  for (unsigned long long d = 8 - m % 2; d <= m; d += 2) {
    const Fraction candidate = truncate_degree(full, d);
    if (check(extrapolate(candidate, 100.0, 0.05))) return candidate;
  }
  return Fraction();
}

}  // namespace

Fraction search_histogram(int diagonal, unsigned long long m, const std::vector<double> &h) {
  // h[0] is unused, so m terms need m + 1 entries.
  if (h.size() <= m || m <= 2) return Fraction();
  std::vector<double> s;
  for (unsigned long long j = 1; j <= m; ++j) s.push_back(power(-1.0, j + 1) * h[j]);
  return search(diagonal, m, s);
}

Fraction search_powerseries(int diagonal, unsigned long long m, const std::vector<double> &c) {
  if (c.size() < m || m <= 2) return Fraction();
  return search(diagonal, m, c);
}

std::vector<double> host_extrapolate(const std::vector<double> &cf, const std::vector<double> &offset,
                                     int diagonal, int degree, double start, double step,
                                     double max_value) {
  std::vector<double> v;
  double t = start;
  // The negated test also returns an empty grid when start or max_value is NaN.
  if (!(t <= max_value)) return v;
  do {
    Fraction f;
    f.cf_coeffs = cf;
    f.offset_coeffs = offset;
    f.diagonal = diagonal;
    // A negative degree widens to a huge count, which evaluate cuts to the stored coefficients.
    f.degree = static_cast<unsigned long long>(static_cast<long long>(degree));
    v.push_back(evaluate(f, t) * t);
    t = t + step;
  } while (t <= max_value);
  return v;
}

}  // namespace literal

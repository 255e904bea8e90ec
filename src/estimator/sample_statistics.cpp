/*
 * Stateless summaries of a list of values, and quantiles of two reference distributions. The order
 * statistics rearrange their own copy of the values, while the quantile functions check p before
 * handing it to Boost.
 */
#include "../common/strict_fp.h"

#include "sample_statistics.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <boost/math/distributions/normal.hpp>
#include <boost/math/distributions/students_t.hpp>

namespace {
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
}

double median_of(std::vector<double> values) {
  const std::size_t n = values.size();
  if (n == 0) return NaN;
  const std::size_t half = n / 2;
  // Puts the upper middle value in its sorted place with nothing larger before it, so the lower
  // middle is the maximum of the front half: {4, 1, 3, 2} gives 3, then 2, and a median of 2.5.
  std::nth_element(values.begin(), values.begin() + half, values.end());
  const double upper = values[half];
  if (n % 2) return upper;
  const double lower = *std::max_element(values.begin(), values.begin() + half);
  return (lower + upper) / 2;
}

double quantile_of(std::vector<double> values, double p) {
  const std::size_t n = values.size();
  if (n == 0) return NaN;
  std::sort(values.begin(), values.end());
  const double h = static_cast<double>(n - 1) * p;
  const auto k = static_cast<std::size_t>(std::floor(h));
  // At p = 1, or with a single value, no next value exists to interpolate towards. Otherwise four
  // values at p = 0.9 give h = 2.7, hence x_2 + 0.7 (x_3 - x_2).
  if (k + 1 >= n) return values[n - 1];
  return values[k] + (h - static_cast<double>(k)) * (values[k + 1] - values[k]);
}

double standard_deviation_of(const std::vector<double> &values) {
  const std::size_t n = values.size();
  if (n < 2) return 0;
  double mean = 0;
  for (double v : values) mean += v;
  mean /= static_cast<double>(n);
  double ss = 0;
  for (double v : values) ss += (v - mean) * (v - mean);
  return std::sqrt(ss / static_cast<double>(n - 1));
}

double normal_quantile(double p) {
  // The negated test also turns away a NaN p; at 0 and 1 the quantile would be infinite.
  if (!(p > 0 && p < 1)) return NaN;
  return boost::math::quantile(boost::math::normal_distribution<double>(), p);
}

double student_t_quantile(double p, double df) {
  if (!(p > 0 && p < 1)) return NaN;
  return boost::math::quantile(boost::math::students_t_distribution<double>(df), p);
}

// chao1.cpp: Chao1 and its interval (formulas in chao1.h).
#include "../common/strict_fp.h"

#include "chao1.h"

#include <algorithm>
#include <cmath>

#include "sample_statistics.h"

namespace lumaris {

Chao1 chao1_of(const CountHistogram &h, double n, double level) {
  const double S = h.distinct();
  const double f1 = h.items_in(1), f2 = h.items_in(2);
  // No draws: nothing seen, nothing unseen (a = (n - 1) / n has no value).
  if (!(n > 0)) return {0, 0, 0, 0, level};
  const double a = (n - 1) / n;
  // Adding 1 to f2 keeps the divisor above 0 when no item was seen twice. With n = 100, f1 = 10
  // and f2 = 4 this gives 0.99 * 10 * 9 / 10 = 8.91.
  const double unseen = a * f1 * (f1 - 1) / (2 * (f2 + 1));
  const double estimate = S + unseen;
  double variance;
  if (f2 > 0) {
    variance = a * f1 * (f1 - 1) / (2 * (f2 + 1)) +
               a * a * f1 * ((2 * f1 - 1) * (2 * f1 - 1)) / (4 * ((f2 + 1) * (f2 + 1))) +
               a * a * f1 * f1 * f2 * ((f1 - 1) * (f1 - 1)) / (4 * std::pow(f2 + 1, 4));
  } else {
    variance = a * f1 * (f1 - 1) / 2 + a * a * f1 * ((2 * f1 - 1) * (2 * f1 - 1)) / 4 -
               a * a * (f1 * f1 * f1 * f1) / (4 * estimate);
  }
  // A negative value would turn the square roots below into NaN.
  variance = std::max(variance, 0.0);
  const double z = normal_quantile((1 + level) / 2);
  Chao1 out{estimate, std::sqrt(variance), S, S, level};
  if (unseen > 0) {
    // K is at least 1 for a level in (0, 1), so the limits enclose the estimate and the lower one
    // never drops under S: K = 2 with unseen = 8.91 gives S + 4.455 and S + 17.82.
    const double K = std::exp(z * std::sqrt(std::log1p(variance / (unseen * unseen))));
    out.lower = S + unseen / K;
    out.upper = S + unseen * K;
  } else {
    // The lower limit keeps the S it was initialised with.
    out.upper = S + z * std::sqrt(variance);
  }
  return out;
}

}  // namespace lumaris

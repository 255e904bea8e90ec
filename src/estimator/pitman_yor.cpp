// pitman_yor.cpp: the Pitman-Yor fit and its predictions (see
// pitman_yor.h for the model).
//
// Log-likelihood. With K distinct items in n draws and n_j items seen j
// times, the three sums of the partition probability are written as
// differences of log-gamma values, so that a histogram costs O(number of
// classes) whatever n and K are:
//
//   A = sum_{i=1}^{K-1} log(theta + i sigma)
//     = (K - 1) log b + [lgamma(c + K - 1) - lgamma(c) - (K - 1) log c],
//       b = the least factor (theta + sigma for sigma > 0, theta + (K - 1)
//       sigma for sigma < 0), c = b / |sigma|; for sigma = 0, (K - 1) log theta;
//   B = sum_{i=1}^{n-1} log(theta + i) = lgamma(theta + n) - lgamma(theta + 1);
//   C = sum_j n_j [lgamma(j - sigma) - lgamma(1 - sigma)];
//
// and log p = (A + C) - B, kept in this order. Each difference
// lgamma(a + m) - lgamma(a) is formed without subtracting two large values
// (lgamma_difference below): for a >= 10 from Stirling's series as
// m log a + a (log1p(m / a) - m / a) + (m - 1/2) log1p(m / a) + the
// difference of the series' tails, each tail term scaled by expm1(); below
// 10 the argument is first raised by the recurrence Gamma(x + 1) = x
// Gamma(x). So each piece keeps its relative precision even where m is
// tiny against a (the bracket of A as sigma -> 0, the predictions' ratios)
// or a huge (n = 2^50): only A + C - B itself, a difference of values of
// the order of n log n, carries the absolute rounding of its terms.
//
// Coordinates. 1 - sigma and theta - theta_min(sigma) (theta + sigma for
// sigma >= 0, theta + K sigma for sigma < 0) are carried as numbers of
// their own, never recomputed from sigma and theta, so that sigma within
// 1e-300 of 1 and theta at its least value keep their digits.
//
// Maximisation. For fixed sigma the theta score
//   dA/dtheta - dB/dtheta = sum_{i<K} 1/(theta + i sigma) - sum_{i<n} 1/(theta + i)
// (digamma differences, formed like the log-gamma ones) falls through 0
// once. For sigma >= 0 it is positive near theta_min (the first term is
// infinite there) and negative for large theta when K < n; that it has no
// other root we have checked on a fine grid in theta for 3,000 random (n,
// K, sigma) with n < 600, sigma down to 1e-3 and up to 1 - 1e-8, not
// proved. For sigma < 0 the function whose Laplace transform it is,
// sum_{i<K} x^{i sigma} - sum_{i<n} x^i over x in (0, 1), decreases in x,
// so the score changes sign at most once (the transform diminishes
// variation): when it is not positive at N = K the maximum over theta is
// that edge. The root is
// bracketed by doubling steps in log(theta - theta_min) and refined by
// TOMS 748 (Alefeld, Potra & Shi 1995, in Boost.Math). The profile
// log-likelihood over z = log(1 - sigma) (z = 0 is sigma = 0; z -> -inf is
// sigma -> 1; z -> +inf is sigma -> -inf) is scanned on a grid of step
// 1/2 through +-(log n + 4), widened while its best point is at an end,
// and refined between that point's neighbours by Brent's minimiser
// (Boost.Math). Past z = 45 (sigma below -3.5e19) the profile is the
// uniform limit's, whose own maximum over N is taken instead.
#include "../common/strict_fp.h"

#include "pitman_yor.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>

#include <boost/math/policies/policy.hpp>
#include <boost/math/tools/minima.hpp>
#include <boost/math/tools/toms748_solve.hpp>

#include "../common/cancellation_poll.h"
#include "../kernels/kernel_table.h"
#include "../kernels/lanes.h"
#include "../kernels/log_gamma_parts.h"
#include "gamma_differences.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

using lumaris::gamma_differences::asymptotic_shift;
using lumaris::gamma_differences::digamma_difference;
using lumaris::gamma_differences::LgammaDifferences;
using lumaris::gamma_differences::lgamma_difference;
using lumaris::gamma_differences::log_rising_ratio;
using lumaris::gamma_differences::relative_lgamma_difference;


// ---------------------------------------------------------------------
// The sample and a point of the parameter space.

// Sums of whole numbers stay exact in a double up to this.
constexpr long double kExactLimit = 9007199254740992.0L;  // 2^53

// The last few sums C of one sample, by the bit pattern of 1 - sigma: the
// profile's Brent search ends on a point it has already taken, and the
// Hessian's nine points share three values of sigma.
class SumMemo {
 public:
  bool find(double one_minus_sigma, double &sum) const noexcept {
    const std::uint64_t key = bits(one_minus_sigma);
    for (int i = 0; i < used_; ++i) {
      if (keys_[i] == key) {
        sum = sums_[i];
        return true;
      }
    }
    return false;
  }
  void add(double one_minus_sigma, double sum) noexcept {
    keys_[next_] = bits(one_minus_sigma);
    sums_[next_] = sum;
    next_ = (next_ + 1) % kSize;
    used_ = std::max(used_, next_ == 0 ? kSize : next_);
  }

 private:
  static constexpr int kSize = 8;
  static std::uint64_t bits(double x) noexcept {
    std::uint64_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
  }
  std::uint64_t keys_[kSize] = {};
  double sums_[kSize] = {};
  int used_ = 0, next_ = 0;
};

struct Sample {
  bool valid = false;
  double K = 0;  // distinct items
  double n = 0;  // draws
  std::vector<CountClass> repeated;  // the classes with count >= 2 (C's terms), by count
  std::vector<double> m;             // their counts minus one
  mutable SumMemo memo;              // of sum_C(); changes no result, only its cost
};

bool whole(double x) noexcept { return std::isfinite(x) && std::floor(x) == x; }

// Products and sums in long double (64-bit significands), so that a total
// above 2^53 is seen before it rounds.
Sample read_sample(const std::vector<CountClass> &classes) {
  Sample s;
  long double n = 0, k = 0;
  for (const CountClass &c : classes) {
    if (!whole(c.count) || !whole(c.items) || c.count < 1 || c.items < 0) return s;
    if (c.items == 0) continue;
    n += static_cast<long double>(c.count) * static_cast<long double>(c.items);
    k += c.items;
    if (n > kExactLimit) return s;
    if (c.count >= 2) s.repeated.push_back(c);
  }
  if (k == 0) return s;
  // By count, one class per count: the sum C is then formed in one order
  // whatever the order and the splitting of the input (the merged
  // multiplicities are whole numbers below 2^53, so exact).
  std::sort(s.repeated.begin(), s.repeated.end(),
            [](const CountClass &x, const CountClass &y) { return x.count < y.count; });
  std::size_t kept = 0;
  for (const CountClass &c : s.repeated) {
    if (kept && s.repeated[kept - 1].count == c.count) {
      s.repeated[kept - 1].items += c.items;
    } else {
      s.repeated[kept++] = c;
    }
  }
  s.repeated.resize(kept);
  s.m.resize(kept);
  for (std::size_t k = 0; k < kept; ++k) s.m[k] = s.repeated[k].count - 1;
  s.valid = true;
  s.K = static_cast<double>(k);
  s.n = static_cast<double>(n);
  return s;
}

struct Point {
  double sigma;
  double one_minus_sigma;
  double excess;  // theta - theta_min(sigma)
  double theta;
};

Point make_point(const Sample &s, double sigma, double one_minus_sigma, double excess) noexcept {
  const double theta = sigma >= 0 ? excess - sigma : excess - s.K * sigma;
  return {sigma, one_minus_sigma, excess, theta};
}

// theta + 1: for sigma >= 0 as (theta + sigma) + (1 - sigma), both positive.
double theta_plus_one(const Point &p) noexcept {
  return p.sigma >= 0 ? p.excess + p.one_minus_sigma : p.theta + 1;
}

// The least factor of A: theta + sigma, or theta + (K - 1) sigma for sigma < 0.
double least_factor(const Point &p) noexcept {
  return p.sigma >= 0 ? p.excess : p.excess - p.sigma;
}

double sum_A(const Sample &s, const Point &p) noexcept {
  if (s.K == 1) return 0;
  const double m = s.K - 1;
  if (p.sigma == 0) return m * std::log(p.theta);
  const double b = least_factor(p);
  const double c = b / std::fabs(p.sigma);
  // c = inf (|sigma| below b / DBL_MAX): the bracket is 0 to rounding.
  return m * std::log(b) + (std::isfinite(c) ? relative_lgamma_difference(c, m) : 0);
}

// sum_j n_j lgamma_difference(1 - sigma, j - 1), j >= 2: every m = j - 1
// is positive, so min(a, a + m) = a and one shift serves them all.
double sum_C(const Sample &s, const Point &p, CancellationPoll &poll) {
  const double a = p.one_minus_sigma;
  double sum = 0;
  if (s.memo.find(a, sum)) return sum;
  poll.tick(s.repeated.size() + 1);
  const int shift = asymptotic_shift(a, 1);
  if (shift < 0) return s.repeated.empty() ? 0 : kNaN;
  const LgammaDifferences terms(a, shift);
  const KernelTable &kernels = selected_kernels();
  constexpr std::size_t kBlock = LgammaDifferences::kMany;
  double values[kBlock];
  for (std::size_t from = 0; from < s.m.size(); from += kBlock) {
    const std::size_t size = std::min(kBlock, s.m.size() - from);
    terms.many(kernels, s.m.data() + from, size, values);
    for (std::size_t k = 0; k < size; ++k) sum += s.repeated[from + k].items * values[k];
  }
  s.memo.add(a, sum);
  return sum;
}

double sum_B(const Sample &s, const Point &p) noexcept {
  return lgamma_difference(theta_plus_one(p), s.n - 1);
}

// log p from its three sums.
double combined(double a, double c, double b) noexcept {
  return (a + c) - b;  // kept in this order: the results are bit-exact
}

double log_likelihood(const Sample &s, const Point &p, CancellationPoll &poll) {
  const double a = sum_A(s, p);
  const double c = sum_C(s, p, poll);
  return combined(a, c, sum_B(s, p));
}

// A bound on the rounding of log_likelihood(): a few ulps of the largest
// of its terms.
double rounding_bound(const Sample &s, const Point &p, CancellationPoll &poll) {
  const double scale =
      std::fabs(sum_A(s, p)) + std::fabs(sum_C(s, p, poll)) + std::fabs(sum_B(s, p));
  return 8 * std::numeric_limits<double>::epsilon() * scale;
}

// d log p / d theta at fixed sigma.
double theta_score(const Sample &s, const Point &p) noexcept {
  double da = 0;
  if (s.K > 1) {
    const double m = s.K - 1;
    if (p.sigma == 0) {
      da = m / p.theta;
    } else {
      // sum_{i<K} 1/(theta + i sigma) = [psi(c + K - 1) - psi(c)] / |sigma|.
      const double b = least_factor(p);
      const double c = b / std::fabs(p.sigma);
      da = std::isfinite(c) ? digamma_difference(c, m) / std::fabs(p.sigma) : m / b;
    }
  }
  return da - digamma_difference(theta_plus_one(p), s.n - 1);
}

// ---------------------------------------------------------------------
// One-dimensional searches.

// log-coordinates are kept where exp() is finite and normal.
constexpr double kLogLow = -708;
constexpr double kLogHigh = 709;

// TOMS 748 stops once its bracket is this narrow relative to max(1, |t|):
// a few ulps of the coordinate.
struct BracketWidth {
  bool operator()(double a, double b) const noexcept {
    return std::fabs(a - b) <= 4 * std::numeric_limits<double>::epsilon() *
                                   std::max(1.0, std::max(std::fabs(a), std::fabs(b)));
  }
};

using QuietPolicy = boost::math::policies::policy<
    boost::math::policies::domain_error<boost::math::policies::ignore_error>,
    boost::math::policies::evaluation_error<boost::math::policies::ignore_error>>;

// The root of f, a function of a log-coordinate t that is positive below
// its root and negative above it, found from t0: doubling steps until the
// sign changes, then TOMS 748. -inf when f is not positive anywhere down to
// kLogLow (the root is below every representable value), +inf when f stays
// positive up to kLogHigh.
template <class F>
double decreasing_root(F f, double t0) {
  double lo = t0, hi = t0;
  double flo = f(t0), fhi = flo;
  if (flo == 0) return t0;
  for (double step = 1; flo < 0; step *= 2) {  // also stops on a NaN
    hi = lo;
    fhi = flo;
    if (lo <= kLogLow) return -kInf;
    lo = std::max(t0 - step, kLogLow);
    flo = f(lo);
  }
  for (double step = 1; fhi > 0; step *= 2) {
    lo = hi;
    flo = fhi;
    if (hi >= kLogHigh) return kInf;
    hi = std::min(t0 + step, kLogHigh);
    fhi = f(hi);
  }
  if (!(flo > 0) || !(fhi < 0)) return flo == 0 ? lo : fhi == 0 ? hi : kNaN;
  std::uintmax_t iterations = 200;
  const auto r = boost::math::tools::toms748_solve(f, lo, hi, flo, fhi, BracketWidth(),
                                                  iterations, QuietPolicy());
  return r.first + (r.second - r.first) / 2;
}

// The Ewens estimate's scale K / log(1 + n / K), where the theta search starts.
double theta_start(const Sample &s) noexcept { return s.K / std::log1p(s.n / s.K); }

// A point of the profile and its log-likelihood.
struct ProfilePoint {
  Point point;
  double value;
};

// The best theta for one sigma (O(1): the theta score has no sum over the
// classes).
Point best_theta(const Sample &s, double sigma, double one_minus_sigma) {
  auto at = [&](double excess) { return make_point(s, sigma, one_minus_sigma, excess); };
  double excess;
  if (sigma < 0 && !(theta_score(s, at(0)) > 0)) {
    excess = 0;  // the edge N = K
  } else {
    const double t = decreasing_root([&](double u) { return theta_score(s, at(std::exp(u))); },
                                     std::log(theta_start(s)));
    excess = std::exp(t);
  }
  return at(excess);
}

// The profile's point at z: sigma = 1 - e^z and 1 - sigma = e^z; sigma =
// +0 at z = 0.
Point profile_point(const Sample &s, double z) {
  const double sigma = z == 0 ? 0.0 : -std::expm1(z);
  return best_theta(s, sigma, std::exp(z));
}

// The profile's value, a NaN taken as -inf.
double profile_value(double value) noexcept { return std::isnan(value) ? -kInf : value; }

ProfilePoint profile(const Sample &s, double z, CancellationPoll &poll) {
  const Point p = profile_point(s, z);
  return {p, profile_value(log_likelihood(s, p, poll))};
}

// The profile scan's step in z, its margin beyond log n on either side,
// and where the uniform limit takes over (sigma = -3.5e19: past it the
// model differs from the limit by about n / |sigma|, below the rounding of
// the log-likelihood's terms for any n up to 2^53).
constexpr double kScanStep = 0.5;
constexpr double kScanMargin = 4;
constexpr double kUniformFrom = 45;

// The scan of the profile on the grid z = k kScanStep: each point's theta
// and the O(1) parts A and B of its log-likelihood at once, the sum C (all
// the cost: O(classes)) only where the best point may be. C is, as a
// function of a = 1 - sigma, increasing and concave (a sum of log(a + i)
// over the items' counts), so two points where it was taken bound it
// from above beyond them: C(a) <= C(a1) - (C(a2) - C(a1)) (a1 - a) / (a2 - a1)
// for a < a1 < a2, and C(a) <= C(a2) + (C(a2) - C(a1)) (a - a2) / (a2 - a1) for
// a > a2, both widened by the rounding of the C taken (sum_c_error()). A
// point whose bound, with its own A and B, stays below the best value
// taken cannot be the best nor tie with it (the roundings of (A + C) - B
// are monotone), so it is never taken: the best point and its value are
// those of the full scan, bit for bit. Below kScanAllBelow classes every
// point is taken, the bounds costing about as much as the sums.
constexpr std::size_t kScanAllBelow = 64;
constexpr long kSeedStride = 8;  // the points taken first: every eighth, and the ends

// A bound on the rounding of sum_C() at 1 - sigma = a: every piece of a
// term (m log(a + s), the asymptotic part, the recurrence's logarithm) is
// below m [|log(a + s)| + log1p(max m / (a + s)) + 2 + s log1p(1 / a)]
// and formed to a few dozen ulps, and the sum adds one rounding of at
// most its pieces' total per class; sum_j n_j m_j = n - K.
double sum_c_error(const Sample &s, double a) noexcept {
  const int shift = asymptotic_shift(a, 1);
  if (shift < 0 || s.repeated.empty()) return 0;
  const double as = a + shift;
  const double top = s.repeated.back().count - 1;
  const double pieces = std::fabs(std::log(as)) + std::log1p(top / as) + 2 +
                        shift * std::log1p(1 / a);
  const double classes = static_cast<double>(s.repeated.size());
  return 64 * (classes + 1000) * std::numeric_limits<double>::epsilon() * (s.n - s.K) * pieces;
}

class ProfileScan {
 public:
  ProfileScan(const Sample &s, CancellationPoll &poll, long lo, long hi)
      : s_(s), poll_(poll), first_(lo), take_all_(s.repeated.size() < kScanAllBelow) {
    for (long k = lo; k <= hi; ++k) points_.push_back(make(k));
  }

  long first() const noexcept { return first_; }
  long last() const noexcept { return first_ + static_cast<long>(points_.size()) - 1; }

  // Widened to [lo, hi] (lo <= first(), hi >= last()).
  void widen(long lo, long hi) {
    std::vector<ScanPoint> more;
    for (long k = lo; k < first_; ++k) more.push_back(make(k));
    points_.insert(points_.begin(), more.begin(), more.end());
    first_ = lo;
    for (long k = last() + 1; k <= hi; ++k) points_.push_back(make(k));
  }

  // The first point of the largest value.
  long best() {
    for (long k = first_; k <= last(); ++k) {
      if (take_all_ || k % kSeedStride == 0 || k == first_ || k == last()) take(k);
    }
    // (first_ - 1: none.)
    for (;;) {
      long top = first_ - 1;
      for (long k = first_; k <= last(); ++k) {
        if (at(k).taken && (top < first_ || at(k).value > at(top).value)) top = k;
      }
      if (take_all_) return top;
      const double floor = at(top).value;
      const std::vector<double> bounds = upper_bounds();
      long next = first_ - 1;
      for (long k = first_; k <= last(); ++k) {
        const double u = bounds[k - first_];
        if (at(k).taken || u < floor) continue;
        if (next < first_ || u > bounds[next - first_]) next = k;
      }
      if (next < first_) return top;
      take(next);
    }
  }

  ProfilePoint point(long k) const { return {at(k).point, at(k).value}; }

 private:
  struct ScanPoint {
    Point point;
    double a, b;          // sum_A, sum_B
    double one_minus_sigma;
    double error;         // sum_c_error()
    double c = kNaN;      // sum_C, once taken
    double value = -kInf;
    bool taken = false;
  };

  ScanPoint make(long k) const {
    ScanPoint p;
    p.point = profile_point(s_, k * kScanStep);
    p.a = sum_A(s_, p.point);
    p.b = sum_B(s_, p.point);
    p.one_minus_sigma = p.point.one_minus_sigma;
    p.error = sum_c_error(s_, p.one_minus_sigma);
    return p;
  }

  ScanPoint &at(long k) { return points_[static_cast<std::size_t>(k - first_)]; }
  const ScanPoint &at(long k) const { return points_[static_cast<std::size_t>(k - first_)]; }

  // The value profile() gives, from the same sums.
  void take(long k) {
    ScanPoint &p = at(k);
    if (p.taken) return;
    p.c = sum_C(s_, p.point, poll_);
    p.value = profile_value(combined(p.a, p.c, p.b));
    p.taken = true;
  }

  // C at a point beyond two taken ones, by the line through them: at a
  // from (a1, c1) and (a2, c2), t = (a - a1) / (a1 - a2) of the way past
  // the nearer one (a1) on the side away from a2; +inf without two finite
  // sums.
  static double beyond(const ScanPoint &near, const ScanPoint &far, double a) noexcept {
    if (!std::isfinite(near.c) || !std::isfinite(far.c)) return kInf;
    const double t = std::fabs(a - near.one_minus_sigma) /
                     std::fabs(near.one_minus_sigma - far.one_minus_sigma);
    const double line = near.c + (near.c - far.c) * t;
    const double slack = near.error * (1 + t) + far.error * t +
                         16 * std::numeric_limits<double>::epsilon() *
                             (std::fabs(near.c) + std::fabs(far.c)) * (1 + 2 * t);
    const double bound = line + slack;
    return std::isfinite(bound) ? bound : kInf;
  }

  // An upper bound on each untaken point's value (+inf where C is not
  // bounded or A or B is not finite), from its two taken neighbours on
  // either side.
  std::vector<double> upper_bounds() const {
    const std::size_t count = points_.size();
    std::vector<double> c_up(count, kInf);
    long left1 = -1, left2 = -1;  // the nearest taken on the left, and the next
    for (std::size_t i = 0; i < count; ++i) {
      const ScanPoint &p = points_[i];
      if (p.taken) {
        left2 = left1;
        left1 = static_cast<long>(i);
      } else if (left2 >= 0) {
        c_up[i] = beyond(points_[left1], points_[left2], p.one_minus_sigma);
      }
    }
    long right1 = -1, right2 = -1;
    for (std::size_t i = count; i-- > 0;) {
      const ScanPoint &p = points_[i];
      if (p.taken) {
        right2 = right1;
        right1 = static_cast<long>(i);
      } else {
        if (right2 >= 0) {
          c_up[i] = std::min(c_up[i], beyond(points_[right1], points_[right2], p.one_minus_sigma));
        }
        if (right1 >= 0 && std::isfinite(points_[right1].c)) {  // C increases with a
          const ScanPoint &r = points_[right1];
          c_up[i] = std::min(c_up[i], r.c + r.error +
                                          4 * std::numeric_limits<double>::epsilon() *
                                              std::fabs(r.c));
        }
      }
    }
    std::vector<double> out(count, kInf);
    for (std::size_t i = 0; i < count; ++i) {
      const ScanPoint &p = points_[i];
      if (p.taken || !std::isfinite(c_up[i]) || !std::isfinite(p.a) || !std::isfinite(p.b)) continue;
      out[i] = combined(p.a, c_up[i], p.b);  // >= its value: the roundings are monotone
    }
    return out;
  }

  const Sample &s_;
  CancellationPoll &poll_;
  long first_;
  bool take_all_;
  std::vector<ScanPoint> points_;  // points_[k - first_]
};

// The uniform limit: log p = lgamma(N) - lgamma(N - K + 1) - (n - 1) log N,
// maximised over N = K + e^u >= K.
struct UniformFit {
  double unseen;  // N - K
  double value;
};

UniformFit uniform_limit(const Sample &s) {
  const double m = s.K - 1;
  auto value = [&](double unseen) {
    return lgamma_difference(unseen + 1, m) - (s.n - 1) * std::log(s.K + unseen);
  };
  auto score = [&](double unseen) {
    return digamma_difference(unseen + 1, m) - (s.n - 1) / (s.K + unseen);
  };
  double unseen = 0;
  if (score(0) > 0) {
    const double u = decreasing_root([&](double v) { return score(std::exp(v)); },
                                     std::log(s.K));
    unseen = std::exp(u);
  }
  return {unseen, value(unseen)};
}

// Covariance of (z, t) = (log(1 - sigma), log(theta + sigma)) from central
// second differences of the log-likelihood at the fit, step kHessianStep:
// its truncation error is about step^2 / 12 of the fourth derivatives,
// while its rounding error is the log-likelihood's own divided by step^2.
constexpr double kHessianStep = 1.0 / 128;

// theta + sigma from theta - theta_min(sigma), without cancellation.
double theta_plus_sigma(double K, double sigma, double excess) noexcept {
  return sigma >= 0 ? excess : excess + (K - 1) * -sigma;
}

Point point_at(const Sample &s, double z, double t) noexcept {
  const double sigma = z == 0 ? 0.0 : -std::expm1(z);
  const double tps = std::exp(t);  // theta + sigma
  const double excess = sigma >= 0 ? tps : tps + (s.K - 1) * sigma;
  return make_point(s, sigma, std::exp(z), excess);
}

void set_covariance(const Sample &s, PitmanYorFit &fit, double z, double t,
                    CancellationPoll &poll) {
  const double h = kHessianStep;
  auto f = [&](double dz, double dt) {
    const Point p = point_at(s, z + dz, t + dt);
    if (!(p.excess >= 0) || !(p.one_minus_sigma > 0)) return -kInf;
    return log_likelihood(s, p, poll);
  };
  const double f0 = f(0, 0);
  const double hzz = (f(h, 0) - 2 * f0 + f(-h, 0)) / (h * h);
  const double htt = (f(0, h) - 2 * f0 + f(0, -h)) / (h * h);
  const double hzt = (f(h, h) - f(h, -h) - f(-h, h) + f(-h, -h)) / (4 * h * h);
  // The observed information is minus the Hessian.
  const double izz = -hzz, itt = -htt, izt = -hzt;
  const double det = izz * itt - izt * izt;
  if (!(izz > 0) || !(itt > 0) || !(det > 0) || !std::isfinite(det)) return;
  fit.cov_zz = itt / det;
  fit.cov_zt = -izt / det;
  fit.cov_tt = izz / det;
}

PitmanYorFit empty_fit() noexcept {
  PitmanYorFit f;
  f.status = PitmanYorStatus::invalid_input;
  f.sigma = f.theta = f.theta_excess = f.species = f.log_likelihood = kNaN;
  f.distinct = f.sample_size = kNaN;
  f.cov_zz = f.cov_zt = f.cov_tt = kNaN;
  return f;
}

void set_point(const Sample &s, PitmanYorFit &fit, const Point &p, double value) noexcept {
  fit.sigma = p.sigma;
  fit.theta = p.theta;
  fit.theta_excess = p.excess;
  fit.species = p.sigma < 0 ? s.K + p.excess / -p.sigma : kInf;
  fit.log_likelihood = value;
  fit.status = p.sigma < 0 && p.excess == 0 ? PitmanYorStatus::exhausted
                                             : PitmanYorStatus::fitted;
}

}  // namespace

double pitman_yor_log_likelihood(const std::vector<CountClass> &classes, double sigma,
                                 double theta) {
  const Sample s = read_sample(classes);
  if (!s.valid || std::isnan(sigma) || std::isnan(theta)) return kNaN;
  if (!(sigma < 1) || !std::isfinite(sigma) || !std::isfinite(theta)) return -kInf;
  const double excess = sigma >= 0 ? theta + sigma : theta + s.K * sigma;
  if (sigma >= 0 ? !(excess > 0) : !(excess >= 0)) return -kInf;
  CancellationPoll poll;
  return log_likelihood(s, make_point(s, sigma, 1 - sigma, excess), poll);
}

PitmanYorFit fit_pitman_yor(const std::vector<CountClass> &classes) {
  PitmanYorFit fit = empty_fit();
  const Sample s = read_sample(classes);
  if (!s.valid) return fit;
  fit.distinct = s.K;
  fit.sample_size = s.n;
  if (s.K == 1 || s.n == s.K) {
    fit.status = s.K == 1 ? PitmanYorStatus::single_item : PitmanYorStatus::not_identified;
    fit.log_likelihood = 0;
    return fit;
  }
  CancellationPoll poll;

  // The scan over z = k kScanStep, k in [lo, hi], widened by its initial
  // half-width while the best point is at an end.
  const long half = static_cast<long>(std::ceil((std::log(s.n) + kScanMargin) / kScanStep));
  const long low_limit = static_cast<long>(std::floor(kLogLow / kScanStep));
  const long high_limit = static_cast<long>(std::floor(kUniformFrom / kScanStep));
  ProfileScan scan(s, poll, -half, std::min(half, high_limit));
  long best;
  for (;;) {
    best = scan.best();
    if (best == scan.first() && scan.first() > low_limit) {
      scan.widen(std::max(scan.first() - half, low_limit), scan.last());
    } else if (best == scan.last() && scan.last() < high_limit) {
      scan.widen(scan.first(), std::min(scan.last() + half, high_limit));
    } else {
      break;
    }
  }
  const long first = scan.first(), hi = scan.last();

  // Brent between the best point's neighbours (bits: half a double's, the
  // most its tolerance can use).
  ProfilePoint top = scan.point(best);
  double z_top = best * kScanStep;
  {
    const double a = std::max(best - 1, first) * kScanStep;
    const double b = std::min(best + 1, hi) * kScanStep;
    std::uintmax_t iterations = 200;
    const auto r = boost::math::tools::brent_find_minima(
        [&](double z) { return -profile(s, z, poll).value; }, a, b, 26, iterations);
    const ProfilePoint p = profile(s, r.first, poll);
    if (p.value > top.value) {
      top = p;
      z_top = r.first;
    }
  }

  // The limit sigma -> -inf bounds the profile's far end: taken when the
  // best point is on the side sigma < 0 and the limit is as high to within
  // the rounding of the log-likelihood (the profile approaches the limit
  // by O(n / |sigma|), which that rounding hides far out).
  if (best > 0) {
    const UniformFit u = uniform_limit(s);
    if (u.value >= top.value - rounding_bound(s, top.point, poll)) {
      fit.status = PitmanYorStatus::uniform_limit;
      fit.sigma = -kInf;
      fit.theta = kInf;
      fit.theta_excess = kInf;
      fit.species = s.K + u.unseen;
      fit.log_likelihood = u.value;
      return fit;
    }
  }
  set_point(s, fit, top.point, top.value);
  if (fit.status == PitmanYorStatus::fitted) {
    const Point &p = top.point;
    set_covariance(s, fit, z_top, std::log(theta_plus_sigma(s.K, p.sigma, p.excess)), poll);
  }
  return fit;
}

double pitman_yor_new_items(const PitmanYorFit &fit, double draws) {
  switch (fit.status) {
    case PitmanYorStatus::fitted:
    case PitmanYorStatus::exhausted:
    case PitmanYorStatus::uniform_limit:
      break;
    default:
      return kNaN;
  }
  if (!(draws >= 0)) return kNaN;
  if (draws == 0) return 0;
  const double K = fit.distinct;
  if (fit.status == PitmanYorStatus::uniform_limit) {
    // (N - K) [1 - (1 - 1/N)^m]
    const double unseen = fit.species - K;
    if (unseen == 0) return 0;
    return unseen * -std::expm1(draws * std::log1p(-1 / fit.species));
  }
  const double sigma = fit.sigma;
  const double a = fit.theta + fit.sample_size;  // theta + n
  if (sigma == 0) return fit.theta * digamma_difference(a, draws);
  // The ratio minus 1 keeps its digits as sigma -> 0 (expm1 of a logarithm
  // of the order of sigma), where the factor K + theta / sigma grows as
  // 1 / sigma: K - 1 + (theta + sigma) / sigma for sigma > 0, -(N - K) =
  // -(theta + K sigma) / |sigma| for sigma < 0, both without cancellation.
  const double log_ratio = log_rising_ratio(a, sigma, draws);
  const double factor = sigma > 0 ? (K - 1) + fit.theta_excess / sigma
                                  : -(fit.theta_excess / -sigma);
  return factor * std::expm1(log_ratio);
}

// Central differences in (z, t) of step kDeltaStep: the new items' own
// rounding (relative 1e-12 or better) divided by the step stays below
// 1e-7 of the gradient, its truncation about step^2.
constexpr double kDeltaStep = 1e-4;

double pitman_yor_new_items_variance(const PitmanYorFit &fit, double draws) {
  if (fit.status != PitmanYorStatus::fitted || !std::isfinite(fit.cov_zz) ||
      !std::isfinite(fit.cov_zt) || !std::isfinite(fit.cov_tt)) {
    return kNaN;
  }
  if (!(draws >= 0)) return kNaN;
  Sample s;
  s.K = fit.distinct;
  s.n = fit.sample_size;
  const double z = std::log1p(-fit.sigma);
  const double t = std::log(theta_plus_sigma(s.K, fit.sigma, fit.theta_excess));
  auto at = [&](double dz, double dt) {
    const Point p = point_at(s, z + dz, t + dt);
    PitmanYorFit g = fit;
    g.sigma = p.sigma;
    g.theta = p.theta;
    g.theta_excess = p.excess;
    g.species = p.sigma < 0 ? s.K + p.excess / -p.sigma : kInf;
    if (!(p.excess > 0)) return kNaN;
    return pitman_yor_new_items(g, draws);
  };
  const double e = kDeltaStep;
  const double gz = (at(e, 0) - at(-e, 0)) / (2 * e);
  const double gt = (at(0, e) - at(0, -e)) / (2 * e);
  return gz * gz * fit.cov_zz + 2 * gz * gt * fit.cov_zt + gt * gt * fit.cov_tt;
}

// random_stream.cpp: Philox4x32-10 and the Poisson variates drawn from it.
#include "../common/strict_fp.h"

#include "random_stream.h"

#include <cmath>
#include <math.h>  // lgamma_r

namespace {

// The round multipliers and the key's Weyl increments of Philox4x32.
constexpr std::uint32_t PHILOX_M0 = 0xD2511F53u;
constexpr std::uint32_t PHILOX_M1 = 0xCD9E8D57u;
constexpr std::uint32_t PHILOX_W0 = 0x9E3779B9u;
constexpr std::uint32_t PHILOX_W1 = 0xBB67AE85u;
constexpr int PHILOX_ROUNDS = 10;

// Means below this are drawn by inversion: the search from 0 takes about
// mean + 1 steps, and exp(-mean) stays far from underflow.
constexpr double INVERSION_MEAN_LIMIT = 10.0;

// log k! = lgamma(k + 1) for an integer-valued k >= 0, by the C library's
// reentrant lgamma_r: plain lgamma stores the sign of Gamma in the global
// signgam, a data race when fits run on several threads. Both return the
// same value (one implementation behind them); the sign, +1 here, is unused.
double log_factorial(double k) noexcept {
  int sign = 0;
  return ::lgamma_r(k + 1, &sign);
}

}  // namespace

PhiloxBlock philox4x32_10(PhiloxBlock x, std::array<std::uint32_t, 2> key) noexcept {
  for (int round = 0; round < PHILOX_ROUNDS; ++round) {
    const std::uint64_t p0 = static_cast<std::uint64_t>(PHILOX_M0) * x[0];
    const std::uint64_t p1 = static_cast<std::uint64_t>(PHILOX_M1) * x[2];
    const auto hi0 = static_cast<std::uint32_t>(p0 >> 32), lo0 = static_cast<std::uint32_t>(p0);
    const auto hi1 = static_cast<std::uint32_t>(p1 >> 32), lo1 = static_cast<std::uint32_t>(p1);
    x = {hi1 ^ x[1] ^ key[0], lo1, hi0 ^ x[3] ^ key[1], lo0};
    key[0] += PHILOX_W0;
    key[1] += PHILOX_W1;
  }
  return x;
}

CellStream::CellStream(std::uint64_t key, RandomPurpose purpose, std::uint32_t resample,
                       std::uint32_t cell) noexcept
    : key_{static_cast<std::uint32_t>(key), static_cast<std::uint32_t>(key >> 32)},
      counter_{static_cast<std::uint32_t>(purpose), resample, cell, 0u} {}

double CellStream::uniform() noexcept {
  if (used_ == 4) {
    block_ = philox4x32_10(counter_, key_);
    ++counter_[3];
    used_ = 0;
  }
  // 53 bits: 26 from the first word, 27 from the second.
  const std::uint64_t a = block_[used_] >> 6, b = block_[used_ + 1] >> 5;
  used_ += 2;
  return (static_cast<double>(a * 134217728u + b) + 0.5) / 9007199254740992.0;
}

double poisson_variate(double mean, CellStream &stream) noexcept {
  if (!(mean > 0)) return 0;
  if (mean < INVERSION_MEAN_LIMIT) {
    // Inversion: the smallest k with F(k) >= u, P(k) by the ratio recurrence.
    const double u = stream.uniform();
    double k = 0, p = std::exp(-mean), cdf = p;
    while (cdf < u && p > 0) {
      k += 1;
      p *= mean / k;
      cdf += p;
    }
    return k;
  }
  // PTRS: a transformed uniform proposes k; a squeeze accepts most at once,
  // the rest are accepted against the exact log-probability.
  const double slam = std::sqrt(mean), loglam = std::log(mean);
  const double b = 0.931 + 2.53 * slam;
  const double a = -0.059 + 0.02483 * b;
  const double inv_alpha = 1.1239 + 1.1328 / (b - 3.4);
  const double vr = 0.9277 - 3.6224 / (b - 2);
  for (;;) {
    const double u = stream.uniform() - 0.5;
    const double v = stream.uniform();
    const double us = 0.5 - std::fabs(u);
    const double k = std::floor((2 * a / us + b) * u + mean + 0.43);
    if (us >= 0.07 && v <= vr) return k;
    if (k < 0 || (us < 0.013 && v > us)) continue;
    if (std::log(v) + std::log(inv_alpha) - std::log(a / (us * us) + b) <=
        -mean + k * loglam - log_factorial(k)) {
      return k;
    }
  }
}

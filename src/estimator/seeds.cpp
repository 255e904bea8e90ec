// seeds.cpp: the band's key derived from the data, and the keys of a
// batch's samples.
//
// data_seed() is a fixed mixing of the classes, reduced modulo the largest
// prime below 2^31 (any fixed mixing would do; this one changes with every
// class and count):
//   mix = (sum_k (j_k mod 104729 + 1) (n_k mod 1000003 + 7) k) mod 2147483647,
// k = 1, 2, ... the class's position. Each product is a double, the sum is
// accumulated in long double (as R's sum() does, whose seeds stored fits
// and fixtures carry) and rounded to double once, and the reduction is
// exact (fmod).
//
// spawn_seed() is one Philox4x32-10 block (random_stream.h) under the batch
// seed as key, at the counter (RandomPurpose::spawned_seed, position's low
// and high 32 bits, 0): words 0 and 1 joined, kept to their low
// SPAWN_SEED_BITS bits so that every host holds the key exactly in a double.
#include "../common/strict_fp.h"

#include <cmath>

#include "estimate.h"
#include "random_stream.h"

namespace {

constexpr double SEED_PRIME = 2147483647;  // 2^31 - 1
constexpr double CLASS_PRIME = 104729;     // the 10,000th prime
constexpr double COUNT_PRIME = 1000003;    // the first prime above 10^6
constexpr int SPAWN_SEED_BITS = 53;

}  // namespace

namespace lumaris {

std::uint64_t data_seed(const CountHistogram &h) {
  long double sum = 0;
  for (std::size_t k = 0; k < h.j.size(); ++k) {
    const double term = (std::fmod(h.j[k], CLASS_PRIME) + 1) * (std::fmod(h.n[k], COUNT_PRIME) + 7) *
                        static_cast<double>(k + 1);
    sum += term;
  }
  return static_cast<std::uint64_t>(std::fmod(static_cast<double>(sum), SEED_PRIME));
}

std::uint64_t spawn_seed(std::uint64_t batch_seed, std::uint64_t position) {
  const PhiloxBlock block = philox4x32_10(
      {static_cast<std::uint32_t>(RandomPurpose::spawned_seed), static_cast<std::uint32_t>(position),
       static_cast<std::uint32_t>(position >> 32), 0u},
      {static_cast<std::uint32_t>(batch_seed), static_cast<std::uint32_t>(batch_seed >> 32)});
  const std::uint64_t joined = static_cast<std::uint64_t>(block[0]) |
                               (static_cast<std::uint64_t>(block[1]) << 32);
  return joined & ((std::uint64_t{1} << SPAWN_SEED_BITS) - 1);
}

}  // namespace lumaris

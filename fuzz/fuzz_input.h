// fuzz_input.h: turns the fuzzer's bytes into the arguments of an entry
// point, and guards the output arrays with canaries.
//
// Every value is decoded from a selector byte followed by its payload, so a
// short input still yields a complete call (missing bytes read as 0). The
// selectors favour the values that break arithmetic and bookkeeping: NaN,
// +-Inf, +-0, subnormals, the largest doubles, counts of 0 and 1, negative
// and extreme 32-bit integers.
#ifndef LUMARIS_FUZZ_INPUT_H
#define LUMARIS_FUZZ_INPUT_H

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

class FuzzInput {
 public:
  FuzzInput(const std::uint8_t *data, std::size_t size) : data_(data), size_(size) {}

  std::uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }

  std::uint32_t u32() {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = (v << 8) | byte();
    return v;
  }

  std::uint64_t u64() {
    std::uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v = (v << 8) | byte();
    return v;
  }

  // A 32-bit host integer: mostly in [-8, small_limit], sometimes an
  // extreme value or any 32-bit pattern.
  int host_int(int small_limit) {
    const std::uint8_t sel = byte();
    if (sel < 200) return static_cast<int>(sel % (small_limit + 9)) - 8;
    static const int extremes[] = {INT_MIN, INT_MIN + 1, INT_MAX, -1, 0, 1, 2, 3};
    if (sel < 240) return extremes[sel % 8];
    return static_cast<int>(u32());
  }

  // The length of a host array: negative counts stay as they are (the call
  // must read nothing), counts beyond `limit` are folded into [0, limit]
  // so that the array can be allocated.
  int host_count(int limit) {
    int n = host_int(limit);
    if (n > limit) n %= limit + 1;
    return n;
  }

  double value() {
    const std::uint8_t sel = byte();
    static const double specials[] = {
        std::numeric_limits<double>::quiet_NaN(),
        -std::numeric_limits<double>::quiet_NaN(),
        std::numeric_limits<double>::infinity(),
        -std::numeric_limits<double>::infinity(),
        0.0,
        -0.0,
        std::numeric_limits<double>::denorm_min(),
        -std::numeric_limits<double>::denorm_min(),
        DBL_MIN,
        -DBL_MIN,
        DBL_MIN / 3.0,  // subnormal
        DBL_MAX,
        -DBL_MAX,
        1e300,
        -1e300,
        1e-300,
        1.0,
        -1.0,
        0.5,
        0.05,
        100.0,
        9007199254740992.0,  // 2^53: adding 1 no longer changes it
    };
    constexpr std::size_t n_specials = sizeof specials / sizeof specials[0];
    if (sel < 64) return specials[sel % n_specials];
    if (sel < 128) return static_cast<double>(byte());  // histogram-like counts
    if (sel < 192) return (static_cast<double>(u32()) / 4294967296.0 - 0.5) * 8.0;
    const std::uint64_t bits = u64();
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
  }

  // A grid-friendly positive step or bound, or any value.
  double grid_value() {
    const std::uint8_t sel = byte();
    if (sel < 128) return static_cast<double>(sel % 64) / 8.0 - 1.0;
    return value();
  }

 private:
  const std::uint8_t *data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

// An input array of exactly `n` doubles on the heap, so that AddressSanitizer
// sees any read past its end; n = 0 gives a zero-length allocation.
inline std::unique_ptr<double[]> exact_array(FuzzInput &in, std::size_t n) {
  std::unique_ptr<double[]> a(new double[n]);
  for (std::size_t i = 0; i < n; ++i) a[i] = in.value();
  return a;
}

// An output array of `n` doubles followed by canaries: a write past the
// reported region that stays within the canaries is found by check(), one
// further out by AddressSanitizer.
class GuardedOutput {
 public:
  static constexpr std::size_t kCanaries = 4;
  static constexpr double kCanary = -7.25e77;

  explicit GuardedOutput(std::size_t n) : n_(n), buf_(n + kCanaries, kCanary) {}

  double *data() { return buf_.data(); }
  const double *data() const { return buf_.data(); }
  std::size_t size() const { return n_; }

  // True when nothing at or past index `from` was written.
  bool untouched_from(std::size_t from) const {
    for (std::size_t i = from; i < buf_.size(); ++i)
      if (std::memcmp(&buf_[i], &kCanary, sizeof(double)) != 0) return false;
    return true;
  }

 private:
  std::size_t n_;
  std::vector<double> buf_;
};

// A finding: abort so that libFuzzer records the input.
#define FUZZ_REQUIRE(cond)      \
  do {                          \
    if (!(cond)) std::abort();  \
  } while (0)

inline std::size_t magnitude(int d) {
  return d < 0 ? static_cast<std::size_t>(-static_cast<long long>(d))
               : static_cast<std::size_t>(d);
}

#endif  // LUMARIS_FUZZ_INPUT_H

// fuzz_input.h: turns the fuzzer's bytes into the arguments of an entry
// point, and guards the output arrays with canaries.
//
// Every value is decoded from a selector byte followed by its payload, so a
// short input still yields a complete call (missing bytes read as 0). The
// selectors favour the values that break arithmetic and bookkeeping: NaN,
// +-Inf, +-0, subnormals, the largest doubles, counts of 0 and 1, negative
// and extreme 32-bit integers.
//
// Arrays are decoded by structure (series()): a few bytes name a length of
// up to kMaxTerms values, a generator, its seed and shape parameters, a
// sprinkle of special values and a few patched entries, so that a
// 40-byte input stands for a 50,000-term histogram and every mutation of
// those bytes still gives a meaningful one. One generator reads every value
// from its own bytes, as short hand-made inputs need.
#ifndef LUMARIS_FUZZ_INPUT_H
#define LUMARIS_FUZZ_INPUT_H

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

// The longest array a harness decodes.
constexpr int kMaxTerms = 50000;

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

  std::uint16_t u16() {
    const std::uint16_t hi = byte();
    return static_cast<std::uint16_t>((hi << 8) | byte());
  }

  // The length of a host array, up to `limit` (at most 65535): one selector
  // byte picks a scale (up to 64, 1,024, 10,000 or `limit` values; the
  // longest, whose searches cost the most, once in 16) or a negative or
  // extreme count (the call must then read nothing), two more bytes the
  // length within the scale.
  int length(int limit) {
    const std::uint8_t sel = byte();
    static const int negatives[] = {-1, -2, INT_MIN, INT_MIN + 1};
    if (sel < 8) return negatives[sel % 4];
    static const int scales[] = {64,   64,    64,    64,    64,    64,    64,    1024,
                                 1024, 1024,  1024,  10000, 10000, 10000, 10000, 65535};
    int scale = scales[sel % 16];
    if (scale > limit) scale = limit;
    return static_cast<int>(u16() % (scale + 1));
  }

  // A largest degree for an input of n values: a small or extreme one,
  // one within 8 of n (where "enough input" is decided), a fraction of n,
  // or any up to kMaxTerms. A negative length counts as 0 here.
  int degree_for(int n) {
    const int base = n > 0 ? n : 0;
    const std::uint8_t sel = byte();
    if (sel < 96) return host_int(96);
    if (sel < 160) return base + 8 - static_cast<int>(byte() % 17);
    if (sel < 224) return static_cast<int>((static_cast<long long>(base) * byte()) / 255);
    return static_cast<int>(u16() % (kMaxTerms + 1));
  }

  bool exhausted() const { return pos_ >= size_; }

 private:
  const std::uint8_t *data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

// A small, fast generator for the values of a series (splitmix64): the
// same seed gives the same series on every platform.
class SeriesRng {
 public:
  explicit SeriesRng(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  double unit() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }  // [0, 1)
  std::size_t below(std::size_t n) { return n ? static_cast<std::size_t>(next() % n) : 0; }

 private:
  std::uint64_t state_;
};

// Values no series should hold, sprinkled into generated ones.
inline double special_value(std::size_t k) {
  static const double specials[] = {
      std::numeric_limits<double>::quiet_NaN(),
      -std::numeric_limits<double>::quiet_NaN(),
      std::numeric_limits<double>::infinity(),
      -std::numeric_limits<double>::infinity(),
      std::numeric_limits<double>::denorm_min(),
      -std::numeric_limits<double>::denorm_min(),
      DBL_MIN / 3.0,  // subnormal
      DBL_MIN,
      DBL_MAX,
      -DBL_MAX,
      -0.0,
      0.0,
      -1.0,
      1e-300,
      1e300,
      9007199254740993.0,  // rounds to 2^53
  };
  return specials[k % (sizeof specials / sizeof specials[0])];
}

// The generators of series().
enum class Shape : std::uint8_t {
  literal,      // every value from its own bytes
  histogram,    // counts of a sample: A j^-a e^(-j/L), stochastically rounded
  sparse,       // a histogram whose classes are mostly empty (runs of zeros)
  geometric,    // c r^j with a sign pattern and relative noise
  wild,         // magnitudes spread over 10^+-k, random signs
  constant,     // one repeated value, with the sign pattern
  count
};

// Fills a[0, n) by structure: a shape byte (generator and sign pattern),
// a 64-bit seed and three parameter bytes, then a sprinkle byte (how many
// special values land where) and a patch byte (how many entries are then
// set from the input's own bytes, at indices it names).
inline void fill_series(FuzzInput &in, double *a, std::size_t n) {
  const std::uint8_t shape_byte = in.byte();
  const Shape shape = static_cast<Shape>(shape_byte % static_cast<std::uint8_t>(Shape::count));
  if (shape == Shape::literal) {
    for (std::size_t i = 0; i < n; ++i) a[i] = in.value();
    return;
  }
  const int signs = (shape_byte / static_cast<std::uint8_t>(Shape::count)) % 3;  // +, -+-+, random
  SeriesRng rng(in.u64());
  const double p1 = in.byte() / 255.0, p2 = in.byte() / 255.0, p3 = in.byte() / 255.0;
  const auto signed_value = [&](std::size_t i, double v) {
    if (signs == 1 && i % 2 == 1) return -v;
    if (signs == 2 && (rng.next() & 1)) return -v;
    return v;
  };
  switch (shape) {
    case Shape::histogram:
    case Shape::sparse: {
      // Expected class sizes of a sample with skewed abundances; the empty
      // classes of `sparse` come in runs of up to 64.
      const double scale = std::pow(10.0, 7.0 * p1);
      const double exponent = 0.5 + 2.5 * p2;
      const double reach = 1.0 + std::pow(10.0, 5.0 * p3);
      std::size_t zeros = 0;
      for (std::size_t i = 0; i < n; ++i) {
        const double j = static_cast<double>(i + 1);
        double v = std::floor(scale * std::pow(j, -exponent) * std::exp(-j / reach) + rng.unit());
        if (shape == Shape::sparse) {
          if (zeros == 0 && rng.unit() < 0.8) zeros = 1 + rng.below(64);
          if (zeros > 0) {
            --zeros;
            v = 0.0;
          }
        }
        a[i] = signed_value(i, v);
      }
      break;
    }
    case Shape::geometric: {
      const double c = std::pow(10.0, 12.0 * p1 - 6.0);
      const double r = 0.05 + 2.0 * p2;
      const double noise = p3 * p3;
      double x = c;
      for (std::size_t i = 0; i < n; ++i) {
        a[i] = signed_value(i, x * (1.0 + noise * (rng.unit() - 0.5)));
        x = x * r;
      }
      break;
    }
    case Shape::wild: {
      const double spread = 1.0 + 300.0 * p1;
      for (std::size_t i = 0; i < n; ++i) {
        const double e = (2.0 * rng.unit() - 1.0) * spread;
        a[i] = signed_value(i, (1.0 + rng.unit()) * std::pow(10.0, e));
      }
      break;
    }
    default: {  // constant
      const double v = std::floor(p1 * 255.0) * std::pow(10.0, 8.0 * p2 - 4.0);
      for (std::size_t i = 0; i < n; ++i) a[i] = signed_value(i, v);
      break;
    }
  }
  const std::uint8_t sprinkle = in.byte();
  if (n > 0 && sprinkle >= 128) {
    // 1 to 16 specials, anywhere or within the first 128 entries (where a
    // search of a small degree reads).
    const std::size_t count = 1 + sprinkle % 16;
    const std::size_t span = (sprinkle & 16) ? n : (n < 128 ? n : 128);
    for (std::size_t k = 0; k < count; ++k) a[rng.below(span)] = special_value(rng.next());
  }
  const std::size_t patches = in.byte() % 8;
  for (std::size_t k = 0; k < patches && n > 0; ++k) {
    const std::size_t i = in.u16() % n;
    a[i] = in.value();
  }
}

// An input array of exactly `n` doubles on the heap, decoded by structure,
// so that AddressSanitizer sees any read past its end; n = 0 gives a
// zero-length allocation.
inline std::unique_ptr<double[]> series(FuzzInput &in, std::size_t n) {
  std::unique_ptr<double[]> a(new double[n]);
  fill_series(in, a.get(), n);
  return a;
}

// How long the inputs a process ran were, in the terms the call actually
// used (the search's series, the fraction terms in use), printed when the
// process ends, so that a run shows it reached long inputs.
struct TermStats {
  std::size_t longest = 0;
  unsigned long long executions = 0, at_least_1000 = 0, at_least_10000 = 0;
};

inline TermStats &term_stats() {
  static TermStats stats;
  return stats;
}

inline void note_terms(std::size_t terms) {
  TermStats &s = term_stats();
  ++s.executions;
  if (terms > s.longest) s.longest = terms;
  if (terms >= 1000) ++s.at_least_1000;
  if (terms >= 10000) ++s.at_least_10000;
}

inline void print_term_stats() {
  const TermStats &s = term_stats();
  std::fprintf(stderr,
               "terms used: longest %zu; executions with >= 1000 terms: %llu, >= 10000 terms: "
               "%llu, of %llu\n",
               s.longest, s.at_least_1000, s.at_least_10000, s.executions);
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

// A finding: name the failed check, then abort so that libFuzzer records
// the input.
#define FUZZ_REQUIRE(cond)                                                             \
  do {                                                                                 \
    if (!(cond)) {                                                                     \
      std::fprintf(stderr, "check failed: %s (%s:%d)\n", #cond, __FILE__, __LINE__);  \
      std::abort();                                                                    \
    }                                                                                  \
  } while (0)

inline std::size_t magnitude(int d) {
  return d < 0 ? static_cast<std::size_t>(-static_cast<long long>(d))
               : static_cast<std::size_t>(d);
}

#endif  // LUMARIS_FUZZ_INPUT_H

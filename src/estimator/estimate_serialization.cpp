// estimate_serialization.cpp: a fit as one array of doubles and back.
//
// Version 2: a header of V2_HEADER values,
//   (2, class count, sample size, the classes' 52-bit hash, level,
//    seed from the data (0 or 1)),
// then the fit in version 1's layout (estimate_state.h, its own version 1
// first). The first three after the version are the histogram's
// fingerprint: a state is read back only for the histogram it was saved
// from. Every value is exact in a double (the hash has 52 bits).
//
// Version 1 (the fit alone) is still read: its fingerprint is its distinct
// count and sample size, its level the default one.
#include "../common/strict_fp.h"

#include <cstring>

#include "estimate.h"
#include "estimate_settings.h"
#include "estimate_state.h"

namespace lumaris {

namespace {

constexpr double STATE_VERSION_2 = 2;
constexpr std::size_t V2_HEADER = 6;
constexpr int HASH_BITS = 52;

// FNV-1a (64-bit) over the bit patterns of the classes and their counts,
// kept to its top HASH_BITS bits.
double histogram_hash(const CountHistogram &h) {
  std::uint64_t hash = 14695981039346656037ull;
  auto mix = [&hash](double v) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    for (int b = 0; b < 8; ++b) {
      hash ^= (bits >> (8 * b)) & 0xffu;
      hash *= 1099511628211ull;
    }
  };
  for (std::size_t k = 0; k < h.j.size(); ++k) {
    mix(h.j[k]);
    mix(h.n[k]);
  }
  return static_cast<double>(hash >> (64 - HASH_BITS));
}

DistinctEstimate decoded(const double *state, std::size_t size) {
  try {
    return decode_state(state, size);
  } catch (const std::invalid_argument &e) {
    throw ArgumentError("state", "value", std::string("is not a saved fit: ") + e.what());
  }
}

void check_same_sample(const DistinctEstimate &fit, const CountHistogram &h) {
  if (fit.distinct != h.distinct() || fit.sample_size != h.sample_size()) {
    throw ArgumentError("state", "value", "was saved from another histogram");
  }
}

}  // namespace

std::vector<double> Estimate::serialize() const {
  std::vector<double> out{STATE_VERSION_2,
                          static_cast<double>(histogram_.j.size()),
                          histogram_.sample_size(),
                          histogram_hash(histogram_),
                          level_,
                          seed_from_data_ ? 1.0 : 0.0};
  const std::vector<double> fit = encode_state(fit_);
  out.insert(out.end(), fit.begin(), fit.end());
  return out;
}

Estimate Estimate::deserialize(const double *state, std::size_t size, CountHistogram histogram) {
  validate_histogram(histogram);
  if (state == nullptr || size == 0) throw ArgumentError("state", "value", "is empty");
  if (state[0] == STATE_VERSION_2) {
    if (size < V2_HEADER) throw ArgumentError("state", "value", "is not a whole saved fit");
    if (state[1] != static_cast<double>(histogram.j.size()) ||
        state[2] != histogram.sample_size() || state[3] != histogram_hash(histogram)) {
      throw ArgumentError("state", "value", "was saved from another histogram");
    }
    const double level = state[4];
    if (!(level > 0 && level < 1) || !(state[5] == 0 || state[5] == 1)) {
      throw ArgumentError("state", "value", "is not a saved fit: malformed header");
    }
    DistinctEstimate fit = decoded(state + V2_HEADER, size - V2_HEADER);
    check_same_sample(fit, histogram);
    return Estimate(std::move(histogram), std::move(fit), level, state[5] == 1);
  }
  if (state[0] == STATE_VERSION) {
    DistinctEstimate fit = decoded(state, size);
    check_same_sample(fit, histogram);
    const bool from_data = fit.settings.seed == data_seed(histogram);
    return Estimate(std::move(histogram), std::move(fit), defaults::level, from_data);
  }
  throw ArgumentError("state", "value", "is a saved fit of an unknown version");
}

}  // namespace lumaris

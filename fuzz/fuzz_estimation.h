// fuzz_estimation.h: the checks shared by the two estimation harnesses.
//
// Output arrays: ps_coeffs_out and cf_coeffs_out get exactly `room` values
// (the caller obligation: max_degree values for the histogram search,
// ps_coeffs_size values for the power-series search) and offset_coeffs_out
// exactly |diagonal| values, each followed by canaries. Where an obligation
// is beyond any real allocation (a max_degree or diagonal of 2^31 - 1), the
// harness allocates as many values as the input has: a search needs more
// input entries than |diagonal| and at least max_degree of them, so such a
// call can only find nothing, and the canaries prove that it wrote nothing.
#ifndef LUMARIS_FUZZ_ESTIMATION_H
#define LUMARIS_FUZZ_ESTIMATION_H

#include <algorithm>

#include "fuzz_input.h"
#include "reference/literal.h"

constexpr int kMaxInput = 96;

struct EstimationOutputs {
  EstimationOutputs(std::size_t room, std::size_t offsets)
      : ps(room), cf(room), off(offsets) {}
  GuardedOutput ps, cf, off;
  int ps_size = -99, cf_size = -99, diagonal = -99, degree = -99, valid = -99;
};

inline bool same_bits(double a, double b) {
  return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof a) == 0;
}

inline bool same_prefix(const std::vector<double> &expected, const double *actual) {
  for (std::size_t i = 0; i < expected.size(); ++i)
    if (!same_bits(expected[i], actual[i])) return false;
  return true;
}

// The defined outputs, and agreement with the literal reference's search.
inline void check_estimation(const EstimationOutputs &o, const literal::Fraction &expected,
                             int diagonal) {
  FUZZ_REQUIRE(o.valid == 0 || o.valid == 1);
  FUZZ_REQUIRE(o.valid == (expected.cf_coeffs.empty() ? 0 : 1));
  if (!o.valid) {
    FUZZ_REQUIRE(o.ps_size == 0 && o.cf_size == 0 && o.diagonal == 0 && o.degree == 0);
    FUZZ_REQUIRE(o.ps.untouched_from(0) && o.cf.untouched_from(0) && o.off.untouched_from(0));
    return;
  }
  FUZZ_REQUIRE(o.ps_size == static_cast<int>(expected.ps_coeffs.size()));
  FUZZ_REQUIRE(o.cf_size == static_cast<int>(expected.cf_coeffs.size()));
  FUZZ_REQUIRE(expected.ps_coeffs.size() <= o.ps.size());
  FUZZ_REQUIRE(expected.cf_coeffs.size() <= o.cf.size());
  FUZZ_REQUIRE(expected.offset_coeffs.size() == magnitude(diagonal));
  FUZZ_REQUIRE(o.ps.untouched_from(expected.ps_coeffs.size()));
  FUZZ_REQUIRE(o.cf.untouched_from(expected.cf_coeffs.size()));
  FUZZ_REQUIRE(o.off.untouched_from(magnitude(diagonal)));
  FUZZ_REQUIRE(same_prefix(expected.ps_coeffs, o.ps.data()));
  FUZZ_REQUIRE(same_prefix(expected.cf_coeffs, o.cf.data()));
  FUZZ_REQUIRE(same_prefix(expected.offset_coeffs, o.off.data()));
  FUZZ_REQUIRE(o.diagonal == diagonal);
  FUZZ_REQUIRE(static_cast<unsigned long long>(o.degree) == expected.degree);
}

inline std::size_t clamp_room(int obligation, std::size_t input_length) {
  const std::size_t want = obligation > 0 ? static_cast<std::size_t>(obligation) : 0;
  return std::min(want, input_length);
}

#endif  // LUMARIS_FUZZ_ESTIMATION_H

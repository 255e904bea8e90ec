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
//
// Every call is checked three ways: the outputs' own contract (always), the
// same search on the kernel table under test (when that is not the table
// the entry point ran on), and the literal reference (when the search reads
// few enough terms for the reference's full tables and its candidate-by-
// candidate evaluation to keep the harness fast).
#ifndef LUMARIS_FUZZ_ESTIMATION_H
#define LUMARIS_FUZZ_ESTIMATION_H

#include <algorithm>
#include <new>

#include "approximation/continued_fraction_approximation.h"
#include "approximation/search.h"
#include "fuzz_input.h"
#include "fuzz_kernels.h"
#include "reference/literal.h"

// Largest series the literal reference is run on: it builds two full
// quotient-difference tables of n^2 values and evaluates each of up to n/2
// candidates at all 2,000 grid points.
constexpr std::size_t kReferenceTerms = 128;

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

// The contract of the outputs alone: a valid flag of 0 or 1; nothing found
// writes the counts 0 and no value; a result fits the caller's arrays,
// writes nothing past its counts and reports the diagonal asked for and a
// tried degree (3 to max_degree).
inline void check_outputs(const EstimationOutputs &o, int diagonal, int max_degree) {
  FUZZ_REQUIRE(o.valid == 0 || o.valid == 1);
  if (!o.valid) {
    FUZZ_REQUIRE(o.ps_size == 0 && o.cf_size == 0 && o.diagonal == 0 && o.degree == 0);
    FUZZ_REQUIRE(o.ps.untouched_from(0) && o.cf.untouched_from(0) && o.off.untouched_from(0));
    return;
  }
  FUZZ_REQUIRE(o.ps_size >= 0 && static_cast<std::size_t>(o.ps_size) <= o.ps.size());
  FUZZ_REQUIRE(o.cf_size >= 1 && static_cast<std::size_t>(o.cf_size) <= o.cf.size());
  FUZZ_REQUIRE(o.ps.untouched_from(static_cast<std::size_t>(o.ps_size)));
  FUZZ_REQUIRE(o.cf.untouched_from(static_cast<std::size_t>(o.cf_size)));
  FUZZ_REQUIRE(magnitude(diagonal) <= o.off.size() && o.off.untouched_from(magnitude(diagonal)));
  FUZZ_REQUIRE(o.diagonal == diagonal);
  FUZZ_REQUIRE(o.degree >= 3 && o.degree <= max_degree);
}

// Agreement with an independent computation of the same search, bit for
// bit (any NaN matching any NaN).
inline void check_estimation(const EstimationOutputs &o, const literal::Fraction &expected,
                             int diagonal) {
  FUZZ_REQUIRE(o.valid == (expected.cf_coeffs.empty() ? 0 : 1));
  if (!o.valid) return;
  FUZZ_REQUIRE(o.ps_size == static_cast<int>(expected.ps_coeffs.size()));
  FUZZ_REQUIRE(o.cf_size == static_cast<int>(expected.cf_coeffs.size()));
  FUZZ_REQUIRE(expected.offset_coeffs.size() == magnitude(diagonal));
  FUZZ_REQUIRE(same_prefix(expected.ps_coeffs, o.ps.data()));
  FUZZ_REQUIRE(same_prefix(expected.cf_coeffs, o.cf.data()));
  FUZZ_REQUIRE(same_prefix(expected.offset_coeffs, o.off.data()));
  FUZZ_REQUIRE(static_cast<unsigned long long>(o.degree) == expected.degree);
}

inline literal::Fraction as_literal(const ContinuedFraction &cf) {
  literal::Fraction f;
  f.ps_coeffs = cf.ps_coeffs;
  f.cf_coeffs = cf.cf_coeffs;
  f.offset_coeffs = cf.offset_coeffs;
  f.diagonal = cf.diagonal;
  f.degree = cf.degree;
  return f;
}

// A search on the table under test, as the entry point runs it on its own:
// an exhausted heap is "nothing found" there too.
template <class Search>
literal::Fraction on_tested_table(Search search) {
  try {
    return as_literal(search(tested_kernels()));
  } catch (const std::bad_alloc &) {
    return literal::Fraction();
  }
}

inline std::size_t clamp_room(int obligation, std::size_t input_length) {
  const std::size_t want = obligation > 0 ? static_cast<std::size_t>(obligation) : 0;
  return std::min(want, input_length);
}

#endif  // LUMARIS_FUZZ_ESTIMATION_H

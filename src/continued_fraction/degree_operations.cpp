// degree_operations.cpp: new approximants with fewer (or zero-extended)
// terms, copied from a source without recomputing any coefficient.
#include "../common/strict_fp.h"

#include <stdexcept>
#include <string>

#include "continued_fraction.h"

namespace {

// The first n entries of `v`, extended with 0.0 to exactly n when shorter.
std::vector<double> resized_copy(const std::vector<double> &v,
                                 unsigned long long n) {
  std::vector<double> out(v.begin(), v.begin() + (n < v.size() ? n : v.size()));
  out.resize(n, 0.0);
  return out;
}

}  // namespace

ContinuedFraction ContinuedFraction::truncate_degree(
    const ContinuedFraction &source, unsigned long long n) {
  // Only the degree decides: a degree below n yields the empty value even
  // when the lists would be long enough.
  if (source.degree < n) return ContinuedFraction();
  ContinuedFraction out;
  const unsigned long long p = source.offset_coeffs.size();
  out.ps_coeffs = resized_copy(source.ps_coeffs, n);
  out.cf_coeffs = resized_copy(source.cf_coeffs, n > p ? n - p : 0);
  out.offset_coeffs = source.offset_coeffs;  // never cut, even when p > n
  out.diagonal = source.diagonal;
  out.degree = n;
  return out;
}

ContinuedFraction ContinuedFraction::decrease_degree(
    const ContinuedFraction &source, unsigned long long k) {
  // Outside this the lists would get a negative length or the degree would
  // wrap around.
  if (k > source.ps_coeffs.size() || k > source.cf_coeffs.size() ||
      k > source.degree) {
    throw std::invalid_argument(
        "ContinuedFraction::decrease_degree: cannot remove " +
        std::to_string(k) + " terms from a value with " +
        std::to_string(source.ps_coeffs.size()) + " power-series and " +
        std::to_string(source.cf_coeffs.size()) +
        " fraction coefficients and degree " + std::to_string(source.degree));
  }
  ContinuedFraction out;
  out.ps_coeffs.assign(source.ps_coeffs.begin(), source.ps_coeffs.end() - k);
  out.cf_coeffs.assign(source.cf_coeffs.begin(), source.cf_coeffs.end() - k);
  out.offset_coeffs = source.offset_coeffs;
  out.diagonal = source.diagonal;
  out.degree = source.degree - k;
  return out;
}

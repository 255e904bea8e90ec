// evaluation.cpp: value of a continued fraction, on, above and below the
// diagonal of the Pade table, at one point.
//
//   on the diagonal   K_n(x)
//   above             O(x) + x^p K_n(x)
//   below             1 / (O(x) + x^p K_n(x))
//
// with O(x) = sum_j x^j o_j and n the fraction terms in use. The recurrence
// and the order of every operation are those of the kernels
// (recurrence.h), run here on one lane, so a point of a curve is bit for
// bit the value at that point times the point.
#include "../common/strict_fp.h"

#include "evaluation.h"

#include "../kernels/recurrence.h"

unsigned long long fraction_terms_in_use(std::size_t cf_size, std::size_t offsets, Side side,
                                         unsigned long long degree) noexcept {
  const unsigned long long m = cf_size;
  if (side == Side::on) return degree < m ? degree : m;
  // The degree counts the offset coefficients first, so a degree at or
  // below their count leaves no fraction term.
  if (degree <= offsets) return 0;
  const unsigned long long rest = degree - offsets;
  return rest < m ? rest : m;
}

FractionView fraction_view(const double *cf, std::size_t cf_size, const double *offset,
                           std::size_t offsets, int diagonal,
                           unsigned long long degree) noexcept {
  const Side side = side_of(diagonal);
  return {cf, fraction_terms_in_use(cf_size, offsets, side, degree), offset, offsets, side};
}

FractionView view_of(const ContinuedFraction &cf) noexcept {
  return fraction_view(cf.cf_coeffs.data(), cf.cf_coeffs.size(), cf.offset_coeffs.data(),
                       cf.offset_coeffs.size(), cf.diagonal, cf.degree);
}

double ContinuedFraction::operator()(double x) const noexcept {
  return value_at<Lanes<1, 1>>(view_of(*this), x);
}

// listing.cpp: the coefficients of an approximant as two labelled tables.
//
//   OFFSET_COEFFS<TAB>PS_COEFFS        one row per offset coefficient i,
//   <o_i><TAB><c_i>                    beside power-series coefficient i
//   CF_COEFFS                          one row per fraction coefficient i,
//   <a_i><TAB><c_(p+i)>                beside power-series coefficient p + i
//
// Numbers are fixed with two decimals in fields of at least 12 characters.
// The stream's format flags are restored afterwards; its precision is left
// at 2 (callers rely on the listing's exact bytes and stream state).
//
// A record built by construction always has a power-series coefficient for
// every row. An assembled record (no power-series coefficients) or one cut
// below its offset count does not; there the missing column shows "n/a",
// padded like a number, so that nothing is read outside a list.
#include "../common/strict_fp.h"

#include <ostream>
#include <vector>

#include "continued_fraction.h"

namespace {

constexpr int FIELD_WIDTH = 12;

void write_row(std::ostream &out, double left, const std::vector<double> &ps,
               std::size_t ps_index) {
  out.width(FIELD_WIDTH);
  out << left << '\t';
  out.width(FIELD_WIDTH);
  if (ps_index < ps.size()) {
    out << ps[ps_index];
  } else {
    out << "n/a";
  }
  out << '\n';
}

}  // namespace

std::ostream &operator<<(std::ostream &out, const ContinuedFraction &cf) {
  const std::ios_base::fmtflags saved = out.flags();
  out.precision(2);
  out.setf(std::ios_base::fixed, std::ios_base::floatfield);
  out << "OFFSET_COEFFS" << '\t' << "PS_COEFFS" << '\n';
  const std::size_t n_off = cf.offset_coeffs.size();
  for (std::size_t i = 0; i < n_off; ++i) {
    write_row(out, cf.offset_coeffs[i], cf.ps_coeffs, i);
  }
  out << "CF_COEFFS" << '\n';
  for (std::size_t i = 0; i < cf.cf_coeffs.size(); ++i) {
    write_row(out, cf.cf_coeffs[i], cf.ps_coeffs, n_off + i);
  }
  out.flags(saved);
  return out;
}

// Uses the installed headers and library: the class interface, the search
// constants and the C entry points, one search and many in one call.
// Exits non-zero when a value is off.
#include <lumaris/approximation/continued_fraction_approximation.h>
#include <lumaris/continued_fraction/continued_fraction.h>
#include <lumaris/host_interface/lumaris.h>
#include <lumaris/host_interface/many_searches.h>

#include <sstream>
#include <vector>

namespace {

// The butterfly counts' first 20 classes (entry 0 unused): below the
// diagonal, largest degree 10 accepts nothing and 16 accepts degree 16.
const std::vector<double> kHistogram = {0,  118, 74, 44, 24, 29, 22, 20, 19, 20, 15,
                                        12, 14,  6,  12, 6,  9,  9,  6,  10, 10};

// The two settings in one call must give what the accepted one gives alone.
bool many_searches_match_one() {
  const int size = static_cast<int>(kHistogram.size()), below = -1, degree16 = 16;
  std::vector<double> ps(16), cf(16), off(1);
  int ps_size = 0, cf_size = 0, diagonal = 0, degree = 0, valid = 0;
  c_continued_fraction_estimate(kHistogram.data(), &size, &below, &degree16, ps.data(),
                                &ps_size, cf.data(), &cf_size, off.data(), &diagonal, &degree,
                                &valid);
  const int count = 1, tries = 2, stride = 16, offsets = 1, keep_ps = 1;
  const int diagonals[] = {-1, -1}, max_degrees[] = {10, 16};
  std::vector<double> ps_all(16), cf_all(16), off_all(1);
  int ps_sizes = 0, cf_sizes = 0, diagonal_out = 0, degree_out = 0, accepted = 0, all_valid = 0;
  c_continued_fraction_estimates(&count, kHistogram.data(), &size, &tries, diagonals, max_degrees,
                                 &stride, &offsets, &keep_ps, ps_all.data(), &ps_sizes,
                                 cf_all.data(), &cf_sizes, off_all.data(), &diagonal_out,
                                 &degree_out, &accepted, &all_valid);
  return valid == 1 && degree == 16 && all_valid == 1 && accepted == 2 && degree_out == 16 &&
         diagonal_out == -1 && ps_sizes == ps_size && cf_sizes == cf_size && ps_all == ps &&
         cf_all == cf && off_all == off;
}

}  // namespace

int main() {
  const ContinuedFraction f({2.0, 3.0, 5.0}, 0, 3);  // 2 / (1 - 3/2 x / (1 - 1/6 x))
  std::ostringstream listing;
  listing << f;
  const double cf[] = {2.0, 1.0};
  const int size = 2, diagonal = 0, degree = 2;
  const double x = 1.0;
  double r = 0.0;
  c_calculate_continued_fraction(cf, &size, nullptr, &diagonal, &degree, &x, &r);
  const bool ok = r == 1.0 && f(0.0) == 2.0 &&
                  ContinuedFractionApproximation::SEARCH_MAX_VAL == 100.0 &&
                  listing.str().rfind("OFFSET_COEFFS\tPS_COEFFS\n", 0) == 0 &&
                  many_searches_match_one();
  return ok ? 0 : 1;
}

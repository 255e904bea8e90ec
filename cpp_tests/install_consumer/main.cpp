// Uses the installed headers and library: the class interface, the search
// constants and a C entry point. Exits non-zero when a value is off.
#include <lumaris/approximation/continued_fraction_approximation.h>
#include <lumaris/continued_fraction/continued_fraction.h>
#include <lumaris/host_interface/lumaris.h>

#include <sstream>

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
                  listing.str().rfind("OFFSET_COEFFS\tPS_COEFFS\n", 0) == 0;
  return ok ? 0 : 1;
}

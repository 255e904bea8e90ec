// estimation_entry_points.cpp: the whole estimation for the host, from a
// count histogram or from power-series coefficients to the arrays of the
// chosen approximant and a validity flag.
#include "../common/strict_fp.h"

#include <algorithm>

#include "../approximation/continued_fraction_approximation.h"
#include "host_boundary.h"
#include "lumaris.h"

namespace {

struct HostResult {
  double *ps_coeffs_out;
  int *ps_coeffs_out_size;
  double *cf_coeffs_out;
  int *cf_coeffs_out_size;
  double *offset_coeffs_out;
  int *diagonal_out;
  int *degree_out;
  int *is_valid;

  // "Nothing found": the flag and the counts 0, diagonal and degree those
  // of the empty value, the coefficient arrays untouched.
  void write_nothing() const noexcept {
    *is_valid = 0;
    *ps_coeffs_out_size = 0;
    *cf_coeffs_out_size = 0;
    *diagonal_out = 0;
    *degree_out = 0;
  }

  // Cannot throw: plain copies into the host's arrays.
  void write(const ContinuedFraction &cf) const noexcept {
    if (cf.cf_coeffs.empty()) {
      write_nothing();
      return;
    }
    *is_valid = 1;
    std::copy(cf.ps_coeffs.begin(), cf.ps_coeffs.end(), ps_coeffs_out);
    *ps_coeffs_out_size = static_cast<int>(cf.ps_coeffs.size());
    std::copy(cf.cf_coeffs.begin(), cf.cf_coeffs.end(), cf_coeffs_out);
    *cf_coeffs_out_size = static_cast<int>(cf.cf_coeffs.size());
    std::copy(cf.offset_coeffs.begin(), cf.offset_coeffs.end(), offset_coeffs_out);
    *diagonal_out = cf.diagonal;
    // The low 32 bits: a chosen degree never exceeds max_degree.
    *degree_out = static_cast<int>(static_cast<unsigned int>(cf.degree));
  }
};

template <class Search>
void estimate(const double *input, const int *input_size, const int *diagonal,
              const int *max_degree, const HostResult &out, Search search) {
  run_at_boundary(
      [&] {
        const ContinuedFractionApproximation settings(*diagonal,
                                                      widen_degree(*max_degree));
        const std::vector<double> series = copy_in(input, *input_size);
        out.write(search(settings, series));
      },
      [&] { out.write_nothing(); });
}

}  // namespace

extern "C" void c_continued_fraction_estimate(
    const double *histogram, const int *histogram_size, const int *diagonal,
    const int *max_degree, double *ps_coeffs_out, int *ps_coeffs_out_size,
    double *cf_coeffs_out, int *cf_coeffs_out_size, double *offset_coeffs_out,
    int *diagonal_out, int *degree_out, int *is_valid) {
  estimate(histogram, histogram_size, diagonal, max_degree,
           {ps_coeffs_out, ps_coeffs_out_size, cf_coeffs_out, cf_coeffs_out_size,
            offset_coeffs_out, diagonal_out, degree_out, is_valid},
           [](const ContinuedFractionApproximation &s, const std::vector<double> &h) {
             return s.optimal_cont_frac_distinct(h);
           });
}

extern "C" void c_powerseries_to_cont_frac(
    const int *diagonal, const int *max_degree, const double *ps_coeffs,
    const int *ps_coeffs_size, double *ps_coeffs_out, int *ps_coeffs_out_size,
    double *cf_coeffs_out, int *cf_coeffs_out_size, double *offset_coeffs_out,
    int *diagonal_out, int *degree_out, int *is_valid) {
  estimate(ps_coeffs, ps_coeffs_size, diagonal, max_degree,
           {ps_coeffs_out, ps_coeffs_out_size, cf_coeffs_out, cf_coeffs_out_size,
            offset_coeffs_out, diagonal_out, degree_out, is_valid},
           [](const ContinuedFractionApproximation &s, const std::vector<double> &c) {
             return s.optimal_powerseries_to_cont_frac(c);
           });
}

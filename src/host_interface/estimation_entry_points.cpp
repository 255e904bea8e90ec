// estimation_entry_points.cpp: the whole estimation for the host, from a
// count histogram or from power-series coefficients to the arrays of the
// chosen approximant and a validity flag, and the same with the reason for
// the result (estimation_status.h).
#include "../common/strict_fp.h"

#include <algorithm>

#include "../approximation/continued_fraction_approximation.h"
#include "../approximation/search.h"
#include "../approximation/search_schedule.h"
#include "estimation_status.h"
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

int status_of(BoundaryOutcome outcome, const HostResult &out) noexcept {
  switch (outcome) {
    case BoundaryOutcome::completed:
      return *out.is_valid == 1 ? ESTIMATION_FOUND : ESTIMATION_NOT_FOUND;
    case BoundaryOutcome::out_of_memory:
      return ESTIMATION_OUT_OF_MEMORY;
    case BoundaryOutcome::cancelled:
      return ESTIMATION_CANCELLED;
    case BoundaryOutcome::failed:
      break;
  }
  return ESTIMATION_FAILED;
}

// Runs `search` on the first `read` values of `input`: the part of the
// input its result can depend on, so that the rest is never touched.
template <class Search>
int estimate(const double *input, std::size_t read, const int *diagonal,
             const int *max_degree, const HostResult &out, Search search) noexcept {
  const BoundaryOutcome outcome = run_at_boundary(
      [&] {
        const ContinuedFractionApproximation settings(*diagonal,
                                                      widen_degree(*max_degree));
        out.write(search(settings, input, read));
      },
      [&] { out.write_nothing(); });
  return status_of(outcome, out);
}

// The histogram search reads h[1 .. M] and needs an entry past h[M - 1]:
// with more than M entries it gets exactly h[0 .. M]; with M or fewer it
// finds nothing whatever they hold, and gets none.
std::size_t histogram_values_read(int size, unsigned long long max_degree) noexcept {
  const std::size_t n = host_length(size);
  return n > max_degree ? static_cast<std::size_t>(max_degree) + 1 : 0;
}

// The power-series search needs M coefficients. With 3 <= M <= 6 its one
// candidate is the fraction of the whole series, which it hands back with
// every coefficient: all are read. Otherwise every candidate is a cut of
// that fraction to at most M terms, and its coefficients depend only on
// the series' first M (a quotient-difference coefficient a_j, like the
// reciprocal series' r_j, is formed from the first j + 1 coefficients
// alone, by the same operations whatever follows), so the rest is not
// read; with M <= 2 or fewer than M coefficients nothing is found and
// nothing is read.
std::size_t powerseries_values_read(int size, unsigned long long max_degree) noexcept {
  const std::size_t n = host_length(size);
  if (n < max_degree || trial_degrees(max_degree).empty()) return 0;
  return judges_whole_fraction(max_degree) ? n : static_cast<std::size_t>(max_degree);
}

}  // namespace

int estimate_from_histogram(const double *histogram, const int *histogram_size,
                            const int *diagonal, const int *max_degree, double *ps_coeffs_out,
                            int *ps_coeffs_out_size, double *cf_coeffs_out,
                            int *cf_coeffs_out_size, double *offset_coeffs_out, int *diagonal_out,
                            int *degree_out, int *is_valid) noexcept {
  return estimate(histogram, histogram_values_read(*histogram_size, widen_degree(*max_degree)),
                  diagonal, max_degree,
                  {ps_coeffs_out, ps_coeffs_out_size, cf_coeffs_out, cf_coeffs_out_size,
                   offset_coeffs_out, diagonal_out, degree_out, is_valid},
                  [](const ContinuedFractionApproximation &s, const double *h, std::size_t n) {
                    // Read in place: the search forms its own series from h.
                    return search_histogram(s, h, n, selected_kernels());
                  });
}

int estimate_from_powerseries(const int *diagonal, const int *max_degree, const double *ps_coeffs,
                              const int *ps_coeffs_size, double *ps_coeffs_out,
                              int *ps_coeffs_out_size, double *cf_coeffs_out,
                              int *cf_coeffs_out_size, double *offset_coeffs_out,
                              int *diagonal_out, int *degree_out, int *is_valid) noexcept {
  return estimate(ps_coeffs, powerseries_values_read(*ps_coeffs_size, widen_degree(*max_degree)),
                  diagonal, max_degree,
                  {ps_coeffs_out, ps_coeffs_out_size, cf_coeffs_out, cf_coeffs_out_size,
                   offset_coeffs_out, diagonal_out, degree_out, is_valid},
                  [](const ContinuedFractionApproximation &s, const double *c, std::size_t n) {
                    return s.optimal_powerseries_to_cont_frac(std::vector<double>(c, c + n));
                  });
}

extern "C" void c_continued_fraction_estimate(
    const double *histogram, const int *histogram_size, const int *diagonal,
    const int *max_degree, double *ps_coeffs_out, int *ps_coeffs_out_size,
    double *cf_coeffs_out, int *cf_coeffs_out_size, double *offset_coeffs_out,
    int *diagonal_out, int *degree_out, int *is_valid) {
  estimate_from_histogram(histogram, histogram_size, diagonal, max_degree, ps_coeffs_out,
                          ps_coeffs_out_size, cf_coeffs_out, cf_coeffs_out_size,
                          offset_coeffs_out, diagonal_out, degree_out, is_valid);
}

extern "C" void c_powerseries_to_cont_frac(
    const int *diagonal, const int *max_degree, const double *ps_coeffs,
    const int *ps_coeffs_size, double *ps_coeffs_out, int *ps_coeffs_out_size,
    double *cf_coeffs_out, int *cf_coeffs_out_size, double *offset_coeffs_out,
    int *diagonal_out, int *degree_out, int *is_valid) {
  estimate_from_powerseries(diagonal, max_degree, ps_coeffs, ps_coeffs_size, ps_coeffs_out,
                            ps_coeffs_out_size, cf_coeffs_out, cf_coeffs_out_size,
                            offset_coeffs_out, diagonal_out, degree_out, is_valid);
}

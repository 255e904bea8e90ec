// many_searches.cpp: many histogram searches in one host call (see
// many_searches.h). A bootstrap searches hundreds of resamples, a batch
// thousands of samples: one call instead of one per search and setting.
#include "../common/strict_fp.h"

#include <algorithm>
#include <cstddef>

#include "../approximation/continued_fraction_approximation.h"
#include "../approximation/search.h"
#include "host_boundary.h"
#include "many_searches.h"

extern "C" void c_continued_fraction_estimates(
    const int *histogram_count, const double *histograms, const int *histogram_sizes,
    const int *settings_counts, const int *diagonals, const int *max_degrees,
    const int *coeffs_stride, const int *offsets_stride, const int *keep_ps,
    double *ps_coeffs_out, int *ps_sizes, double *cf_coeffs_out, int *cf_sizes,
    double *offset_coeffs_out, int *diagonal_out, int *degree_out, int *accepted,
    int *is_valid) {
  *is_valid = 0;
  if (*histogram_count < 0 || *coeffs_stride < 0 || *offsets_stride < 0) return;
  const std::size_t n = host_length(*histogram_count);
  const std::size_t coeffs = host_length(*coeffs_stride);
  const std::size_t offsets = host_length(*offsets_stride);
  const bool keep = *keep_ps != 0;
  std::size_t at = 0;       // first value of histogram i
  std::size_t setting = 0;  // its first setting
  std::size_t cf_at = 0, ps_at = 0, offset_at = 0;  // where its results go
  for (std::size_t i = 0; i < n; ++i) {
    if (histogram_sizes[i] < 0 || settings_counts[i] < 0) return;
    const std::size_t size = host_length(histogram_sizes[i]);
    const std::size_t tried = host_length(settings_counts[i]);
    ContinuedFraction found;
    int position = 0;
    bool failed = false;
    for (std::size_t k = 0; k < tried && position == 0 && !failed; ++k) {
      run_at_boundary(
          [&] {
            const ContinuedFractionApproximation s(diagonals[setting + k],
                                                   widen_degree(max_degrees[setting + k]));
            // Read in place: the search forms its own series from the entries.
            ContinuedFraction cf = search_histogram(s, histograms + at, size, selected_kernels());
            if (!cf.cf_coeffs.empty()) {
              found = std::move(cf);
              position = static_cast<int>(k + 1);
            }
          },
          [&] { failed = true; });
    }
    // A search that could not be made is no "nothing found": the call ends.
    if (failed) return;
    if (position != 0 &&
        (found.cf_coeffs.size() > coeffs || found.offset_coeffs.size() > offsets ||
         (keep && found.ps_coeffs.size() > coeffs))) {
      return;
    }
    // Plain copies into the host's arrays: nothing below can throw.
    accepted[i] = position;
    if (position == 0) {
      ps_sizes[i] = 0;
      cf_sizes[i] = 0;
      diagonal_out[i] = 0;
      degree_out[i] = 0;
    } else {
      std::copy(found.cf_coeffs.begin(), found.cf_coeffs.end(), cf_coeffs_out + cf_at);
      cf_sizes[i] = static_cast<int>(found.cf_coeffs.size());
      cf_at += found.cf_coeffs.size();
      std::copy(found.offset_coeffs.begin(), found.offset_coeffs.end(),
                offset_coeffs_out + offset_at);
      offset_at += found.offset_coeffs.size();
      if (keep) {
        std::copy(found.ps_coeffs.begin(), found.ps_coeffs.end(), ps_coeffs_out + ps_at);
        ps_sizes[i] = static_cast<int>(found.ps_coeffs.size());
        ps_at += found.ps_coeffs.size();
      } else {
        ps_sizes[i] = 0;
      }
      diagonal_out[i] = found.diagonal;
      // The low 32 bits: a chosen degree never exceeds max_degree.
      degree_out[i] = static_cast<int>(static_cast<unsigned int>(found.degree));
    }
    at += size;
    setting += tried;
  }
  *is_valid = 1;
}

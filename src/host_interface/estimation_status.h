// estimation_status.h: the estimation entry points with the reason for
// their result. Internal (not installed, not part of the C interface): the
// R package's glue calls these so that R can tell its user why a search
// gave nothing instead of reporting every failure as "no approximant".
//
// Each takes the arguments of its public entry point (lumaris.h), writes
// the same outputs, bit for bit, and returns one of the codes below; the
// public entry points are these with the code dropped. The numbers are
// mirrored by the R wrappers (R/native.R): change both together.
#ifndef LUMARIS_ESTIMATION_STATUS_H
#define LUMARIS_ESTIMATION_STATUS_H

enum EstimationStatus : int {
  ESTIMATION_FOUND = 0,          // an approximant was accepted (*is_valid 1)
  ESTIMATION_NOT_FOUND = 1,      // the search ran and accepted nothing
  ESTIMATION_OUT_OF_MEMORY = 2,  // memory ran out before the search ended
  ESTIMATION_CANCELLED = 3,      // the cancellation hook stopped the search
  ESTIMATION_FAILED = 4,         // any other failure (none is expected)
};

int estimate_from_histogram(const double *histogram, const int *histogram_size,
                            const int *diagonal, const int *max_degree, double *ps_coeffs_out,
                            int *ps_coeffs_out_size, double *cf_coeffs_out,
                            int *cf_coeffs_out_size, double *offset_coeffs_out, int *diagonal_out,
                            int *degree_out, int *is_valid) noexcept;

int estimate_from_powerseries(const int *diagonal, const int *max_degree, const double *ps_coeffs,
                              const int *ps_coeffs_size, double *ps_coeffs_out,
                              int *ps_coeffs_out_size, double *cf_coeffs_out,
                              int *cf_coeffs_out_size, double *offset_coeffs_out,
                              int *diagonal_out, int *degree_out, int *is_valid) noexcept;

// Writes the codes above in their order (found, not found, out of memory,
// cancelled, failed) to codes[0 .. min(*count, number of codes) - 1] and
// sets *count to the number of codes: a host that mirrors them checks its
// copy with it.
void estimation_status_codes(int *codes, int *count) noexcept;

#endif  // LUMARIS_ESTIMATION_STATUS_H

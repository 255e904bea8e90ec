/* many_searches.h: many histogram searches in one host call.
 *
 * The conventions of lumaris.h hold: every argument is the address of the
 * first element of a host array, the host allocates every output, and
 * nothing but the outputs crosses the boundary.
 *
 * Histogram i of *histograms (histograms[i], entry 0 unused) has
 * histogram_sizes[i] values; the histograms are stored one after another.
 * Its settings_counts[i] settings (diagonal, largest degree) are stored one
 * after another in `diagonals` and `max_degrees`, histogram after
 * histogram. They are searched in order, each exactly as
 * c_continued_fraction_estimate searches the whole histogram i, until one
 * gives an approximant. For each histogram:
 *
 *   accepted[i]   the 1-based position of that setting among the
 *                 histogram's own, 0 when none gave one;
 *   with one:     its cf_sizes[i] fraction coefficients, its |diagonal|
 *                 offsets and, when *keep_ps is not 0, its ps_sizes[i]
 *                 power-series coefficients (0 otherwise, and ps_coeffs_out
 *                 is not written), each list in its array right after the
 *                 previous approximant's, as c_evaluate_curves reads them;
 *                 diagonal_out[i], degree_out[i];
 *   without one:  cf_sizes[i], ps_sizes[i], diagonal_out[i] and
 *                 degree_out[i] 0, nothing in the coefficient arrays.
 *
 * An approximant has at most *coeffs_stride coefficients in each list and
 * *offsets_stride offsets, so arrays of *histogram_count times these hold
 * every result.
 *
 * *is_valid = 1 when every histogram was handled. *is_valid = 0, with
 * nothing written for the histogram concerned and those after it, when a
 * count is negative, a result would not fit in its strides, or a search
 * could not be made (an exhausted heap, say): unlike the single search,
 * which reports that as "nothing found", the call then ends, so that the
 * host never takes a failure for a rejected setting.
 */
#ifndef LUMARIS_MANY_SEARCHES_H
#define LUMARIS_MANY_SEARCHES_H

#include "../common/export.h"

#ifdef __cplusplus
extern "C" {
#endif

LUMARIS_API void c_continued_fraction_estimates(
    const int *histogram_count, const double *histograms, const int *histogram_sizes,
    const int *settings_counts, const int *diagonals, const int *max_degrees,
    const int *coeffs_stride, const int *offsets_stride, const int *keep_ps,
    double *ps_coeffs_out, int *ps_sizes, double *cf_coeffs_out, int *cf_sizes,
    double *offset_coeffs_out, int *diagonal_out, int *degree_out, int *accepted,
    int *is_valid);

#ifdef __cplusplus
}
#endif

#endif /* LUMARIS_MANY_SEARCHES_H */

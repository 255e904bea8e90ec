/* lumaris.h: the C entry points of the lumaris library.
 *
 * R calls them through .C; any other host may find them with dlsym. Every
 * argument is the address of the first element of a host array: double* for
 * 64-bit IEEE values, int* for 32-bit signed counts, flags and scalars.
 *
 * Ownership: the host owns every array, inputs and outputs alike, and
 * allocates the outputs before the call; the library reads the inputs and
 * fills the outputs during the call only, and keeps nothing afterwards.
 *
 * No result: the estimation functions set *is_valid to 1 when an
 * approximant was found and to 0 otherwise; with 0 they also write 0 to
 * both counts, to *diagonal_out and to *degree_out, and leave the three
 * coefficient arrays untouched. The evaluation functions report an
 * unusable value as a NaN *result, and a grid they cannot produce as
 * *estimates_size == 0 with `estimates` untouched.
 *
 * Nothing crosses this boundary but these outputs: no C++ exception, an
 * exhausted heap included, ever reaches the host. Negative sizes read
 * nothing. The degree arguments are widened with their sign to 64 bits, so a
 * negative degree means "no limit" in evaluation and "too large for any
 * input" in a search.
 *
 * Stopping a call: a C++ host may install a cancellation hook for the
 * calling thread around a call (CancellationScope, common/cancellation.h).
 * A call the hook stops reports "no result" as above; the estimation
 * functions then leave their coefficient arrays untouched, while the
 * evaluation functions, which write their values in place, may have
 * written some of `estimates` or `values`. Without a hook nothing is ever
 * stopped.
 *
 * Stable: the names, argument order and types below.
 *
 * The distinct-count estimator (its curve, intervals, coverage and saved
 * state) has no entry point here: hosts use the C++ class lumaris::Estimate
 * (estimator/estimate.h), whose one fit answers every host alike.
 */
#ifndef LUMARIS_H
#define LUMARIS_H

#include "../common/export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* *result = f(*point) for the approximant given by cf_coeffs
 * (*cf_coeffs_size values), offset_coeffs (|*diagonal| values), *diagonal
 * and *degree. */
LUMARIS_API void c_calculate_continued_fraction(
    const double *cf_coeffs, const int *cf_coeffs_size,
    const double *offset_coeffs, const int *diagonal, const int *degree,
    const double *point, double *result);

/* The curve t f(t) on t = *start, *start + *step, ... (accumulated) while
 * t <= *max_value, written to estimates[0 .. *estimates_size - 1]; no
 * leading value for t = 0. `estimates` must hold every grid point. A step
 * that cannot advance t, a grid of more than INT_MAX points, or an empty
 * grid write *estimates_size = 0 and nothing else. */
LUMARIS_API void c_extrapolate_distinct(
    const double *cf_coeffs, const int *cf_coeffs_size,
    const double *offset_coeffs, const int *diagonal, const int *degree,
    const double *start, const double *step, const double *max_value,
    double *estimates, int *estimates_size);

/* The grid *start, *start + *step, ... (accumulated) while t <= *max_value,
 * as c_extrapolate_distinct walks it: *count = its number of points and
 * *status = 0 when it ends within *limit points; *status = 1 when a step
 * cannot advance t (the grid would never end), 2 when it holds more than
 * *limit points (*count then is *limit). With *fill 1 and *status 0 the
 * points are written to points[0 .. *count - 1] (which must hold them). */
LUMARIS_API void c_grid_points(const double *start, const double *step, const double *max_value,
                               const double *limit, const int *fill, double *points,
                               double *count, int *status);

/* The curves t f_k(t) of *fractions approximants at the same *points_size
 * points: approximant k has cf_coeffs_sizes[k] fraction coefficients and
 * |diagonals[k]| offset coefficients, stored one approximant after another
 * in cf_coeffs and offset_coeffs, and degree degrees[k]. Writes
 * values[k * *points_size + i] = points[i] f_k(points[i]), bit for bit
 * c_calculate_continued_fraction at points[i] times points[i], and
 * *is_valid = 1; on failure *is_valid = 0 and `values` is left as it is. */
LUMARIS_API void c_evaluate_curves(
    const int *fractions, const double *cf_coeffs, const int *cf_coeffs_sizes,
    const double *offset_coeffs, const int *diagonals, const int *degrees,
    const double *points, const int *points_size, double *values, int *is_valid);

/* Search from a count histogram (histogram[0] unused). ps_coeffs_out and
 * cf_coeffs_out must hold *max_degree values each, offset_coeffs_out
 * |*diagonal| values. */
LUMARIS_API void c_continued_fraction_estimate(
    const double *histogram, const int *histogram_size, const int *diagonal,
    const int *max_degree, double *ps_coeffs_out, int *ps_coeffs_out_size,
    double *cf_coeffs_out, int *cf_coeffs_out_size, double *offset_coeffs_out,
    int *diagonal_out, int *degree_out, int *is_valid);

/* Search from power-series coefficients, all of them used. ps_coeffs_out
 * and cf_coeffs_out must hold *ps_coeffs_size values each,
 * offset_coeffs_out |*diagonal| values. */
LUMARIS_API void c_powerseries_to_cont_frac(
    const int *diagonal, const int *max_degree, const double *ps_coeffs,
    const int *ps_coeffs_size, double *ps_coeffs_out, int *ps_coeffs_out_size,
    double *cf_coeffs_out, int *cf_coeffs_out_size, double *offset_coeffs_out,
    int *diagonal_out, int *degree_out, int *is_valid);

/* The Pitman-Yor model of a sparse count histogram, fitted by maximum
 * likelihood over sigma < 1 (sigma < 0: a finite number N >= K of items,
 * theta = -sigma N, N continuous; sigma -> -inf: the uniform limit).
 *
 * Input: *classes_size count classes, counts[i] the number of times j >= 1
 * and items[i] the number n_j >= 0 of distinct items seen j times, whole
 * numbers in any order (a count may repeat), with n = sum j n_j <= 2^53.
 *
 * c_pitman_yor_fit writes *status (below) and the fit record
 * fit[0 .. PITMAN_YOR_FIT_SIZE - 1]:
 *   0 sigma (-inf in the uniform limit)   1 theta (+inf in the uniform limit)
 *   2 theta - theta_min(sigma): theta + sigma for sigma >= 0, theta + K sigma
 *     for sigma < 0                      3 N (+inf for sigma >= 0)
 *   4 log-likelihood                     5 K    6 n
 *   7, 8, 9 the covariance (zz, zt, tt) of z = log(1 - sigma),
 *     t = log(theta + sigma), NaN unless the status is PITMAN_YOR_FITTED.
 * Without a fit (not identified, a single item, invalid input) sigma, theta
 * and N are NaN; after a failure (out of memory, cancelled, failed) the
 * whole record is NaN.
 *
 * c_pitman_yor_new_items reads such a record and its status, unchanged,
 * and writes, for i < *draws_size, new_items[i], the expected number of
 * new distinct items in draws[i] more draws (draws[i] real, >= 0), and
 * variance[i], its delta-method variance; NaN where not known (no fit, a
 * negative or NaN draws[i], no covariance). */
#define PITMAN_YOR_FIT_SIZE 10

enum {
  PITMAN_YOR_FITTED = 0,          /* an interior maximum */
  PITMAN_YOR_EXHAUSTED = 1,       /* sigma < 0 at N = K: no item left unseen */
  PITMAN_YOR_UNIFORM_LIMIT = 2,   /* sigma = -inf: N equally likely items */
  PITMAN_YOR_NOT_IDENTIFIED = 3,  /* every item seen once: no maximum */
  PITMAN_YOR_SINGLE_ITEM = 4,     /* one distinct item: no maximum */
  PITMAN_YOR_INVALID_INPUT = 5,   /* no items, or a count that is not a whole
                                     number in range, or n > 2^53 */
  PITMAN_YOR_OUT_OF_MEMORY = 6,
  PITMAN_YOR_CANCELLED = 7,       /* the cancellation hook stopped the fit */
  PITMAN_YOR_FAILED = 8
};

LUMARIS_API void c_pitman_yor_fit(
    const double *counts, const double *items, const int *classes_size,
    double *fit, int *status);

LUMARIS_API void c_pitman_yor_new_items(
    const double *fit, const int *status, const double *draws, const int *draws_size,
    double *new_items, double *variance);

#ifdef __cplusplus
}
#endif

#endif /* LUMARIS_H */

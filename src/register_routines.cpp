// register_routines.cpp: registers the entry points with R for .C, and
// the bindings of lumaris::Estimate (src/r_bindings/) and the command
// line's file scanner for .Call. R package glue only: the CMake library
// does not build it.
//
// Each routine is registered with its argument types, so R itself refuses a
// call whose arguments are not double (REALSXP) or integer (INTSXP) vectors
// in this order; the argument counts are derived from the type arrays.
// Symbols are not forced: .C("c_calculate_continued_fraction", ...,
// PACKAGE = "lumaris") works as well as the registered objects.
//
// Every routine R calls runs under the session's interrupt hook
// (r_interrupt.h), so that Ctrl-C stops a long call within a fraction of a
// second:
//   - the seven entry points of lumaris.h are registered under their own
//     names through a wrapper that keeps their contract and, when the hook
//     stopped the call, raises the interrupt in R once the library has
//     returned;
//   - c_estimate_histogram_status and c_estimate_powerseries_status, used
//     by the R wrappers (R/native.R), take the estimation entry points'
//     arguments and one more, the status (estimation_status.h); R learns
//     from it why a search found nothing, and raises the interrupt itself
//     through c_raise_interrupt; c_estimation_status_codes reports the
//     codes, so that the tests check R's copy of them.
#include <R.h>
#include <R_ext/Rdynload.h>
#include <Rinternals.h>

#include "host_interface/estimation_status.h"
#include "host_interface/lumaris.h"
#include "host_interface/many_searches.h"
#include "r_interrupt.h"

// The command line's file scanner (cli_scanner/scan_call.cpp), for .Call.
extern "C" SEXP c_scan_text(SEXP path, SEXP output, SEXP gzip, SEXP comment, SEXP encoding,
                            SEXP limits);

namespace {

template <std::size_t N>
constexpr int count_of(const R_NativePrimitiveArgType (&)[N]) {
  return static_cast<int>(N);
}

// Entry point F under the interrupt hook, with F's arguments. The scope
// ends before the interrupt is raised: raise_r_interrupt() leaves by a
// long jump, which must find no C++ object alive.
template <auto F>
struct Interruptible;

template <class... Args, void (*F)(Args...)>
struct Interruptible<F> {
  static void call(Args... args) {
    bool interrupted;
    {
      const RInterruptScope scope;
      F(args...);
      interrupted = scope.interrupted();
    }
    if (interrupted) raise_r_interrupt();
  }
};

// The estimations with their status as the last argument. R raises the
// interrupt itself when the status says the search was stopped.
void estimate_histogram_status(const double *histogram, const int *histogram_size,
                               const int *diagonal, const int *max_degree, double *ps_coeffs_out,
                               int *ps_coeffs_out_size, double *cf_coeffs_out,
                               int *cf_coeffs_out_size, double *offset_coeffs_out,
                               int *diagonal_out, int *degree_out, int *is_valid, int *status) {
  const RInterruptScope scope;
  *status = estimate_from_histogram(histogram, histogram_size, diagonal, max_degree,
                                    ps_coeffs_out, ps_coeffs_out_size, cf_coeffs_out,
                                    cf_coeffs_out_size, offset_coeffs_out, diagonal_out,
                                    degree_out, is_valid);
}

void estimate_powerseries_status(const int *diagonal, const int *max_degree,
                                 const double *ps_coeffs, const int *ps_coeffs_size,
                                 double *ps_coeffs_out, int *ps_coeffs_out_size,
                                 double *cf_coeffs_out, int *cf_coeffs_out_size,
                                 double *offset_coeffs_out, int *diagonal_out, int *degree_out,
                                 int *is_valid, int *status) {
  const RInterruptScope scope;
  *status = estimate_from_powerseries(diagonal, max_degree, ps_coeffs, ps_coeffs_size,
                                      ps_coeffs_out, ps_coeffs_out_size, cf_coeffs_out,
                                      cf_coeffs_out_size, offset_coeffs_out, diagonal_out,
                                      degree_out, is_valid);
}

// Raises the interrupt a status routine reported (R/native.R calls it).
void raise_interrupt() { raise_r_interrupt(); }

R_NativePrimitiveArgType calculate_types[] = {REALSXP, INTSXP, REALSXP, INTSXP,
                                              INTSXP,  REALSXP, REALSXP};
R_NativePrimitiveArgType extrapolate_types[] = {REALSXP, INTSXP,  REALSXP, INTSXP,
                                                INTSXP,  REALSXP, REALSXP, REALSXP,
                                                REALSXP, INTSXP};
R_NativePrimitiveArgType curves_types[] = {INTSXP, REALSXP, INTSXP,  REALSXP, INTSXP,
                                           INTSXP, REALSXP, INTSXP, REALSXP, INTSXP};
R_NativePrimitiveArgType estimate_types[] = {REALSXP, INTSXP, INTSXP,  INTSXP,
                                             REALSXP, INTSXP, REALSXP, INTSXP,
                                             REALSXP, INTSXP, INTSXP,  INTSXP};
R_NativePrimitiveArgType powerseries_types[] = {INTSXP,  INTSXP, REALSXP, INTSXP,
                                                REALSXP, INTSXP, REALSXP, INTSXP,
                                                REALSXP, INTSXP, INTSXP,  INTSXP};
R_NativePrimitiveArgType estimate_status_types[] = {REALSXP, INTSXP, INTSXP,  INTSXP,  REALSXP,
                                                    INTSXP,  REALSXP, INTSXP, REALSXP, INTSXP,
                                                    INTSXP,  INTSXP, INTSXP};
R_NativePrimitiveArgType powerseries_status_types[] = {INTSXP,  INTSXP, REALSXP, INTSXP, REALSXP,
                                                       INTSXP,  REALSXP, INTSXP, REALSXP, INTSXP,
                                                       INTSXP,  INTSXP, INTSXP};
R_NativePrimitiveArgType status_codes_types[] = {INTSXP, INTSXP};
R_NativePrimitiveArgType many_estimates_types[] = {INTSXP,  REALSXP, INTSXP, INTSXP,  INTSXP,
                                                   INTSXP,  INTSXP,  INTSXP, INTSXP,  REALSXP,
                                                   INTSXP,  REALSXP, INTSXP, REALSXP, INTSXP,
                                                   INTSXP,  INTSXP,  INTSXP};

R_NativePrimitiveArgType grid_types[] = {REALSXP, REALSXP, REALSXP, REALSXP,
                                         INTSXP,  REALSXP, REALSXP, INTSXP};
R_NativePrimitiveArgType pitman_yor_fit_types[] = {REALSXP, REALSXP, INTSXP, REALSXP, INTSXP};
R_NativePrimitiveArgType pitman_yor_new_items_types[] = {REALSXP, INTSXP,  REALSXP,
                                                         INTSXP,  REALSXP, REALSXP};

#define LUMARIS_INTERRUPTIBLE(name, types) \
  { #name, reinterpret_cast<DL_FUNC>(&Interruptible<&name>::call), count_of(types), types }
#define LUMARIS_GLUE(name, function, types) \
  { name, reinterpret_cast<DL_FUNC>(&function), count_of(types), types }

const R_CMethodDef c_methods[] = {
    LUMARIS_INTERRUPTIBLE(c_calculate_continued_fraction, calculate_types),
    LUMARIS_INTERRUPTIBLE(c_extrapolate_distinct, extrapolate_types),
    LUMARIS_INTERRUPTIBLE(c_evaluate_curves, curves_types),
    LUMARIS_INTERRUPTIBLE(c_continued_fraction_estimate, estimate_types),
    LUMARIS_INTERRUPTIBLE(c_powerseries_to_cont_frac, powerseries_types),
    LUMARIS_GLUE("c_estimate_histogram_status", estimate_histogram_status, estimate_status_types),
    LUMARIS_GLUE("c_estimate_powerseries_status", estimate_powerseries_status,
                 powerseries_status_types),
    {"c_raise_interrupt", reinterpret_cast<DL_FUNC>(&raise_interrupt), 0, nullptr},
    LUMARIS_INTERRUPTIBLE(c_continued_fraction_estimates, many_estimates_types),
    LUMARIS_INTERRUPTIBLE(c_grid_points, grid_types),
    LUMARIS_GLUE("c_estimation_status_codes", estimation_status_codes, status_codes_types),
    LUMARIS_INTERRUPTIBLE(c_pitman_yor_fit, pitman_yor_fit_types),
    LUMARIS_INTERRUPTIBLE(c_pitman_yor_new_items, pitman_yor_new_items_types),
    {nullptr, nullptr, 0, nullptr}};

// The .Call bindings (src/r_bindings/), each behind one barrier.
extern "C" {
SEXP lumaris_r_fit(SEXP, SEXP, SEXP);
SEXP lumaris_r_restore(SEXP, SEXP, SEXP);
SEXP lumaris_r_predict(SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP);
SEXP lumaris_r_asymptote(SEXP, SEXP, SEXP, SEXP, SEXP, SEXP);
SEXP lumaris_r_chao1(SEXP, SEXP, SEXP, SEXP, SEXP);
SEXP lumaris_r_size_at_coverage(SEXP, SEXP, SEXP, SEXP, SEXP);
SEXP lumaris_r_rarefied(SEXP, SEXP, SEXP, SEXP);
SEXP lumaris_r_data_seed(SEXP, SEXP);
SEXP lumaris_r_spawn_seed(SEXP, SEXP);
SEXP lumaris_r_constants();
}

#define LUMARIS_CALL(name, arguments) \
  { #name, reinterpret_cast<DL_FUNC>(&name), arguments }

const R_CallMethodDef call_methods[] = {
    LUMARIS_CALL(lumaris_r_fit, 3),
    LUMARIS_CALL(lumaris_r_restore, 3),
    LUMARIS_CALL(lumaris_r_predict, 9),
    LUMARIS_CALL(lumaris_r_asymptote, 6),
    LUMARIS_CALL(lumaris_r_chao1, 5),
    LUMARIS_CALL(lumaris_r_size_at_coverage, 5),
    LUMARIS_CALL(lumaris_r_rarefied, 4),
    LUMARIS_CALL(lumaris_r_data_seed, 2),
    LUMARIS_CALL(lumaris_r_spawn_seed, 2),
    LUMARIS_CALL(lumaris_r_constants, 0),
    LUMARIS_CALL(c_scan_text, 6),
    {nullptr, nullptr, 0}};

#undef LUMARIS_CALL
#undef LUMARIS_GLUE
#undef LUMARIS_INTERRUPTIBLE

}  // namespace

extern "C" LUMARIS_API void R_init_lumaris(DllInfo *dll) {
  R_registerRoutines(dll, c_methods, call_methods, nullptr, nullptr);
  R_useDynamicSymbols(dll, FALSE);
}

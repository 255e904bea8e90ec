// register_routines.cpp: registers the entry points with R for .C.
// R package glue only: the CMake library does not build it.
//
// Each routine is registered with its argument types, so R itself refuses a
// call whose arguments are not double (REALSXP) or integer (INTSXP) vectors
// in this order; the argument counts are derived from the type arrays.
// Symbols are not forced: .C("c_calculate_continued_fraction", ...,
// PACKAGE = "lumaris") works as well as the registered objects.
#include <R.h>
#include <R_ext/Rdynload.h>
#include <Rinternals.h>

#include "host_interface/lumaris.h"
#include "host_interface/many_searches.h"

namespace {

template <std::size_t N>
constexpr int count_of(const R_NativePrimitiveArgType (&)[N]) {
  return static_cast<int>(N);
}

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
R_NativePrimitiveArgType many_estimates_types[] = {INTSXP,  REALSXP, INTSXP, INTSXP,  INTSXP,
                                                   INTSXP,  INTSXP,  INTSXP, INTSXP,  REALSXP,
                                                   INTSXP,  REALSXP, INTSXP, REALSXP, INTSXP,
                                                   INTSXP,  INTSXP,  INTSXP};

#define LUMARIS_C_ROUTINE(name, types) \
  { #name, reinterpret_cast<DL_FUNC>(&name), count_of(types), types }

const R_CMethodDef c_methods[] = {
    LUMARIS_C_ROUTINE(c_calculate_continued_fraction, calculate_types),
    LUMARIS_C_ROUTINE(c_extrapolate_distinct, extrapolate_types),
    LUMARIS_C_ROUTINE(c_evaluate_curves, curves_types),
    LUMARIS_C_ROUTINE(c_continued_fraction_estimate, estimate_types),
    LUMARIS_C_ROUTINE(c_powerseries_to_cont_frac, powerseries_types),
    LUMARIS_C_ROUTINE(c_continued_fraction_estimates, many_estimates_types),
    {nullptr, nullptr, 0, nullptr}};

#undef LUMARIS_C_ROUTINE

}  // namespace

extern "C" LUMARIS_API void R_init_lumaris(DllInfo *dll) {
  R_registerRoutines(dll, c_methods, nullptr, nullptr, nullptr);
  R_useDynamicSymbols(dll, FALSE);
}

// r_barrier.cpp: how a failed call is told to R (r_barrier.h). No C++ object
// with a destructor lives in these frames: every way out is a long jump.
#include "../common/strict_fp.h"

#include "r_barrier.h"

#include <cstring>

#include <R.h>
#include <Rinternals.h>

namespace {

void copy_text(char *to, std::size_t room, const char *from) noexcept {
  std::strncpy(to, from ? from : "", room - 1);
  to[room - 1] = '\0';
}

}  // namespace

void CallFailure::record(Kind k, const char *arg, const char *kind_name,
                         const char *text) noexcept {
  kind = k;
  copy_text(argument, sizeof argument, arg);
  copy_text(error_kind, sizeof error_kind, kind_name);
  copy_text(message, sizeof message, text);
}

void raise_call_failure(const CallFailure &failure) {
  if (failure.kind == CallFailure::unwind) R_ContinueUnwind(failure.token);
  if (failure.kind == CallFailure::cancelled) {
    raise_r_interrupt();  // returns only when a handler resumed
  }
  // R/conditions.R's native_abort(message, kind, argument) signals the
  // condition of class lumaris_error_<kind>; it never returns.
  const char *message = failure.kind == CallFailure::cancelled
                            ? "the call was interrupted before it finished."
                            : failure.message;
  SEXP name = PROTECT(Rf_mkString("lumaris"));
  SEXP ns = PROTECT(R_FindNamespace(name));
  SEXP text = PROTECT(Rf_mkString(message));
  SEXP kind = PROTECT(Rf_mkString(failure.error_kind));
  SEXP argument = PROTECT(failure.argument[0] ? Rf_mkString(failure.argument) : R_NilValue);
  SEXP call = PROTECT(Rf_lang4(Rf_install("native_abort"), text, kind, argument));
  Rf_eval(call, ns);
  UNPROTECT(6);
  Rf_error("%s", message);
}

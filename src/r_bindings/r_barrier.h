// r_barrier.h: the one crossing between R and the C++ core for .Call.
//
// Two ways out of a call must never cross C++ frames: a C++ exception
// (R's frames cannot unwind it) and an R long jump (it would skip the
// destructors of the C++ objects alive). call_guarded(body) runs body()
// under the session's interrupt hook and catches every exception; R's own
// jumps out of the allocations body makes (through cpp11, which turns them
// into cpp11::unwind_exception) are caught the same way. What went wrong
// is copied into plain character buffers, every C++ object of the call is
// destroyed, and only then is R told: the jump is resumed, the interrupt
// raised as R raises its own, or a classed condition signalled through
// R/conditions.R (lumaris_error_<kind>, naming the argument).
#ifndef LUMARIS_R_BARRIER_H
#define LUMARIS_R_BARRIER_H

#include <new>
#include <stdexcept>

#include "cpp11/protect.hpp"
#include "../common/cancellation.h"
#include "../estimator/estimate.h"
#include "../r_interrupt.h"

// Why a call failed, in storage that needs no destructor (a long jump
// leaves the frame that holds it).
struct CallFailure {
  enum Kind { none, refused, memory, cancelled, unwind, internal } kind = none;
  char argument[64] = {0};
  char error_kind[32] = {0};
  char message[1024] = {0};
  SEXP token = nullptr;

  void record(Kind k, const char *arg, const char *kind_name, const char *text) noexcept;
};

// Signals the failure in R: returns only for an interrupt a handler resumed
// (then signals lumaris_error_interrupted), so it never returns at all.
[[noreturn]] void raise_call_failure(const CallFailure &failure);

template <class Body>
SEXP call_guarded(Body &&body) {
  CallFailure failure;
  SEXP result = R_NilValue;
  {
    const RInterruptScope scope;
    try {
      result = body();
    } catch (const lumaris::ArgumentError &e) {
      failure.record(CallFailure::refused, e.argument().c_str(), e.kind().c_str(), e.what());
    } catch (const cpp11::unwind_exception &e) {
      failure.kind = CallFailure::unwind;
      failure.token = e.token;
    } catch (const std::bad_alloc &) {
      failure.record(CallFailure::memory, "", "memory", "ran out of memory.");
    } catch (const Cancelled &) {
      failure.record(CallFailure::cancelled, "", "interrupted", "");
    } catch (const std::exception &e) {
      failure.record(CallFailure::internal, "", "native", e.what());
    } catch (...) {
      failure.record(CallFailure::internal, "", "native", "an unknown failure in the library.");
    }
    if (failure.kind == CallFailure::none && scope.interrupted())
      failure.record(CallFailure::cancelled, "", "interrupted", "");
  }
  if (failure.kind != CallFailure::none) raise_call_failure(failure);
  return result;
}

#endif  // LUMARIS_R_BARRIER_H

// r_interrupt.h: the R session's cancellation hook. R package glue only
// (the CMake library does not build it).
//
// While an RInterruptScope lives, the library's long loops ask R, about
// once a millisecond, whether the user has interrupted (Ctrl-C, SIGINT). R
// delivers an interrupt by a long jump, which must never cross C++ frames
// (it would skip their destructors), so the question is asked inside
// R_ToplevelExec(): the jump then ends at R_ToplevelExec's own context,
// which reports it by returning FALSE, and R's interrupt flag is cleared.
// The hook answers "stop", the library unwinds by its exception
// (Cancelled) through its exception funnel and writes nothing but its "no
// result" outputs, and the glue, once every C++ object is gone, raises the
// interrupt again with raise_r_interrupt(): R's handlers (tryCatch(interrupt
// = ), withCallingHandlers) then see it exactly as they see R's own.
//
// A time limit (setTimeLimit) that expires during the call is reported by
// R the same way and so also stops the call as an interrupt.
#ifndef LUMARIS_R_INTERRUPT_H
#define LUMARIS_R_INTERRUPT_H

#include "common/cancellation.h"

class RInterruptScope {
 public:
  RInterruptScope() noexcept;
  RInterruptScope(const RInterruptScope &) = delete;
  RInterruptScope &operator=(const RInterruptScope &) = delete;

  // True once the hook has found (and taken) a pending interrupt.
  bool interrupted() const noexcept { return interrupted_; }

 private:
  static bool interrupt_pending(void *scope);

  bool interrupted_ = false;
  const CancellationHook hook_;
  const CancellationScope scope_;  // last: installed once the hook is whole
};

// Raises the interrupt that an RInterruptScope took, as R raises its own:
// handlers for class "interrupt" run, then control returns to the top
// level. Returns only when a handler resumes. It leaves by a long jump:
// call it with no C++ object that has a destructor alive in the frames
// between the call and R.
void raise_r_interrupt();

#endif  // LUMARIS_R_INTERRUPT_H

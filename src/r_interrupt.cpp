// r_interrupt.cpp: the R session's cancellation hook (r_interrupt.h).
#include "r_interrupt.h"

#include <R.h>
#include <Rinternals.h>

// R's own way to raise a user interrupt at the point of the call, as its
// event loop does; declared by R's front-end headers, and the call the
// common C++ glue for R makes after unwinding an interrupted computation.
extern "C" void Rf_onintr(void);

namespace {

// Runs inside R_ToplevelExec: R_CheckUserInterrupt() returns normally when
// no interrupt is pending and otherwise jumps to R_ToplevelExec's context.
// No C++ object lives in this frame.
void check_interrupt(void *) { R_CheckUserInterrupt(); }

}  // namespace

RInterruptScope::RInterruptScope() noexcept
    : hook_{&RInterruptScope::interrupt_pending, this}, scope_(&hook_) {}

bool RInterruptScope::interrupt_pending(void *scope) {
  auto *self = static_cast<RInterruptScope *>(scope);
  if (!self->interrupted_ && R_ToplevelExec(check_interrupt, nullptr) == FALSE)
    self->interrupted_ = true;
  return self->interrupted_;
}

void raise_r_interrupt() { Rf_onintr(); }

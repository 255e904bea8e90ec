// cancellation.cpp: the per-thread cancellation hook and the question put
// to it (cancellation.h, cancellation_poll.h).
#include "strict_fp.h"

#include "cancellation.h"
#include "cancellation_poll.h"

namespace {

// Constant-initialised and trivially destructible: no guard on first use
// and no destructor to register for each thread.
thread_local CancellationState thread_state{nullptr, POLL_INTERVAL};

}  // namespace

CancellationState &cancellation_state() noexcept { return thread_state; }

void ask_cancellation_hook(CancellationState &state) {
  state.budget = POLL_INTERVAL;
  if (state.hook && state.hook->requested(state.hook->context)) throw Cancelled();
}

const char *Cancelled::what() const noexcept { return "lumaris: the call was cancelled"; }

CancellationScope::CancellationScope(const CancellationHook *hook) noexcept
    : previous_(thread_state.hook) {
  thread_state.hook = hook;
  thread_state.budget = POLL_INTERVAL;
}

CancellationScope::~CancellationScope() { thread_state.hook = previous_; }

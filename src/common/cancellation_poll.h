// cancellation_poll.h: the counter through which the library's long loops
// ask the calling thread's cancellation hook (cancellation.h) whether to
// stop. Internal (not installed).
//
// A loop tells its poll how much work it has just done, in units of one
// elementary update: a quotient-difference table entry, a term of a
// reciprocal-series sum, one recurrence step at one point. The units are
// counted down from POLL_INTERVAL in a per-thread budget shared by every
// loop of the call, so a long call made of many short loops is asked as
// often as one long loop; when the budget runs out the hook is asked (when
// there is one) and the budget starts again. A loop ticks once per block
// of work (a table row, a block of sums, a run of at most POLL_STEPS
// recurrence steps), never once per unit, so the count costs a subtraction
// and a branch per block and nothing else when no hook is installed.
#ifndef LUMARIS_CANCELLATION_POLL_H
#define LUMARIS_CANCELLATION_POLL_H

#include <cstdint>

#include "cancellation.h"

// Units between two questions. An update costs between a fraction of a
// nanosecond (a row entry on wide vectors) and a few nanoseconds (a
// one-point recurrence step), so 2^20 of them keep the hook's calls about a
// millisecond apart or closer, and a hook that takes a microsecond costs
// the call about a thousandth of its time.
constexpr std::int64_t POLL_INTERVAL = std::int64_t{1} << 20;

// Recurrence steps run between two ticks: a run of steps at most this long
// is one block of work, so a single long recurrence is asked as often as
// many short ones.
constexpr std::uint64_t POLL_STEPS = 4096;

struct CancellationState {
  const CancellationHook *hook;
  std::int64_t budget;  // units left before the hook is asked
};

// The calling thread's hook and budget.
CancellationState &cancellation_state() noexcept;

// Starts a new interval and asks the hook, when there is one; throws
// Cancelled when it asks to stop. Out of line: the loops inline only the
// count.
void ask_cancellation_hook(CancellationState &state);

class CancellationPoll {
 public:
  CancellationPoll() noexcept : state_(&cancellation_state()) {}

  // `work` units have been done since the last tick.
  void tick(std::uint64_t work) {
    state_->budget -= static_cast<std::int64_t>(work);
    if (state_->budget < 0) ask_cancellation_hook(*state_);
  }

 private:
  CancellationState *state_;
};

// The poll of work that must not stop: a value's own evaluation, which
// cannot throw.
struct NoPoll {
  void tick(std::uint64_t) noexcept {}
};

#endif  // LUMARIS_CANCELLATION_POLL_H

// counting_hook.h: a cancellation hook for tests that stops a call at a
// chosen question, whatever the machine's speed.
#ifndef LUMARIS_COUNTING_HOOK_H
#define LUMARIS_COUNTING_HOOK_H

#include "common/cancellation.h"

// Answers "stop" from its `stop_at`-th question on (never when 0) and
// counts the questions.
struct CountingHook {
  long stop_at = 0;
  long asked = 0;
  CancellationHook hook{&CountingHook::requested, this};

  static bool requested(void *self) {
    auto *h = static_cast<CountingHook *>(self);
    ++h->asked;
    return h->stop_at != 0 && h->asked >= h->stop_at;
  }
};

#endif  // LUMARIS_COUNTING_HOOK_H

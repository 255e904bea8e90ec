// cancellation.h: how a caller stops a long call of the library.
//
// A caller that wants to be able to stop work installs a hook for its
// thread with a CancellationScope; every loop of the library that can run
// long asks the hook, about once per POLL_INTERVAL units of work (a table
// entry, a term of a sum, one step of a recurrence at one point: well under
// a millisecond on current hardware, never once per step), whether to stop.
// When the hook says yes, the call throws Cancelled from the loop; the
// exception unwinds through the library, releasing everything it built,
// and the caller's outputs are left as they were (the C entry points
// report it as their "nothing found" outputs).
//
//   bool stop_requested(void *flag) {
//     return static_cast<std::atomic<bool> *>(flag)->load();
//   }
//   std::atomic<bool> stop{false};            // set from another thread
//   const CancellationHook hook{stop_requested, &stop};
//   CancellationScope scope(&hook);
//   try { ContinuedFraction cf(series, -1, n); } catch (const Cancelled &) { ... }
//
// Without a scope (or with a null hook) nothing is asked and the cost is a
// counter decremented once per block of work. Scopes nest: the innermost
// one of the thread is in force and the previous one returns when it ends.
// The hook runs on the calling thread, inside the library's loops: it must
// not throw and must not call back into the library.
#ifndef LUMARIS_CANCELLATION_H
#define LUMARIS_CANCELLATION_H

#include <exception>

#include "export.h"

struct CancellationHook {
  // True when the work should stop. Called with `context`.
  bool (*requested)(void *context);
  void *context;
};

// Thrown by a library call whose hook asked it to stop.
class LUMARIS_API Cancelled : public std::exception {
 public:
  const char *what() const noexcept override;
};

// Installs `hook` (or none, when null) for the calling thread until the
// scope ends. The hook must outlive the scope.
class LUMARIS_API CancellationScope {
 public:
  explicit CancellationScope(const CancellationHook *hook) noexcept;
  ~CancellationScope();
  CancellationScope(const CancellationScope &) = delete;
  CancellationScope &operator=(const CancellationScope &) = delete;

 private:
  const CancellationHook *previous_;
};

#endif  // LUMARIS_CANCELLATION_H

// host_boundary.h: the one funnel through which every entry point runs.
// Internal (not installed).
//
// A C++ exception that unwinds into R's C frames takes the R session down,
// so every entry point runs its body here: any exception, an exhausted heap
// (std::bad_alloc) and a call stopped by its cancellation hook (Cancelled)
// included, is caught and turned into the entry point's defined "nothing
// found" outputs, and the funnel says which of them ended the call, so that
// a host that can tell its user why (R, through the status variants) does
// not report a failure as a statistical "nothing found". Bodies write their
// outputs only after everything that can throw has run, so a failure never
// leaves a partial result behind (the evaluation bodies, which write their
// values in place, are the exception when they are cancelled: see
// lumaris.h).
#ifndef LUMARIS_HOST_BOUNDARY_H
#define LUMARIS_HOST_BOUNDARY_H

#include <cstddef>
#include <new>
#include <vector>

#include "../common/cancellation.h"
#include "../continued_fraction/continued_fraction.h"
#include "../common/diagonal_magnitude.h"

// How a body ended.
enum class BoundaryOutcome {
  completed,
  out_of_memory,  // std::bad_alloc: the heap (or the address space) ran out
  cancelled,      // the thread's cancellation hook asked the call to stop
  failed,         // any other exception (none is expected)
};

template <class Body, class OnFailure>
BoundaryOutcome run_at_boundary(Body &&body, OnFailure &&on_failure) noexcept {
  BoundaryOutcome outcome = BoundaryOutcome::failed;
  try {
    body();
    return BoundaryOutcome::completed;
  } catch (const Cancelled &) {
    outcome = BoundaryOutcome::cancelled;
  } catch (const std::bad_alloc &) {
    outcome = BoundaryOutcome::out_of_memory;
  } catch (...) {
  }
  on_failure();
  return outcome;
}

// A host count as a length: a negative count reads nothing.
inline std::size_t host_length(int count) noexcept {
  return count > 0 ? static_cast<std::size_t>(count) : 0;
}

// A 32-bit host degree widened with its sign: -1 becomes 2^64 - 1.
inline unsigned long long widen_degree(int degree) noexcept {
  return static_cast<unsigned long long>(static_cast<long long>(degree));
}

inline std::vector<double> copy_in(const double *values, int count) {
  const std::size_t n = host_length(count);
  return n ? std::vector<double>(values, values + n) : std::vector<double>();
}

// The assembled form of a host approximant: no power-series coefficients,
// the first |diagonal| offset values, the degree widened with its sign.
inline ContinuedFraction assemble_from_host(const double *cf_coeffs,
                                            const int *cf_coeffs_size,
                                            const double *offset_coeffs,
                                            const int *diagonal,
                                            const int *degree) {
  ContinuedFraction cf;
  cf.cf_coeffs = copy_in(cf_coeffs, *cf_coeffs_size);
  const std::size_t p = diagonal_magnitude(*diagonal);
  if (p) cf.offset_coeffs.assign(offset_coeffs, offset_coeffs + p);
  cf.diagonal = *diagonal;
  cf.degree = widen_degree(*degree);
  return cf;
}

#endif  // LUMARIS_HOST_BOUNDARY_H

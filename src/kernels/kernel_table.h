// kernel_table.h: the kernels of one instruction set, and the choice of
// the table the library runs on. Internal (not installed).
//
// Every table computes the same IEEE operations in the same order, lane by
// lane, so every table gives the same bits; they differ only in how many
// values one instruction handles. The library chooses one table, once, for
// the CPU it runs on (selected_kernels()); code that must run a particular
// table (tests, benchmarks) asks for it by name and passes it explicitly.
// There is no state to change: nothing here can be switched at run time.
//
// Adding an instruction set: one file kernels_<name>.cpp that instantiates
// the generic kernels (kernel_instances.h) for its lane width inside its
// target region, and one row in kernel_table.cpp.
#ifndef LUMARIS_KERNEL_TABLE_H
#define LUMARIS_KERNEL_TABLE_H

#include <cstddef>
#include <cstdint>

#include "../common/fraction_view.h"

struct KernelTable {
  const char *name;        // "scalar", "sse2", "avx2", "avx512"
  bool (*runs_here)();     // this CPU (and its operating system) runs it

  // out[k] = t[k] f(t[k]) for k < count, bit for bit the value's own
  // evaluation at t[k] times t[k]. Throws Cancelled when the thread's
  // cancellation hook asks it to stop (`out` is then partly written).
  void (*curve_points)(const FractionView &f, const double *t, std::size_t count,
                       double *out);

  // Index of the first of `count` candidates whose curve on the points t
  // passes the acceptance test, `count` when none does (acceptance.h).
  // May throw std::bad_alloc (the candidates' bookkeeping), and Cancelled
  // when the thread's cancellation hook asks it to stop.
  std::size_t (*first_accepted)(const FractionView &f, const std::uint64_t *terms,
                                std::size_t count, const double *t, std::size_t points);

  // One row of a band of the quotient-difference table in place (its q
  // slots [q_from, to), then q[0] = *q0 when q0 is given, then its e slots
  // [e_from, to), stored by anti-diagonal), and the known part of a block
  // of the reciprocal series' sums (series_rows.h). Their callers tick the
  // cancellation poll once per row of a band and per block.
  void (*next_qe_band)(double *q, double *e, std::size_t q_from, std::size_t e_from,
                       std::size_t to, const double *q0);
  void (*reciprocal_block_sums)(const double *c, const double *r, std::size_t from,
                                std::size_t k0, double *s);

  // The parts without a logarithm of the log-gamma differences
  // lgamma(a + m[k]) - lgamma(a), k < count, of one argument a with shift s
  // (shifted[i] = a + i, i < s; as = a + s): x[k] = m[k] / as, the
  // recurrence's product[k], the Stirling tail at as + m[k] and the series
  // of log1p(x[k]) - x[k]; and the Stirling tails' difference as a series
  // in e[k] = expm1(-r) with the terms c[0..8) (log_gamma_parts.h). Bit for
  // bit the scalar expressions.
  void (*log_gamma_parts)(const double *shifted, int s, double as, const double *m,
                          std::size_t count, double *x, double *product, double *tail,
                          double *series);
  void (*stirling_series)(const double *c, const double *e, std::size_t count, double *out);
};

// Every table this build holds, narrowest first (whether or not this CPU
// runs it).
struct KernelTableList {
  const KernelTable *const *first;
  const KernelTable *const *last;
  const KernelTable *const *begin() const noexcept { return first; }
  const KernelTable *const *end() const noexcept { return last; }
};
KernelTableList kernel_tables() noexcept;

// The table of that name if this build holds it and this CPU runs it,
// nullptr otherwise.
const KernelTable *runnable_kernels(const char *name) noexcept;

// The widest table this CPU runs, chosen on first use and never changed.
const KernelTable &selected_kernels() noexcept;

#endif  // LUMARIS_KERNEL_TABLE_H

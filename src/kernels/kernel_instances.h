// kernel_instances.h: a kernel table filled with the generic kernels for
// one lane type. Internal.
//
// Include inside the target region of the instruction set, after the
// standard headers, kernel_table.h and candidate_history.h (which a wider
// target must not recompile), and define the file's table with
// kernel_table_of.
#ifndef LUMARIS_KERNEL_INSTANCES_H
#define LUMARIS_KERNEL_INSTANCES_H

#include "acceptance.h"
#include "kernel_table.h"
#include "log_gamma_parts.h"
#include "recurrence.h"
#include "series_rows.h"

template <class L>
struct KernelInstances {
  static void curve(const FractionView &f, const double *t, std::size_t count, double *out) {
    curve_points<L>(f, t, count, out);
  }
  static std::size_t accepted(const FractionView &f, const std::uint64_t *terms, std::size_t count,
                              const double *t, std::size_t points) {
    return first_accepted<L>(f, terms, count, t, points);
  }
  static void qe_band(double *q, double *e, std::size_t q_from, std::size_t e_from,
                      std::size_t to, const double *q0) {
    next_qe_band<L>(q, e, q_from, e_from, to, q0);
  }
  static void reciprocal(const double *c, const double *r, std::size_t from, std::size_t k0,
                         double *s) {
    reciprocal_block_sums<L>(c, r, from, k0, s);
  }
  static void gamma_parts(const double *shifted, int s, double as, const double *m,
                          std::size_t count, double *x, double *product, double *tail,
                          double *series) {
    log_gamma_parts<L>(shifted, s, as, m, count, x, product, tail, series);
  }
  static void tail_series(const double *c, const double *e, std::size_t count, double *out) {
    stirling_series<L>(c, e, count, out);
  }
};

// The table of lane type L under `name`, run where `runs_here()` says so.
template <class L>
constexpr KernelTable kernel_table_of(const char *name, bool (*runs_here)()) {
  return {name,
          runs_here,
          &KernelInstances<L>::curve,
          &KernelInstances<L>::accepted,
          &KernelInstances<L>::qe_band,
          &KernelInstances<L>::reciprocal,
          &KernelInstances<L>::gamma_parts,
          &KernelInstances<L>::tail_series};
}

#endif  // LUMARIS_KERNEL_INSTANCES_H

// curve_evaluation.cpp: feeds a kernel table's curve kernel the accumulated
// grid.
//
// The grid points are formed exactly as the one-point loop forms them,
// t = t + step one addition at a time, and handed to the kernel in chunks;
// the kernel's values are bit for bit operator()(t) * t (recurrence.h), so
// the curve does not depend on the table.
#include "../common/strict_fp.h"

#include "curve_evaluation.h"

void evaluate_curve(const KernelTable &kernels, const FractionView &f, const double *t,
                    std::size_t count, double *out) {
  kernels.curve_points(f, t, count, out);
}

void evaluate_curve_on_grid(const KernelTable &kernels, const FractionView &f, double start,
                            double step, std::uint64_t points, double *out) {
  // Large enough to keep the kernels in their full blocks, small enough to
  // live on the stack.
  constexpr std::size_t CHUNK = 512;
  double t_chunk[CHUNK];
  double t = start;
  for (std::uint64_t done = 0; done < points;) {
    const std::size_t n = points - done < CHUNK ? static_cast<std::size_t>(points - done) : CHUNK;
    for (std::size_t i = 0; i < n; ++i) {
      t_chunk[i] = t;
      t = t + step;
    }
    kernels.curve_points(f, t_chunk, n, out + done);
    done += n;
  }
}

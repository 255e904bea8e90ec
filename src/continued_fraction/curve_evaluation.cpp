// curve_evaluation.cpp: picks the grid kernel for the active path and feeds
// it the accumulated grid.
//
// The grid points are formed exactly as the scalar loop forms them,
// t = t + step one addition at a time, and handed to the kernel in chunks;
// the kernel's values are bit for bit operator()(t) * t (see
// recurrence_kernel.h), so the curve does not depend on the path.
#include "strict_fp.h"

#include "curve_evaluation.h"

#include "curve_kernels.h"
#include "evaluation.h"
#include "simd_path.h"

FractionView view_of(const ContinuedFraction &cf) noexcept {
  return {cf.cf_coeffs.data(),
          fraction_terms_in_use(cf.cf_coeffs.size(), cf.offset_coeffs.size(), cf.diagonal,
                                cf.degree),
          cf.offset_coeffs.data(), cf.offset_coeffs.size(),
          cf.diagonal > 0 ? 1 : (cf.diagonal < 0 ? -1 : 0)};
}

void evaluate_curve(const FractionView &f, const double *t, std::size_t count,
                    double *out) noexcept {
  switch (active_simd_path()) {
    case SimdPath::avx512: curve_points_avx512(f, t, count, out); return;
    case SimdPath::avx2: curve_points_avx2(f, t, count, out); return;
    case SimdPath::sse2: curve_points_sse2(f, t, count, out); return;
    case SimdPath::scalar: break;
  }
  curve_points_scalar(f, t, count, out);
}

void evaluate_curve_on_grid(const FractionView &f, double start, double step,
                            std::uint64_t points, double *out) noexcept {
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
    evaluate_curve(f, t_chunk, n, out + done);
    done += n;
  }
}

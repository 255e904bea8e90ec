// quotient_difference.h: power series to continued-fraction coefficients.
// Internal to the library (not installed).
#ifndef LUMARIS_QUOTIENT_DIFFERENCE_H
#define LUMARIS_QUOTIENT_DIFFERENCE_H

#include <cstddef>
#include <vector>

#include "../kernels/kernel_table.h"

// Appends to `cf_coeffs` the N coefficients [b_0, a_1, ..., a_(N-1)] of the
// continued fraction b_0 / (1 + a_1 x / (1 + a_2 x / ...)) whose expansion
// is p_0 + p_1 x + ... + p_(N-1) x^(N-1), for the N values at `p` (N >= 1).
// The rows are computed by `kernels` (every table gives the same bits).
void quotient_difference(const double *p, std::size_t n, std::vector<double> &cf_coeffs,
                         const KernelTable &kernels = selected_kernels());

// The same coefficients produced on demand, for callers that may need only
// the first few: extend(c) computes rows of the q and e tables only as far
// as the first c coefficients need them. Every coefficient is bit for bit
// the one quotient_difference() gives. The series p (N >= 1 values) is
// read by the constructor only.
class QuotientDifferenceExpansion {
 public:
  QuotientDifferenceExpansion(const double *p, std::size_t n,
                              const KernelTable &kernels = selected_kernels());
  // Makes the first min(count, N) coefficients available.
  void extend(std::size_t count);
  // The coefficients made available so far, b_0 first.
  const std::vector<double> &coefficients() const noexcept { return out_; }

 private:
  const KernelTable *kernels_;
  std::size_t n_;
  std::size_t row_ = 1;  // the table rows q_, e_ hold
  std::vector<double> q_, e_, out_;
};

// Overload on a whole coefficient vector.
void quotient_difference(const std::vector<double> &p, std::vector<double> &cf_coeffs,
                         const KernelTable &kernels = selected_kernels());

// The first n coefficients r_0 ... r_(n-1) of 1 / (c_0 + c_1 x + ...).
std::vector<double> reciprocal_series(const std::vector<double> &c,
                                      const KernelTable &kernels = selected_kernels());

#endif  // LUMARIS_QUOTIENT_DIFFERENCE_H

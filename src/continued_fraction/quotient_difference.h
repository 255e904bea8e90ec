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
// the first few: coefficient j depends on p_0 ... p_j alone, so extend(c)
// computes only the entries of the q and e tables that the first c
// coefficients read (the triangle of the first c terms), and a later,
// longer extend only the entries the new coefficients add. Every
// coefficient is bit for bit the one quotient_difference() gives.
class QuotientDifferenceExpansion {
 public:
  // The series p_0 ... p_(N-1), N >= 1; p_0 is read here.
  QuotientDifferenceExpansion(const double *p, std::size_t n,
                              const KernelTable &kernels = selected_kernels());
  // Makes the first min(count, N) coefficients available, reading the
  // series at `p`, which must hold at least that many terms and the same
  // values as every series passed before (a longer one may have moved).
  void extend(std::size_t count, const double *p);
  // The same on the series given to the constructor.
  void extend(std::size_t count) { extend(count, p_); }
  // The coefficients made available so far, b_0 first.
  const std::vector<double> &coefficients() const noexcept { return out_; }

 private:
  const KernelTable *kernels_;
  const double *p_;
  std::size_t n_;
  // The last q and e entry computed in each row k (index k - 1): where the
  // next band of the table continues it.
  std::vector<double> last_q_, last_e_;
  std::vector<double> q_, e_, out_;  // the band being computed, and b_0, a_1, ...
};

// Overload on a whole coefficient vector.
void quotient_difference(const std::vector<double> &p, std::vector<double> &cf_coeffs,
                         const KernelTable &kernels = selected_kernels());

// The first n coefficients r_0 ... r_(n-1) of 1 / (c_0 + c_1 x + ...).
std::vector<double> reciprocal_series(const std::vector<double> &c,
                                      const KernelTable &kernels = selected_kernels());

// The same coefficients produced on demand: r_k depends on c_0 ... c_k
// alone, so extend(count) computes only r_0 ... r_(count-1), each bit for
// bit the one reciprocal_series() gives.
class ReciprocalSeries {
 public:
  // The series c_0 ... c_(n-1) (n >= 1), read in place: it must outlive
  // this object.
  ReciprocalSeries(const double *c, std::size_t n, const KernelTable &kernels = selected_kernels());
  // Makes at least min(count, n) coefficients available (whole blocks of
  // sums where the series is long enough).
  void extend(std::size_t count);
  const std::vector<double> &values() const noexcept { return r_; }

 private:
  const KernelTable *kernels_;
  const double *c_;
  std::size_t n_;
  std::vector<double> r_;
  std::size_t scanned_ = 1;       // c_1 ... c_(scanned_ - 1) looked at
  std::size_t last_nonzero_ = 0;  // the last of them that is not zero (0: none)
  std::size_t finite_ = 0;        // r_0 ... r_(finite_ - 1) are finite
};

#endif  // LUMARIS_QUOTIENT_DIFFERENCE_H

// quotient_difference.cpp: Rutishauser's quotient-difference algorithm.
//
// For a series p_0 + p_1 x + ... + p_(N-1) x^(N-1) the q and e tables are
//
//   e[0][i] = 0,
//   q[1][i] = p_(i+1) / p_i,
//   e[k][i] = (q[k][i+1] - q[k][i]) + e[k-1][i+1],
//   q[k][i] = (q[k-1][i+1] * e[k-1][i+1]) / e[k-1][i],        k >= 2,
//
// and the corresponding continued fraction is
//
//   p_0 / (1 - q[1][0] x / (1 - e[1][0] x / (1 - q[2][0] x / (1 - ...)))),
//
// that is b_0 = p_0, a_(2k-1) = -q[k][0], a_(2k) = -e[k][0].
//
// On demand, in linear memory. The textbook form fills two N x (N+1)
// tables, but only the triangle q[k][i], i <= N-2k, and e[k][i],
// i <= N-2k-1, depends on the input, every entry of it depends only on
// entries of the triangle, and the output reads only column 0. So the first
// C coefficients are those of the triangle of the first C terms, and going
// from C to C' > C terms adds one band of anti-diagonals to it: in row k the
// q entries from i = C-2k+1 and the e entries from i = C-2k to the new
// triangle's edge. Rows are computed in increasing k, each in place from
// the previous one; a row's band continues from the last q and e entry the
// row had (kept per row between extensions). The entries computed are
// exactly those of the full tables, with the same operations in the same
// order, so the output is bit for bit what the zero-filled tables give,
// however the expansion is split into extensions.
//
// Numerical notes: no divisor is tested. A zero p_i or a zero e[k][0] gives
// infinities or NaNs that flow into the coefficients unreported. The
// negations flip the sign bit only: a zero entry gives -0, a NaN stays NaN.
#include "../common/strict_fp.h"

#include "quotient_difference.h"

#include <cmath>

#include "../common/cancellation_poll.h"
#include "../kernels/series_rows.h"

// The row updates and the reciprocal series' block sums run on the kernel
// table's lanes (series_rows.h): several entries per instruction, each lane
// doing the scalar operations in the scalar order.

QuotientDifferenceExpansion::QuotientDifferenceExpansion(const double *p, std::size_t n,
                                                         const KernelTable &kernels)
    : kernels_(&kernels), p_(p), n_(n) {
  out_.push_back(p[0]);
}

void QuotientDifferenceExpansion::extend(std::size_t count, const double *p) {
  const std::size_t c_old = out_.size();
  const std::size_t c_new = count < n_ ? count : n_;
  if (c_new <= c_old) return;
  // Band slot j = 0 ... width of row k holds q[k][c_old - 2k + j] and
  // e[k][c_old - 2k + j - 1]: slot 0 the row's last entries so far (where
  // they exist), slots 1 ... width the new ones. Slots before a row's
  // column 0 hold stale values that no entry of the table reads.
  const std::size_t width = c_new - c_old;
  q_.resize(width + 1);
  e_.resize(width + 1);
  last_q_.resize(c_new / 2);
  last_e_.resize(c_new / 2);
  out_.reserve(c_new);
  double *q = q_.data();
  double *e = e_.data();
  CancellationPoll poll;
  for (std::size_t k = 1; 2 * k <= c_new; ++k) {
    poll.tick(2 * width);
    // First new slot of the row inside the table (column i >= 0).
    const std::size_t q_from = 2 * k > c_old ? 2 * k - c_old : 1;
    const std::size_t e_from = 2 * k + 1 > c_old ? 2 * k + 1 - c_old : 1;
    // q[1][i] = p_(i+1) / p_i; e[1][i] = (q[1][i+1] - q[1][i]) + e[0][i+1],
    // the "+ 0.0" of e[0][i+1] = 0 kept: it turns a -0 difference into +0.
    // Later rows from the row before. Kept in this order and grouping:
    // bit-exact.
    const double *q0 = c_old >= 2 * k ? &last_q_[k - 1] : nullptr;  // the row's entry so far
    if (k == 1) {
      for (std::size_t j = q_from; j <= width; ++j) q[j] = p[c_old - 1 + j] / p[c_old - 2 + j];
      if (q0) q[0] = *q0;
      for (std::size_t j = e_from; j <= width; ++j) e[j] = (q[j] - q[j - 1]) + 0.0;
    } else {
      kernels_->next_qe_band(q, e, q_from, e_from, width + 1, q0);
    }
    if (c_old >= 2 * k + 1) e[0] = last_e_[k - 1];
    // a_(2k-1) = -q[k][0], a_(2k) = -e[k][0], where they are new.
    if (2 * k - 1 >= c_old) out_.push_back(-q[2 * k - c_old]);
    if (2 * k >= c_old && 2 * k < c_new) out_.push_back(-e[2 * k + 1 - c_old]);
    last_q_[k - 1] = q[width];
    if (2 * k + 1 <= c_new) last_e_[k - 1] = e[width];
  }
}

void quotient_difference(const double *p, std::size_t n, std::vector<double> &cf_coeffs,
                         const KernelTable &kernels) {
  QuotientDifferenceExpansion expansion(p, n, kernels);
  expansion.extend(n);
  const std::vector<double> &c = expansion.coefficients();
  cf_coeffs.insert(cf_coeffs.end(), c.begin(), c.end());
}

void quotient_difference(const std::vector<double> &p, std::vector<double> &cf_coeffs,
                         const KernelTable &kernels) {
  quotient_difference(p.data(), p.size(), cf_coeffs, kernels);
}

// r_0 = 1 / c_0; r_k = (-s) / c_0 with s = sum_(i<k) c_(k-i) r_i summed from
// zero in increasing i. The negation comes before the division.
//
// Each sum is a chain of dependent additions, so one sum at a time runs at
// the adder's latency. The sums of RECIPROCAL_BLOCK consecutive k are
// therefore carried side by side: first over the terms whose r_i are all
// known (i < k0, the block's first k), then, as each r_k of the block is
// finished, its term is added to the later sums of the block. Every sum
// still adds its terms one by one in increasing i: bit-exact, wherever
// the blocks begin.
//
// A term whose c_(k-i) is zero and whose r_i is finite is a zero, and
// adding a zero to a sum that is +0 leaves +0 (a sum begun at +0 is +0
// until a term that is not zero comes: x + (-x) is +0 too, in the default
// rounding). So where the series ends in zeros (a histogram's series past
// its largest count: c_j = 0 for j > L), a block's first terms, those with
// k0 - i > L, and as long as their r_i are finite, are left out: the sums
// begin at +0 just after them, as they were. The sums' work then grows
// with the series' length times L, not with its square.
ReciprocalSeries::ReciprocalSeries(const double *c, std::size_t n, const KernelTable &kernels)
    : kernels_(&kernels), c_(c), n_(n) {
  r_.push_back(1.0 / c[0]);
}

void ReciprocalSeries::extend(std::size_t count) {
  const std::size_t target = count < n_ ? count : n_;
  const double *c = c_;
  CancellationPoll poll;
  while (r_.size() < target) {
    const std::size_t k0 = r_.size();
    const std::size_t width = n_ - k0 < RECIPROCAL_BLOCK ? n_ - k0 : RECIPROCAL_BLOCK;
    // The block reads c_1 ... c_(k0 + width - 1), and r_0 ... r_(k0 - 1).
    for (; scanned_ < k0 + width; ++scanned_)
      if (!(c[scanned_] == 0.0)) last_nonzero_ = scanned_;  // a NaN counts as not zero
    while (finite_ < k0 && std::fabs(r_[finite_]) < HUGE_VAL) ++finite_;
    const std::size_t zero_terms = k0 > last_nonzero_ ? k0 - last_nonzero_ : 0;
    const std::size_t from = zero_terms < finite_ ? zero_terms : finite_;
    poll.tick((k0 - from + width) * RECIPROCAL_BLOCK);
    double s[RECIPROCAL_BLOCK] = {};
    if (width == RECIPROCAL_BLOCK) {
      kernels_->reciprocal_block_sums(c, r_.data(), from, k0, s);
    } else {
      for (std::size_t i = from; i < k0; ++i) {
        const double ri = r_[i];
        const double *ck = c + (k0 - i);
        for (std::size_t j = 0; j < width; ++j) s[j] = s[j] + ck[j] * ri;
      }
    }
    r_.resize(k0 + width);
    double *r = r_.data();
    for (std::size_t j = 0; j < width; ++j) {
      r[k0 + j] = (-s[j]) / c[0];
      // Term i = k0 + j of the later sums of the block: c_(k - i) = c_(l - j).
      for (std::size_t l = j + 1; l < width; ++l) s[l] = s[l] + c[l - j] * r[k0 + j];
    }
  }
}

std::vector<double> reciprocal_series(const std::vector<double> &c,
                                      const KernelTable &kernels) {
  if (c.empty()) return {};
  ReciprocalSeries r(c.data(), c.size(), kernels);
  r.extend(c.size());
  return r.values();
}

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
// Linear memory. The textbook form fills two N x (N+1) tables, but row k
// depends on row k-1 alone, and the output reads only column 0. Only the
// triangle q[k][i], i <= N-2k, and e[k][i], i <= N-2k-1, depends on the
// input, and every entry of it depends only on entries of the triangle; the
// output entries q[k][0] (k <= N/2) and e[k][0] (k <= (N-1)/2) lie inside
// it. So the triangle is computed row by row in place in two vectors: q[i]
// is overwritten in increasing i while q[i+1], e[i] and e[i+1] still hold
// row k-1, then e[i] likewise. The entries computed are exactly those of
// the full tables, with the same operations in the same order, so the
// output is bit for bit the same as the zero-filled tables give.
//
// Numerical notes: no divisor is tested. A zero p_i or a zero e[k][0] gives
// infinities or NaNs that flow into the coefficients unreported. The
// negations flip the sign bit only: a zero entry gives -0, a NaN stays NaN.
#include "../common/strict_fp.h"

#include "quotient_difference.h"

#include "../common/cancellation_poll.h"
#include "../kernels/series_rows.h"

// The row updates and the reciprocal series' block sums run on the kernel
// table's lanes (series_rows.h): several entries per instruction, each lane
// doing the scalar operations in the scalar order.

QuotientDifferenceExpansion::QuotientDifferenceExpansion(const double *p, std::size_t n,
                                                         const KernelTable &kernels)
    : kernels_(&kernels), n_(n) {
  out_.reserve(n);
  out_.push_back(p[0]);
  if (n == 1) return;
  // Row 1 of the triangle: q[1][i] for i <= N-2, e[1][i] for i <= N-3.
  // The "+ 0.0" of e[0][i+1] is kept: it turns a -0 difference into +0.
  q_.resize(n - 1);
  e_.resize(n > 2 ? n - 2 : 0);
  for (std::size_t i = 0; i + 1 < n; ++i) q_[i] = p[i + 1] / p[i];
  for (std::size_t i = 0; i < e_.size(); ++i) e_[i] = (q_[i + 1] - q_[i]) + 0.0;
}

void QuotientDifferenceExpansion::extend(std::size_t count) {
  const std::size_t target = count < n_ ? count : n_;
  CancellationPoll poll;
  // Output index j = 1, 2, ...: a_(2k-1) = -q[k][0], a_(2k) = -e[k][0],
  // k = (j + 1) / 2. Row k is computed from row k-1 just before its first
  // output, exactly when the whole expansion would compute it.
  while (out_.size() < target) {
    const std::size_t j = out_.size();
    if (j % 2 == 0) {
      out_.push_back(-e_[0]);
      continue;
    }
    const std::size_t k = (j + 1) / 2;
    if (row_ < k) {
      // Row k in place: q[k][i], i <= N-2k, then e[k][i], i <= N-2k-1.
      // Kept in this order and grouping: bit-exact.
      const std::size_t q_len = n_ - 2 * k + 1;
      kernels_->next_q_row(q_.data(), e_.data(), q_len);
      kernels_->next_e_row(q_.data(), e_.data(), q_len - 1);
      row_ = k;
      poll.tick(2 * q_len);
    }
    out_.push_back(-q_[0]);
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
// still adds its terms one by one in increasing i: bit-exact.
std::vector<double> reciprocal_series(const std::vector<double> &c,
                                      const KernelTable &kernels) {
  const std::size_t n = c.size();
  std::vector<double> r(n);
  if (n == 0) return r;
  r[0] = 1.0 / c[0];
  CancellationPoll poll;
  for (std::size_t k0 = 1; k0 < n; k0 += RECIPROCAL_BLOCK) {
    poll.tick(k0 * RECIPROCAL_BLOCK);
    const std::size_t width = n - k0 < RECIPROCAL_BLOCK ? n - k0 : RECIPROCAL_BLOCK;
    double s[RECIPROCAL_BLOCK] = {};
    if (width == RECIPROCAL_BLOCK) {
      kernels.reciprocal_block_sums(c.data(), r.data(), k0, s);
    } else {
      for (std::size_t i = 0; i < k0; ++i) {
        const double ri = r[i];
        const double *ck = c.data() + (k0 - i);
        for (std::size_t j = 0; j < width; ++j) s[j] = s[j] + ck[j] * ri;
      }
    }
    for (std::size_t j = 0; j < width; ++j) {
      r[k0 + j] = (-s[j]) / c[0];
      // Term i = k0 + j of the later sums of the block: c_(k - i) = c_(l - j).
      for (std::size_t l = j + 1; l < width; ++l) s[l] = s[l] + c[l - j] * r[k0 + j];
    }
  }
  return r;
}

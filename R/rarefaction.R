# Interpolation below the observed sample: exact rarefaction.
#
# A subsample of m of the n observations, drawn without replacement, misses
# an item seen j times with probability C(n - j, m) / C(n, m), so its
# expected distinct count is (Hurlbert 1971; Heck, van Belle and Simberloff
# 1975)
#
#   E[S(m)] = sum_j h_j (1 - C(n - j, m) / C(n, m)),   0 <= m <= n,
#
# with h_j the number of items seen j times. The sum runs over the classes
# with h_j > 0 only (histogram_classes()), so its cost is the number of
# distinct counts, whatever the largest count is.
#
# Numerics. The binomial coefficients overflow for any real sample; their
# ratio is written as a ratio of beta functions,
#
#   C(n - j, m) / C(n, m) = B(n - j + 1, j) / B(n - m - j + 1, j),
#
# and computed as exp(lbeta(.) - lbeta(.)). R's lbeta() works with the
# log-gamma correction terms for large arguments, so the difference keeps
# its relative accuracy at sample sizes where lgamma(n) - lgamma(n - j)
# would cancel to a few digits. The miss probability p enters as 1 - p,
# taken as -expm1(log p) so that the tiny miss probabilities of small
# subsamples do not round 1 - p away.
#
# Sizes that are not whole numbers. The beta form is the gamma-function
# continuation of the binomial ratio in m: it is continuous, meets the exact
# values at whole m, and is 0 from m = n - j + 1 on, where the subsample
# cannot miss the item (the continuation's last argument n - m - j + 1
# reaches 0 there, where 1 / B is 0).

# log of C(n - j, m) / C(n, m) for each class j: the log-probability that
# a subsample of size m misses an item seen j times. -Inf where it cannot.
rarefy_log_miss <- function(n, j, m) {
  out <- rep(-Inf, length(j))
  can_miss <- n - m - j + 1 > 0
  out[can_miss] <- lbeta(n - j[can_miss] + 1, j[can_miss]) -
    lbeta(n - m - j[can_miss] + 1, j[can_miss])
  out
}

# Expected distinct count of a subsample of each size in `sizes`
# (0 <= size <= n) drawn without replacement from the sample `histogram`.
rarefy_distinct <- function(histogram, sizes) {
  cl <- histogram_classes(histogram)
  n <- attr(histogram, "sample_size")
  vapply(as.double(sizes), function(m) {
    if (m == 0) return(0)
    sum(cl$n * -expm1(rarefy_log_miss(n, cl$j, m)))
  }, double(1))
}

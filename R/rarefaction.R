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

# Sizes times classes evaluated per block in the vectorised sums below: a
# block's few matrices of doubles stay within a few megabytes whatever the
# number of sizes and classes.
RAREFY_BLOCK <- 2^18

# log of C(n - j, m) / C(n, m): the log-probability that a subsample of
# size m misses an item seen j times, for every size m (rows) and class j
# (columns). -Inf where it cannot miss it.
rarefy_log_miss <- function(n, j, m) {
  out <- matrix(-Inf, nrow = length(m), ncol = length(j))
  first <- matrix(n - j + 1, nrow = length(m), ncol = length(j), byrow = TRUE)
  jj <- matrix(j, nrow = length(m), ncol = length(j), byrow = TRUE)
  rest <- first - m
  can_miss <- rest > 0
  out[can_miss] <- lbeta(first[can_miss], jj[can_miss]) - lbeta(rest[can_miss], jj[can_miss])
  out
}

# sum_j w_j g(log miss(m, j)) for each size m, in blocks of sizes.
rarefy_sum <- function(n, j, w, sizes, g) {
  out <- double(length(sizes))
  if (length(sizes) == 0L || length(j) == 0L) return(out)
  per_block <- max(1L, RAREFY_BLOCK %/% length(j))
  for (start in seq(1L, length(sizes), by = per_block)) {
    k <- start:min(length(sizes), start + per_block - 1L)
    out[k] <- drop(g(rarefy_log_miss(n, j, sizes[k])) %*% w)
  }
  out
}

# Expected distinct count of a subsample of each size in `sizes`
# (0 <= size <= n) drawn without replacement from the sample `histogram`.
rarefy_distinct <- function(histogram, sizes) {
  cl <- histogram_classes(histogram)
  n <- attr(histogram, "sample_size")
  rarefy_sum(n, cl$j, cl$n, as.double(sizes), function(log_miss) -expm1(log_miss))
}

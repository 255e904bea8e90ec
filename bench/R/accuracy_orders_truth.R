# Truth of the Hill numbers of orders 1 and 2 at a size s (accuracy.R
# --orders): the Hill number of the expected frequency counts f_k(s) of a
# sample of size s, each of the f_k items seen k times weighing k / s:
#
#   D1(s) = exp( - sum_k f_k (k/s) log(k/s) ) = exp( log s - G / s ),
#   D2(s) = s^2 / sum_k k^2 f_k,
#
# with G = sum_k k log(k) f_k = sum_i E[X_i log X_i] (sum_k k f_k = s).
#
# Simulated under Poisson sampling, X_i ~ Poisson(s p_i): E[X_i^2] = s p_i +
# (s p_i)^2, so sum_k k^2 f_k = s + s^2 sum_i p_i^2; G summed over k.
# A real pool of N individuals with counts c_i, subsampled without
# replacement: X_i hypergeometric, E[X_i^2] = s p (1 - p) (N - s)/(N - 1) +
# (s p)^2 with p = c_i / N; G summed over k with dhyper(). s > N has no
# truth (NA). The Pitman-Yor populations have none either: the population
# is a random measure that is never drawn.

# Terms of E[X log X] beyond the mode are dropped once below this share of
# the item's mean; windows around a large mean span this many standard
# deviations either side (the mass outside is below 10^-30).
XLOGX_DROP <- 1e-16
WINDOW_SD <- 12
# Means above this are summed on a window (exp(-lambda) would underflow in
# the recursion from k = 0).
RECURSION_LIMIT <- 200

# sum_i E[X_i log X_i] for X_i ~ Poisson(lambda_i).
poisson_xlogx_sum <- function(lambda) {
  big <- lambda > RECURSION_LIMIT
  total <- 0
  # dpois(k) = dpois(k - 1) lambda / k from k = 1 (k = 1 adds 1 log 1 = 0).
  l <- lambda[!big & lambda > 0]
  t <- exp(-l) * l
  k <- 1
  while (length(l)) {
    k <- k + 1
    t <- t * l / k
    term <- t * (k * log(k))
    total <- total + sum(term)
    keep <- k <= l | term >= XLOGX_DROP * l
    l <- l[keep]
    t <- t[keep]
  }
  for (lam in lambda[big]) {
    k <- seq(max(1, floor(lam - WINDOW_SD * sqrt(lam))), ceiling(lam + WINDOW_SD * sqrt(lam)))
    total <- total + sum(stats::dpois(k, lam) * k * log(k))
  }
  total
}

# sum_i E[X_i log X_i] for X_i hypergeometric (c_i of N, s drawn), over the
# distinct counts c with their multiplicities.
hyper_xlogx_sum <- function(c_i, s) {
  N <- sum(c_i)
  tab <- table(c_i)
  counts <- as.numeric(names(tab))
  total <- 0
  for (j in seq_along(counts)) {
    c <- counts[j]
    mean <- s * c / N
    sd <- sqrt(mean * (1 - c / N) * (N - s) / max(1, N - 1))
    lo <- max(1, s - (N - c), floor(mean - WINDOW_SD * sd - 2))
    hi <- min(c, s, ceiling(mean + WINDOW_SD * sd + 2))
    if (hi < lo) next
    k <- lo:hi
    total <- total + as.numeric(tab[[j]]) * sum(stats::dhyper(k, c, N - c, s) * k * log(k))
  }
  total
}

# Hill numbers of orders 1 and 2 at each of `sizes`: a matrix, rows the
# sizes, columns "1" and "2".
hill_truth <- function(pop, sizes) {
  out <- matrix(NA_real_, length(sizes), 2L, dimnames = list(NULL, c("1", "2")))
  for (j in seq_along(sizes)) {
    s <- sizes[j]
    if (pop$kind == "poisson") {
      g <- poisson_xlogx_sum(s * pop$p)
      second <- s + s^2 * sum(pop$p^2)
    } else if (pop$kind == "pool") {
      N <- sum(pop$counts)
      if (s > N) next
      p <- pop$counts / N
      g <- hyper_xlogx_sum(pop$counts, s)
      second <- sum(s * p * (1 - p) * (N - s) / max(1, N - 1) + (s * p)^2)
    } else {
      next
    }
    out[j, ] <- c(exp(log(s) - g / s), s^2 / second)
  }
  out
}

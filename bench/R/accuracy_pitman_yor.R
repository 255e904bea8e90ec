# Pitman-Yor populations of the accuracy benchmark, drawn by the
# Chinese-restaurant construction: with i draws made on k tables (items),
# draw i + 1 opens a new table with probability (theta + k sigma) /
# (theta + i), else joins table j with probability (n_j - sigma) /
# (theta + i). The population is the random measure itself, so each sample
# comes from a population of its own.
#
# Truth (Favaro, Lijoi, Mena & Pruenster 2009, J. R. Statist. Soc. B 71,
# 993-1008, Proposition 1): given k items in n draws, the expected number
# of items at n + r draws is exactly
#
#   k + (k + theta / sigma) [ (theta + n + sigma)_r / (theta + n)_r - 1 ],
#
# with (a)_r = Gamma(a + r) / Gamma(a); the realised count of the sample
# extended is the construction run on for r more draws, which depends on k
# alone (a new table with probability (theta + k sigma) / (theta + i)).

PY_THETA <- 10

pitman_yor_population <- function(sigma, theta = PY_THETA) {
  list(name = sprintf("Pitman-Yor sigma=%g theta=%g", sigma, theta), family = "Pitman-Yor (sigma = 0.3-0.8)",
       kind = "pitman-yor", sigma = sigma, theta = theta, sizes = SIM_SIZES)
}

# The table sizes of n draws. An existing table is chosen by drawing an
# earlier draw at random (table j with probability n_j / i) and keeping it
# with probability (n_j - sigma) / n_j, which leaves it chosen with
# probability proportional to n_j - sigma.
crp_tables <- function(n, sigma, theta) {
  sizes <- integer(n)
  table_of <- integer(n)
  k <- 0L
  for (i in seq_len(n) - 1L) {
    if (stats::runif(1) * (theta + i) < theta + k * sigma) {
      k <- k + 1L
      j <- k
    } else {
      repeat {
        j <- table_of[sample.int(i, 1L)]
        if (stats::runif(1) * sizes[j] < sizes[j] - sigma) break
      }
    }
    sizes[j] <- sizes[j] + 1L
    table_of[i + 1L] <- j
  }
  sizes[seq_len(k)]
}

# The number of tables after each of `sizes` (increasing) draws, run on
# from k tables at n draws.
crp_tables_at <- function(k, n, sizes, sigma, theta) {
  out <- numeric(length(sizes))
  i <- n
  for (s in seq_along(sizes)) {
    steps <- sizes[s] - i
    if (steps > 0) {
      u <- stats::runif(steps)
      for (t in seq_len(steps)) {
        if (u[t] * (theta + i) < theta + k * sigma) k <- k + 1
        i <- i + 1
      }
    }
    out[s] <- k
  }
  out
}

pitman_yor_expected <- function(k, n, r, sigma, theta) {
  log_ratio <- lgamma(theta + n + sigma + r) - lgamma(theta + n + sigma) - lgamma(theta + n + r) + lgamma(theta + n)
  k + (k + theta / sigma) * expm1(log_ratio)
}

draw_pitman_yor <- function(pop, d, multiples) {
  n <- as.integer(d$size)
  sizes <- round(multiples * n)
  withr::with_seed(d$seed, {
    x <- crp_tables(n, pop$sigma, pop$theta)
    realised <- crp_tables_at(length(x), n, sizes, pop$sigma, pop$theta)
  })
  truth <- pitman_yor_expected(length(x), n, sizes - n, pop$sigma, pop$theta)
  list(size = sprintf("n=%g", n), x = x, truth = truth, realised = realised)
}

# The extrapolated curve of a chosen approximant, in the quantities users
# think in. With f the approximant, t f(t) is the expected number of new
# distinct items in t more samples of the observed size, so the expected
# distinct count at m times the observed sample is S_obs + (m - 1) f(m - 1).

# t f(t) for each t (0 at t = 0 exactly, where f is not evaluated); NaN for
# an invalid approximant.
approximant_new_items <- function(approximant, t) {
  t <- as.double(t)
  if (!isTRUE(approximant$is_valid)) return(rep(NaN, length(t)))
  out <- numeric(length(t))
  positive <- t != 0
  if (any(positive)) {
    f <- cf_evaluate(approximant$cf_coeffs, approximant$offset_coeffs,
                     approximant$diagonal, approximant$degree, point = t[positive])
    out[positive] <- f * t[positive]
  }
  out
}

# Expected distinct count at each multiple m >= 1 of the observed sample.
approximant_distinct <- function(approximant, distinct, multiples) {
  distinct + approximant_new_items(approximant, multiples - 1)
}

# Chao1: an asymptotic lower bound of the number of distinct items in the
# whole population (Chao 1984), in its bias-corrected form, with the
# variance and the log-normal interval of Chao (1987). With n observations,
# S_obs distinct items, f1 and f2 items seen once and twice, a = (n - 1) / n:
#
#   Chao1 = S_obs + a f1 (f1 - 1) / (2 (f2 + 1))
#
#   Var   = a f1 (f1 - 1) / (2 (f2 + 1))
#         + a^2 f1 (2 f1 - 1)^2 / (4 (f2 + 1)^2)
#         + a^2 f1^2 f2 (f1 - 1)^2 / (4 (f2 + 1)^4)              (f2 > 0)
#   Var   = a f1 (f1 - 1) / 2 + a^2 f1 (2 f1 - 1)^2 / 4
#         - a^2 f1^4 / (4 Chao1)                                  (f2 = 0)
#
#   interval: with T = Chao1 - S_obs (the unseen items) and
#   K = exp(z sqrt(log(1 + Var / T^2))), [S_obs + T / K, S_obs + T K].
#
# The interval is log-normal in T, so it never goes below S_obs. When T is 0
# (fewer than two singletons) the log-normal form has no width; the interval
# is then [S_obs, S_obs + z sqrt(Var)], the upper normal bound, so that one
# singleton still shows some uncertainty and none shows none.
#
# Chao1 is a different quantity from the curve's extrapolation: a bound for
# the whole population (an infinite sample), not the expected count of a
# sample of a given size.

chao1 <- function(histogram, level = 0.95) {
  n <- attr(histogram, "sample_size")
  s_obs <- attr(histogram, "distinct")
  f <- histogram_prefix(histogram, 2L)
  f1 <- f[1]
  f2 <- f[2]
  a <- (n - 1) / n
  unseen <- a * f1 * (f1 - 1) / (2 * (f2 + 1))
  estimate <- s_obs + unseen
  variance <- if (f2 > 0) {
    a * f1 * (f1 - 1) / (2 * (f2 + 1)) + a^2 * f1 * (2 * f1 - 1)^2 / (4 * (f2 + 1)^2) +
      a^2 * f1^2 * f2 * (f1 - 1)^2 / (4 * (f2 + 1)^4)
  } else {
    a * f1 * (f1 - 1) / 2 + a^2 * f1 * (2 * f1 - 1)^2 / 4 - a^2 * f1^4 / (4 * estimate)
  }
  variance <- max(variance, 0)
  z <- stats::qnorm((1 + level) / 2)
  if (unseen > 0) {
    K <- exp(z * sqrt(log(1 + variance / unseen^2)))
    lower <- s_obs + unseen / K
    upper <- s_obs + unseen * K
  } else {
    lower <- s_obs
    upper <- s_obs + z * sqrt(variance)
  }
  list(estimate = estimate, se = sqrt(variance), lower = lower, upper = upper, level = level)
}

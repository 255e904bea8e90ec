# Standard distinct-count extrapolations, written from their published
# formulas, for comparison with the package's estimates in accuracy.R.
#
# Both take a count histogram h (h[j] = number of distinct items seen
# exactly j times, j = 1..J) and multiples m >= 1 of the observed sample
# size n = sum(j * h[j]), and return the expected distinct count at m * n.
# With t = m - 1 the new sample has t * n draws.

# Chao, Gotelli, Hsieh, Sander, Ma, Colwell & Ellison (2014), "Rarefaction
# and extrapolation with Hill numbers", Ecological Monographs 84, 45-67,
# abundance data, order q = 0:
#
#   S(n + m*) = S_obs + f0 * [1 - (1 - f1 / (n f0 + f1))^m*],   m* = t n,
#
# with the bias-corrected Chao1 estimate of the undetected count
#
#   f0 = (n - 1)/n * f1^2 / (2 f2)        if f2 > 0,
#   f0 = (n - 1)/n * f1 (f1 - 1) / 2      if f2 = 0.
#
# The authors advise against extrapolating beyond about 2-3 times n; it is
# evaluated at every multiple here because that is what is being compared.
chao2014_distinct <- function(h, multiples) {
  j <- seq_along(h)
  n <- sum(j * h)
  s_obs <- sum(h)
  f1 <- if (length(h) >= 1) h[1] else 0
  f2 <- if (length(h) >= 2) h[2] else 0
  f0 <- if (f2 > 0) (n - 1) / n * f1^2 / (2 * f2) else (n - 1) / n * f1 * (f1 - 1) / 2
  if (f1 == 0 || f0 <= 0) return(rep(s_obs, length(multiples)))
  m_star <- (multiples - 1) * n
  # (1 - x)^m* through log1p: x is small and m* large.
  s_obs + f0 * (1 - exp(m_star * log1p(-f1 / (n * f0 + f1))))
}

# Orlitsky, Suresh & Wu (2016), "Optimal prediction of the number of unseen
# species", PNAS 113, 13283-13288: the smoothed Good-Toulmin estimator with
# binomial smoothing,
#
#   U(t) = - sum_{i >= 1} (-t)^i P(L >= i) h[i],   L ~ Binomial(k, q),
#   q = 2 / (t + 2),   k = ceiling( log_3(n t^2 / (t - 1)) / 2 ),
#
# for t > 1, and the plain Good-Toulmin series (P(L >= i) = 1) for t <= 1.
sgt_distinct <- function(h, multiples) {
  j <- seq_along(h)
  n <- sum(j * h)
  s_obs <- sum(h)
  vapply(multiples, function(m) {
    t <- m - 1
    if (t <= 0) return(s_obs)
    if (t <= 1) {
      w <- rep(1, length(h))
    } else {
      k <- ceiling(0.5 * log(n * t^2 / (t - 1), base = 3))
      w <- stats::pbinom(j - 1, k, 2 / (t + 2), lower.tail = FALSE)
    }
    # P(L >= i) = 0 past k: those terms are left out, not formed as 0 * Inf.
    use <- w > 0
    s_obs - sum((-t)^j[use] * w[use] * h[use])
  }, double(1))
}

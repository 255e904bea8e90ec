# Hill numbers of orders q = 1 and q = 2 extrapolated from a sample, written
# from their published formulas, for comparison with the package's
# predict(order = ) in accuracy.R --orders.
#
# Both take the sample's per-item counts x (n = sum(x) draws) and multiples
# M >= 1 of n, and return the Hill number expected at M n draws.
#
# Chao, Gotelli, Hsieh, Sander, Ma, Colwell & Ellison (2014), "Rarefaction
# and extrapolation with Hill numbers", Ecological Monographs 84, 45-67,
# abundance data, with m = (M - 1) n new draws:
#
#   q = 1:  exp( n/(n+m) H_obs + m/(n+m) H_hat ),
#           H_obs = - sum_i (x_i/n) log(x_i/n),  H_hat Chao-Wang-Jost's entropy;
#   q = 2:  1 / ( 1/(n+m) + ((n+m-1)/(n+m)) sum_i x_i (x_i - 1) / (n (n - 1)) ).
#
# Chao, Wang & Jost (2013), "Entropy and the species accumulation curve",
# Methods in Ecology and Evolution 4, 1091-1100:
#
#   H_hat = sum_{1 <= x_i <= n-1} (x_i/n) sum_{k=x_i}^{n-1} 1/k
#           + (f1/n) (1 - A)^(1-n) ( -log A - sum_{r=1}^{n-1} (1 - A)^r / r ),
#   A = 2 f2 / ((n - 1) f1 + 2 f2)      if f2 > 0,
#   A = 2 / ((n - 1) (f1 - 1) + 2)      if f2 = 0 and f1 > 0,
#   A = 1                               if f1 = f2 = 0 (the second term is 0).

# Chao-Wang-Jost's entropy estimate. The inner sum is digamma(n) -
# digamma(x_i). Since -log A = sum_{r >= 1} (1 - A)^r / r, the second term's
# bracket times (1 - A)^(1-n) is sum_{j >= 1} (1 - A)^j / (n - 1 + j): summed
# so, with no huge power times a cancelling difference; cut where the terms
# fall below 10^-17 of the first, the rest bounded by a geometric tail.
chao_wang_jost_entropy <- function(x) {
  x <- x[x > 0]
  n <- sum(x)
  f1 <- sum(x == 1)
  f2 <- sum(x == 2)
  seen <- x[x <= n - 1]
  first <- sum(seen / n * (digamma(n) - digamma(seen)))
  A <- if (f2 > 0) 2 * f2 / ((n - 1) * f1 + 2 * f2) else if (f1 > 0) 2 / ((n - 1) * (f1 - 1) + 2) else 1
  if (f1 == 0 || A >= 1) return(first)
  terms <- min(1e7, ceiling(40 / A))
  j <- seq_len(terms)
  tail <- sum(exp(j * log1p(-A)) / (n - 1 + j))
  tail <- tail + exp((terms + 1) * log1p(-A)) / (A * (n + terms))
  first + f1 / n * tail
}

hill1_chao2014 <- function(x, multiples) {
  x <- x[x > 0]
  n <- sum(x)
  h_obs <- -sum(x / n * log(x / n))
  h_hat <- chao_wang_jost_entropy(x)
  size <- multiples * n
  exp(n / size * h_obs + (size - n) / size * h_hat)
}

hill2_chao2014 <- function(x, multiples) {
  x <- x[x > 0]
  n <- sum(x)
  if (n < 2) return(rep(NA_real_, length(multiples)))
  concentration <- sum(x * (x - 1)) / (n * (n - 1))
  size <- multiples * n
  1 / (1 / size + (size - 1) / size * concentration)
}

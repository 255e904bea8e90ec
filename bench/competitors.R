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

# Efron & Thisted (1976), "Estimating the number of unseen species: how
# many words did Shakespeare know?", Biometrika 63, 435-447: the
# Good-Toulmin series sum_x (-1)^(x+1) t^x h[x] after Euler's
# transformation, truncated at r terms, which weights the x-th term by a
# binomial tail,
#
#   U(t) = sum_{x=1}^{r} (-1)^(x+1) t^x P(B >= x) h[x],   B ~ Binomial(r, 1/(1+t)),
#
# (t^x P(B >= x) = sum_{y=x}^{r} C(y-1, x-1) u^y with u = t/(1+t): the
# transformed series cut after u^r). r = 10, as in their tables.
ET_TERMS <- 10L

efron_thisted_distinct <- function(h, multiples, r = ET_TERMS) {
  s_obs <- sum(h)
  x <- seq_len(min(r, length(h)))
  vapply(multiples, function(m) {
    t <- m - 1
    if (t <= 0) return(s_obs)
    w <- stats::pbinom(x - 1, r, 1 / (1 + t), lower.tail = FALSE)
    s_obs + sum((-1)^(x + 1) * t^x * w * h[x])
  }, double(1))
}

# Valiant & Valiant (2017), "Estimating the unseen: improved estimators for
# entropy and other properties", J. ACM 64(6), 37: the histogram of the
# population's probabilities (how many items have probability x, on a
# geometric grid of x) that explains the sample's rare count classes best,
# by linear programming, then the distinct count it predicts.
#
# Count classes i that are frequent and isolated (fewer than sqrt(i)
# items within i +- sqrt(i)) are taken as they are, as items of probability
# i / n. The rest is fitted: on the grid x_1 < ... < x_G (ratio 1.05, from
# 1 / (n max(10, n)) to the largest fitted class over n), the item counts
# y_g >= 0 minimise
#
#   sum_i | h[i] - sum_g y_g Poisson(i; n x_g) | / sqrt(h[i] + 1)
#
# over the fitted classes and sqrt(of the largest) classes beyond, with the
# grid's probability sum_g y_g x_g equal to the mass the fitted classes
# leave; then, among the histograms within ALPHA of that optimum, the one
# with the fewest items (the second programme). The distinct count at m n
# draws is S + sum_g y_g [exp(-n x_g) - exp(-m n x_g)] (the taken classes
# are seen at any larger size). The programmes are solved by GLPK's simplex
# (Rglpk), each given at most UNSEEN_SECONDS (lpSolve cycles on some of
# these programmes); NA when Rglpk is not installed or finds no optimum.
UNSEEN_GRID_RATIO <- 1.05
UNSEEN_ALPHA <- 0.5
UNSEEN_SECONDS <- 10

# min obj'v subject to A v (dir) b, v >= 0: the optimum's value and point,
# NULL without one.
unseen_lp <- function(obj, A, dir, b) {
  out <- Rglpk::Rglpk_solve_LP(obj, A, dir, b, control = list(tm_limit = 1000 * UNSEEN_SECONDS))
  if (out$status != 0) NULL else out
}

unseen_histogram <- function(h) {
  n <- sum(seq_along(h) * h)
  J <- length(h)
  fitted <- h
  for (i in which(h > 0)) {
    w <- max(1L, i - ceiling(sqrt(i))):min(J, i + ceiling(sqrt(i)))
    if (sum(h[w]) < sqrt(i)) fitted[i] <- 0
  }
  taken_mass <- sum(seq_along(h) * (h - fitted)) / n
  top <- max(c(0L, which(fitted > 0)))
  if (top == 0L) return(list(x = numeric(0), y = numeric(0), n = n))
  f <- c(fitted[seq_len(top)], rep(0, ceiling(sqrt(top))))
  x_min <- if (h[1] > 0) 1 / (n * max(10, n)) else min(which(h > 0)) / n
  x <- x_min * UNSEEN_GRID_RATIO^(0:ceiling(log(top / n / x_min) / log(UNSEEN_GRID_RATIO)))
  G <- length(x)
  F <- length(f)
  # Variables: y_g / x_g (rescaled so that the columns are of one order),
  # then the positive and negative slack of each class.
  pois <- outer(seq_len(F), n * x, stats::dpois) / rep(x, each = F)
  slack <- diag(F)
  A <- rbind(cbind(pois, -slack, matrix(0, F, F)), cbind(-pois, matrix(0, F, F), -slack))
  b <- c(f, -f)
  eq <- c(rep(1, G), rep(0, 2 * F))   # sum y_g x_g: each rescaled column times x_g over x_g
  obj <- c(rep(0, G), 1 / sqrt(f + 1), 1 / sqrt(f + 1))
  first <- unseen_lp(obj, rbind(A, eq), c(rep("<=", 2 * F), "=="), c(b, 1 - taken_mass))
  if (is.null(first)) return(NULL)
  second <- unseen_lp(c(1 / x, rep(0, 2 * F)), rbind(A, obj, eq), c(rep("<=", 2 * F + 1), "=="),
                      c(b, first$optimum + UNSEEN_ALPHA, 1 - taken_mass))
  sol <- if (is.null(second)) first$solution else second$solution
  list(x = x, y = sol[seq_len(G)] / x, n = n)
}

unseen_distinct <- function(h, multiples) {
  if (!requireNamespace("Rglpk", quietly = TRUE)) return(rep(NA_real_, length(multiples)))
  u <- tryCatch(unseen_histogram(h), error = function(e) NULL)
  if (is.null(u)) return(rep(NA_real_, length(multiples)))
  s_obs <- sum(h)
  vapply(multiples, function(m) s_obs + sum(u$y * (exp(-u$n * u$x) - exp(-m * u$n * u$x))), double(1))
}

# The Pitman-Yor model fitted by maximum likelihood, as the package's own
# fit computes it (its internal pitman_yor_fit()), and the expected
# distinct count it predicts: S + E[new items in (m - 1) n draws]. NA where
# the sample does not identify the model.
pitman_yor_distinct <- function(h, multiples) {
  j <- which(h > 0)
  fit_py <- get0("pitman_yor_fit", envir = asNamespace("lumaris"), inherits = FALSE)
  new_items <- get0("pitman_yor_new_items", envir = asNamespace("lumaris"), inherits = FALSE)
  if (is.null(fit_py) || is.null(new_items)) return(rep(NA_real_, length(multiples)))
  py <- tryCatch(fit_py(list(j = j, n = h[j])), error = function(e) NULL)
  if (is.null(py)) return(rep(NA_real_, length(multiples)))
  sum(h) + tryCatch(new_items(py, multiples - 1), error = function(e) rep(NA_real_, length(multiples)))
}

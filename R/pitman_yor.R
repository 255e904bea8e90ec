# The two-parameter Pitman-Yor (Poisson-Dirichlet) model of a sample's
# count classes, fitted by maximum likelihood, and its prediction of the
# number of new distinct items in a larger sample.
#
# Model. Under PY(sigma, theta), 0 <= sigma < 1, theta > -sigma, a sample
# of n draws with k distinct items and h_j items seen exactly j times has
# the exchangeable partition probability (Pitman 1995)
#
#   p = prod_{i=1}^{k-1} (theta + i sigma) / (theta + 1)_{n-1}
#       * prod_j [ (1 - sigma)_{j-1} ]^{h_j},
#
# with (a)_r = Gamma(a + r) / Gamma(a) the rising factorial. Its logarithm
# is maximised over (sigma, theta) by optim() (L-BFGS-B) on the
# coordinates sigma = plogis(u), theta = -sigma + c plogis(v), with the cap
# c = PY_THETA_CAP n (see there).
#
# Prediction (Favaro, Lijoi, Mena & Prunster 2009, J. R. Statist. Soc. B
# 71, 993-1008, Proposition 1): the expected number of new distinct items
# in r more draws is
#
#   E[K_r | data] = (k + theta / sigma)
#                   * [ (theta + n + sigma)_r / (theta + n)_r - 1 ],
#
# and, as sigma -> 0 (the Dirichlet process), theta * sum_{i<r} 1 /
# (theta + n + i) = theta [psi(theta + n + r) - psi(theta + n)].
#
# A sigma near 1 is a heavy tail: new items keep coming roughly like
# r^sigma. The model knows no finite population, so it overshoots one
# that is nearly exhausted; the answer policy (see ?lumaris_fit) uses it
# only as a cross-check of the far end of the band and as the last
# resort.

# Below this sigma the Dirichlet limit is used. The rising-factorial ratio
# comes from differences of lgamma() near theta + n + r, good to about
# 1e-16 of their size, and is of the order of sigma, while the factor
# k + theta / sigma grows as 1 / sigma: at sigma = 1e-6 the product keeps
# only a few digits (and its derivatives, which the band's delta method
# takes, none). At 1e-3 the ratio keeps about ten, and the limit differs
# from the model by a share of about k sigma / theta of the new items.
PY_SIGMA_DIRICHLET <- 1e-3

# theta + sigma stays below this many times the sample size. For a sample
# of nearly all singletons the likelihood keeps rising as theta grows, and
# lgamma(theta + n) - lgamma(theta + 1) loses every digit once theta is
# far above 2^53 / n; at 10^4 n it still has about ten, and the prediction
# there is already "almost every draw is new" over the horizon's 100 n
# draws.
PY_THETA_CAP <- 1e4

# Above this theta / sigma the sum of log(theta + i sigma) is taken from
# its series in sigma / theta (see pitman_yor_fit()).
PY_RATIO_SERIES <- 1e10

# The unconstrained coordinates are kept in [-25, 25]: sigma within
# 1.4e-11 of 0 and 1 (at sigma = 1 exactly lgamma(1 - sigma) is infinite),
# theta + sigma above 1.4e-11 times the cap.
PY_BOX <- c(-25, 25)

# Fits PY(sigma, theta) to a histogram's classes list(j, n). NULL when the
# sample cannot identify it (every item seen once: the likelihood grows
# without bound as sigma -> 1; or a single distinct item).
pitman_yor_fit <- function(classes) {
  j <- classes$j
  nj <- classes$n
  k <- sum(nj)
  n <- sum(j * nj)
  if (k < 2 || n == k) return(NULL)
  cap <- PY_THETA_CAP * n
  # optim() calls these closures hundreds of times per fit: the functions
  # they use are looked up once.
  plogis <- stats::plogis
  xmin <- .Machine$double.xmin
  # (sigma, theta, theta + sigma) of p = (u, v); the gradient at the point
  # of the last value (optim() asks for both at each point) reuses them.
  last_p <- NULL
  last_q <- NULL
  last_pv <- NULL  # plogis(v) of last_p
  par_of <- function(p) {
    if (identical(p, last_p)) return(last_q)
    pl <- plogis(p)
    sigma <- pl[1]
    # theta + sigma > 0 even where plogis() underflows; kept as its own
    # number, since theta + sigma recomputed from theta may round to 0.
    tps <- max(cap * pl[2], xmin)
    last_p <<- p
    last_pv <<- pl[2]
    last_q <<- c(sigma, tps - sigma, tps)
    last_q
  }
  # sum_{i=1}^{k-1} log(theta + i sigma) and its derivatives in O(1): with
  # x = theta / sigma it is (k - 1) log sigma + lgamma(x + k) - lgamma(x + 1),
  # and sum 1 / (theta + i sigma) = [psi(x + k) - psi(x + 1)] / sigma. Past
  # x = PY_RATIO_SERIES the gamma functions lose the digits of the
  # difference, and the first terms of the series in sigma / theta are
  # exact to rounding (the next term is below (k sigma / theta)^2 k).
  rising <- function(sigma, theta, tps) {
    x1 <- tps / sigma  # x + 1
    if (sigma > 0 && x1 <= PY_RATIO_SERIES) {
      sw <- (digamma(x1 + (k - 1)) - digamma(x1)) / sigma
      x <- theta / sigma
      list(value = (k - 1) * log(sigma) + lgamma(x1 + (k - 1)) - lgamma(x1),
           sum_w = sw, sum_iw = (k - 1) / sigma - x * sw)
    } else {
      kk <- k * (k - 1) / 2
      list(value = (k - 1) * log(theta) + kk * sigma / theta,
           sum_w = (k - 1) / theta - kk * sigma / theta^2, sum_iw = kk / theta)
    }
  }
  # rising()$value alone, computed the same way.
  rising_value <- function(sigma, theta, tps) {
    x1 <- tps / sigma  # x + 1
    if (sigma > 0 && x1 <= PY_RATIO_SERIES) {
      (k - 1) * log(sigma) + lgamma(x1 + (k - 1)) - lgamma(x1)
    } else {
      kk <- k * (k - 1) / 2
      (k - 1) * log(theta) + kk * sigma / theta
    }
  }
  # Minus the log-likelihood and its gradient in (u, v).
  nll <- function(p) {
    q <- par_of(p)
    -(rising_value(q[1], q[2], q[3]) - (lgamma(q[2] + n) - lgamma(q[2] + 1)) +
        sum(nj * (lgamma(j - q[1]) - lgamma(1 - q[1]))))
  }
  grad <- function(p) {
    q <- par_of(p)
    r <- rising(q[1], q[2], q[3])
    d_theta <- r$sum_w - (digamma(q[2] + n) - digamma(q[2] + 1))
    d_sigma <- r$sum_iw - sum(nj * (digamma(j - q[1]) - digamma(1 - q[1])))
    # sigma = plogis(u), theta = -sigma + cap plogis(v).
    ds <- q[1] * (1 - q[1])
    pv <- last_pv
    -c((d_sigma - d_theta) * ds, d_theta * cap * pv * (1 - pv))
  }
  # The likelihood can be flat along a ridge (a sample of nearly all
  # singletons fits a large theta as well as a sigma near 1), where one
  # quasi-Newton run may stop far from the top. The first start is sigma =
  # 1/2 with theta = k / log(n) (roughly the Dirichlet theta of k distinct
  # items in n draws); where that run did not converge inside the box, or
  # more than half the draws were new items (the ridge's regime), two more
  # are tried and the best kept: the Dirichlet-like sigma = 0.05 with theta
  # = k^2 / (2 (n - k) + 1) (large when nearly every item is new), and the
  # heavy tail sigma = 0.9 with theta = 1.
  v <- function(theta_plus_sigma) stats::qlogis(min(theta_plus_sigma / cap, 0.5))
  starts <- list(c(0, v(0.5 + k / log(n))),
                 c(stats::qlogis(0.05), v(0.05 + k^2 / (2 * (n - k) + 1))),
                 c(stats::qlogis(0.9), v(0.9 + 1)))
  run <- function(start) {
    o <- tryCatch(stats::optim(pmin(pmax(start, PY_BOX[1]), PY_BOX[2]), nll, grad,
                               method = "L-BFGS-B", lower = PY_BOX[1], upper = PY_BOX[2],
                               control = list(factr = 1e7, maxit = 200)),
                  error = function(e) NULL)
    if (!is.null(o) && is.finite(o$value)) o
  }
  opt <- run(starts[[1]])
  settled <- !is.null(opt) && opt$convergence == 0L && all(abs(opt$par) < PY_BOX[2] - 1)
  if (!settled || k > n / 2) {
    for (start in starts[-1]) {
      o <- run(start)
      if (!is.null(o) && (is.null(opt) || o$value < opt$value)) opt <- o
    }
  }
  if (is.null(opt)) return(NULL)
  q <- par_of(opt$par)
  # The covariance of the estimate in (u, v), from the observed
  # information; NULL where the likelihood is flat or not concave there.
  H <- tryCatch(stats::optimHess(opt$par, nll, grad), error = function(e) NULL)
  vcov <- if (!is.null(H) && all(is.finite(H)) && all(diag(H) > 0)) {
    tryCatch(solve(H), error = function(e) NULL)
  }
  if (!is.null(vcov) && !(all(is.finite(vcov)) && all(diag(vcov) >= 0))) vcov <- NULL
  list(sigma = q[1], theta = q[2], k = k, n = n, loglik = -opt$value,
       par = opt$par, vcov = vcov, cap = cap)
}

# Expected number of new distinct items in t more samples of the observed
# size (r = t n more draws), for each t >= 0.
pitman_yor_new_items <- function(py, t) {
  if (is.null(py)) return(rep(NA_real_, length(t)))
  s <- py$sigma
  th <- py$theta
  n <- py$n
  r <- t * n
  if (s < PY_SIGMA_DIRICHLET) {
    return(th * (digamma(th + n + r) - digamma(th + n)))
  }
  ratio <- lgamma(th + n + s + r) - lgamma(th + n + s) - lgamma(th + n + r) + lgamma(th + n)
  (py$k + th / s) * expm1(ratio)
}

# Delta-method variance of pitman_yor_new_items() at each t, from the
# covariance of (u, v): NA where it is not known. Central differences of
# step PY_DELTA_STEP in u and v.
PY_DELTA_STEP <- 1e-4

pitman_yor_variance <- function(py, t) {
  if (is.null(py) || is.null(py$vcov)) return(rep(NA_real_, length(t)))
  at <- function(p) {
    sigma <- stats::plogis(p[1])
    tps <- max(py$cap * stats::plogis(p[2]), .Machine$double.xmin)
    pitman_yor_new_items(list(sigma = sigma, theta = tps - sigma, k = py$k, n = py$n), t)
  }
  e <- PY_DELTA_STEP
  g <- cbind((at(py$par + c(e, 0)) - at(py$par - c(e, 0))) / (2 * e),
             (at(py$par + c(0, e)) - at(py$par - c(0, e))) / (2 * e))
  rowSums((g %*% py$vcov) * g)
}

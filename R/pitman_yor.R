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
# is maximised over (sigma, theta) by optim() on unconstrained
# coordinates sigma = plogis(u), theta = -sigma + exp(v).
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

# Below this sigma the rising-factorial ratio loses its digits (the
# factor k + theta / sigma grows as the bracket shrinks), and the Dirichlet
# limit is exact to far more than that.
PY_SIGMA_DIRICHLET <- 1e-6

# Fits PY(sigma, theta) to a histogram's classes list(j, n). NULL when the
# sample cannot identify it (every item seen once: the likelihood grows
# without bound as sigma -> 1; or a single distinct item).
pitman_yor_fit <- function(classes) {
  j <- classes$j
  nj <- classes$n
  k <- sum(nj)
  n <- sum(j * nj)
  if (k < 2 || n == k) return(NULL)
  i <- seq_len(k - 1)
  # Minus the log-likelihood and its gradient in (u, v).
  par_of <- function(p) {
    sigma <- stats::plogis(p[1])
    c(sigma, -sigma + exp(p[2]))
  }
  nll <- function(p) {
    q <- par_of(p)
    -(sum(log(q[2] + i * q[1])) - (lgamma(q[2] + n) - lgamma(q[2] + 1)) +
        sum(nj * (lgamma(j - q[1]) - lgamma(1 - q[1]))))
  }
  grad <- function(p) {
    q <- par_of(p)
    w <- 1 / (q[2] + i * q[1])
    d_theta <- sum(w) - (digamma(q[2] + n) - digamma(q[2] + 1))
    d_sigma <- sum(i * w) - sum(nj * (digamma(j - q[1]) - digamma(1 - q[1])))
    # sigma = plogis(u), theta = -sigma + exp(v).
    ds <- q[1] * (1 - q[1])
    -c((d_sigma - d_theta) * ds, d_theta * exp(p[2]))
  }
  # Started from sigma = 1/2 and theta = k / log(n), roughly the Dirichlet
  # value of theta for k distinct items in n draws.
  start <- c(0, log(0.5 + k / log(n)))
  opt <- tryCatch(stats::optim(start, nll, grad, method = "BFGS",
                               control = list(reltol = 1e-10, maxit = 200)),
                  error = function(e) NULL)
  if (is.null(opt) || !is.finite(opt$value)) return(NULL)
  sigma <- stats::plogis(opt$par[1])
  list(sigma = sigma, theta = -sigma + exp(opt$par[2]), k = k, n = n,
       loglik = -opt$value)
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

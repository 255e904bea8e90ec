# The two-parameter Pitman-Yor (Poisson-Dirichlet) model of a sample's
# count classes, fitted by maximum likelihood, and its prediction of the
# number of new distinct items in a larger sample: thin wrappers of the
# library's fit (src/estimator/pitman_yor.h describes the model, the
# parameter space, sigma < 0 included, and the method).
#
# Prediction (Favaro, Lijoi, Mena & Prunster 2009, J. R. Statist. Soc. B
# 71, 993-1008, Proposition 1): the expected number of new distinct items
# in r more draws is
#
#   E[K_r | data] = (k + theta / sigma)
#                   * [ (theta + n + sigma)_r / (theta + n)_r - 1 ],
#
# and, as sigma -> 0 (the Dirichlet process), theta [psi(theta + n + r) -
# psi(theta + n)]; for sigma < 0 (N items) at most N - k. A sigma near 1
# is a heavy tail: new items keep coming roughly like r^sigma. The answer
# policy (see ?lumaris_fit) uses the model only as a cross-check of the far
# end of the band and as the last resort.

# The library's fit statuses (lumaris.h, PITMAN_YOR_*) that carry a fit,
# and the failures R reports itself.
PY_STATUS <- c("fitted", "exhausted", "uniform limit")
PY_OUT_OF_MEMORY <- 6L

# Fits PY(sigma, theta) to a histogram's classes list(j, n). NULL when the
# sample cannot identify it (every item seen once: the likelihood grows
# without bound as sigma -> 1; or a single distinct item). The list holds
# sigma, theta, k, n, loglik, species (N, Inf for sigma >= 0), the status
# and the library's record, which the predictions read.
pitman_yor_fit <- function(classes) {
  j <- as.double(classes$j)
  nj <- as.double(classes$n)
  # The record has PITMAN_YOR_FIT_SIZE (lumaris.h) values.
  out <- .C(C_c_pitman_yor_fit, j, nj, length(j), record = double(10L), status = integer(1),
            NAOK = TRUE)
  status <- out$status
  if (status == PY_OUT_OF_MEMORY) {
    lumaris_abort("the Pitman-Yor fit ran out of memory.", "lumaris_error_memory")
  }
  if (status > PY_OUT_OF_MEMORY) {
    lumaris_abort(sprintf("the library failed while fitting the Pitman-Yor model (status %d).",
                          status), "lumaris_error_native")
  }
  if (status >= length(PY_STATUS)) return(NULL)
  r <- out$record
  list(sigma = r[1], theta = r[2], species = r[4], loglik = r[5], k = r[6], n = r[7],
       status = PY_STATUS[status + 1L], record = r, status_code = status)
}

# The library's expected new items and their delta-method variance after
# t n more draws, for each t >= 0.
pitman_yor_predict <- function(py, t) {
  draws <- as.double(t) * py$n
  .C(C_c_pitman_yor_new_items, py$record, py$status_code, draws, length(draws),
     new_items = double(length(draws)), variance = double(length(draws)), NAOK = TRUE)
}

# Expected number of new distinct items in t more samples of the observed
# size (r = t n more draws), for each t >= 0.
pitman_yor_new_items <- function(py, t) {
  if (is.null(py)) return(rep(NA_real_, length(t)))
  pitman_yor_predict(py, t)$new_items
}

# Delta-method variance of pitman_yor_new_items() at each t, from the
# observed information at the fit: NA where it is not known (a fit on the
# edge of the parameter space, or a likelihood flat there).
pitman_yor_variance <- function(py, t) {
  if (is.null(py)) return(rep(NA_real_, length(t)))
  v <- pitman_yor_predict(py, t)$variance
  v[is.nan(v)] <- NA_real_
  v
}

# Bootstrap bands. The resamples come from resample_histograms()
# (R/resample.R): all B are drawn up front in the parent process, from the
# seed's own stream, so that fitting them afterwards, in blocks and on any
# number of cores, gives the same result. Each resample is fitted with the
# same settings and the same policy as the sample, up to its even-degree
# steps (see R/policy.R): one core search per setting tried.
#
# The band at a multiple m of the observed sample:
#   est_b(m)  = S_obs + (m - 1) f_b(m - 1) for each resample b with an
#               estimate (S_obs itself for an "observed" one); resamples
#               without an estimate are left out, their share is reported;
#   med, L, U = the median and the (1 - level) / 2, (1 + level) / 2
#               quantiles of est_b(m) (quantile() type 7);
#   V         = the variance of the observed distinct count. Every resample
#               has exactly S_obs distinct items, so the percentile band
#               knows nothing of how S_obs itself varies and undercovers
#               near the observed sample. Under Poisson sampling
#               Var(S_obs) = E[S(2n)] - E[S(n)], the expected number of new
#               items in one more sample of the same size, estimated by the
#               reported estimate at m = 2 minus S_obs;
#   band      = med - sqrt((med - L)^2 + z^2 V) .. med + sqrt((U - med)^2 + z^2 V),
#               z the normal quantile at (1 + level) / 2: the resampling
#               spread and the spread of S_obs added in quadrature, each
#               side separately so that a skewed band stays skewed.

# Below this share of resamples with an estimate, their median is no
# answer for a sample the policy could not fit: it would speak for the few
# resamples that happen to be easy. On simulated samples that only odd
# degrees could fit, the median of even-degree resamples was closer to the
# truth than the odd fit down to shares of 10-25%.
BOOTSTRAP_MIN_SHARE <- 0.1

# How many progress-bar steps a run is cut into, at most (each a block
# handed to the worker processes).
BOOTSTRAP_BLOCKS <- 50L

run_bootstrap <- function(h, B, seed, level, cores, progress, diagonal,
                          max_degree, method, fallback) {
  draws <- resample_histograms(h, B, seed)
  settings <- if (!is.na(max_degree)) {
    policy_settings(diagonal, max_degree, method, fallback, odd = FALSE)
  }
  fit_one <- function(hb) {
    p <- fit_sample(hb, diagonal, max_degree, method, fallback, odd = FALSE, settings = settings,
                    record = FALSE)
    a <- p$approximant
    list(status = p$status, cf_coeffs = a$cf_coeffs, offset_coeffs = a$offset_coeffs,
         diagonal = a$diagonal, degree = a$degree, is_valid = a$is_valid)
  }
  fits <- map_in_blocks(draws, fit_one, cores, progress)
  status <- vapply(fits, `[[`, "", "status")
  list(B = B, share = mean(status != "none"), level = level,
       status = status, resamples = fits, variance_observed = NA_real_)
}

# lapply(x, fun), run in blocks for the progress bar and, with cores > 1,
# each block spread over forked processes. Results are in the order of x
# whatever the number of cores.
map_in_blocks <- function(x, fun, cores, progress) {
  if (.Platform$OS.type == "windows") cores <- 1L
  n <- length(x)
  # Without a bar one block: every block costs a round of forks.
  size <- if (progress) max(ceiling(n / BOOTSTRAP_BLOCKS), if (cores > 1L) 4L * cores else 1L) else n
  blocks <- split(seq_len(n), ceiling(seq_len(n) / size))
  bar <- if (progress) utils::txtProgressBar(min = 0, max = n, style = 3)
  if (!is.null(bar)) on.exit(close(bar), add = TRUE)
  out <- vector("list", n)
  done <- 0L
  for (idx in blocks) {
    res <- if (cores > 1L) {
      parallel::mclapply(x[idx], fun, mc.cores = cores, mc.preschedule = TRUE)
    } else {
      lapply(x[idx], fun)
    }
    failed <- vapply(res, inherits, NA, "try-error") | vapply(res, is.null, NA)
    if (any(failed)) {
      lumaris_abort(sprintf("a worker process failed while fitting resample %d.", idx[which(failed)[1]]),
                    "lumaris_error_worker", "cores")
    }
    out[idx] <- res
    done <- done + length(idx)
    if (!is.null(bar)) utils::setTxtProgressBar(bar, done)
  }
  out
}

# Distinct-count estimates of every resample with an estimate, one row per
# resample, one column per multiple.
bootstrap_estimates <- function(boot, distinct, multiples) {
  ok <- boot$status != "none"
  if (!any(ok)) return(matrix(numeric(0), nrow = 0L, ncol = length(multiples)))
  resamples <- boot$resamples[ok]
  # Every resample's curve in one native call; an "observed" resample is
  # flat at the observed count.
  new_items <- approximants_new_items(resamples, multiples - 1)
  observed <- vapply(resamples, function(r) r$status == "observed", NA)
  new_items[observed, ] <- 0
  distinct + new_items
}

bootstrap_median <- function(boot, distinct, multiples) {
  est <- bootstrap_estimates(boot, distinct, multiples)
  if (nrow(est) == 0L) return(rep(NA_real_, length(multiples)))
  apply(est, 2L, stats::median)
}

# The widened percentile band (see the top of this file).
bootstrap_band <- function(boot, distinct, multiples, level) {
  est <- bootstrap_estimates(boot, distinct, multiples)
  if (nrow(est) == 0L) {
    na <- rep(NA_real_, length(multiples))
    return(list(median = na, lower = na, upper = na))
  }
  probs <- c((1 - level) / 2, 0.5, (1 + level) / 2)
  q <- apply(est, 2L, stats::quantile, probs = probs, names = FALSE, type = 7)
  q <- matrix(q, nrow = 3L)
  spread <- stats::qnorm((1 + level) / 2)^2 * boot$variance_observed
  list(median = q[2, ],
       lower = q[2, ] - sqrt((q[2, ] - q[1, ])^2 + spread),
       upper = q[2, ] + sqrt((q[3, ] - q[2, ])^2 + spread))
}

# A sample the policy could not fit gets the resamples' median when enough
# of them have an estimate, else the odd degrees (`odd_fit()` runs the
# policy with them), else nothing.
bootstrap_rescue <- function(fit, odd_fit) {
  share <- fit$bootstrap$share
  if (share >= BOOTSTRAP_MIN_SHARE) {
    fit$status <- "bootstrap"
    fit$reason <- NA_character_
    return(fit)
  }
  fit <- with_policy(fit, odd_fit())
  if (fit$status == "none") {
    fit$reason <- sprintf("%s, and only %.0f%% of the %d bootstrap resamples gave an estimate (at least %.0f%% are needed for their median)",
                          fit$reason, 100 * share, fit$bootstrap$B, 100 * BOOTSTRAP_MIN_SHARE)
  }
  fit
}

# Var(S_obs) estimated as the reported number of new items at twice the
# observed sample.
observed_variance <- function(fit) {
  v <- switch(fit$status,
    fitted = , fallback = approximant_new_items(fit$approximant, 1),
    bootstrap = bootstrap_median(fit$bootstrap, fit$distinct, 2) - fit$distinct,
    observed = 0,
    NA_real_)
  max(v, 0)
}

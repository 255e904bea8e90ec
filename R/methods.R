# S3 methods for "lumaris_fit": predict, print, summary, as.data.frame.
# Every estimate goes through the evaluation entry point: the expected
# distinct count at multiple m is S_obs + (m - 1) f(m - 1), bit for bit
# what c_calculate_continued_fraction gives for f.

DEFAULT_MULTIPLES <- c(2, 5, 10, 20, 50, 100)

#' Predict distinct counts of larger samples
#'
#' Expected number of distinct items in a sample `multiples` times the
#' size of the observed one (or of the given `sizes`), from a
#' [lumaris_fit()].
#'
#' The curve was checked (finite, non-negative, non-decreasing, concave)
#' up to `object$horizon` = 101 times the observed sample; beyond that a
#' prediction is an unchecked extrapolation, and a warning of class
#' `lumaris_warning_horizon` says so. A fit without an estimate (status
#' `"none"`) predicts `NA` and warns (class
#' `lumaris_warning_no_estimate`).
#'
#' @param object A `lumaris_fit`.
#' @param multiples Multiples of the observed sample size, each at least 1.
#' @param sizes Target sample sizes, each at least the observed sample
#'   size; used instead of `multiples` when given.
#' @param interval `"none"`, or `"confidence"` for the bootstrap band
#'   (needs a fit with `bootstrap > 0`).
#' @param level Confidence level of the band; `NULL` takes the fit's.
#' @param center `"fit"`: the estimate is the single fit's (the bootstrap
#'   median only for status `"bootstrap"`); `"median"`: the median of the
#'   bootstrap resample curves wherever there are resamples.
#' @param ... Not used.
#' @return A data frame with columns `multiple`, `sample_size` and
#'   `estimate`, and `lower` and `upper` for `interval = "confidence"`.
#'   The band is the percentile band of the resample curves around their
#'   median, widened by the variance of the observed distinct count (see
#'   [lumaris_fit()]).
#' @examples
#' fit <- lumaris_fit(butterflies)
#' predict(fit)
#' predict(fit, sizes = c(5000, 10000))
#' @export
predict.lumaris_fit <- function(object, multiples = DEFAULT_MULTIPLES, sizes = NULL,
                                interval = c("none", "confidence"), level = NULL,
                                center = c("fit", "median"), ...) {
  interval <- match_choice(interval, c("none", "confidence"), "interval")
  center <- match_choice(center, c("fit", "median"), "center")
  n <- object$sample_size
  if (!is.null(sizes)) {
    check_numeric(sizes, "sizes", finite = TRUE)
    if (any(sizes < n)) {
      lumaris_abort(sprintf("must each be at least the observed sample size, %s.", format(n)),
                    "lumaris_error_value", "sizes")
    }
    multiples <- as.double(sizes) / n
  } else {
    check_numeric(multiples, "multiples", finite = TRUE)
    if (any(multiples < 1)) {
      lumaris_abort("must each be at least 1 (the curve extrapolates beyond the observed sample).",
                    "lumaris_error_value", "multiples")
    }
    multiples <- as.double(multiples)
  }
  boot <- object$bootstrap
  if ((interval == "confidence" || center == "median") && is.null(boot)) {
    lumaris_abort(sprintf("needs bootstrap resamples; fit with bootstrap > 0 for %s.",
                          if (interval == "confidence") "a confidence band" else "their median"),
                  "lumaris_error_no_bootstrap", if (interval == "confidence") "interval" else "center")
  }
  if (!is.null(level)) level <- check_level(level, "level")
  level <- level %||% boot$level %||% 0.95
  if (object$status == "none") warn_no_estimate(object$reason)
  if (any(multiples > object$horizon)) {
    warning(structure(
      class = c("lumaris_warning_horizon", "lumaris_warning", "warning", "condition"),
      list(message = sprintf("Multiples above %s are beyond the horizon: the curve was checked only up to %s times the observed sample.",
                             format(object$horizon), format(object$horizon)),
           call = NULL)))
  }
  estimate <- if (center == "median") {
    bootstrap_median(boot, object$distinct, multiples)
  } else {
    answer_estimate(object, multiples)
  }
  out <- data.frame(multiple = multiples, sample_size = multiples * n, estimate = estimate)
  if (interval == "confidence") {
    band <- answer_band(object, multiples, level)
    out$lower <- band$lower
    out$upper <- band$upper
  }
  out
}

describe_status <- function(fit) {
  u <- fit$used
  switch(fit$status,
    fitted = sprintf("approximant of degree %d (diagonal %d, largest degree %d, %s search): the requested settings",
                     u$degree, u$diagonal, u$max_degree, u$method),
    fallback = sprintf("approximant of degree %d (diagonal %d, largest degree %d, %s search): a fallback after the requested settings failed",
                       u$degree, u$diagonal, u$max_degree, u$method),
    observed = "the observed distinct count: the sample has no singletons, so no unseen items are predicted",
    bootstrap = sprintf("median of the bootstrap resample curves (no even-degree approximant was accepted; %.0f%% of resamples gave an estimate)",
                        100 * fit$bootstrap$share),
    none = paste0("none: ", fit$reason))
}

horizon_line <- function(fit) {
  sprintf("Checked up to %s times the observed sample (sample size %s); predictions beyond it warn.",
          format(fit$horizon), format(fit$horizon * fit$sample_size, big.mark = ","))
}

#' @export
print.lumaris_fit <- function(x, ...) {
  cat("Distinct-count extrapolation (lumaris)\n")
  cat(sprintf("Sample: %s distinct items in %s observations (%s seen once)\n",
              format(x$distinct, big.mark = ","), format(x$sample_size, big.mark = ","),
              format(histogram_prefix(x$histogram, 1L), big.mark = ",")))
  cat("Estimate: ", describe_status(x), "\n", sep = "")
  cat(horizon_line(x), "\n", sep = "")
  if (!is.null(x$bootstrap)) {
    cat(sprintf("Bootstrap: %d resamples, %.1f%% with an estimate; %.0f%% band.\n",
                x$bootstrap$B, 100 * x$bootstrap$share, 100 * x$bootstrap$level))
  }
  if (x$status != "none") {
    interval <- if (is.null(x$bootstrap)) "none" else "confidence"
    p <- predict(x, multiples = DEFAULT_MULTIPLES, interval = interval)
    cat("\nExpected distinct items:\n")
    print(format_predictions(p), row.names = FALSE)
  }
  invisible(x)
}

format_predictions <- function(p) {
  p$sample_size <- format(p$sample_size, big.mark = ",", scientific = FALSE, trim = TRUE)
  for (col in intersect(c("estimate", "lower", "upper"), names(p))) p[[col]] <- round(p[[col]], 1)
  p
}

#' @export
summary.lumaris_fit <- function(object, ...) {
  interval <- if (is.null(object$bootstrap)) "none" else "confidence"
  pred <- if (object$status == "none") NULL else
    predict(object, multiples = DEFAULT_MULTIPLES, interval = interval)
  structure(list(fit = object, predictions = pred, tried = object$tried),
            class = "summary.lumaris_fit")
}

#' @export
print.summary.lumaris_fit <- function(x, ...) {
  fit <- x$fit
  s <- fit$settings
  cat("Distinct-count extrapolation (lumaris)\n\n")
  cat(sprintf("Sample size %s, %s distinct items, counts up to %s; h[1..5] = %s\n",
              format(fit$sample_size, big.mark = ","), format(fit$distinct, big.mark = ","),
              format_count(histogram_largest(fit$histogram)),
              paste(histogram_prefix(fit$histogram, min(5, histogram_largest(fit$histogram))),
                    collapse = ", ")))
  cat(sprintf("Requested: diagonal %s, largest degree %s, %s search, fallback %s\n",
              format(s$diagonal), if (is.na(s$max_degree)) "default" else format(s$max_degree),
              s$method, if (isTRUE(s$fallback)) "on" else "off"))
  cat("Status: ", fit$status, "\n", sep = "")
  cat("Estimate: ", describe_status(fit), "\n", sep = "")
  cat(horizon_line(fit), "\n", sep = "")
  if (nrow(x$tried) > 0L) {
    cat("\nSettings searched, in order (degree 0: nothing accepted):\n")
    print(x$tried, row.names = FALSE)
  }
  if (!is.null(fit$bootstrap)) {
    b <- fit$bootstrap
    cat(sprintf("\nBootstrap: %d resamples, %.1f%% with an estimate; %.0f%% band widened by Var(S_obs) = %.4g\n",
                b$B, 100 * b$share, 100 * b$level, b$variance_observed))
  }
  if (!is.null(x$predictions)) {
    cat("\nExpected distinct items:\n")
    print(format_predictions(x$predictions), row.names = FALSE)
  }
  invisible(x)
}

#' @export
as.data.frame.lumaris_fit <- function(x, row.names = NULL, optional = FALSE, ...,
                                      multiples = DEFAULT_MULTIPLES) {
  interval <- if (is.null(x$bootstrap)) "none" else "confidence"
  out <- predict(x, multiples = multiples, interval = interval)
  out$status <- rep(x$status, nrow(out))
  if (!is.null(row.names)) rownames(out) <- row.names
  out
}

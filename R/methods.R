# S3 methods for "lumaris_fit": predict, print, summary, as.data.frame.
# At and above the observed sample every number is the library's estimator
# read from the fit's state (R/estimator_native.R), bit for bit; below it,
# the exact rarefaction of the sample (R/rarefaction.R), with a band scaled
# from the band at the observed size (see band_below()).

DEFAULT_MULTIPLES <- c(2, 5, 10, 20, 50, 100)

#' Predict distinct counts of smaller and larger samples
#'
#' Expected number of distinct items in a sample of each size, from 0 to
#' beyond the observed one, with its coverage.
#'
#' @section Below, at and above the observed sample:
#' * **Below** the observed size \eqn{n}, the estimate is exact: the expected
#'   distinct count of a random subsample of size \eqn{m} drawn without
#'   replacement (rarefaction, Hurlbert 1971; Heck et al. 1975),
#'   \eqn{\sum_j h_j (1 - \binom{n-j}{m} / \binom{n}{m})}{sum_j h_j (1 - C(n-j, m) / C(n, m))},
#'   computed with
#'   log-beta functions so that it stays accurate for large samples. It
#'   depends on the histogram alone, so a fit of any status has it; sizes
#'   that are not whole numbers take the continuous (gamma-function) form.
#' * **At and above** it, the estimate and the band are the fit's estimator
#'   (see "Estimator" in [lumaris_fit()]); at \eqn{n} the estimate is the
#'   observed distinct count, so the curve is continuous there.
#' * The curves were checked (finite, non-negative, non-decreasing,
#'   concave) up to `object$horizon` = 101 times the observed sample; beyond
#'   that a prediction is an unchecked extrapolation, and a warning of class
#'   `lumaris_warning_horizon` says so. A fit without an estimate (status
#'   `"none"`) predicts `NA` at and above the observed size and warns
#'   (class `lumaris_warning_no_estimate`).
#'
#' @section The band below the observed sample:
#' Below the observed size the band shrinks with the variation of the
#' distinct count of a subsample: under Poisson sampling its variance at
#' size \eqn{m} is \eqn{V(m) = E[S(2m)] - E[S(m)]}, the expected number of
#' new items in a second sample of the same size. The half-width of the
#' band's upper end at \eqn{n} is multiplied by \eqn{\sqrt{V(m)/V(n)}}{sqrt(V(m) /
#' V(n))} on both sides, so the band closes at size 0 and its upper end is
#' continuous at \eqn{n}; its lower end rises to the observed count there
#' (no larger sample is expected to show fewer items), while a smaller
#' sample can show fewer or more. Where the curve
#' predicts no new items at \eqn{2n} (\eqn{V(n) = 0}) the factor is
#' \eqn{m/n}. The band is kept within \eqn{[0, m]}.
#'
#' @section Coverage:
#' At and below the observed size, the `coverage` column is
#' [sample_coverage()]: exact below it, the Good-Turing estimate with Chao
#' and Jost's (2012) correction at it. Above it, it is the coverage of the
#' reported curve, \eqn{1 - E'(m)/n}: the chance that the next draw is of
#' an item already seen, from the same curve as the estimate.
#'
#' @param object A `lumaris_fit`.
#' @param multiples Multiples of the observed sample size, each at least 0
#'   (below 1: a subsample); by default 2, 5, 10, 20, 50 and 100.
#' @param sizes Target sample sizes, each at least 0; used instead of
#'   `multiples` when given.
#' @param interval `"none"`, or `"confidence"` for the band (needs a fit
#'   with `bootstrap > 0`). When `level` is given and `interval` is not, the
#'   band is given.
#' @param level Confidence level of the band; `NULL` takes the fit's.
#' @param center `"fit"`: the estimate; `"median"`: the resampled fits'
#'   median \eqn{R(m)} alone (below the observed size the estimate is exact
#'   either way). The band is widened where needed to hold it.
#' @param ... Must be empty: a misspelt argument is an error (class
#'   `lumaris_error_argument`), never silently ignored.
#' @return A data frame (of class `lumaris_prediction`, which prints
#'   sample sizes in full) with columns `multiple`, `sample_size` and
#'   `estimate`, `lower` and `upper` for `interval = "confidence"`, and
#'   `coverage`.
#' @examples
#' fit <- lumaris_fit(butterflies)
#' predict(fit)
#' # The whole curve: a subsample of half the specimens, the sample, larger samples
#' predict(fit, multiples = c(0, 0.5, 1, 2, 10))
#' predict(fit, sizes = c(500, 5000, 10000), level = 0.8)
#' @export
predict.lumaris_fit <- function(object, multiples = DEFAULT_MULTIPLES, sizes = NULL,
                                interval = c("none", "confidence"), level = NULL,
                                center = c("fit", "median"), ...) {
  check_dots_empty(...)
  if (missing(interval) && !is.null(level)) interval <- "confidence"
  interval <- match_choice(interval, c("none", "confidence"), "interval")
  center <- match_choice(center, c("fit", "median"), "center")
  if (is.null(object$state)) {
    lumaris_abort("is not a fit made by lumaris_fit().", "lumaris_error_type", "object")
  }
  n <- object$sample_size
  if (!is.null(sizes)) {
    check_sizes(sizes, "sizes")
    sizes <- as.double(sizes)
    multiples <- sizes / n
  } else {
    check_sizes(multiples, "multiples")
    multiples <- as.double(multiples)
    sizes <- multiples * n
  }
  check_prediction_memory(length(multiples))
  boot <- object$bootstrap
  if (interval == "confidence" && is.null(boot)) {
    lumaris_abort("needs bootstrap resamples; fit with bootstrap > 0 for a confidence band.",
                  "lumaris_error_no_bootstrap", "interval")
  }
  if (!is.null(level)) level <- check_level(level, "level")
  level <- level %||% boot$level %||% 0.95
  above <- multiples >= 1
  if (object$status == "none" && any(above)) warn_no_estimate(object$reason)
  if (any(multiples > object$horizon)) {
    lumaris_warn(sprintf("Multiples above %s are beyond the horizon: the curve was checked only up to %s times the observed sample.",
                         format(object$horizon), format(object$horizon)),
                 "lumaris_warning_horizon")
  }
  banded <- interval == "confidence"
  ahead <- estimator_predict(object$state, multiples[above], if (banded) level else double(0))
  estimate <- double(length(multiples))
  estimate[above] <- if (center == "median") ahead$resampled else ahead$estimate
  estimate[!above] <- rarefy_distinct(object$histogram, sizes[!above])
  out <- data.frame(multiple = multiples, sample_size = sizes, estimate = estimate)
  if (banded) {
    lower <- upper <- double(length(multiples))
    lower[above] <- pmin(ahead$lower[, 1], estimate[above])
    upper[above] <- pmax(ahead$upper[, 1], estimate[above])
    if (any(!above)) {
      band <- band_below(object, sizes[!above], estimate[!above], level)
      lower[!above] <- band$lower
      upper[!above] <- band$upper
    }
    out$lower <- lower
    out$upper <- upper
  }
  coverage <- double(length(multiples))
  coverage[above] <- ahead$coverage
  at_or_below <- multiples <= 1
  coverage[at_or_below] <- coverage_at(object$histogram, sizes[at_or_below])
  out$coverage <- coverage
  new_prediction(out)
}

# Sizes one predict() call may ask for: the library holds a few numbers per
# size and level, R a data frame of them; beyond this the call is refused
# before anything is allocated (ask in pieces instead).
PREDICT_MAX_SIZES <- 1e7

check_prediction_memory <- function(k) {
  if (k > getOption("lumaris.predict_max_sizes", PREDICT_MAX_SIZES)) {
    lumaris_abort(sprintf("asks for %s sizes; at most %s are predicted in one call (option lumaris.predict_max_sizes): predict in pieces.",
                          format(k, big.mark = ","),
                          format(getOption("lumaris.predict_max_sizes", PREDICT_MAX_SIZES),
                                 big.mark = ",", scientific = FALSE)),
                  "lumaris_error_memory", "sizes")
  }
}

# The band below the observed size n (see "The band below the observed
# sample" in ?predict.lumaris_fit): the upper half-width at n, on both
# sides, scaled by
# sqrt(V(m) / V(n)), V(m) = E[S(2m)] - E[S(m)] from the curve (exact for
# 2m < n, the estimate above), or by m / n when V(n) is 0.
band_below <- function(fit, sizes, estimate, level) {
  n <- fit$sample_size
  twice <- 2 * sizes
  inside <- twice < n
  at <- estimator_predict(fit$state, c(1, 2, twice[!inside] / n), level)
  half <- max(at$upper[1, 1] - fit$distinct, 0)
  e_twice <- double(length(sizes))
  e_twice[inside] <- rarefy_distinct(fit$histogram, twice[inside])
  e_twice[!inside] <- at$estimate[-(1:2)]
  v_n <- at$estimate[2] - fit$distinct
  scale <- if (is.finite(v_n) && v_n > 0) sqrt(pmax(e_twice - estimate, 0) / v_n) else sizes / n
  lower <- estimate - half * scale
  upper <- estimate + half * scale
  list(lower = pmin(pmax(lower, 0), estimate), upper = pmax(pmin(upper, sizes), estimate))
}

# Methods whose `...` exists only for the generic's sake: an argument that
# lands there was misspelt or belongs elsewhere, and ignoring it would
# silently give an answer to a different question.
check_dots_empty <- function(...) {
  if (...length() == 0L) return(invisible())
  exprs <- as.list(substitute(list(...)))[-1L]
  nms <- names(exprs) %||% rep("", length(exprs))
  shown <- ifelse(nzchar(nms), nms, vapply(exprs, function(e) deparse(e)[1], ""))
  lumaris_abort(sprintf("%s: %s %s not an argument of this method (misspelt?).",
                        if (length(shown) == 1L) "Unknown argument" else "Unknown arguments",
                        paste0("`", shown, "`", collapse = ", "),
                        if (length(shown) == 1L) "is" else "are"),
                "lumaris_error_argument", call = sys.call(-1))
}

describe_status <- function(fit) {
  r <- fit$resampled
  # sigma < 0: the model of a finite population of N = theta / -sigma items.
  items <- if (!is.null(fit$model) && is.finite(fit$model$sigma) && fit$model$sigma < 0) {
    sprintf(": %s items in all", format_count(round(fit$model$theta / -fit$model$sigma)))
  } else ""
  switch(fit$status,
    combined = sprintf("median of %d resampled fits (%.0f%% with a prediction)%s",
                       r$resamples, 100 * r$share,
                       if (is.null(fit$model)) "; the model is not identified" else
                         sprintf(", combined with the Pitman-Yor model (sigma %.3g, theta %.4g%s)",
                                 fit$model$sigma, fit$model$theta, items)),
    model = sprintf("the Pitman-Yor model fitted by maximum likelihood (sigma %.3g, theta %.4g%s): no resampled fit has a prediction",
                    fit$model$sigma, fit$model$theta, items),
    observed = "the observed distinct count: the sample has no singletons, so no unseen items are predicted",
    none = paste0("none: ", fit$reason))
}

# The components of the estimate at `multiples`: the resampled fits'
# median, the model and its share, as the library combines them.
estimate_components <- function(fit, multiples = DEFAULT_MULTIPLES) {
  p <- estimator_predict(fit$state, multiples)
  data.frame(multiple = multiples, resampled = p$resampled, model = p$model,
             model_share = p$model_weight, estimate = p$estimate)
}

format_components <- function(comp) {
  comp$resampled <- round(comp$resampled, 1)
  comp$model <- round(comp$model, 1)
  comp$model_share <- sprintf("%.0f%%", 100 * comp$model_share)
  comp$estimate <- round(comp$estimate, 1)
  comp
}

horizon_line <- function(fit) {
  sprintf("Checked up to %s times the observed sample (sample size %s); predictions beyond it warn.",
          format(fit$horizon), format(fit$horizon * fit$sample_size, big.mark = ","))
}

#' Print and summarise a fit
#'
#' `print()` states the sample, what produced the estimate, the horizon and
#' the expected distinct counts at 2 to 100 times the observed sample.
#' `summary()` adds the settings searched, the bootstrap, the estimated
#' coverage of the observed sample and, as a separate quantity, the Chao1
#' lower bound of the number of distinct items in the whole population.
#'
#' @section Chao1 is not the curve:
#' Chao1 (Chao 1984; bias-corrected, with the log-normal interval of Chao
#' 1987) bounds from below the number of distinct items the population
#' holds, which an infinite sample would show:
#' \eqn{S_{obs} + \frac{n-1}{n} \frac{f_1 (f_1 - 1)}{2 (f_2 + 1)}}{S_obs + (n - 1) / n * f1 (f1 - 1) / (2 (f2 + 1))}.
#' It is
#' not the expected count of a sample of any size, and it does not come
#' from the fitted curve; it is shown beside the curve's estimates because
#' users of richness estimators expect it, and because a curve far above
#' it at the horizon is worth a second look. Its interval never goes below
#' the observed count; with fewer than two singletons (no unseen item
#' estimated) it is the observed count up to the upper normal bound.
#'
#' @param x,object A `lumaris_fit` (or, for `print()`, its summary).
#' @param level Confidence level of the Chao1 interval; `NULL` takes the
#'   fit's bootstrap level, else 0.95.
#' @param ... Must be empty (class `lumaris_error_argument` otherwise).
#' @return `print()`: `x`, invisibly. `summary()`: an object of class
#'   `summary.lumaris_fit`, a list with `fit`, `predictions` (or `NULL`
#'   without an estimate), `tried`, `coverage` (of the observed sample) and
#'   `chao1` (a list with `estimate`, `se`, `lower`, `upper`, `level`).
#' @examples
#' fit <- lumaris_fit(butterflies)
#' fit
#' summary(fit)
#' summary(fit)$chao1
#' @export
print.lumaris_fit <- function(x, ...) {
  check_dots_empty(...)
  cat("Distinct-count extrapolation (lumaris)\n")
  cat(sprintf("Sample: %s distinct items in %s observations (%s seen once)\n",
              format_count(x$distinct), format_count(x$sample_size),
              format_count(histogram_prefix(x$histogram, 1L))))
  cat("Estimate: ", describe_status(x), "\n", sep = "")
  if (x$status %in% c("combined", "model")) {
    comp <- estimate_components(x, c(2, 10, 100))
    cat(sprintf("Model's share: %s at 2, 10 and 100 times the sample.\n",
                paste(sprintf("%.0f%%", 100 * comp$model_share), collapse = ", ")))
  }
  cat(horizon_line(x), "\n", sep = "")
  if (!is.null(x$bootstrap)) {
    cat(sprintf("Band: %d resamples (seed %d), %.1f%% with a prediction; %.0f%% level.\n",
                x$bootstrap$B, x$bootstrap$seed, 100 * x$bootstrap$share, 100 * x$bootstrap$level))
  } else {
    cat("Band: none (bootstrap = 0).\n")
  }
  if (x$status != "none") {
    interval <- if (is.null(x$bootstrap)) "none" else "confidence"
    p <- predict(x, multiples = DEFAULT_MULTIPLES, interval = interval)
    cat("\nExpected distinct items:\n")
    print(format_predictions(p), row.names = FALSE)
  }
  invisible(x)
}

# Whole counts with thousands separators, never in scientific notation.
format_count <- function(x) {
  format(x, big.mark = ",", scientific = FALSE, trim = TRUE, drop0trailing = TRUE)
}

format_predictions <- function(p) {
  p$sample_size <- format_count(p$sample_size)
  for (col in intersect(c("estimate", "lower", "upper"), names(p))) p[[col]] <- round(p[[col]], 1)
  if (!is.null(p$coverage)) p$coverage <- round(p$coverage, 4)
  p
}

#' @rdname print.lumaris_fit
#' @export
summary.lumaris_fit <- function(object, level = NULL, ...) {
  check_dots_empty(...)
  if (!is.null(level)) level <- check_level(level, "level")
  level <- level %||% object$bootstrap$level %||% 0.95
  interval <- if (is.null(object$bootstrap)) "none" else "confidence"
  pred <- if (object$status == "none") NULL else
    predict(object, multiples = DEFAULT_MULTIPLES, interval = interval)
  comp <- if (object$status %in% c("combined", "model")) estimate_components(object)
  structure(list(fit = object, predictions = pred, components = comp, tried = object$tried,
                 coverage = coverage_at(object$histogram, object$sample_size),
                 chao1 = chao1(object$histogram, level)),
            class = "summary.lumaris_fit")
}

#' @rdname print.lumaris_fit
#' @export
print.summary.lumaris_fit <- function(x, ...) {
  check_dots_empty(...)
  fit <- x$fit
  s <- fit$settings
  cat("Distinct-count extrapolation (lumaris)\n\n")
  cat(sprintf("Sample size %s, %s distinct items, counts up to %s; h[1..5] = %s\n",
              format_count(fit$sample_size), format_count(fit$distinct),
              format_count(histogram_largest(fit$histogram)),
              paste(format_count(histogram_prefix(fit$histogram, 5L)), collapse = ", ")))
  cat(sprintf("Coverage of the sample: %.4f (Good-Turing, Chao-Jost corrected)\n", x$coverage))
  cat(sprintf("Requested: diagonal %s, largest degree %s, %s search, fallback %s\n",
              format(s$diagonal), if (is.na(s$max_degree)) "default" else format(s$max_degree),
              s$method, if (isTRUE(s$fallback)) "on" else "off"))
  cat("Status: ", fit$status, "\n", sep = "")
  cat("Estimate: ", describe_status(fit), "\n", sep = "")
  cat(horizon_line(fit), "\n", sep = "")
  if (nrow(x$tried) > 0L) {
    cat("\nCandidates: each setting of the ladder on the sample (degree 0: nothing accepted):\n")
    print(x$tried, row.names = FALSE)
  }
  if (!is.null(x$components)) {
    cat("\nComponents of the estimate (resampled fits' median, model, the model's share):\n")
    print(format_components(x$components), row.names = FALSE)
  }
  if (!is.null(fit$bootstrap)) {
    b <- fit$bootstrap
    cat(sprintf("\nBand: %d resamples (seed %d), %.1f%% with a prediction; %.0f%% level; Var(S_obs) = %.4g\n",
                b$B, b$seed, 100 * b$share, 100 * b$level, fit$observed_variance))
  } else {
    cat("\nBand: none (bootstrap = 0).\n")
  }
  if (!is.null(x$predictions)) {
    cat("\nExpected distinct items:\n")
    print(format_predictions(x$predictions), row.names = FALSE)
  }
  ch <- x$chao1
  cat(sprintf("\nA different quantity: Chao1 lower bound of the distinct items in the whole population\n(not a sample size on the curve): %.1f, %.0f%% interval %.1f to %.1f\n",
              ch$estimate, 100 * ch$level, ch$lower, ch$upper))
  invisible(x)
}

#' @export
as.data.frame.lumaris_fit <- function(x, row.names = NULL, optional = FALSE, ...,
                                      multiples = DEFAULT_MULTIPLES, stringsAsFactors = FALSE) {
  # data.frame() passes `stringsAsFactors` to the method of a list-like
  # column; it has nothing to convert here.
  check_dots_empty(...)
  interval <- if (is.null(x$bootstrap)) "none" else "confidence"
  out <- predict(x, multiples = multiples, interval = interval)
  out$status <- rep(x$status, nrow(out))
  if (!is.null(row.names)) rownames(out) <- row.names
  out
}

# S3 methods for "lumaris_fit": predict, print, summary, as.data.frame.
# Every number is the core's answer read through the fit's external pointer
# (R/estimator_native.R), bit for bit, below, at and above the sample; R
# only lays the answers out.

DEFAULT_MULTIPLES <- c(2, 5, 10, 20, 50, 100)

#' Predict distinct counts of smaller and larger samples
#'
#' Expected number of distinct items in a sample of each size, from 0 to
#' beyond the observed one, with its coverage.
#'
#' @section Below, at and above the observed sample:
#' * **Below** the observed size \eqn{n}, the estimate is exact: the expected
#'   distinct count of a random subsample of size \eqn{M} drawn without
#'   replacement (rarefaction, Hurlbert 1971; Heck et al. 1975),
#'   \eqn{\sum_j h_j (1 - \binom{n-j}{M} / \binom{n}{M})}{sum_j h_j (1 - C(n-j, M) / C(n, M))},
#'   in its gamma-function continuation for sizes that are not whole. It
#'   depends on the histogram alone, so a fit of any status has it.
#' * **At and above** it, the estimate is the fit's curve (see "Estimator"
#'   in [lumaris_fit()]): \eqn{S} at \eqn{n}, its slope continuous there.
#' * The curves were checked up to `object$horizon` = 101 times the
#'   observed sample; beyond that a prediction is an unchecked
#'   extrapolation, and a warning of class `lumaris_warning_horizon` says
#'   so. A fit without an estimate (status `"none"`) predicts `NA` at and
#'   above the observed size and warns (class
#'   `lumaris_warning_no_estimate`).
#'
#' @section Two intervals:
#' * `"confidence"`: for the population's expected distinct count at the
#'   size, \eqn{E(M)}. It straddles the observed count at \eqn{n}.
#' * `"prediction"`: for the count this sample, extended to the size by
#'   further draws (or subsampled to it), will show. It is exactly
#'   \eqn{[S, S]} at \eqn{n}, never below \eqn{S} above it and never above
#'   \eqn{S} below it.
#'
#' Both are the core's, formulas in "Estimator" of [lumaris_fit()].
#'
#' @section Coverage:
#' The `coverage` column is the chance that the next draw is of an item
#' already seen: \eqn{1 - D(M)}, \eqn{D} the reported curve's slope per
#' draw, continuous through the observed size and non-decreasing.
#'
#' @param object A `lumaris_fit`.
#' @param multiples Multiples of the observed sample size, each at least 0
#'   (below 1: a subsample); by default 2, 5, 10, 20, 50 and 100.
#' @param sizes Target sample sizes, each at least 0; used instead of
#'   `multiples` when given.
#' @param interval `"none"`, `"confidence"` or `"prediction"` (see "Two
#'   intervals"; either needs a fit with `bootstrap > 0`). When `level` is
#'   given and `interval` is not, the confidence interval is given.
#' @param level Level of the interval; `NULL` takes the fit's.
#' @param center `"fit"`: the estimate; `"median"`: the resampled fits'
#'   median \eqn{R(m)} alone (below the observed size the estimate is exact
#'   either way). The band is widened where needed to hold it.
#' @param order Orders of diversity \eqn{q} (any of 0, 1, 2): 0 the
#'   distinct count, 1 the exponential of Shannon entropy, 2 the inverse
#'   Simpson concentration (see "Diversity of order q"). Given, the result
#'   has an `order` column first and one block of rows per order; its order
#'   0 rows are the numbers `predict()` gives without `order`. `NULL` (the
#'   default): the distinct count, without the column.
#' @param ... Must be empty: a misspelt argument is an error (class
#'   `lumaris_error_argument`), never silently ignored.
#' @section Diversity of order q:
#' Orders 1 and 2 are Hill numbers: interpolated below the sample (the
#' expected frequency counts of a random subsample, Chao et al. 2014), the
#' sample's own value at it, extrapolated above it (order 2 in closed form;
#' order 1 from the entropy of Chao, Wang and Jost 2013, approached as
#' \eqn{1/M}). Their confidence band (of the Hill number of the
#' population's expected frequency counts at the size) carries the
#' spread of the sample's counts drawn again (each item Poisson of its
#' count, as many times as the fit's `bootstrap`) and the extrapolation's
#' error, taken in
#' proportion to how far the estimate has moved from the sample's own
#' value, with a Student quantile; its constants were chosen on the
#' accuracy benchmark's simulated and real populations. Their prediction
#' interval is for the Hill number the sample itself, extended by further
#' draws (or subsampled), will show: exactly the sample's own value at its
#' size, the subsample's noise below it (never above the sample's value),
#' and above it the extrapolation's error and the further draws' noise. The
#' limits are [lumaris_asymptote()]'s. For incidence data the sizes are
#' sampling units.
#' @return A data frame (of class `lumaris_prediction`, which prints
#'   sample sizes in full) with columns `multiple`, `sample_size` and
#'   `estimate`, `lower` and `upper` with an interval, and `coverage`; its
#'   attribute `interval` says which interval `lower` and `upper` are.
#' @examples
#' fit <- lumaris_fit(butterflies)
#' predict(fit)
#' # The whole curve: a subsample of half the specimens, the sample, larger samples
#' predict(fit, multiples = c(0, 0.5, 1, 2, 10))
#' predict(fit, sizes = c(500, 5000, 10000), level = 0.8)
#' predict(fit, multiples = c(0.5, 1, 2), interval = "prediction")
#' # Diversity of orders 0, 1 and 2 with their confidence bands
#' predict(fit, multiples = c(0.5, 1, 2), order = 0:2, interval = "confidence")
#' predict(fit, multiples = c(0.5, 1, 2), order = 1:2, interval = "prediction")
#' @export
predict.lumaris_fit <- function(object, multiples = DEFAULT_MULTIPLES, sizes = NULL,
                                interval = c("none", "confidence", "prediction"), level = NULL,
                                center = c("fit", "median"), ..., order = NULL) {
  check_dots_empty(...)
  if (missing(interval) && !is.null(level)) interval <- "confidence"
  interval <- match_choice(interval, c("none", "confidence", "prediction"), "interval")
  center <- match_choice(center, c("fit", "median"), "center")
  orders <- if (is.null(order)) 0L else check_orders(order)
  object <- live_fit(object)
  if (!is.null(sizes)) {
    check_sizes(sizes, "sizes")
    at <- sizes
    scale <- "sizes"
  } else {
    check_sizes(multiples, "multiples")
    at <- multiples
    scale <- "multiples"
  }
  boot <- object$bootstrap
  if (interval != "none" && is.null(boot)) {
    lumaris_abort(sprintf("needs bootstrap resamples; fit with bootstrap > 0 for a %s interval.",
                          interval),
                  "lumaris_error_no_bootstrap", "interval")
  }
  if (!is.null(level)) level <- check_level(level, "level")
  level <- level %||% boot$level %||% core_constant("level")
  blocks <- lapply(orders, function(q) {
    p <- estimator_predict(object, at, scale, level, interval, q)
    estimate <- p$estimate
    # The resampled fits' median alone from the sample on (below it the
    # estimate is exact either way); the interval widened to hold it. Only
    # the distinct count has resampled fits.
    median <- center == "median" & p$multiple >= 1 & q == 0L
    estimate[median] <- p$resampled[median]
    out <- data.frame(multiple = p$multiple, sample_size = p$size, estimate = estimate)
    if (interval != "none") {
      out$lower <- pmin(p$lower[, 1], estimate)
      out$upper <- pmax(p$upper[, 1], estimate)
    }
    out$coverage <- p$coverage
    if (!is.null(order)) out <- cbind(order = rep(q, nrow(out)), out)
    out
  })
  multiple <- blocks[[1]]$multiple
  if (object$status == "none" && any(multiple >= 1) && any(orders == 0L)) {
    warn_no_estimate(object$reason)
  }
  if (any(multiple > object$horizon, na.rm = TRUE)) {
    lumaris_warn(sprintf("Multiples above %s are beyond the horizon: the curve was checked only up to %s times the observed sample.",
                         format(object$horizon), format(object$horizon)),
                 "lumaris_warning_horizon")
  }
  out <- if (length(blocks) == 1L) blocks[[1]] else do.call(rbind, blocks)
  rownames(out) <- NULL
  new_prediction(out, interval)
}

# Orders of diversity: a non-empty vector of distinct values among 0, 1, 2.
check_orders <- function(order) {
  check_numeric(order, "order", finite = TRUE)
  if (any(!order %in% 0:2)) {
    lumaris_abort("must each be 0, 1 or 2 (distinct count, exp Shannon, inverse Simpson).",
                  "lumaris_error_value", "order")
  }
  if (anyDuplicated(order)) lumaris_abort("names an order twice.", "lumaris_error_value", "order")
  as.integer(order)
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

# What produced the estimate: the resampled fits and their share with a
# prediction, and the model (sigma, theta, items in all when sigma < 0)
# only where it has a share (summary() names it in any case).
describe_status <- function(fit) {
  r <- fit$resampled
  d <- fit$description
  model <- fit$model
  items <- if (!is.null(model) && is.finite(model$items)) {
    sprintf(": %s items in all", format_count(round(model$items)))
  } else ""
  model_text <- if (!is.null(model)) {
    sprintf("the Pitman-Yor model (sigma %s, theta %s%s)", format_number(model$sigma),
            format_number(model$theta), items)
  }
  shares <- c(d$model_share_2, d$model_share_10, d$model_share_100)
  switch(fit$status,
    combined = sprintf("median of %d resampled fits (%s with a prediction)%s",
                       r$resamples, format_percent(r$share),
                       if (!is.null(model) && any(shares > 0)) paste(", combined with", model_text)
                       else ""),
    model = sprintf("%s fitted by maximum likelihood: no resampled fit has a prediction",
                    model_text),
    observed = "the observed distinct count: the sample has no singletons, so no unseen items are predicted",
    none = paste0("none: ", fit$reason))
}

model_has_share <- function(fit) {
  d <- fit$description
  isTRUE(any(c(d$model_share_2, d$model_share_10, d$model_share_100) > 0))
}

# The model's share at 2, 10 and 100 times the sample, as the core reports
# it.
model_share_line <- function(fit) {
  d <- fit$description
  sprintf("Model's share: %s at 2, 10 and 100 times the sample.\n",
          paste(format_percent(c(d$model_share_2, d$model_share_10, d$model_share_100)),
                collapse = ", "))
}

# The components of the estimate at `multiples`: the resampled fits'
# median, the model and its share, as the core combines them.
estimate_components <- function(fit, multiples = DEFAULT_MULTIPLES) {
  p <- estimator_predict(live_fit(fit), multiples)
  data.frame(multiple = multiples, resampled = p$resampled, model = p$model,
             model_share = p$model_weight, estimate = p$estimate)
}

format_components <- function(comp) {
  comp$resampled <- format_tenths(comp$resampled)
  comp$model <- format_tenths(comp$model)
  comp$model_share <- format_percent(comp$model_share)
  comp$estimate <- format_tenths(comp$estimate)
  comp
}

horizon_line <- function(fit) {
  sprintf("Checked up to %s times the observed sample; predictions beyond it warn.",
          format_number(fit$horizon))
}

# The band: its resamples, their share with a prediction, the seed and the
# default level.
band_line <- function(fit) {
  b <- fit$bootstrap
  if (is.null(b)) return("Intervals: none (bootstrap = 0).\n")
  sprintf("Intervals: %d resamples (seed %s%s), %s with a prediction; %s level.\n",
          b$B, b$seed, if (isTRUE(fit$description$seed_from_data)) ", from the data" else "",
          format_percent(b$share), format_percent(b$level))
}

# Which interval a table of predictions shows, in words.
interval_line <- function(interval, level) {
  switch(interval,
    none = NULL,
    confidence = sprintf("lower, upper: %s confidence interval for the population's expected distinct count at each size.\n",
                         format_percent(level)),
    prediction = sprintf("lower, upper: %s prediction interval for the count this sample, extended to each size, will show.\n",
                         format_percent(level)))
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
  x <- live_fit(x)
  cat("Distinct-count extrapolation (lumaris)\n")
  cat(sprintf("Sample: %s distinct items in %s observations (%s seen once)\n",
              format_count(x$distinct), format_count(x$sample_size),
              format_count(histogram_prefix(x$histogram, 1L))))
  cat("Status: ", x$status, "\n", sep = "")
  cat("Estimate: ", describe_status(x), "\n", sep = "")
  if (x$status %in% c("combined", "model") && model_has_share(x)) cat(model_share_line(x))
  cat(horizon_line(x), "\n", sep = "")
  cat(band_line(x))
  if (x$status != "none") {
    interval <- if (is.null(x$bootstrap)) "none" else "confidence"
    p <- predict(x, multiples = DEFAULT_MULTIPLES, interval = interval)
    cat("\nExpected distinct items:\n")
    print(format_predictions(p), row.names = FALSE)
    cat(interval_line(interval, x$bootstrap$level))
  }
  invisible(x)
}

# Whole counts with thousands separators, never in scientific notation.
format_count <- function(x) {
  format(x, big.mark = ",", scientific = FALSE, trim = TRUE, drop0trailing = TRUE)
}

# A number as the core gave it, to 4 significant digits, without the
# noise of its last bits (a whole number prints whole).
format_number <- function(x) {
  trimws(formatC(signif(x, 4), digits = 4, format = "fg", big.mark = ",",
                 drop0trailing = TRUE))
}

format_percent <- function(x) {
  ifelse(is.na(x), "NA", paste0(trimws(formatC(100 * x, digits = 3, format = "fg",
                                               drop0trailing = TRUE)), "%"))
}

# Each value to one decimal, a whole one without it (the observed count
# at the sample prints as a count).
format_tenths <- function(x) {
  out <- formatC(round(x, 1), format = "f", digits = 1, big.mark = ",")
  sub("\\.0$", "", out)
}

format_predictions <- function(p) {
  p$sample_size <- format_count(p$sample_size)
  for (col in intersect(c("estimate", "lower", "upper"), names(p))) p[[col]] <- format_tenths(p[[col]])
  if (!is.null(p$coverage)) p$coverage <- formatC(round(p$coverage, 4), format = "fg", digits = 4)
  p
}

#' @rdname print.lumaris_fit
#' @export
summary.lumaris_fit <- function(object, level = NULL, ...) {
  check_dots_empty(...)
  object <- live_fit(object)
  if (!is.null(level)) level <- check_level(level, "level")
  level <- level %||% object$bootstrap$level %||% core_constant("level")
  interval <- if (is.null(object$bootstrap)) "none" else "confidence"
  pred <- if (object$status == "none") NULL else
    predict(object, multiples = DEFAULT_MULTIPLES, interval = interval)
  comp <- if (object$status %in% c("combined", "model")) estimate_components(object)
  structure(list(fit = object, predictions = pred, components = comp, tried = object$tried,
                 coverage = sample_coverage(object), interval = interval,
                 chao1 = estimator_chao1(object, level)),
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
  cat(sprintf("Coverage of the sample: %s (the chance that the next draw is of an item already seen)\n",
              format_number(x$coverage)))
  cat(sprintf("Requested: diagonal %s, largest degree %s, %s search, fallback %s\n",
              format(s$diagonal), if (is.na(s$max_degree)) "default" else format(s$max_degree),
              s$method, if (isTRUE(s$fallback)) "on" else "off"))
  cat(sprintf("Used: diagonal %d, largest degree %s, degree %d\n", fit$used$diagonal,
              format_count(fit$used$max_degree), fit$used$degree))
  cat("Status: ", fit$status, "\n", sep = "")
  cat("Estimate: ", describe_status(fit), "\n", sep = "")
  if (is.null(fit$model)) {
    cat("Model: the Pitman-Yor model is not identified by the sample\n")
  } else {
    m <- fit$model
    cat(sprintf("Model: Pitman-Yor, sigma %s, theta %s, %s, log-likelihood %s\n",
                format_number(m$sigma), format_number(m$theta),
                if (is.finite(m$items)) paste(format_count(round(m$items)), "items in all")
                else "no finite number of items",
                format_number(m$log_likelihood)))
  }
  if (fit$status %in% c("combined", "model")) cat(model_share_line(fit))
  cat(horizon_line(fit), "\n", sep = "")
  if (nrow(x$tried) > 0L) {
    cat("\nCandidates: each setting of the ladder on the sample (degree 0: nothing accepted):\n")
    print(x$tried, row.names = FALSE)
  }
  if (!is.null(x$components)) {
    cat("\nComponents of the estimate (resampled fits' median, model, the model's share):\n")
    print(format_components(x$components), row.names = FALSE)
  }
  cat("\n", band_line(fit), sep = "")
  cat(sprintf("Var(S_obs) = %s\n", format_number(fit$observed_variance)))
  if (!is.null(x$predictions)) {
    cat("\nExpected distinct items:\n")
    print(format_predictions(x$predictions), row.names = FALSE)
    cat(interval_line(x$interval, fit$bootstrap$level))
  }
  ch <- x$chao1
  cat(sprintf("\nA different quantity: Chao1 lower bound of the distinct items in the whole population\n(not a sample size on the curve): %s, %s interval %s to %s\n",
              format_number(ch$estimate), format_percent(ch$level), format_number(ch$lower),
              format_number(ch$upper)))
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

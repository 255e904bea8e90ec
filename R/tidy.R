# Tidy data frames of fits and batches, for dplyr and ggplot2 pipelines:
# tidy() one row per size on the curve, glance() one row per sample. The
# numbers are predict()'s and summary()'s; only the layout is new.

#' @importFrom generics tidy
#' @export
generics::tidy

#' @importFrom generics glance
#' @export
generics::glance

#' Tidy data frames of a fit or a batch
#'
#' `tidy()` gives the curve, one row per sample size: the numbers of
#' [predict.lumaris_fit()] with broom's column names. `glance()` gives one
#' row per sample: its figures, what produced the estimate, its coverage
#' and the Chao1 bound.
#'
#' @param x A `lumaris_fit` or a `lumaris_batch`.
#' @param multiples,sizes Where to read the curve, as in
#'   [predict.lumaris_fit()]; the default runs from a tenth of the sample to
#'   100 times it.
#' @param conf.int Include the confidence interval (`conf.low`,
#'   `conf.high`); by default when the fit has resamples.
#' @param conf.level Confidence level of the band; `NULL` takes the fit's.
#' @param order Orders of diversity (any of 0, 1, 2; see [predict.lumaris_fit()]):
#'   given, an `order` column comes first, one block of rows per order, and the
#'   components (`resampled`, `model`, `model_share`) are `NaN` for orders 1 and 2.
#' @param ... Must be empty (class `lumaris_error_argument` otherwise).
#' @return A data frame. `tidy()`: `multiple`, `sample_size`, `estimate`,
#'   `conf.low`, `conf.high` (with a band), `coverage`, `method`
#'   (`"interpolated"`, `"observed"` or `"extrapolated"`) and the
#'   components of the estimate from the observed size on: `resampled` (the
#'   resampled fits' median), `model` (the Pitman-Yor model's curve) and
#'   `model_share` (its share of the estimate); with a first column
#'   `sample` for a batch. `glance()`: `sample_size`, `distinct`,
#'   `singletons`, `status`, `degree`, `diagonal`, `coverage`, `chao1`,
#'   `chao1.low`, `chao1.high`, `horizon` and `bootstrap` (the number of
#'   resamples), with a first column `sample` for a batch.
#' @examples
#' fit <- lumaris_fit(butterflies)
#' tidy(fit)
#' glance(fit)
#' @name tidy.lumaris_fit
#' @export
tidy.lumaris_fit <- function(x, multiples = c(0.1, 0.25, 0.5, 1, 2, 5, 10, 20, 50, 100),
                             sizes = NULL, conf.int = !is.null(x$bootstrap),
                             conf.level = NULL, order = NULL, ...) {
  check_dots_empty(...)
  conf.int <- check_flag(conf.int, "conf.int")
  p <- predict(x, multiples = multiples, sizes = sizes,
               interval = if (conf.int) "confidence" else "none", level = conf.level,
               order = order)
  out <- data.frame(multiple = p$multiple, sample_size = p$sample_size, estimate = p$estimate)
  if (!is.null(order)) out <- cbind(order = p$order, out)
  if (conf.int) {
    out$conf.low <- p$lower
    out$conf.high <- p$upper
  }
  out$coverage <- p$coverage
  out$method <- ifelse(p$multiple < 1, "interpolated", ifelse(p$multiple == 1, "observed", "extrapolated"))
  # The components of the estimate from the sample on (NaN below it, where
  # the estimate is the exact rarefaction), as the core reports them.
  x <- live_fit(x)
  e <- estimator_predict(x, p$multiple)
  comp <- data.frame(resampled = e$resampled, model = e$model, model_share = e$model_weight)
  # Only the distinct count is made of components.
  if (!is.null(order)) comp[p$order != 0L, ] <- NaN
  cbind(out, comp)
}

#' @rdname tidy.lumaris_fit
#' @export
glance.lumaris_fit <- function(x, ...) {
  check_dots_empty(...)
  x <- live_fit(x)
  ch <- estimator_chao1(x, x$bootstrap$level %||% core_constant("level"))
  data.frame(sample_size = as.double(x$sample_size), distinct = as.double(x$distinct),
             singletons = histogram_prefix(x$histogram, 1L), status = x$status,
             degree = as.integer(x$used$degree), diagonal = as.integer(x$used$diagonal),
             coverage = sample_coverage(x),
             chao1 = ch$estimate, chao1.low = ch$lower, chao1.high = ch$upper,
             horizon = as.double(x$horizon),
             bootstrap = if (is.null(x$bootstrap)) 0L else as.integer(x$bootstrap$B),
             stringsAsFactors = FALSE)
}

#' @rdname tidy.lumaris_fit
#' @export
tidy.lumaris_batch <- function(x, multiples = c(0.1, 0.25, 0.5, 1, 2, 5, 10, 20, 50, 100),
                               sizes = NULL, conf.int = NULL, conf.level = NULL, order = NULL,
                               ...) {
  check_dots_empty(...)
  check_batch_fits(x)
  fits <- x$fits[!vapply(x$fits, is.null, NA)]
  if (is.null(conf.int)) conf.int <- all(vapply(fits, function(f) !is.null(f$bootstrap), NA))
  rows <- lapply(names(fits), function(s) {
    d <- suppressWarnings(tidy(fits[[s]], multiples = multiples, sizes = sizes,
                               conf.int = conf.int, conf.level = conf.level, order = order),
                          classes = c("lumaris_warning_no_estimate", "lumaris_warning_horizon"))
    cbind(sample = rep(s, nrow(d)), d, stringsAsFactors = FALSE)
  })
  out <- do.call(rbind, rows)
  rownames(out) <- NULL
  out
}

#' @rdname tidy.lumaris_fit
#' @export
glance.lumaris_batch <- function(x, ...) {
  check_dots_empty(...)
  check_batch_fits(x)
  fits <- x$fits[!vapply(x$fits, is.null, NA)]
  rows <- lapply(names(fits), function(s) cbind(sample = s, glance(fits[[s]]),
                                                 stringsAsFactors = FALSE))
  out <- do.call(rbind, rows)
  rownames(out) <- NULL
  out
}

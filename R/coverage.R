# Sample coverage: the chance that one more observation is of an item
# already in the sample, the core's at every size (exact rarefaction below
# and at the sample, the fit's curve above it).

#' Sample coverage
#'
#' Estimated coverage of a sample of each given size: the probability that
#' one more observation is of an item already in the sample. It is
#' \eqn{1 - D(M)}, \eqn{D(M)} the slope per draw of the distinct-count
#' curve at size \eqn{M}: exact below and at the observed size (the
#' rarefied curve's slope, \eqn{1 - h_1/n} at \eqn{n}), the fit's curve
#' above it, continuous through \eqn{n} and non-decreasing in the size
#' (see "Estimator" in [lumaris_fit()]). For counts without a fit, sizes
#' above the observed one are read off a fit made with `bootstrap = 0`.
#'
#' @param x A `lumaris_fit`, a `lumaris_histogram`, or anything
#'   [as_histogram()] reads (then `type` says how).
#' @param sizes Sample sizes (draws, or units for incidence data), each at
#'   least 0; by default the observed one.
#' @param type How to read `x` when it is not a fit or a histogram
#'   (`"incidence"` with `units`: see [lumaris_fit()]).
#' @param units Incidence data only: see [lumaris_fit()].
#' @return A numeric vector of coverages in \[0, 1\], one per size.
#' @seealso [lumaris_compare()] to compare samples at equal coverage,
#'   [predict.lumaris_fit()] whose `coverage` column this is.
#' @examples
#' sample_coverage(butterflies)
#' fit <- lumaris_fit(butterflies)
#' sample_coverage(fit, sizes = fit$sample_size * c(0.5, 1, 2))
#' # Incidence data: 6 species found in 1, 1, 2, 4, 6 and 2 of 6 units
#' sample_coverage(c(1, 1, 2, 4, 6, 2), sizes = c(3, 6, 12), type = "incidence", units = 6)
#' @export
sample_coverage <- function(x, sizes = NULL, type = "auto", units = NULL) {
  if (identical(type, "incidence") && !inherits(x, "lumaris_fit")) {
    x <- suppressWarnings(lumaris_fit(x, type = "incidence", units = units, bootstrap = 0L),
                          classes = "lumaris_warning_no_estimate")
  }
  fit <- inherits(x, "lumaris_fit")
  h <- if (fit) x$histogram else as_histogram(x, type)
  # The observed size: draws, or the fit's units T.
  n <- if (fit) x$sample_size else attr(h, "sample_size")
  if (is.null(sizes)) sizes <- n
  check_sizes(sizes)
  if (fit || any(sizes > n)) {
    if (!fit) x <- suppressWarnings(lumaris_fit(h, bootstrap = 0L), classes = "lumaris_warning_no_estimate")
    return(estimator_predict(live_fit(x), sizes, "sizes")$coverage)
  }
  rarefied(h, sizes, "coverage")
}

# Sizes at least 0, finite.
check_sizes <- function(sizes, arg = "sizes") {
  check_numeric(sizes, arg, finite = TRUE)
  if (any(sizes < 0)) lumaris_abort("must each be at least 0.", "lumaris_error_value", arg)
  invisible(sizes)
}

# The smallest sample size at which the fit's coverage reaches each
# `target` (0 < target < 1), NA where no size up to the core's search
# limit does: the core's.
size_at_coverage <- function(fit, target) {
  estimator_size_at_coverage(live_fit(fit), target)
}

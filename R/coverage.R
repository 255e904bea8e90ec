# Sample coverage: the share of the population's observations that belong
# to items already in the sample, i.e. the probability that one more
# observation is of an item already seen (Good 1953; Chao and Jost 2012).
# With n observations, h_j items seen j times, f1 = h_1 and f2 = h_2:
#
#   observed sample (Good-Turing with Chao and Jost's correction):
#     C(n)     = 1 - (f1 / n) A,
#     A        = (n - 1) f1 / ((n - 1) f1 + 2 f2)            when f2 > 0,
#              = (n - 1) (f1 - 1) / ((n - 1) (f1 - 1) + 2)   when f2 = 0,
#              = 0 (C(n) = 1)                                 when f1 = 0;
#   a subsample of size m < n, drawn without replacement (exact):
#     C(m)     = 1 - sum_j (j h_j / n) C(n - j, m) / C(n - 1, m);
#   a larger sample of size n + s, s > 0 (Chao and Jost's extrapolation):
#     C(n + s) = 1 - (f1 / n) A^(s + 1).
#
# For a fit, coverage above the sample is not this extrapolation but the
# coverage of the fit's own curve, 1 - E'(m) / n (the library computes it
# with the estimate), so that the curve and its coverage never contradict
# each other; Chao and Jost's extrapolation serves counts without a fit.
#
# The subsample form is computed like the rarefied distinct count (see
# R/rarefaction.R): C(n - j, m) / C(n - 1, m) = B(n - j + 1, j - 1) /
# B(n - m - j + 1, j - 1) for j >= 2, and 1 for j = 1 (an item seen once
# is missed by the subsample exactly when its one observation is the next
# draw). Between m = n - 1 (where C = 1 - f1 / n) and m = n the corrected
# estimate takes over; the step is the correction, f1 / n (1 - A).

# Chao and Jost's A: how much of the singletons' share the next
# observation still finds unseen, from f1, f2 and n.
coverage_base <- function(n, f1, f2) {
  if (f1 == 0) return(0)
  if (f2 > 0) return((n - 1) * f1 / ((n - 1) * f1 + 2 * f2))
  (n - 1) * (f1 - 1) / ((n - 1) * (f1 - 1) + 2)
}

# Estimated coverage of a sample of each size in `sizes` (>= 0) from the
# sample `histogram`: exact below its size, Chao and Jost's estimate at and
# above it. Coverage of a sample of size 0 is 0.
coverage_at <- function(histogram, sizes) {
  cl <- histogram_classes(histogram)
  n <- attr(histogram, "sample_size")
  f <- histogram_prefix(histogram, 2L)
  A <- coverage_base(n, f[1], f[2])
  sizes <- as.double(sizes)
  out <- 1 - f[1] / n * A^(sizes - n + 1)
  below <- sizes < n
  # Below n: the singletons' share f1 / n always counts (their miss
  # probability is 1), the other classes through the subsample form.
  more <- cl$j >= 2
  out[below] <- 1 - f[1] / n -
    rarefy_sum(n - 1, cl$j[more] - 1, cl$j[more] * cl$n[more] / n, sizes[below], exp)
  out[sizes == 0] <- 0
  out
}

#' Sample coverage
#'
#' Estimated coverage of a sample of each given size: the probability that
#' one more observation is of an item already in the sample (equivalently,
#' the share of the population's observations that belong to the items
#' the sample contains). Below the observed sample size the value is the
#' exact expected coverage of a random subsample drawn without replacement;
#' at the observed size it is the Good-Turing estimate \eqn{1 - f_1/n} with
#' the correction of Chao and Jost (2012). Above it, for a fit, it is the
#' coverage of the fit's curve, \eqn{1 - E'(m)/n} (the chance that the next
#' draw at that size is of an item already seen, read off the same curve as
#' the estimate); for counts without a fit, Chao and Jost's extrapolation
#' \eqn{1 - (f_1/n) A^{s+1}} for \eqn{s} more observations.
#'
#' With \eqn{f_1}, \eqn{f_2} the numbers of items seen once and twice,
#' \eqn{A = (n-1) f_1 / ((n-1) f_1 + 2 f_2)}, or
#' \eqn{(n-1)(f_1-1) / ((n-1)(f_1-1) + 2)} when \eqn{f_2 = 0}. A sample
#' without singletons has coverage 1 at its size and beyond.
#'
#' @param x A `lumaris_fit`, a `lumaris_histogram`, or anything
#'   [as_histogram()] reads (then `type` says how).
#' @param sizes Sample sizes, each at least 0; by default the observed one.
#' @param type How to read `x` when it is not a fit or a histogram.
#' @return A numeric vector of coverages in \[0, 1\], one per size.
#' @references Chao, A. and Jost, L. (2012). Coverage-based rarefaction
#'   and extrapolation: standardizing samples by completeness rather than
#'   size. *Ecology* 93, 2533--2547.
#' @seealso [lumaris_compare()] to compare samples at equal coverage,
#'   [predict.lumaris_fit()] whose `coverage` column this is.
#' @examples
#' sample_coverage(butterflies)
#' fit <- lumaris_fit(butterflies)
#' sample_coverage(fit, sizes = fit$sample_size * c(0.5, 1, 2))
#' @export
sample_coverage <- function(x, sizes = NULL, type = "auto") {
  fit <- inherits(x, "lumaris_fit")
  h <- if (fit) x$histogram else as_histogram(x, type)
  n <- attr(h, "sample_size")
  if (is.null(sizes)) sizes <- n
  check_sizes(sizes)
  out <- coverage_at(h, sizes)
  above <- sizes > n
  if (fit && any(above)) out[above] <- estimator_predict(x$state, sizes[above] / n)$coverage
  out
}

# Sizes at least 0, finite.
check_sizes <- function(sizes, arg = "sizes") {
  check_numeric(sizes, arg, finite = TRUE)
  if (any(sizes < 0)) lumaris_abort("must each be at least 0.", "lumaris_error_value", arg)
  invisible(sizes)
}

# Multiples of the sample beyond which a size at a coverage is not sought.
COVERAGE_SEARCH_MULTIPLE <- 1e4

# The sample size at which the fit's coverage (sample_coverage()) reaches
# `target` (0 < target < 1), or NA when no size up to
# COVERAGE_SEARCH_MULTIPLE times the sample reaches it: coverage is
# continuous and non-decreasing in the size, so the first root is found by
# bisection, on the fit's curve above the sample and on the exact
# subsample coverage below it.
size_at_coverage <- function(fit, target) {
  histogram <- fit$histogram
  n <- attr(histogram, "sample_size")
  at_n <- coverage_at(histogram, n)
  if (target > at_n) {
    if (fit$status == "none") return(NA_real_)
    curve <- function(m) estimator_predict(fit$state, m)$coverage - target
    top <- COVERAGE_SEARCH_MULTIPLE
    if (!isTRUE(curve(top) >= 0)) return(NA_real_)
    # Between the sample (its own coverage, Chao and Jost's) and the
    # curve just above it there may be a step: the curve takes over.
    if (curve(1 + 1e-9) >= 0) return(n)
    return(n * stats::uniroot(curve, c(1 + 1e-9, top), tol = 1e-10)$root)
  }
  below <- coverage_at(histogram, max(n - 1, 0))
  if (target > below) {
    # In the step between n - 1 and n: the observed sample is the first
    # size whose coverage is at least the target.
    return(n)
  }
  stats::uniroot(function(m) coverage_at(histogram, m) - target, c(0, max(n - 1, 0)),
                 tol = 1e-9 * n)$root
}

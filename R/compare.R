# Several samples compared at a common sample size and at a common sample
# coverage (Chao and Jost 2012). Sample sizes differ, and a distinct count
# grows with the size, so raw counts of different samples answer different
# questions; at a common size every sample is interpolated or extrapolated
# to the same effort, and at a common coverage to the same completeness.
# Every number is the core's: predict() on each fit, its coverage and the
# size at which a coverage is reached.

#' Compare samples at equal size and at equal coverage
#'
#' Puts several samples on a common footing: the expected number of
#' distinct items of each at the same sample size, and at the same sample
#' coverage (the standardisation of Chao and Jost 2012), with bands when
#' the fits have bootstrap resamples.
#'
#' Each sample's value at a size below its own is exact (rarefaction); at
#' and above its own size it is the fit's extrapolation, which warns
#' beyond the horizon (101 times the sample). At a common coverage, the
#' size of each sample that reaches that coverage is the smallest size at
#' which its [sample_coverage()] reaches it (found by the core), and the
#' sample's curve is read at that size. The band at a
#' common coverage is the band at that size: the uncertainty of the size
#' itself is not included.
#'
#' @section Defaults:
#' Chao and Jost recommend not extrapolating a sample beyond about twice
#' its size. The default common size is therefore the smallest of the
#' doubled sample sizes, and the default common coverage the smallest of
#' the samples' coverages at twice their sizes: no sample is extrapolated
#' beyond twice its size at either.
#'
#' @param x The samples: a `lumaris_batch` (from [lumaris_fit_batch()]) or
#'   a named list of `lumaris_fit` objects.
#' @param size Common sample sizes (each at least 0), or `NULL` for the
#'   default (see "Defaults").
#' @param coverage Common coverages, each strictly between 0 and 1, or
#'   `NULL` for the default (none when every sample is complete, without
#'   singletons, at twice its size).
#' @param level Confidence level of the bands; `NULL` takes each fit's.
#' @param interval Include the bootstrap bands: `NULL` (the default) when
#'   every fit has resamples.
#' @param order Orders of diversity compared (any of 0, 1, 2; see
#'   [predict.lumaris_fit()]): each sample is read at the same size or
#'   coverage for every order.
#' @section Incidence data:
#' Fits of incidence data compare at equal numbers of sampling units and
#' at equal coverage; fits that mix draws and units compare at equal
#' coverage only (a size given for them is refused).
#' @section Unreachable coverage:
#' A coverage that a sample does not reach at any size up to
#' 10,000 times its own (a sample whose singletons the fit extends without
#' end) gives `NA` in its rows, with one warning of class
#' `lumaris_warning_unreachable_coverage` naming the samples and
#' coverages.
#' @return A data frame of class `lumaris_comparison`, one row per sample,
#'   order and standard: `sample`, `order`, `base` (`"size"` or `"coverage"`), `level`
#'   (the common size or coverage), `sample_size` (the size the sample is
#'   read at), `coverage` (its coverage there), `method` (`"interpolated"`,
#'   `"observed"` or `"extrapolated"`), `estimate`, and `lower`, `upper`
#'   with bands. Samples without an estimate have `NA` where they would
#'   need one.
#' @references Chao, A. and Jost, L. (2012). Coverage-based rarefaction
#'   and extrapolation: standardizing samples by completeness rather than
#'   size. *Ecology* 93, 2533--2547.
#' @seealso [plot.lumaris_comparison()], [sample_coverage()], [predict.lumaris_fit()].
#' @examples
#' counts <- read.delim(system.file("extdata", "counts.tsv", package = "lumaris"))
#' batch <- lumaris_fit_batch(counts, bootstrap = 0, keep_fits = TRUE)
#' lumaris_compare(batch)
#' cmp <- lumaris_compare(batch, size = 1000, coverage = c(0.9, 0.95))
#' cmp
#' plot(cmp)
#' # Orders 0, 1 and 2 at one coverage
#' lumaris_compare(batch, size = NULL, coverage = 0.95, order = 0:2)
#' @export
lumaris_compare <- function(x, size = NULL, coverage = NULL, level = NULL, interval = NULL,
                            order = 0L) {
  fits <- compare_fits(x)
  orders <- check_orders(order)
  kinds <- unique(vapply(fits, function(f) f$data %||% "abundance", ""))
  if (length(kinds) > 1L && !is.null(size)) {
    lumaris_abort("compares sizes of one kind, but these fits mix draws (abundance data) and sampling units (incidence data); compare them at equal coverage alone (size = NULL).",
                  "lumaris_error_value", "size")
  }
  if (!is.null(level)) level <- check_level(level, "level")
  with_boot <- all(vapply(fits, function(f) !is.null(f$bootstrap), NA))
  interval <- if (is.null(interval)) with_boot else check_flag(interval, "interval")
  if (interval && !with_boot) {
    lumaris_abort("needs bootstrap resamples in every fit; fit with bootstrap > 0 for bands.",
                  "lumaris_error_no_bootstrap", "interval")
  }
  n <- vapply(fits, function(f) as.double(f$sample_size), 1)
  if (is.null(size)) size <- if (length(kinds) > 1L) double(0) else min(2 * n)
  check_numeric(size, "size", allow_empty = TRUE, finite = TRUE)
  if (any(size < 0)) lumaris_abort("must each be at least 0.", "lumaris_error_value", "size")
  if (is.null(coverage)) {
    coverage <- min(vapply(fits, function(f) sample_coverage(f, 2 * f$sample_size), 1))
    # Samples without singletons are complete (coverage 1) at their own
    # size: there is no common coverage below 1 to compare them at.
    if (coverage >= 1) coverage <- double(0)
  }
  check_numeric(coverage, "coverage", allow_empty = TRUE, finite = TRUE)
  if (any(coverage <= 0 | coverage >= 1)) {
    lumaris_abort("must each lie strictly between 0 and 1.", "lumaris_error_value", "coverage")
  }
  rows <- list()
  no_estimate <- character(0)
  beyond <- character(0)
  unreached <- character(0)
  for (s in names(fits)) {
    fit <- fits[[s]]
    fit <- live_fit(fit)
    at_coverage <- if (length(coverage)) size_at_coverage(fit, coverage) else double(0)
    if (anyNA(at_coverage)) {
      unreached <- c(unreached, sprintf("'%s' (%s)", s,
                                        paste(format(coverage[is.na(at_coverage)], digits = 4),
                                              collapse = ", ")))
    }
    targets <- c(size, at_coverage)
    ok <- is.finite(targets)
    for (q in orders) {
      p <- withCallingHandlers(
        predict(fit, sizes = targets[ok], interval = if (interval) "confidence" else "none",
                level = level, order = q),
        lumaris_warning_no_estimate = function(w) {
          no_estimate <<- c(no_estimate, s)
          invokeRestart("muffleWarning")
        },
        lumaris_warning_horizon = function(w) {
          beyond <<- c(beyond, s)
          invokeRestart("muffleWarning")
        })
      d <- data.frame(sample = s, order = q,
                      base = rep(c("size", "coverage"), c(length(size), length(coverage))),
                      level = c(size, coverage), sample_size = targets,
                      coverage = NA_real_, method = NA_character_, estimate = NA_real_,
                      stringsAsFactors = FALSE)
      d$coverage[ok] <- p$coverage
      d$estimate[ok] <- p$estimate
      d$method[ok] <- ifelse(p$sample_size < fit$sample_size, "interpolated",
                             ifelse(p$sample_size == fit$sample_size, "observed", "extrapolated"))
      if (interval) {
        d$lower <- d$upper <- NA_real_
        d$lower[ok] <- p$lower
        d$upper[ok] <- p$upper
      }
      rows[[paste(s, q)]] <- d
    }
  }
  if (length(unreached)) {
    lumaris_warn(sprintf("Coverage not reached at any size up to %s times the sample by %s: NA there.",
                         format_count(core_constant("coverage_search_multiple")),
                         paste(unreached, collapse = ", ")),
                 "lumaris_warning_unreachable_coverage")
  }
  out <- do.call(rbind, unname(rows))
  rownames(out) <- NULL
  if (length(no_estimate)) {
    lumaris_warn(sprintf("No estimate above the observed size for %s: NA there.",
                         paste0("'", unique(no_estimate), "'", collapse = ", ")),
                 "lumaris_warning_no_estimate")
  }
  if (length(beyond)) {
    lumaris_warn(sprintf("Read beyond the horizon (101 times the sample) for %s: unchecked extrapolation.",
                         paste0("'", unique(beyond), "'", collapse = ", ")),
                 "lumaris_warning_horizon")
  }
  class(out) <- c("lumaris_comparison", "data.frame")
  # The fits, for plot(): the curves the compared values lie on.
  attr(out, "fits") <- fits
  out
}

# The named list of fits to compare.
compare_fits <- function(x) {
  if (inherits(x, "lumaris_batch")) {
    check_batch_fits(x)
    fits <- x$fits[!vapply(x$fits, is.null, NA)]
  } else if (is.list(x) && !is.data.frame(x) && length(x) > 0L &&
             all(vapply(x, inherits, NA, "lumaris_fit"))) {
    fits <- x
    if (is.null(names(fits)) || any(!nzchar(names(fits)))) {
      lumaris_abort("must name every fit (the names label the samples).", "lumaris_error_value", "x")
    }
  } else {
    lumaris_abort("must be a lumaris_batch or a named list of lumaris_fit objects.",
                  "lumaris_error_type", "x")
  }
  if (length(fits) == 0L) lumaris_abort("holds no fitted sample.", "lumaris_error_empty", "x")
  fits
}

#' @export
print.lumaris_comparison <- function(x, ...) {
  check_dots_empty(...)
  cat("Samples compared at equal size and at equal coverage (lumaris)\n")
  for (b in c("size", "coverage")) {
    d <- x[x$base == b, , drop = FALSE]
    if (nrow(d) == 0L) next
    for (lv in unique(d$level)) {
      e <- d[d$level == lv, , drop = FALSE]
      cat(if (b == "size") sprintf("\nAt a sample size of %s:\n", format_count(lv))
          else sprintf("\nAt a coverage of %s:\n", format(lv, digits = 4)))
      shown <- data.frame(sample = e$sample, order = e$order,
                          sample_size = format_count(round(e$sample_size)),
                          coverage = round(e$coverage, 4), method = e$method,
                          estimate = round(e$estimate, 1))
      if (!is.null(e$lower)) {
        shown$lower <- round(e$lower, 1)
        shown$upper <- round(e$upper, 1)
      }
      if (length(unique(x$order)) < 2L) shown$order <- NULL
      print(shown, row.names = FALSE)
    }
  }
  invisible(x)
}

#' Plot a comparison of samples
#'
#' Draws each sample's curve twice, against the sample size (left) and
#' against the sample coverage (right): solid and exact up to the observed
#' sample (a small filled point), dashed where extrapolated. Each common
#' size and coverage of the comparison is a dotted vertical line, and the
#' compared values are diamonds on the curves, with their bands as
#' vertical bars when the comparison has them; the samples' colours are
#' named in a legend for up to 8 samples. The size axis runs to the
#' largest of the observed and compared sizes; a line under the title says
#' what the line types and points are, and the count labels are in full,
#' with thousands separators.
#'
#' @param x A `lumaris_comparison` from [lumaris_compare()].
#' @param log `""` for a linear sample-size axis from 0 (the default, on
#'   which the samples' differences near the compared size show), `"x"` for
#'   a logarithmic one from 1. The coverage axis is linear, from a little
#'   below the lowest coverage compared or observed, to 1.
#' @param col Colours, one per sample (recycled).
#' @param main,ylab Title and vertical axis label (`NULL`: each order's).
#' @param order Orders drawn, one row of panels each (`NULL`: every order
#'   of the comparison). Without common sizes only the panels against
#'   coverage are drawn.
#' @param ... Must be empty (class `lumaris_error_argument` otherwise).
#' @return `x`, invisibly.
#' @examples
#' counts <- read.delim(system.file("extdata", "counts.tsv", package = "lumaris"))
#' batch <- lumaris_fit_batch(counts, bootstrap = 0, keep_fits = TRUE)
#' plot(lumaris_compare(batch, size = 1000, coverage = c(0.9, 0.95)))
#' @export
plot.lumaris_comparison <- function(x, log = "", col = NULL,
                                    main = "Samples compared at equal size and at equal coverage",
                                    ylab = NULL, order = NULL, ...) {
  check_dots_empty(...)
  fits <- attr(x, "fits")
  if (is.null(fits)) {
    lumaris_abort("has lost the fits it was computed from; plot the result of lumaris_compare() itself.",
                  "lumaris_error_value", "x")
  }
  log <- match_choice(log, c("x", ""), "log")
  orders <- if (is.null(order)) unique(x$order %||% 0L) else check_orders(order)
  if (!is.null(x$order) && !all(orders %in% x$order)) {
    lumaris_abort(sprintf("names an order the comparison does not hold (it holds %s).",
                          paste(unique(x$order), collapse = ", ")), "lumaris_error_value", "order")
  }
  samples <- names(fits)
  col <- rep_len(if (is.null(col)) batch_colours(length(samples)) else col, length(samples))
  names(col) <- samples
  fits <- lapply(fits, live_fit)
  n <- vapply(fits, function(f) as.double(f$sample_size), 1)
  units <- all(vapply(fits, function(f) identical(f$data, "incidence"), NA))
  # Every curve as far as the largest compared size or the largest sample,
  # whichever is larger: the axis fits what is compared and observed.
  largest <- max(n, x$sample_size, na.rm = TRUE)
  sizes <- x$base == "size"
  parts <- character(0)
  panels <- lapply(orders, function(q) {
    curves <- lapply(fits, function(f) {
      plot_curve(f, max(largest / f$sample_size, 1.01), band = FALSE, log = log == "x", order = q)
    })
    parts <<- unique(c(parts, unlist(lapply(curves, `[[`, "part"))))
    list(q = q, curves = curves,
         observed = data.frame(sample = samples, size = n,
                               value = vapply(fits, observed_value, 1, q),
                               coverage = vapply(fits, function(f) sample_coverage(f), 1),
                               stringsAsFactors = FALSE),
         marked = x[is.finite(x$estimate) & (x$order %||% 0L) == q, , drop = FALSE])
  })
  key <- figure_key(line_key(parts, c("point: the sample", "diamond: compared value",
                                      if (length(samples) > LABELS_MAX_SAMPLES) {
                                        sprintf("%d samples, no legend", length(samples))
                                      })))
  columns <- if (any(sizes)) 2L else 1L
  old <- graphics::par(mfrow = c(length(orders), columns),
                       oma = c(0, 0, 1.8 + KEY_LINE * length(key), 0))
  on.exit(graphics::par(old))
  for (panel in panels) {
    draw_comparison_order(panel, x, samples, col, log, any(sizes), units,
                          ylab %||% order_label(panel$q), first = panel$q == orders[1])
  }
  graphics::mtext(main, side = 3, outer = TRUE, line = 0.6 + KEY_LINE * length(key), font = 2)
  draw_key(key, line = 0.3, outer = TRUE)
  invisible(x)
}

# The panels of one order of a comparison: against the sample size (when
# the comparison has common sizes) and against the coverage.
draw_comparison_order <- function(panel, x, samples, col, log, by_size, units, ylab, first) {
  curves <- panel$curves
  observed <- panel$observed
  marked <- panel$marked
  ylim <- range(0, vapply(curves, function(p) max(p$estimate, na.rm = TRUE), 1),
                marked$estimate, marked$lower, marked$upper, finite = TRUE)
  # Room on the left for the upright count labels and, clear of them, the
  # axis title.
  left <- graphics::par("mgp")[2] + count_label_lines(ylim)
  graphics::par(mar = c(4.5, left + 2.2, 2, 1))
  y_title <- function() graphics::title(ylab = ylab, line = left + 0.9)
  what <- if (panel$q == 0L) "" else sprintf(", order %d", panel$q)

  if (by_size) {
    graphics::plot.new()
    graphics::plot.window(xlim = range(vapply(curves, function(p) range(p$sample_size), c(1, 1))),
                          ylim = ylim, log = log)
    graphics::box()
    draw_size_axis(1, log == "x")
    draw_count_axis(las = 1)
    graphics::title(main = paste0("Against sample size", what),
                    xlab = if (units) "Sampling units" else "Sample size", font.main = 1)
    y_title()
    by_size_rows <- marked[marked$base == "size", , drop = FALSE]
    graphics::abline(v = unique(x$level[x$base == "size"]), lty = 3, col = "grey40")
    for (s in samples) {
      p <- curves[[s]]
      draw_parts(p$sample_size, p$estimate, p$part, col[[s]])
    }
    graphics::points(observed$size, observed$value, pch = 19, cex = 0.8,
                     col = col[observed$sample])
    draw_compared(by_size_rows$sample_size, by_size_rows, col)
    # A legend of more samples than fit beside the curves would cover them.
    if (first && length(samples) <= LABELS_MAX_SAMPLES) {
      graphics::legend("bottomright", legend = samples, col = col, lwd = 2, bty = "n", cex = 0.8)
    }
  }

  # Against the coverage: the part of the curves from a little below the
  # lowest coverage shown to 1, where they differ.
  low <- min(c(x$level[x$base == "coverage"], observed$coverage))
  xlim <- c(max(0, 1 - 1.5 * (1 - low)), 1)
  graphics::plot.new()
  graphics::plot.window(xlim = xlim, ylim = ylim)
  graphics::box()
  graphics::axis(1)
  draw_count_axis(las = 1)
  graphics::title(main = paste0("Against sample coverage", what), xlab = "Sample coverage",
                  font.main = 1)
  y_title()
  by_coverage <- marked[marked$base == "coverage", , drop = FALSE]
  graphics::abline(v = unique(x$level[x$base == "coverage"]), lty = 3, col = "grey40")
  for (s in samples) {
    p <- curves[[s]]
    draw_parts(p$coverage, p$estimate, p$part, col[[s]])
  }
  graphics::points(observed$coverage, observed$value, pch = 19, cex = 0.8,
                   col = col[observed$sample])
  draw_compared(by_coverage$coverage, by_coverage, col)
  if (!by_size && first && length(samples) <= LABELS_MAX_SAMPLES) {
    graphics::legend("bottomright", legend = samples, col = col, lwd = 2, bty = "n", cex = 0.8)
  }
}

# The compared values (rows `d` of a comparison) at horizontal positions
# `at`: a diamond in the sample's colour, its band as a vertical bar.
draw_compared <- function(at, d, col) {
  if (nrow(d) == 0L) return(invisible())
  if (!is.null(d$lower)) {
    graphics::segments(at, d$lower, at, d$upper, col = col[d$sample], lwd = 1.5)
  }
  graphics::points(at, d$estimate, pch = 23, bg = col[d$sample], col = "black", cex = 1.3)
}

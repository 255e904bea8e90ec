# Figures of many samples: every sample's expected-distinct curve in one
# labelled figure. batch_curves() computes the curves once; the base
# graphics method and the ggplot2 method only draw them.

# The curves of the chosen samples as one long data frame: sample,
# multiple, size, estimate (and lower, upper with a bootstrap) on `points`
# multiples from 1 (the observed sample) to `max_multiple`. Samples without
# an estimate have no rows. Horizon warnings are not repeated here: the
# batch already reported them.
batch_curves <- function(x, samples = NULL, max_multiple = NULL, interval = TRUE,
                         points = 101L) {
  st <- x$status
  if (is.null(samples)) samples <- st$sample
  unknown <- setdiff(samples, st$sample)
  if (length(unknown)) {
    lumaris_abort(sprintf("names no sample of the batch: '%s'.", unknown[1]),
                  "lumaris_error_value", "samples")
  }
  if (is.null(max_multiple)) {
    m <- x$predictions$multiple[x$predictions$sample %in% samples]
    max_multiple <- max(c(2, m[is.finite(m)]))
  }
  check_scalar(max_multiple, "max_multiple", finite = TRUE)
  if (max_multiple <= 1) {
    lumaris_abort("must be more than 1.", "lumaris_error_value", "max_multiple")
  }
  grid <- seq(1, max_multiple, length.out = points)
  bootstrap <- interval && all(c("lower", "upper") %in% names(x$predictions))
  rows <- lapply(samples, function(s) {
    fit <- x$fits[[s]]
    if (is.null(fit)) return(NULL)
    p <- tryCatch(suppressWarnings(stats::predict(
      fit, multiples = grid, interval = if (bootstrap) "confidence" else "none")),
      error = function(e) NULL)
    if (is.null(p) || !any(is.finite(p$estimate))) return(NULL)
    d <- data.frame(sample = s, multiple = as.double(p$multiple),
                    size = as.double(p$sample_size), estimate = as.double(p$estimate),
                    stringsAsFactors = FALSE)
    if (bootstrap) {
      d$lower <- as.double(p$lower)
      d$upper <- as.double(p$upper)
    }
    d
  })
  out <- do.call(rbind, rows)
  if (is.null(out)) {
    out <- data.frame(sample = character(0), multiple = double(0), size = double(0),
                      estimate = double(0))
  }
  out$sample <- factor(out$sample, levels = samples)
  out
}

# The observed points and the predictions at the batch's targets, for the
# chosen samples.
batch_marks <- function(x, samples, max_multiple) {
  st <- x$status[x$status$sample %in% samples & is.finite(x$status$observed_distinct), ]
  pr <- x$predictions[x$predictions$sample %in% samples & is.finite(x$predictions$estimate), ]
  if (!is.null(max_multiple)) pr <- pr[pr$multiple <= max_multiple, ]
  list(observed = data.frame(sample = factor(st$sample, levels = samples), multiple = 1,
                             size = st$sample_size, estimate = st$observed_distinct),
       predicted = data.frame(sample = factor(pr$sample, levels = samples),
                              multiple = pr$multiple, size = pr$target_size,
                              estimate = pr$estimate))
}

batch_colours <- function(n) {
  if (n <= 1L) return("black")
  grDevices::hcl.colors(n, palette = "Dark 3")
}

#' Plot the curves of many samples
#'
#' Draws the expected number of distinct items against the sample size (or
#' its multiple of the observed size) for every sample of a batch, in one
#' figure with a legend: a line per sample, a filled point at the observed
#' sample, open points at the predictions of the batch and, when the batch
#' was fitted with a bootstrap, a shaded confidence band. Samples without
#' an estimate are listed in the legend as such. `autoplot()` draws the
#' same figure with 'ggplot2' when it is installed.
#'
#' @param x,object A `"lumaris_batch"` object from [lumaris_fit_batch()].
#' @param samples Names of the samples to draw (default: all).
#' @param max_multiple Largest multiple of each observed sample size drawn
#'   (default: the largest target of the batch, at least 2).
#' @param scale `"size"` to put the sample size on the horizontal axis,
#'   `"multiple"` for its multiple of the observed size.
#' @param interval Draw the confidence bands when the batch has them.
#' @param legend Position of the legend, as in [graphics::legend()], or
#'   `NULL` for none.
#' @param col Colours, one per sample (recycled).
#' @param xlab,ylab,main Axis labels and title.
#' @param ... Further arguments passed to [graphics::plot.window()] (e.g.
#'   `log = "x"`); ignored by `autoplot()`.
#' @return `plot()` returns `x` invisibly; `autoplot()` a ggplot object.
#' @examples
#' counts <- read.delim(system.file("extdata", "counts.tsv", package = "lumaris"))
#' batch <- lumaris_fit_batch(counts, multiples = c(2, 5, 10))
#' plot(batch)
#' plot(batch, scale = "multiple", legend = "bottomright")
#' if (requireNamespace("ggplot2", quietly = TRUE)) {
#'   print(ggplot2::autoplot(batch))
#' }
#' @export
plot.lumaris_batch <- function(x, samples = NULL, max_multiple = NULL,
                               scale = c("size", "multiple"), interval = TRUE,
                               legend = "topleft", col = NULL,
                               xlab = NULL, ylab = "expected distinct items",
                               main = NULL, ...) {
  if (all(vapply(x$fits, is.null, NA))) lumaris_abort("Nothing to draw: no sample of the batch could be fitted.", "lumaris_error_nothing_to_draw")
  scale <- match.arg(scale)
  if (is.null(samples)) samples <- x$status$sample
  curves <- batch_curves(x, samples, max_multiple, interval)
  marks <- batch_marks(x, samples, if (is.null(max_multiple)) NULL else max_multiple)
  col <- rep_len(if (is.null(col)) batch_colours(length(samples)) else col, length(samples))
  names(col) <- samples
  xv <- if (scale == "size") "size" else "multiple"
  all_x <- c(curves[[xv]], marks$observed[[xv]], marks$predicted[[xv]])
  all_y <- c(curves$estimate, curves$lower, curves$upper, marks$observed$estimate,
             marks$predicted$estimate)
  all_x <- all_x[is.finite(all_x)]
  all_y <- all_y[is.finite(all_y)]
  if (is.null(xlab)) xlab <- if (scale == "size") "sample size" else "multiple of the observed sample size"
  if (is.null(main)) main <- sprintf("Expected distinct items, %d sample%s", length(samples),
                                     if (length(samples) == 1L) "" else "s")
  graphics::plot.new()
  graphics::plot.window(xlim = if (length(all_x)) range(all_x) else c(0, 1),
                        ylim = if (length(all_y)) range(0, all_y) else c(0, 1), ...)
  graphics::box()
  at <- graphics::axTicks(1)
  graphics::axis(1, at = at, labels = format(at, big.mark = ",", scientific = FALSE, trim = TRUE))
  graphics::axis(2)
  graphics::title(main = main, xlab = xlab, ylab = ylab)
  drawn <- character(0)
  for (s in samples) {
    d <- curves[curves$sample == s, ]
    if (nrow(d) == 0L) next
    drawn <- c(drawn, s)
    if (!is.null(d$lower)) {
      ok <- is.finite(d$lower) & is.finite(d$upper)
      if (any(ok)) {
        graphics::polygon(c(d[[xv]][ok], rev(d[[xv]][ok])), c(d$lower[ok], rev(d$upper[ok])),
                          col = grDevices::adjustcolor(col[[s]], alpha.f = 0.2), border = NA)
      }
    }
    graphics::lines(d[[xv]], d$estimate, col = col[[s]], lwd = 2)
  }
  o <- marks$observed
  graphics::points(o[[xv]], o$estimate, pch = 19, col = col[as.character(o$sample)])
  p <- marks$predicted
  graphics::points(p[[xv]], p$estimate, pch = 1, col = col[as.character(p$sample)])
  if (length(drawn) == 0L) {
    graphics::text(mean(graphics::par("usr")[1:2]), mean(graphics::par("usr")[3:4]),
                   "no sample has an estimate")
  }
  if (!is.null(legend)) {
    missing <- setdiff(samples, drawn)
    graphics::legend(legend, legend = c(drawn, if (length(missing)) paste(missing, "(no estimate)")),
                     col = c(col[drawn], col[missing]),
                     lty = c(rep(1, length(drawn)), rep(0, length(missing))),
                     pch = c(rep(NA, length(drawn)), rep(19, length(missing))),
                     lwd = 2, bty = "n", cex = if (length(samples) > 8L) 0.7 else 0.9,
                     ncol = if (length(samples) > 12L) 2L else 1L)
  }
  invisible(x)
}

#' @rdname plot.lumaris_batch
#' @exportS3Method ggplot2::autoplot
autoplot.lumaris_batch <- function(object, samples = NULL, max_multiple = NULL,
                                   scale = c("size", "multiple"), interval = TRUE,
                                   xlab = NULL, ylab = "expected distinct items",
                                   main = NULL, ...) {
  if (all(vapply(object$fits, is.null, NA))) lumaris_abort("Nothing to draw: no sample of the batch could be fitted.", "lumaris_error_nothing_to_draw")
  if (!requireNamespace("ggplot2", quietly = TRUE)) {
    lumaris_abort("needs the package 'ggplot2'.", "lumaris_error_dependency")
  }
  scale <- match.arg(scale)
  if (is.null(samples)) samples <- object$status$sample
  curves <- batch_curves(object, samples, max_multiple, interval)
  marks <- batch_marks(object, samples, max_multiple)
  xv <- if (scale == "size") "size" else "multiple"
  .data <- ggplot2::.data
  if (is.null(xlab)) xlab <- if (scale == "size") "sample size" else "multiple of the observed sample size"
  g <- ggplot2::ggplot(curves, ggplot2::aes(x = .data[[xv]], y = .data$estimate,
                                            colour = .data$sample))
  if (!is.null(curves$lower)) {
    g <- g + ggplot2::geom_ribbon(ggplot2::aes(ymin = .data$lower, ymax = .data$upper,
                                               fill = .data$sample),
                                  alpha = 0.2, colour = NA, na.rm = TRUE)
  }
  g + ggplot2::geom_line(linewidth = 0.8, na.rm = TRUE) +
    ggplot2::geom_point(data = marks$observed, size = 2.5) +
    ggplot2::geom_point(data = marks$predicted, shape = 1, size = 2) +
    ggplot2::scale_colour_discrete(drop = FALSE) +
    ggplot2::scale_fill_discrete(drop = FALSE, guide = "none") +
    ggplot2::labs(x = xlab, y = ylab, colour = "sample", title = main) +
    ggplot2::expand_limits(y = 0)
}

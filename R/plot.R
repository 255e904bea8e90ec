# Drawing a fit: the expected distinct count against sample size, the
# observed sample marked, the bootstrap band shaded when there is one, and
# the horizon (how far the curve was checked) drawn as a dashed line.

# Points of the drawn curve.
PLOT_POINTS <- 200L

# Sample sizes for the plot, log-spaced from the observed sample to
# `max_multiple` times it, and the curve (with band) at each.
plot_curve <- function(fit, max_multiple, band) {
  check_scalar(max_multiple, "max_multiple", finite = TRUE)
  if (max_multiple <= 1) lumaris_abort("must be above 1.", "lumaris_error_value", "max_multiple")
  multiples <- unique(c(exp(seq(0, log(max_multiple), length.out = PLOT_POINTS)), fit$horizon))
  multiples <- sort(multiples[multiples <= max_multiple])
  multiples[1] <- 1
  interval <- if (band) "confidence" else "none"
  suppressWarnings(predict(fit, multiples = multiples, interval = interval),
                   classes = "lumaris_warning_horizon")
}

#' Plot a distinct-count extrapolation
#'
#' Draws the expected distinct count against sample size, from the
#' observed sample (marked with a point) to `max_multiple` times it, with
#' the bootstrap band shaded when the fit has resamples. A dashed vertical
#' line marks the horizon: the curve was checked only up to
#' `x$horizon` = 101 times the observed sample; the part beyond is drawn
#' dashed. `autoplot()` draws the same with ggplot2 when it is installed.
#'
#' @param x,object A `lumaris_fit`.
#' @param max_multiple Largest multiple of the observed sample drawn.
#' @param band Draw the bootstrap band (only for a fit with `bootstrap > 0`).
#' @param log `"x"` for a logarithmic sample-size axis (the default), `""`
#'   for a linear one.
#' @param main,xlab,ylab Title and axis labels.
#' @param ... Further graphical parameters for [graphics::plot()].
#' @return `plot()`: `x`, invisibly. `autoplot()`: a ggplot object.
#' @examples
#' fit <- lumaris_fit(butterflies)
#' plot(fit)
#' plot(fit, max_multiple = 10, log = "")
#' @export
plot.lumaris_fit <- function(x, max_multiple = x$horizon, band = !is.null(x$bootstrap),
                             log = "x", main = "Distinct-count extrapolation",
                             xlab = "Sample size", ylab = "Expected distinct items", ...) {
  band <- check_flag(band, "band") && !is.null(x$bootstrap)
  log <- match_choice(log, c("x", ""), "log")
  if (x$status == "none") {
    graphics::plot.new()
    graphics::title(main = main)
    graphics::text(0.5, 0.5, paste("No estimate:", x$reason), cex = 0.8)
    return(invisible(x))
  }
  p <- plot_curve(x, max_multiple, band)
  ylim <- range(c(x$distinct, p$estimate, if (band) c(p$lower, p$upper)), na.rm = TRUE)
  graphics::plot(p$sample_size, p$estimate, type = "n", log = log, ylim = ylim,
                 main = main, xlab = xlab, ylab = ylab, xaxt = "n", ...)
  ticks <- graphics::axTicks(1)
  graphics::axis(1, at = ticks, labels = format(ticks, big.mark = ",", scientific = FALSE, trim = TRUE))
  if (band) {
    ok <- is.finite(p$lower) & is.finite(p$upper)
    graphics::polygon(c(p$sample_size[ok], rev(p$sample_size[ok])),
                      c(p$lower[ok], rev(p$upper[ok])),
                      col = grDevices::adjustcolor("steelblue", 0.25), border = NA)
  }
  inside <- p$multiple <= x$horizon
  graphics::lines(p$sample_size[inside], p$estimate[inside], lwd = 2, col = "steelblue4")
  if (any(!inside)) {
    graphics::lines(p$sample_size[p$multiple >= x$horizon], p$estimate[p$multiple >= x$horizon],
                    lwd = 2, lty = 2, col = "steelblue4")
  }
  if (max_multiple >= x$horizon) {
    graphics::abline(v = x$horizon * x$sample_size, lty = 3, col = "grey40")
    graphics::mtext("horizon", side = 1, line = -1.2, at = x$horizon * x$sample_size,
                    adj = 1.1, cex = 0.7, col = "grey40")
  }
  graphics::points(x$sample_size, x$distinct, pch = 19)
  graphics::mtext(sprintf("%s; checked to %sx the observed sample%s", describe_short(x),
                          format(x$horizon), if (band) sprintf(", %.0f%% band", 100 * x$bootstrap$level) else ""),
                  side = 3, line = 0.3, cex = 0.8)
  invisible(x)
}

describe_short <- function(fit) {
  switch(fit$status,
    fitted = , fallback = sprintf("degree %d, diagonal %d", fit$used$degree, fit$used$diagonal),
    observed = "no singletons: observed count",
    bootstrap = "bootstrap median",
    "no estimate")
}

#' @rdname plot.lumaris_fit
#' @exportS3Method ggplot2::autoplot
autoplot.lumaris_fit <- function(object, max_multiple = object$horizon,
                                 band = !is.null(object$bootstrap), ...) {
  if (!requireNamespace("ggplot2", quietly = TRUE)) {
    lumaris_abort("needs the ggplot2 package.", "lumaris_error_missing_package", "object")
  }
  band <- check_flag(band, "band") && !is.null(object$bootstrap)
  if (object$status == "none") {
    return(ggplot2::ggplot() + ggplot2::labs(title = paste("No estimate:", object$reason)))
  }
  p <- plot_curve(object, max_multiple, band)
  observed <- data.frame(sample_size = object$sample_size, estimate = object$distinct)
  g <- ggplot2::ggplot(p, ggplot2::aes(x = .data$sample_size, y = .data$estimate))
  if (band) {
    g <- g + ggplot2::geom_ribbon(ggplot2::aes(ymin = .data$lower, ymax = .data$upper),
                                  fill = "steelblue", alpha = 0.25)
  }
  g <- g + ggplot2::geom_line(colour = "steelblue4", linewidth = 1) +
    ggplot2::geom_point(data = observed, size = 2.5) +
    ggplot2::scale_x_log10(labels = function(x) format(x, big.mark = ",", scientific = FALSE, trim = TRUE)) +
    ggplot2::labs(x = "Sample size", y = "Expected distinct items",
                  title = "Distinct-count extrapolation",
                  subtitle = sprintf("%s; checked to %sx the observed sample", describe_short(object),
                                     format(object$horizon)))
  if (max_multiple >= object$horizon) {
    g <- g + ggplot2::geom_vline(xintercept = object$horizon * object$sample_size,
                                 linetype = "dotted", colour = "grey40")
  }
  g
}

# ggplot2's .data pronoun, used inside aes().
utils::globalVariables(".data")

# Drawing a fit: the expected distinct count against sample size from 0 (1
# on a log axis) to the chosen largest size, exact and solid below the
# observed sample, extrapolated and dashed above it, dotted beyond the
# horizon (how far the curve was checked); the observed sample marked, the
# band shaded when there is one. The batch figures (R/batch_plot.R) use the
# same curve and the same axis helpers, so one sample looks the same alone
# and among many.

# Points of the drawn curve on each side of the observed sample.
PLOT_POINTS <- 120L

# Where a size lies on the curve: below, at or above the observed sample n,
# and beyond the horizon.
curve_part <- function(size, n, horizon) {
  ifelse(size <= n, "interpolated", ifelse(size <= horizon * n, "extrapolated", "beyond horizon"))
}

# The curve of `fit` from the smallest drawn size to `max_multiple` times
# the sample: a data frame of predict()'s columns plus `part`. The observed
# size and the horizon are among the points, so each part ends where the
# next begins. `log`: log-spaced from size 1, else evenly from 0.
plot_curve <- function(fit, max_multiple, band, log = TRUE, points = PLOT_POINTS, order = 0L) {
  check_scalar(max_multiple, "max_multiple", finite = TRUE)
  if (max_multiple <= 1) lumaris_abort("must be above 1.", "lumaris_error_value", "max_multiple")
  n <- fit$sample_size
  below <- if (log) {
    exp(seq(0, log(n), length.out = points))
  } else {
    seq(0, n, length.out = points)
  }
  above <- exp(seq(0, log(max_multiple), length.out = points)) * n
  above[points] <- max_multiple * n
  sizes <- sort(unique(c(below[below < n], n, above, fit$horizon * n)))
  sizes <- sizes[sizes <= max_multiple * n]
  interval <- if (band) "confidence" else "none"
  # Horizon and no-estimate warnings belong to predict(); a figure shows
  # both (the dotted part, the missing curve) instead.
  p <- suppressWarnings(predict(fit, sizes = sizes, interval = interval,
                                order = if (order != 0L) order),
                        classes = c("lumaris_warning_horizon", "lumaris_warning_no_estimate"))
  p$part <- curve_part(p$sample_size, n, fit$horizon)
  p
}

# The vertical axis of each order of diversity, and the value a fit shows
# at its own sample (the core's: predict() at the sample's size).
ORDER_LABELS <- c("Expected distinct items", "Diversity of order 1 (exp Shannon)",
                  "Diversity of order 2 (inverse Simpson)")
order_label <- function(q) ORDER_LABELS[[q + 1L]]
observed_value <- function(fit, q) {
  if (q == 0L) return(as.double(fit$distinct))
  predict(fit, sizes = fit$sample_size, order = q)$estimate
}

# Line types of the parts of a curve, in the convention of rarefaction
# and extrapolation curves: solid where exact, dashed where extrapolated.
PART_LTY <- c(interpolated = 1, extrapolated = 2, "beyond horizon" = 3)

# Ticks and labels of a sample-size axis: the ticks R would choose (on a
# log axis 1, 10, 100, ... with 2 and 5 between), with thousands separators,
# thinned until no two labels overlap at the device's current size. R's
# axis() silently drops labels that would overlap; thinning ourselves keeps
# every drawn tick labelled, and prefers powers of ten.
size_axis <- function(side = 1, log = TRUE, cex = graphics::par("cex.axis")) {
  at <- graphics::axTicks(side)
  usr <- graphics::par("usr")[if (side %% 2 == 1) 1:2 else 3:4]
  lim <- if (log) 10^usr else usr
  at <- at[at >= min(lim) & at <= max(lim)]
  labels <- format_count(at)
  fits <- function(k) {
    if (length(k) < 2L) return(TRUE)
    pos <- if (log) log10(at[k]) else at[k]
    # Label widths in user units along the axis, with a gap of one "m".
    w <- graphics::strwidth(labels[k], cex = cex, units = "user") +
      graphics::strwidth("m", cex = cex, units = "user")
    if (side %% 2 == 0) {
      w <- graphics::strheight(labels[k], cex = cex, units = "user") * 1.5
    }
    all(diff(pos) >= (w[-1] + w[-length(w)]) / 2)
  }
  keep <- seq_along(at)
  if (!fits(keep) && log) {
    decades <- which(abs(log10(at) - round(log10(at))) < 1e-9)
    if (length(decades) >= 2L) keep <- decades
  }
  step <- 1L
  while (!fits(keep[seq(1L, length(keep), by = step)]) && step < length(keep)) step <- step + 1L
  keep <- keep[seq(1L, length(keep), by = step)]
  list(at = at[keep], labels = labels[keep])
}

# Draws a sample-size axis with size_axis()'s ticks; gap.axis = 0 because
# they are known not to overlap.
draw_size_axis <- function(side = 1, log = TRUE, cex = graphics::par("cex.axis")) {
  ax <- size_axis(side, log, cex)
  graphics::axis(side, at = ax$at, labels = ax$labels, cex.axis = cex, gap.axis = 0)
  invisible(ax)
}

# The vertical axis of counts, with thousands separators, labels along the
# axis (`las = 0`, as R draws them) or upright (`las = 1`). R's axis() drops
# every other label of a tall axis whose labels would touch; here the
# ticks are thinned instead, so that every tick drawn is labelled.
draw_count_axis <- function(cex = graphics::par("cex.axis"), las = 0) {
  at <- graphics::axTicks(2)
  labels <- format_count(at)
  # Label extents along the vertical axis, in inches, then in user units:
  # a label's width when it runs along the axis, its height (and a gap of
  # half of it) when it stands upright.
  per_inch <- diff(graphics::par("usr")[3:4]) / graphics::par("pin")[2]
  w <- if (las == 1) {
    1.5 * graphics::strheight(labels, units = "inches", cex = cex)
  } else {
    graphics::strwidth(labels, units = "inches", cex = cex) +
      graphics::strwidth("m", units = "inches", cex = cex)
  }
  w <- w * per_inch
  apart <- function(k) length(k) < 2L || all(diff(at[k]) >= (w[k][-1] + w[k][-length(k)]) / 2)
  step <- 1L
  while (!apart(seq(1L, length(at), by = step))) step <- step + 1L
  k <- seq(1L, length(at), by = step)
  graphics::axis(2, at = at[k], labels = labels[k], cex.axis = cex, gap.axis = 0, las = las)
  invisible(list(at = at[k], labels = labels[k]))
}

# Margin lines the upright labels of a count axis over `ylim` take: the
# widest label of R's ticks for that range, with thousands separators.
# Set before the panel is drawn, so that the axis title clears the labels.
count_label_lines <- function(ylim, cex = graphics::par("cex.axis")) {
  labels <- format_count(pretty(ylim))
  inches_per_line <- graphics::par("mai")[1] / graphics::par("mar")[1]
  max(graphics::strwidth(labels, units = "inches", cex = cex)) / inches_per_line
}

# The key to the line types and marks, for a line of small text under a
# title: what solid, dashed and dotted mean, for the parts `parts` drawn,
# then `marks`, descriptions of the points; one phrase an element.
line_key <- function(parts, marks = NULL) {
  meaning <- c(interpolated = "solid: exact (below the sample)",
               extrapolated = "dashed: extrapolated",
               "beyond horizon" = "dotted: beyond the horizon")
  c(unname(meaning[intersect(names(meaning), parts)]), marks)
}

# Size of the key's text, and the height of one of its lines in margin lines.
KEY_CEX <- 0.8
KEY_LINE <- 0.9

# The phrases of a key joined by "; " into as few lines as fit `width`
# inches at KEY_CEX (a phrase too long for a line keeps a line of its own).
wrap_key <- function(phrases, width) {
  lines <- character(0)
  for (p in phrases) {
    n <- length(lines)
    joined <- if (n) paste(lines[n], p, sep = "; ") else p
    if (n && graphics::strwidth(joined, units = "inches", cex = KEY_CEX) <= width) {
      lines[n] <- joined
    } else {
      lines <- c(lines, p)
    }
  }
  lines
}

# The key of a whole figure, wrapped to the device's width; none on a
# device too small for it to take less than a sixth of the height.
figure_key <- function(phrases) {
  din <- graphics::par("din")
  lines <- wrap_key(phrases, 0.95 * din[1])
  if (length(lines) * KEY_LINE * graphics::par("csi") > din[2] / 6) character(0) else lines
}

# Draws wrapped key lines in the top margin (of the plot, or of the
# device with `outer`), the last at margin line `line`, the others above it.
draw_key <- function(lines, line = 0.3, outer = FALSE) {
  k <- length(lines)
  for (i in seq_len(k)) {
    graphics::mtext(lines[i], side = 3, line = line + (k - i) * KEY_LINE, outer = outer,
                    cex = KEY_CEX)
  }
}

# One curve into the current plot: band, then its parts, then the observed
# point.
draw_curve <- function(p, n, distinct, col, band, lwd = 2) {
  if (band) {
    ok <- is.finite(p$lower) & is.finite(p$upper)
    if (any(ok)) {
      graphics::polygon(c(p$sample_size[ok], rev(p$sample_size[ok])),
                        c(p$lower[ok], rev(p$upper[ok])),
                        col = grDevices::adjustcolor(col, 0.25), border = NA)
    }
  }
  draw_parts(p$sample_size, p$estimate, p$part, col, lwd)
  graphics::points(n, distinct, pch = 19, col = col)
}

# The parts of one curve (points x, y in size order, each with its part)
# as lines of their line types. Each part starts at the last point of the
# one before, so the line has no gap at the observed size or the horizon.
draw_parts <- function(x, y, part, col, lwd = 2) {
  for (name in names(PART_LTY)) {
    k <- part == name & is.finite(y)
    if (!any(k)) next
    first <- which(k)[1]
    if (first > 1L) k[first - 1L] <- TRUE
    graphics::lines(x[k], y[k], lwd = lwd, lty = PART_LTY[[name]], col = col)
  }
}

#' Plot the distinct-count curve of a fit
#'
#' Draws the expected distinct count against sample size, from 0 (1 on the
#' default logarithmic axis) to `max_multiple` times the observed sample:
#' exact (rarefaction) and solid up to the observed sample, which is marked
#' with a point, extrapolated and dashed above it, dotted beyond the
#' horizon (the curve was checked only up to `x$horizon` = 101 times the
#' observed sample; a vertical line marks it). The bootstrap band is
#' shaded when the fit has resamples. `autoplot()` draws the same with
#' ggplot2 when it is installed.
#'
#' @section The band:
#' At the observed size the band is not zero: it includes how much the
#' observed distinct count itself varies between samples of that size
#' (see [lumaris_fit()]). It widens above the sample with the spread of
#' the resample curves, and narrows below it to zero at size 0 (see
#' [predict.lumaris_fit()]).
#'
#' @param x,object A `lumaris_fit`.
#' @param max_multiple Largest multiple of the observed sample drawn
#'   (above 1).
#' @param band Draw the bootstrap band (only for a fit with `bootstrap > 0`).
#' @param log `"x"` for a logarithmic sample-size axis (the default), `""`
#'   for a linear one.
#' @param main,xlab,ylab Title and axis labels (`NULL`: the defaults, for
#'   each order and, for incidence data, "Sampling units").
#' @param order Orders of diversity drawn (any of 0, 1, 2; see
#'   [predict.lumaris_fit()]): one panel per order, side by side.
#' @param ... Further graphical parameters for [graphics::plot()] (see
#'   [graphics::par()]); anything else is an error (class
#'   `lumaris_error_argument`), as is any argument to `autoplot()`.
#' @return `plot()`: `x`, invisibly. `autoplot()`: a ggplot object.
#' @examples
#' fit <- lumaris_fit(butterflies)
#' plot(fit)
#' plot(fit, max_multiple = 10, log = "")
#' plot(fit, max_multiple = 10, order = 0:2)
#' @export
plot.lumaris_fit <- function(x, max_multiple = x$horizon, band = !is.null(x$bootstrap),
                             log = "x", main = NULL, xlab = NULL, ylab = NULL, order = 0L, ...) {
  check_graphical_dots(..., allowed = names(formals(graphics::plot.default)))
  band <- check_flag(band, "band") && !is.null(x$bootstrap)
  log <- match_choice(log, c("x", ""), "log")
  orders <- check_orders(order)
  x <- live_fit(x)
  xlab <- xlab %||% if (identical(x$data, "incidence")) "Sampling units" else "Sample size"
  if (length(orders) > 1L) {
    old <- graphics::par(mfrow = c(1, length(orders)))
    on.exit(graphics::par(old))
  }
  for (q in orders) {
    plot_fit_panel(x, q, max_multiple, band, log,
                   main = main %||% if (q == 0L) "Distinct-count curve" else
                     sprintf("Diversity of order %d", q),
                   xlab = xlab, ylab = ylab %||% order_label(q), ...)
  }
  invisible(x)
}

# One panel of plot.lumaris_fit(): the curve of order `q`.
plot_fit_panel <- function(x, q, max_multiple, band, log, main, xlab, ylab, ...) {
  p <- plot_curve(x, max_multiple, band, log = log == "x", order = q)
  observed <- observed_value(x, q)
  ylim <- range(c(0, observed, p$estimate, if (band) c(p$lower, p$upper)), na.rm = TRUE,
                finite = TRUE)
  args <- list(...)
  y_axis <- !identical(args$yaxt, "n")
  args$yaxt <- NULL
  do.call(graphics::plot, c(list(p$sample_size, p$estimate, type = "n", log = log, ylim = ylim,
                                 main = main, xlab = xlab, ylab = ylab, xaxt = "n", yaxt = "n"),
                            args))
  draw_size_axis(1, log == "x")
  if (y_axis) draw_count_axis()
  draw_curve(p, x$sample_size, observed, "steelblue4", band)
  if (max_multiple >= x$horizon) {
    graphics::abline(v = x$horizon * x$sample_size, lty = 3, col = "grey40")
    graphics::mtext("horizon", side = 1, line = -1.2, at = x$horizon * x$sample_size,
                    adj = 1.1, cex = 0.7, col = "grey40")
  }
  graphics::mtext(sprintf("%s; solid: exact below the sample, dashed: extrapolated%s",
                          if (q == 0L) describe_short(x) else "Hill number",
                          if (band) sprintf("; %.0f%% band", 100 * x$bootstrap$level) else ""),
                  side = 3, line = 0.3, cex = 0.8)
  if (x$status == "none" && q == 0L) {
    graphics::mtext(paste("No estimate above the sample:", x$reason), side = 1, line = -2.5,
                    cex = 0.7)
  }
}

# The `...` of a base graphics method: graphical parameters (par()) and
# the arguments `allowed` of the function they are passed to. A misspelt
# argument would otherwise be passed on and only warned about, once per
# drawing call, or ignored.
check_graphical_dots <- function(..., allowed) {
  if (...length() == 0L) return(invisible())
  nms <- names(list(...)) %||% rep("", ...length())
  known <- c(get(".Pars", envir = asNamespace("graphics")), allowed)
  bad <- !nzchar(nms) | !nms %in% known
  if (any(bad)) {
    shown <- ifelse(nzchar(nms[bad]), nms[bad], "(unnamed)")
    lumaris_abort(sprintf("%s: %s %s neither a graphical parameter nor an argument of this method.",
                          if (sum(bad) == 1L) "Unknown argument" else "Unknown arguments",
                          paste0("`", shown, "`", collapse = ", "),
                          if (sum(bad) == 1L) "is" else "are"),
                  "lumaris_error_argument", call = sys.call(-1))
  }
}

describe_short <- function(fit) {
  switch(fit$status,
    combined = if (is.null(fit$model)) "resampled fits" else "resampled fits and model",
    model = "Pitman-Yor model",
    observed = "no singletons: observed count",
    "no estimate")
}

# Labels of a sample-size scale in ggplot2: thousands separators, never
# scientific notation.
size_labels <- function(x) ifelse(is.na(x), NA_character_, format_count(x))

# Breaks of a log sample-size scale: powers of ten in the range, at most
# `most` of them (every other one when there are more).
log_breaks <- function(limits, most = 6L) {
  k <- seq(floor(log10(max(limits[1], 1e-300))), ceiling(log10(limits[2])))
  at <- 10^k
  at <- at[at >= limits[1] / 1.0001 & at <= limits[2] * 1.0001]
  if (length(at) > most) at <- at[seq(1L, length(at), by = ceiling(length(at) / most))]
  at
}

#' @rdname plot.lumaris_fit
#' @exportS3Method ggplot2::autoplot
autoplot.lumaris_fit <- function(object, max_multiple = object$horizon,
                                 band = !is.null(object$bootstrap), log = "x", ...) {
  check_dots_empty(...)
  if (!requireNamespace("ggplot2", quietly = TRUE)) {
    lumaris_abort("needs the ggplot2 package.", "lumaris_error_missing_package", "object")
  }
  band <- check_flag(band, "band") && !is.null(object$bootstrap)
  log <- match_choice(log, c("x", ""), "log")
  p <- plot_curve(object, max_multiple, band, log = log == "x")
  p <- join_parts(p)
  observed <- data.frame(sample_size = object$sample_size, estimate = object$distinct)
  g <- ggplot2::ggplot(p, ggplot2::aes(x = .data$sample_size, y = .data$estimate))
  if (band) {
    g <- g + ggplot2::geom_ribbon(ggplot2::aes(ymin = .data$lower, ymax = .data$upper),
                                  fill = "steelblue", alpha = 0.25, na.rm = TRUE)
  }
  g <- g + ggplot2::geom_line(ggplot2::aes(linetype = .data$part), colour = "steelblue4",
                              linewidth = 1, na.rm = TRUE) +
    ggplot2::geom_point(data = observed, size = 2.5) +
    part_linetypes() +
    ggplot2::expand_limits(y = 0) +
    ggplot2::labs(x = "Sample size", y = "Expected distinct items",
                  title = "Distinct-count curve",
                  subtitle = sprintf("%s; checked to %sx the observed sample", describe_short(object),
                                     format(object$horizon)))
  g <- g + if (log == "x") {
    ggplot2::scale_x_log10(labels = size_labels, breaks = log_breaks)
  } else {
    ggplot2::scale_x_continuous(labels = size_labels)
  }
  if (max_multiple >= object$horizon) {
    g <- g + ggplot2::geom_vline(xintercept = object$horizon * object$sample_size,
                                 linetype = "dotted", colour = "grey40")
  }
  g
}

# ggplot2's line types of the parts, in the order of the curve.
part_linetypes <- function() {
  ggplot2::scale_linetype_manual(values = c(interpolated = "solid", extrapolated = "dashed",
                                            "beyond horizon" = "dotted"),
                                 breaks = names(PART_LTY), name = NULL)
}

# For ggplot2's lines: the last point of each part repeated as the first of
# the part after it, so that lines grouped by part meet (at the observed
# size, at the horizon).
join_parts <- function(p) {
  starts <- which(p$part[-1] != p$part[-nrow(p)]) + 1L
  if (length(starts) == 0L) return(p)
  extra <- p[starts - 1L, , drop = FALSE]
  extra$part <- p$part[starts]
  out <- rbind(p, extra)
  out[order(out$sample_size, match(out$part, names(PART_LTY))), , drop = FALSE]
}

# ggplot2's .data pronoun, used inside aes().
utils::globalVariables(".data")

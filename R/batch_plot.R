# Figures of many samples. batch_curves() computes every chosen sample's
# curve once (the single fit's curve, R/plot.R); the base graphics method
# and the ggplot2 method only draw them, as small multiples (one panel per
# sample, shared axes) or in one panel with each curve labelled at its end.
# A legend of dozens of entries over the data, in colours nobody can tell
# apart, is what both layouts avoid.

# Up to this many samples share one panel by default; more get a panel each.
LABELS_MAX_SAMPLES <- 8L

# The chosen samples' names: NULL for all, names, or positions.
batch_samples <- function(x, samples) {
  all <- x$status$sample
  if (is.null(samples)) return(all)
  if (is.numeric(samples)) {
    if (anyNA(samples) || any(samples < 1 | samples > length(all) | samples != round(samples))) {
      lumaris_abort(sprintf("must be positions 1 to %d of the batch's samples, or their names.", length(all)),
                    "lumaris_error_value", "samples")
    }
    return(all[samples])
  }
  if (!is.character(samples)) {
    lumaris_abort("must be the names or positions of samples of the batch.", "lumaris_error_type", "samples")
  }
  unknown <- setdiff(samples, all)
  if (length(unknown)) {
    lumaris_abort(sprintf("names no sample of the batch: '%s'.", unknown[1]),
                  "lumaris_error_value", "samples")
  }
  samples
}

# The curves of the chosen samples as one long data frame: sample,
# multiple, size, estimate, part (and lower, upper with a bootstrap), from
# the smallest drawn size (1 on a log axis, else 0) to `max_multiple` times
# each sample. Samples without a fit have no rows; one without an estimate
# has its exact part below the sample only.
batch_curves <- function(x, samples = NULL, max_multiple = NULL, interval = TRUE,
                         points = 61L, log = TRUE) {
  samples <- batch_samples(x, samples)
  if (is.null(max_multiple)) {
    m <- x$predictions$multiple[x$predictions$sample %in% samples]
    max_multiple <- max(c(2, m[is.finite(m)]))
  }
  check_scalar(max_multiple, "max_multiple", finite = TRUE)
  if (max_multiple <= 1) {
    lumaris_abort("must be more than 1.", "lumaris_error_value", "max_multiple")
  }
  bootstrap <- interval && all(c("lower", "upper") %in% names(x$predictions))
  rows <- lapply(samples, function(s) {
    fit <- x$fits[[s]]
    if (is.null(fit)) return(NULL)
    p <- plot_curve(fit, max_multiple, bootstrap && !is.null(fit$bootstrap), log = log,
                    points = points)
    p <- p[is.finite(p$estimate), , drop = FALSE]
    if (nrow(p) == 0L) return(NULL)
    d <- data.frame(sample = s, multiple = p$multiple, size = p$sample_size,
                    estimate = p$estimate, part = p$part, stringsAsFactors = FALSE)
    if (bootstrap) {
      d$lower <- if (is.null(p$lower)) NA_real_ else p$lower
      d$upper <- if (is.null(p$upper)) NA_real_ else p$upper
    }
    d
  })
  out <- do.call(rbind, rows)
  if (is.null(out)) {
    out <- data.frame(sample = character(0), multiple = double(0), size = double(0),
                      estimate = double(0), part = character(0))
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
  list(observed = data.frame(sample = factor(st$sample, levels = samples), multiple = rep(1, nrow(st)),
                             size = st$sample_size, estimate = st$observed_distinct),
       predicted = data.frame(sample = factor(pr$sample, levels = samples),
                              multiple = pr$multiple, size = pr$target_size,
                              estimate = pr$estimate))
}

batch_colours <- function(n) {
  if (n <= 1L) return("black")
  grDevices::hcl.colors(n, palette = "Dark 3")
}

# Bands of curves that share one panel overlap and blur together: they are
# drawn for up to this many samples there, more lightly the more there are.
BANDS_MAX_SAMPLES <- 4L

# Opacity of the bands of `k` curves in one panel.
band_alpha <- function(k) max(0.05, 0.2 * min(1, 2 / k))

# Vertical positions of the labels at the right end of the curves: in the
# order of the ends `y`, at least `gap` apart, each as close to the end of
# its own curve as that allows (least squares: the isotonic fit of the ends
# minus their offsets, a pool-adjacent-violators step), all within
# [lower, upper]. When the labels need more room than that, the gap
# shrinks until they fit.
repel_labels <- function(y, gap, lower, upper) {
  k <- length(y)
  if (k == 0L) return(y)
  o <- order(y)
  if (k > 1L) gap <- min(gap, (upper - lower) / (k - 1L))
  offset <- gap * (seq_len(k) - 1L)
  z <- y[o] - offset
  if (k > 1L) z <- stats::isoreg(z)$yf
  # A non-decreasing sequence clamped to one interval stays non-decreasing.
  z <- pmin(pmax(z, lower), upper - offset[k])
  out <- y
  out[o] <- z + offset
  out
}

#' Plot the curves of many samples
#'
#' Draws the expected number of distinct items against the sample size (or
#' its multiple of the observed size) for the samples of a batch, each
#' curve as for a single fit ([plot.lumaris_fit()]): solid and exact up to
#' the observed sample (a filled point), dashed where extrapolated, dotted
#' beyond the horizon, open points at the predictions of the batch, and a
#' shaded band when the batch was fitted with a bootstrap. A line under the
#' title says what the line types and points are (left out on a page too
#' small for it), and the count labels stand upright, in full, with
#' thousands separators, the axis title clear of them.
#'
#' @section Layouts:
#' * `"facets"`: small multiples, one panel per sample with its name above
#'   it, on a common sample-size axis. Each panel has its own vertical
#'   scale by default (`scales = "free_y"`), so that every curve fills its
#'   panel; `scales = "fixed"` shares one, to compare the heights of the
#'   curves at a glance. Readable with dozens of samples.
#' * `"labels"`: every curve in one panel, each named in the right margin,
#'   its label joined to the end of its curve by a thin line. The labels
#'   keep the order of the curve ends and are moved apart only as far as
#'   they must be not to overlap. Bands are drawn for up to 4 curves, more
#'   lightly the more there are (see `interval`); no legend.
#' * `"auto"` (the default): `"labels"` for up to 8 samples, `"facets"`
#'   for more.
#'
#' Choose samples with `samples` (names or positions). The sample-size
#' axis is logarithmic by default, as in the single-fit plot; its labels
#' use thousands separators, and when the panel is too narrow for all of
#' them the ticks are thinned (powers of ten kept first) rather than
#' labels silently dropped.
#'
#' @param x,object A `"lumaris_batch"` object from [lumaris_fit_batch()].
#' @param samples Names or positions of the samples to draw (default: all).
#' @param max_multiple Largest multiple of each observed sample size drawn
#'   (default: the largest target of the batch, at least 2).
#' @param scale `"size"` to put the sample size on the horizontal axis,
#'   `"multiple"` for its multiple of the observed size.
#' @param interval Draw the confidence bands when the batch has them:
#'   `TRUE`, `FALSE`, or `NULL` (the default) for bands in facets and, in
#'   one panel, for up to 4 curves.
#' @param layout `"auto"`, `"facets"` or `"labels"` (see "Layouts").
#' @param scales In facets, `"free_y"` (the default) for a vertical scale
#'   per panel, `"fixed"` for one shared by all.
#' @param log `"x"` for a logarithmic horizontal axis (the default), `""`
#'   for a linear one.
#' @param legend Position of a legend, as in [graphics::legend()], for the
#'   `"labels"` layout, or `NULL` (the default: the curves are labelled
#'   directly).
#' @param col Colours, one per sample (recycled); in facets, one colour
#'   for all.
#' @param ncol Number of columns of facets (default: about a square grid).
#' @param xlab,ylab,main Axis labels and title.
#' @param ... Further arguments of [graphics::plot.window()] (e.g. `asp`)
#'   or graphical parameters; anything else is an error (class
#'   `lumaris_error_argument`), as is any argument to `autoplot()`.
#' @return `plot()` returns `x` invisibly; `autoplot()` a ggplot object.
#' @examples
#' counts <- read.delim(system.file("extdata", "counts.tsv", package = "lumaris"))
#' batch <- lumaris_fit_batch(counts, multiples = c(2, 5, 10), keep_fits = TRUE)
#' plot(batch)
#' plot(batch, layout = "facets", scale = "multiple")
#' plot(batch, layout = "facets", scales = "fixed")
#' plot(batch, samples = c("site_A", "site_D"))
#' if (requireNamespace("ggplot2", quietly = TRUE)) {
#'   print(ggplot2::autoplot(batch, layout = "facets"))
#' }
#' @export
plot.lumaris_batch <- function(x, samples = NULL, max_multiple = NULL,
                               scale = c("size", "multiple"), interval = NULL,
                               layout = c("auto", "facets", "labels"),
                               scales = c("free_y", "fixed"), log = "x",
                               legend = NULL, col = NULL, ncol = NULL,
                               xlab = NULL, ylab = "Expected distinct items",
                               main = NULL, ...) {
  check_something_to_draw(x)
  check_graphical_dots(..., allowed = names(formals(graphics::plot.window)))
  d <- batch_plot_data(x, samples, max_multiple, scale, interval, layout, scales, log, xlab)
  samples <- d$samples
  if (is.null(main)) main <- sprintf("Expected distinct items, %d sample%s", length(samples),
                                     if (length(samples) == 1L) "" else "s")
  if (d$layout == "facets") {
    col <- if (is.null(col)) "steelblue4" else col[1]
    draw_facets(d, col, ncol, ylab, main, ...)
  } else {
    col <- rep_len(if (is.null(col)) batch_colours(length(samples)) else col, length(samples))
    names(col) <- samples
    draw_labelled(d, col, legend, ylab, main, ...)
  }
  invisible(x)
}

# What both drawings of a batch read from their arguments: the choices
# checked, the samples picked, their curves and marks, the x variable and
# its label, the layout ("auto" decided by the number of samples), whether
# bands are drawn and how opaque, and the common limits.
batch_plot_data <- function(x, samples, max_multiple, scale, interval, layout, scales, log, xlab) {
  scale <- match_choice(scale, c("size", "multiple"), "scale")
  layout <- match_choice(layout, c("auto", "facets", "labels"), "layout")
  scales <- match_choice(scales, c("free_y", "fixed"), "scales")
  log <- match_choice(log, c("x", ""), "log")
  if (!is.null(interval)) interval <- check_flag(interval, "interval")
  samples <- batch_samples(x, samples)
  if (layout == "auto") layout <- if (length(samples) > LABELS_MAX_SAMPLES) "facets" else "labels"
  one_panel <- layout == "labels"
  band <- interval %||% (!one_panel || length(samples) <= BANDS_MAX_SAMPLES)
  if (is.null(xlab)) xlab <- if (scale == "size") "Sample size" else "Multiple of the observed sample size"
  xv <- if (scale == "size") "size" else "multiple"
  curves <- batch_curves(x, samples, max_multiple, band, log = log == "x")
  marks <- batch_marks(x, samples, max_multiple)
  list(samples = samples, layout = layout, scales = scales, log = log, xlab = xlab, xv = xv,
       curves = curves, marks = marks, lim = batch_limits(curves, marks, xv),
       alpha = if (one_panel) band_alpha(length(samples)) else 0.2)
}

# Common limits of every panel: all curves and marks, y from 0.
batch_limits <- function(curves, marks, xv) {
  xs <- c(curves[[xv]], marks$observed[[xv]], marks$predicted[[xv]])
  xs <- xs[is.finite(xs) & xs > 0]
  list(x = if (length(xs)) range(xs) else c(1, 10),
       y = y_limits(curves, marks$observed, marks$predicted))
}

# Vertical limits from 0 to the highest curve, band or mark.
y_limits <- function(d, o, p) {
  ys <- c(d$estimate, d$lower, d$upper, o$estimate, p$estimate)
  ys <- ys[is.finite(ys)]
  top <- if (length(ys)) max(ys) else 0
  c(0, if (top > 0) top else 1)
}

# One sample's rows of the curves and of the marks.
batch_sample_rows <- function(d, s) {
  list(curve = d$curves[d$curves$sample == s, , drop = FALSE],
       observed = d$marks$observed[d$marks$observed$sample == s, , drop = FALSE],
       predicted = d$marks$predicted[d$marks$predicted$sample == s, , drop = FALSE])
}

# A sample's band into the current panel (nothing without one).
draw_batch_band <- function(r, xv, col, alpha) {
  d <- r$curve
  if (nrow(d) == 0L || is.null(d$lower)) return(invisible())
  ok <- is.finite(d$lower) & is.finite(d$upper)
  if (any(ok)) {
    graphics::polygon(c(d[[xv]][ok], rev(d[[xv]][ok])), c(d$lower[ok], rev(d$upper[ok])),
                      col = grDevices::adjustcolor(col, alpha.f = alpha), border = NA)
  }
}

# A sample's curve and marks into the current panel.
draw_batch_curve <- function(r, xv, col) {
  draw_parts(r$curve[[xv]], r$curve$estimate, r$curve$part, col)
  graphics::points(r$observed[[xv]], r$observed$estimate, pch = 19, col = col)
  graphics::points(r$predicted[[xv]], r$predicted$estimate, pch = 1, col = col)
}

draw_facets <- function(d, col, ncol, ylab, main, ...) {
  samples <- d$samples
  k <- length(samples)
  if (is.null(ncol)) ncol <- ceiling(sqrt(k))
  ncol <- check_int(ncol, "ncol")
  if (ncol < 1L) lumaris_abort("must be at least 1.", "lumaris_error_value", "ncol")
  nrow <- ceiling(k / ncol)
  key <- figure_key(batch_key(d))
  old <- graphics::par(mfrow = c(nrow, ncol), mar = c(2, 2.8, 1.4, 0.6),
                       oma = c(3, 3, 2.6 + KEY_LINE * length(key), 0.5),
                       mgp = c(1.6, 0.45, 0), tcl = -0.3)
  on.exit(graphics::par(old))
  # mfrow shrinks the text of many panels to two thirds; a little less,
  # so that axis labels and names stay legible.
  graphics::par(cex = max(graphics::par("cex"), 0.75), cex.axis = 0.85, cex.main = 0.95)
  rows <- lapply(samples, function(s) batch_sample_rows(d, s))
  ylims <- lapply(rows, function(r) {
    if (d$scales == "fixed") d$lim$y else y_limits(r$curve, r$observed, r$predicted)
  })
  # Room on the left of every panel for the widest of their upright labels.
  graphics::par(mar = c(2, 0.45 + max(vapply(ylims, count_label_lines, 1)) + 0.5, 1.4, 0.6))
  for (i in seq_along(samples)) {
    s <- samples[i]
    r <- rows[[i]]
    ylim <- ylims[[i]]
    graphics::plot.new()
    graphics::plot.window(xlim = d$lim$x, ylim = ylim, log = d$log, ...)
    graphics::box()
    draw_size_axis(1, d$log == "x")
    draw_count_axis(las = 1)
    graphics::title(main = s, line = 0.4, font.main = 1)
    draw_batch_band(r, d$xv, col, d$alpha)
    draw_batch_curve(r, d$xv, col)
    if (nrow(r$curve) == 0L) {
      graphics::mtext("no estimate", side = 3, line = -1.5, cex = 0.7)
    } else if (!any(r$curve$part != "interpolated")) {
      graphics::mtext("no estimate above", side = 3, line = -1.5, cex = 0.6)
    }
  }
  graphics::mtext(d$xlab, side = 1, outer = TRUE, line = 1.2)
  graphics::mtext(ylab, side = 2, outer = TRUE, line = 1.2)
  graphics::mtext(main, side = 3, outer = TRUE, line = 0.8 + KEY_LINE * length(key), font = 2)
  draw_key(key, line = 0.4, outer = TRUE)
}

# The key of a batch figure: the line types drawn, and the points.
batch_key <- function(d) {
  line_key(unique(d$curves$part),
           c("filled point: the sample",
             if (any(d$marks$predicted$multiple != 1)) "open: the predictions"))
}

# Size of the labels of the curves in one panel.
LABEL_CEX <- 0.85

draw_labelled <- function(d, col, legend, ylab, main, ...) {
  samples <- d$samples
  labelled <- is.null(legend)
  # Room on the right: a leader of one line, then the longest label.
  right <- if (labelled) {
    2 + max(graphics::strwidth(samples, units = "inches", cex = LABEL_CEX)) / graphics::par("csi")
  } else 2.1
  # Room on the left for the upright count labels and, clear of them,
  # the axis title.
  left <- graphics::par("mgp")[2] + count_label_lines(d$lim$y)
  key <- batch_key(d)
  missing <- setdiff(samples, as.character(unique(d$curves$sample)))
  key <- figure_key(key)
  # The samples without a curve on a line of their own.
  if (length(missing) && labelled) key <- c(key, paste("no estimate:", paste(missing, collapse = ", ")))
  old <- graphics::par(mar = c(5.1, left + 2.2, 2.6 + KEY_LINE * length(key), right))
  on.exit(graphics::par(old))
  graphics::plot.new()
  graphics::plot.window(xlim = d$lim$x, ylim = d$lim$y, log = d$log, ...)
  graphics::box()
  draw_size_axis(1, d$log == "x")
  draw_count_axis(las = 1)
  graphics::title(xlab = d$xlab)
  graphics::title(main = main, line = 0.8 + KEY_LINE * length(key))
  draw_key(key, line = 0.3)
  graphics::title(ylab = ylab, line = left + 0.9)
  rows <- lapply(samples, function(s) batch_sample_rows(d, s))
  names(rows) <- samples
  # Every band below every curve, so that no band covers another curve.
  for (s in samples) draw_batch_band(rows[[s]], d$xv, col[[s]], d$alpha)
  for (s in samples) draw_batch_curve(rows[[s]], d$xv, col[[s]])
  drawn <- samples[vapply(rows, function(r) nrow(r$curve) > 0L, NA)]
  ends <- data.frame(sample = drawn,
                     x = vapply(drawn, function(s) { r <- rows[[s]]$curve; r[[d$xv]][nrow(r)] }, 1),
                     y = vapply(drawn, function(s) { r <- rows[[s]]$curve; r$estimate[nrow(r)] }, 1),
                     stringsAsFactors = FALSE)
  missing <- setdiff(samples, drawn)
  if (nrow(ends) == 0L) {
    graphics::text(mean(graphics::par("usr")[1:2]), mean(graphics::par("usr")[3:4]),
                   "no sample has an estimate")
  }
  if (labelled && nrow(ends)) {
    draw_end_labels(ends, col)
  } else if (!labelled) {
    graphics::legend(legend, legend = c(ends$sample, if (length(missing)) paste(missing, "(no estimate)")),
                     col = c(col[ends$sample], col[missing]),
                     lty = c(rep(1, nrow(ends)), rep(0, length(missing))),
                     pch = c(rep(NA, nrow(ends)), rep(19, length(missing))),
                     lwd = 2, bty = "n", cex = 0.8)
  }
}

# The names of the curves in the right margin of the current panel, moved
# apart in the order of the curve ends (repel_labels()), each joined to the
# end of its curve by a thin line in its colour.
draw_end_labels <- function(ends, col) {
  usr <- graphics::par("usr")
  gap <- 1.15 * graphics::strheight("Mg", cex = LABEL_CEX)
  y <- repel_labels(ends$y, gap, usr[3] + gap / 2, usr[4] - gap / 2)
  # The leaders run from the curve ends to one line right of the panel
  # (in inches, which a log axis leaves alone), the labels start there.
  edge <- graphics::grconvertX(1, "npc", "inches")
  csi <- graphics::par("csi")
  to <- graphics::grconvertX(edge + 0.8 * csi, "inches", "user")
  at <- graphics::grconvertX(edge + 0.9 * csi, "inches", "user")
  graphics::segments(ends$x, ends$y, to, y, col = grDevices::adjustcolor(col[ends$sample], 0.7),
                     lwd = 0.8, xpd = NA)
  graphics::text(at, y, ends$sample, col = col[ends$sample], adj = c(0, 0.5), xpd = NA,
                 cex = LABEL_CEX)
}

#' @rdname plot.lumaris_batch
#' @exportS3Method ggplot2::autoplot
autoplot.lumaris_batch <- function(object, samples = NULL, max_multiple = NULL,
                                   scale = c("size", "multiple"), interval = NULL,
                                   layout = c("auto", "facets", "labels"),
                                   scales = c("free_y", "fixed"), log = "x",
                                   ncol = NULL, xlab = NULL, ylab = "Expected distinct items",
                                   main = NULL, ...) {
  check_something_to_draw(object)
  check_dots_empty(...)
  if (!requireNamespace("ggplot2", quietly = TRUE)) {
    lumaris_abort("needs the ggplot2 package.", "lumaris_error_missing_package", "object")
  }
  d <- batch_plot_data(object, samples, max_multiple, scale, interval, layout, scales, log, xlab)
  curves <- d$curves
  marks <- d$marks
  xv <- d$xv
  lines <- do.call(rbind, lapply(split(curves, curves$sample), function(d) {
    if (nrow(d) == 0L) return(NULL)
    names(d)[names(d) == "size"] <- "sample_size"
    d <- join_parts(d)
    names(d)[names(d) == "sample_size"] <- "size"
    d
  }))
  if (is.null(lines)) lines <- curves
  facets <- d$layout == "facets"
  # In facets one colour for all; in one panel a colour per sample.
  with_colour <- function(mapping, fixed, ...) {
    if (facets) c(list(mapping = mapping), fixed, list(...))
    else list(mapping = utils::modifyList(mapping, ggplot2::aes(colour = .data$sample)), ...)
  }
  g <- ggplot2::ggplot(lines, ggplot2::aes(x = .data[[xv]], y = .data$estimate))
  if (!is.null(lines$lower)) {
    band <- ggplot2::aes(ymin = .data$lower, ymax = .data$upper, group = .data$sample)
    g <- g + if (facets) {
      ggplot2::geom_ribbon(band, fill = "steelblue", alpha = d$alpha, colour = NA, na.rm = TRUE)
    } else {
      ggplot2::geom_ribbon(utils::modifyList(band, ggplot2::aes(fill = .data$sample)),
                           alpha = d$alpha, colour = NA, na.rm = TRUE)
    }
  }
  g <- g +
    do.call(ggplot2::geom_line, with_colour(
      ggplot2::aes(linetype = .data$part, group = interaction(.data$sample, .data$part)),
      list(colour = "steelblue4"), linewidth = 0.8, na.rm = TRUE)) +
    do.call(ggplot2::geom_point, c(list(data = marks$observed),
                                   with_colour(ggplot2::aes(), list(colour = "steelblue4"), size = 2))) +
    part_linetypes() +
    ggplot2::labs(x = d$xlab, y = ylab, title = main) +
    ggplot2::expand_limits(y = 0) +
    ggplot2::theme(legend.position = "bottom")
  g <- g + if (d$log == "x") {
    ggplot2::scale_x_log10(labels = size_labels, breaks = function(l) log_breaks(l, if (facets) 3L else 6L))
  } else {
    ggplot2::scale_x_continuous(labels = size_labels)
  }
  if (facets) {
    return(g + ggplot2::facet_wrap(~sample, ncol = ncol, drop = FALSE,
                                   scales = if (d$scales == "free_y") "free_y" else "fixed"))
  }
  ends <- do.call(rbind, lapply(split(curves, curves$sample), function(d) d[nrow(d), , drop = FALSE]))
  if (is.null(ends) || nrow(ends) == 0L) return(g)
  # The labels in the right margin, as in the base graphics figure: the
  # panel's height is not known before drawing, so the gap between labels
  # is a share of the vertical range (about a line of text in a figure of
  # usual size).
  top <- d$lim$y[2] * 1.05
  gap <- 0.045 * top
  ends$label_y <- repel_labels(ends$estimate, gap, gap / 2, top - gap / 2)
  tr <- if (d$log == "x") log10 else identity
  inv <- if (d$log == "x") function(v) 10^v else identity
  xr <- tr(d$lim$x)
  ends$label_x <- inv(xr[2] + 0.07 * diff(xr))
  ends$lead_x <- inv(xr[2] + 0.065 * diff(xr))
  width <- max(nchar(as.character(ends$sample)))
  g + ggplot2::geom_segment(data = ends, ggplot2::aes(x = .data[[xv]], y = .data$estimate,
                                                      xend = .data$lead_x, yend = .data$label_y,
                                                      colour = .data$sample),
                            linewidth = 0.3, alpha = 0.7, inherit.aes = FALSE) +
    ggplot2::geom_text(data = ends, ggplot2::aes(x = .data$label_x, y = .data$label_y,
                                                 label = .data$sample, colour = .data$sample),
                       hjust = 0, size = 3, show.legend = FALSE, inherit.aes = FALSE) +
    ggplot2::scale_colour_discrete(guide = "none", drop = FALSE) +
    ggplot2::scale_fill_discrete(guide = "none", drop = FALSE) +
    ggplot2::coord_cartesian(xlim = d$lim$x, ylim = c(0, top), expand = TRUE, clip = "off") +
    ggplot2::theme(plot.margin = ggplot2::margin(5.5, 14 + 5.5 * width, 5.5, 5.5))
}

# A batch in which no sample could be fitted has no curve and no point.
check_something_to_draw <- function(x) {
  if (!all(x$status$status == "error")) check_batch_fits(x)
  if (all(x$status$status == "error") || all(vapply(x$fits, is.null, NA))) {
    lumaris_abort("Nothing to draw: no sample of the batch could be fitted.",
                  "lumaris_error_nothing_to_draw")
  }
}

# PNG files of a batch, as the command line's --png draws them. Sizes are
# in pixels at PNG_RES pixels per inch. A facet is given about PNG_PANEL
# pixels, never fewer than PNG_PANEL_MIN: a batch that does not fit in one
# file at that size, or has more than PNG_FACETS_PER_PAGE samples, is
# split into several files (pages) of about equal numbers of samples.
PNG_RES <- 110
PNG_PANEL <- c(width = 260, height = 200)
PNG_PANEL_MIN <- c(width = 180, height = 140)
PNG_FACETS_PER_PAGE <- 64L
# The outer margins of a figure of facets (its title and axis titles).
PNG_FACETS_MARGIN <- c(width = 80, height = 130)
# One panel of labelled curves: its default size, and at most this many
# curves in it.
PNG_LABELS_SIZE <- c(width = 1100, height = 760)
PNG_LABELS_PER_PAGE <- 12L
PNG_SMALLEST <- 200
# A figure of few facets is never smaller than this by default, so that
# its title and axis titles fit.
PNG_FACETS_SMALLEST <- c(width = 480, height = 400)

# The pages of the PNG figure of batch `x` written to `file`: a list with
# one element per file, each a list of `path` (`file` itself for a single
# page, else `file` with "-1", "-2", ... before its extension, zero-padded
# so that the names sort), `samples` (their names), `layout`, `width`,
# `height` (pixels), `ncol` (columns of facets), `page` and `pages`.
# `width`, `height`: NULL to choose from the number of samples; either or
# both given fix the size of every page. `layout`: "auto" (labelled curves
# for up to LABELS_MAX_SAMPLES samples, else facets), "facets" or "labels".
batch_png_pages <- function(x, file, width = NULL, height = NULL,
                            layout = c("auto", "facets", "labels"), samples = NULL) {
  if (!is.character(file) || length(file) != 1L || is.na(file) || !nzchar(file)) {
    lumaris_abort("must be one file name.", "lumaris_error_type", "file")
  }
  for (a in c("width", "height")) {
    v <- get(a)
    if (is.null(v)) next
    check_scalar(v, a, finite = TRUE)
    if (v < PNG_SMALLEST || v != round(v)) {
      lumaris_abort(sprintf("must be a whole number of pixels, at least %d.", PNG_SMALLEST),
                    "lumaris_error_value", a)
    }
  }
  layout <- match_choice(layout, c("auto", "facets", "labels"), "layout")
  samples <- batch_samples(x, samples)
  k <- length(samples)
  if (layout == "auto") layout <- if (k > LABELS_MAX_SAMPLES) "facets" else "labels"
  if (layout == "labels") {
    w <- width %||% PNG_LABELS_SIZE[["width"]]
    h <- height %||% PNG_LABELS_SIZE[["height"]]
    groups <- split_pages(samples, ceiling(k / PNG_LABELS_PER_PAGE))
    grids <- lapply(groups, function(g) list(width = w, height = h, ncol = 1L))
  } else {
    per_page <- PNG_FACETS_PER_PAGE
    if (!is.null(width) || !is.null(height)) {
      room <- c(width %||% Inf, height %||% Inf) - PNG_FACETS_MARGIN
      fit <- pmax(floor(room / PNG_PANEL_MIN), 1)
      per_page <- min(per_page, prod(pmin(fit, per_page)))
    }
    groups <- split_pages(samples, ceiling(k / per_page))
    grids <- lapply(groups, function(g) facet_grid_size(length(g), width, height))
  }
  pages <- length(groups)
  lapply(seq_len(pages), function(i) {
    c(list(path = page_path(file, i, pages), samples = groups[[i]], layout = layout,
           page = i, pages = pages), grids[[i]])
  })
}

# `samples` in `pages` consecutive groups of sizes differing by at most one.
split_pages <- function(samples, pages) {
  pages <- max(1L, pages)
  unname(split(samples, ceiling(seq_along(samples) * pages / length(samples))))
}

# "curves.png" as page i of n: "curves-i.png" (zero-padded), itself when n is 1.
page_path <- function(file, i, n) {
  if (n == 1L) return(file)
  sub("(\\.[[:alnum:]]+)?$", sprintf("-%0*d\\1", nchar(n), i), file)
}

# Columns and pixel size of a figure of k facets: the size that gives
# each panel about PNG_PANEL pixels, or the panels that fill a given
# width and/or height with panels as close to that shape as the grid allows.
facet_grid_size <- function(k, width, height) {
  panel <- PNG_PANEL
  margin <- PNG_FACETS_MARGIN
  ncol <- if (is.null(width) && is.null(height)) {
    ceiling(sqrt(k * 4 / 3))
  } else if (is.null(height)) {
    floor((width - margin[["width"]]) / panel[["width"]])
  } else if (is.null(width)) {
    ceiling(k / max(1, floor((height - margin[["height"]]) / panel[["height"]])))
  } else {
    round(sqrt(k * (width - margin[["width"]]) / (height - margin[["height"]]) *
                 panel[["height"]] / panel[["width"]]))
  }
  ncol <- as.integer(min(max(ncol, 1), k))
  nrow <- ceiling(k / ncol)
  list(width = width %||% max(ncol * panel[["width"]] + margin[["width"]],
                              PNG_FACETS_SMALLEST[["width"]]),
       height = height %||% max(nrow * panel[["height"]] + margin[["height"]],
                                PNG_FACETS_SMALLEST[["height"]]),
       ncol = ncol)
}

# Draws one page of batch_png_pages() into the file `path` (by default
# the page's own; the command line passes a temporary file that it renames
# once every output is made), a PNG, or a PDF or SVG by its extension
# (figure_device()). The title says which samples
# the page shows when there are several pages. Returns `path` invisibly.
draw_batch_page <- function(x, page, path = page$path, res = PNG_RES, main = NULL,
                            max_multiple = NULL) {
  k <- length(x$status$sample)
  if (is.null(main)) {
    main <- sprintf("Expected distinct items, %d sample%s", k, if (k == 1L) "" else "s")
    if (page$pages > 1L) {
      first <- match(page$samples[1], x$status$sample)
      main <- sprintf("Expected distinct items, samples %d to %d of %d (page %d of %d)", first,
                      first + length(page$samples) - 1L, k, page$page, page$pages)
    }
  }
  figure_device(path, page$width, page$height, res)
  device <- grDevices::dev.cur()
  on.exit(grDevices::dev.off(device))
  plot(x, samples = page$samples, layout = page$layout, ncol = page$ncol, main = main,
       max_multiple = max_multiple)
  invisible(path)
}

# Opens the device of a figure file by the extension of `path`: ".pdf"
# (grDevices::pdf()) or ".svg" (grDevices::svg(), where R was built with
# cairo), else PNG. Sizes are pixels at `res` pixels per inch; a PDF or SVG
# is drawn at the same size in inches, so that it looks as the PNG does.
figure_device <- function(path, width, height, res = PNG_RES) {
  ext <- tolower(regmatches(path, regexpr("(?<=\\.)[[:alnum:]]+$", path, perl = TRUE)))
  if (length(ext) == 0L) ext <- ""
  if (ext == "pdf") {
    grDevices::pdf(path, width = width / res, height = height / res)
  } else if (ext == "svg") {
    if (!isTRUE(capabilities("cairo"))) {
      lumaris_abort("cannot be an SVG file: this R was built without cairo; use .png or .pdf.",
                    "lumaris_error_value", "file")
    }
    grDevices::svg(path, width = width / res, height = height / res)
  } else {
    grDevices::png(path, width = width, height = height, res = res)
  }
  invisible(grDevices::dev.cur())
}

# Every page of the PNG figure of `x`, each written straight to its path;
# the paths, invisibly.
write_batch_png <- function(x, file, width = NULL, height = NULL,
                            layout = c("auto", "facets", "labels"), samples = NULL, res = PNG_RES) {
  pages <- batch_png_pages(x, file, width, height, layout, samples)
  invisible(vapply(pages, function(p) draw_batch_page(x, p, res = res), ""))
}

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

# Vertical positions for labels at the right end of the curves: the curves'
# last values, pushed apart to at least `gap` (user units) from each other,
# in their order.
spread_labels <- function(y, gap, lower, upper) {
  o <- order(y)
  v <- y[o]
  for (i in seq_along(v)[-1]) v[i] <- max(v[i], v[i - 1] + gap)
  # Pushed past the top: shift everything down as far as the bottom allows.
  over <- v[length(v)] - upper
  if (length(v) && over > 0) v <- v - min(over, max(v[1] - lower, 0))
  out <- y
  out[o] <- v
  out
}

#' Plot the curves of many samples
#'
#' Draws the expected number of distinct items against the sample size (or
#' its multiple of the observed size) for the samples of a batch, each
#' curve as for a single fit ([plot.lumaris_fit()]): solid and exact up to
#' the observed sample (a filled point), dashed where extrapolated, dotted
#' beyond the horizon, open points at the predictions of the batch, and a
#' shaded band when the batch was fitted with a bootstrap.
#'
#' @section Layouts:
#' * `"facets"`: small multiples, one panel per sample with its name above
#'   it, all panels on the same axes so that they can be compared at a
#'   glance. Readable with dozens of samples.
#' * `"labels"`: every curve in one panel, each named at its right end
#'   (labels are moved apart so they do not overlap); no legend.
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
#' @param interval Draw the confidence bands when the batch has them.
#' @param layout `"auto"`, `"facets"` or `"labels"` (see "Layouts").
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
#' batch <- lumaris_fit_batch(counts, multiples = c(2, 5, 10))
#' plot(batch)
#' plot(batch, layout = "facets", scale = "multiple")
#' plot(batch, samples = c("site_A", "site_D"))
#' if (requireNamespace("ggplot2", quietly = TRUE)) {
#'   print(ggplot2::autoplot(batch, layout = "facets"))
#' }
#' @export
plot.lumaris_batch <- function(x, samples = NULL, max_multiple = NULL,
                               scale = c("size", "multiple"), interval = TRUE,
                               layout = c("auto", "facets", "labels"), log = "x",
                               legend = NULL, col = NULL, ncol = NULL,
                               xlab = NULL, ylab = "Expected distinct items",
                               main = NULL, ...) {
  check_something_to_draw(x)
  check_graphical_dots(..., allowed = names(formals(graphics::plot.window)))
  d <- batch_plot_data(x, samples, max_multiple, scale, interval, layout, log, xlab)
  samples <- d$samples
  curves <- d$curves
  marks <- d$marks
  xv <- d$xv
  layout <- d$layout
  log <- d$log
  xlab <- d$xlab
  if (is.null(main)) main <- sprintf("Expected distinct items, %d sample%s", length(samples),
                                     if (length(samples) == 1L) "" else "s")
  lim <- batch_limits(curves, marks, xv)
  if (layout == "facets") {
    col <- if (is.null(col)) "steelblue4" else col[1]
    draw_facets(curves, marks, samples, xv, lim, log, col, ncol, xlab, ylab, main, ...)
  } else {
    col <- rep_len(if (is.null(col)) batch_colours(length(samples)) else col, length(samples))
    names(col) <- samples
    draw_labelled(curves, marks, samples, xv, lim, log, col, legend, xlab, ylab, main, ...)
  }
  invisible(x)
}

# What both drawings of a batch read from their arguments: the choices
# checked, the samples picked, their curves and marks, the x variable and
# its label, and the layout ("auto" decided by the number of samples).
batch_plot_data <- function(x, samples, max_multiple, scale, interval, layout, log, xlab) {
  scale <- match_choice(scale, c("size", "multiple"), "scale")
  layout <- match_choice(layout, c("auto", "facets", "labels"), "layout")
  log <- match_choice(log, c("x", ""), "log")
  samples <- batch_samples(x, samples)
  if (layout == "auto") layout <- if (length(samples) > LABELS_MAX_SAMPLES) "facets" else "labels"
  if (is.null(xlab)) xlab <- if (scale == "size") "Sample size" else "Multiple of the observed sample size"
  list(samples = samples, layout = layout, log = log, xlab = xlab,
       xv = if (scale == "size") "size" else "multiple",
       curves = batch_curves(x, samples, max_multiple, interval, log = log == "x"),
       marks = batch_marks(x, samples, max_multiple))
}

# Common limits of every panel: all curves and marks, y from 0.
batch_limits <- function(curves, marks, xv) {
  xs <- c(curves[[xv]], marks$observed[[xv]], marks$predicted[[xv]])
  ys <- c(curves$estimate, curves$lower, curves$upper, marks$observed$estimate,
          marks$predicted$estimate)
  xs <- xs[is.finite(xs) & xs > 0]
  ys <- ys[is.finite(ys)]
  list(x = if (length(xs)) range(xs) else c(1, 10), y = if (length(ys)) range(0, ys) else c(0, 1))
}

# One sample's curve and marks into the current panel.
draw_batch_sample <- function(d, o, p, xv, col) {
  if (nrow(d) && !is.null(d$lower)) {
    ok <- is.finite(d$lower) & is.finite(d$upper)
    if (any(ok)) {
      graphics::polygon(c(d[[xv]][ok], rev(d[[xv]][ok])), c(d$lower[ok], rev(d$upper[ok])),
                        col = grDevices::adjustcolor(col, alpha.f = 0.2), border = NA)
    }
  }
  for (part in names(PART_LTY)) {
    k <- d$part == part & is.finite(d$estimate)
    if (!any(k)) next
    first <- which(k)[1]
    if (first > 1L) k[first - 1L] <- TRUE
    graphics::lines(d[[xv]][k], d$estimate[k], col = col, lwd = 2, lty = PART_LTY[[part]])
  }
  graphics::points(o[[xv]], o$estimate, pch = 19, col = col)
  graphics::points(p[[xv]], p$estimate, pch = 1, col = col)
}

draw_facets <- function(curves, marks, samples, xv, lim, log, col, ncol, xlab, ylab, main, ...) {
  k <- length(samples)
  if (is.null(ncol)) ncol <- ceiling(sqrt(k))
  ncol <- check_int(ncol, "ncol")
  if (ncol < 1L) lumaris_abort("must be at least 1.", "lumaris_error_value", "ncol")
  nrow <- ceiling(k / ncol)
  old <- graphics::par(mfrow = c(nrow, ncol), mar = c(2, 2.6, 1.4, 0.6), oma = c(3, 3, 3, 0.5),
                       mgp = c(1.6, 0.45, 0), tcl = -0.3, cex.axis = 0.8, cex.main = 0.9)
  on.exit(graphics::par(old))
  for (s in samples) {
    graphics::plot.new()
    graphics::plot.window(xlim = lim$x, ylim = lim$y, log = log, ...)
    graphics::box()
    draw_size_axis(1, log == "x")
    graphics::axis(2, las = 1)
    graphics::title(main = s, line = 0.4, font.main = 1)
    d <- curves[curves$sample == s, , drop = FALSE]
    draw_batch_sample(d, marks$observed[marks$observed$sample == s, , drop = FALSE],
                      marks$predicted[marks$predicted$sample == s, , drop = FALSE], xv, col)
    if (nrow(d) == 0L) {
      graphics::mtext("no estimate", side = 3, line = -1.5, cex = 0.7)
    } else if (!any(d$part != "interpolated")) {
      graphics::mtext("no estimate above", side = 3, line = -1.5, cex = 0.6)
    }
  }
  graphics::mtext(xlab, side = 1, outer = TRUE, line = 1)
  graphics::mtext(ylab, side = 2, outer = TRUE, line = 1)
  graphics::mtext(main, side = 3, outer = TRUE, line = 1, font = 2)
}

draw_labelled <- function(curves, marks, samples, xv, lim, log, col, legend, xlab, ylab, main, ...) {
  # Room on the right for the labels.
  old <- graphics::par(mar = c(5.1, 4.6, 4.1, 1 + max(graphics::strwidth(samples, units = "inches")) /
                                 graphics::par("csi") * 0.9 + 0.5))
  on.exit(graphics::par(old))
  graphics::plot.new()
  graphics::plot.window(xlim = lim$x, ylim = lim$y, log = log, ...)
  graphics::box()
  draw_size_axis(1, log == "x")
  graphics::axis(2, las = 1)
  graphics::title(main = main, xlab = xlab, ylab = ylab)
  ends <- data.frame(sample = character(0), y = double(0))
  for (s in samples) {
    d <- curves[curves$sample == s, , drop = FALSE]
    draw_batch_sample(d, marks$observed[marks$observed$sample == s, , drop = FALSE],
                      marks$predicted[marks$predicted$sample == s, , drop = FALSE], xv, col[[s]])
    if (nrow(d)) ends <- rbind(ends, data.frame(sample = s, y = d$estimate[nrow(d)]))
  }
  missing <- setdiff(samples, ends$sample)
  if (nrow(ends) == 0L) {
    graphics::text(mean(graphics::par("usr")[1:2]), mean(graphics::par("usr")[3:4]),
                   "no sample has an estimate")
  }
  if (is.null(legend) && nrow(ends)) {
    usr <- graphics::par("usr")
    y <- spread_labels(ends$y, 1.2 * graphics::strheight("M"), usr[3], usr[4])
    graphics::text(if (log == "x") 10^usr[2] else usr[2], y, ends$sample, col = col[ends$sample],
                   pos = 4, xpd = NA, cex = 0.85)
  } else if (!is.null(legend)) {
    graphics::legend(legend, legend = c(ends$sample, if (length(missing)) paste(missing, "(no estimate)")),
                     col = c(col[ends$sample], col[missing]),
                     lty = c(rep(1, nrow(ends)), rep(0, length(missing))),
                     pch = c(rep(NA, nrow(ends)), rep(19, length(missing))),
                     lwd = 2, bty = "n", cex = 0.8)
  }
  if (length(missing) && is.null(legend)) {
    graphics::mtext(paste("no estimate:", paste(missing, collapse = ", ")), side = 3, line = 0.2,
                    cex = 0.7)
  }
}

#' @rdname plot.lumaris_batch
#' @exportS3Method ggplot2::autoplot
autoplot.lumaris_batch <- function(object, samples = NULL, max_multiple = NULL,
                                   scale = c("size", "multiple"), interval = TRUE,
                                   layout = c("auto", "facets", "labels"), log = "x",
                                   ncol = NULL, xlab = NULL, ylab = "Expected distinct items",
                                   main = NULL, ...) {
  check_something_to_draw(object)
  check_dots_empty(...)
  if (!requireNamespace("ggplot2", quietly = TRUE)) {
    lumaris_abort("needs the ggplot2 package.", "lumaris_error_missing_package", "object")
  }
  d <- batch_plot_data(object, samples, max_multiple, scale, interval, layout, log, xlab)
  samples <- d$samples
  curves <- d$curves
  marks <- d$marks
  xv <- d$xv
  layout <- d$layout
  log <- d$log
  xlab <- d$xlab
  lines <- do.call(rbind, lapply(split(curves, curves$sample), function(d) {
    if (nrow(d) == 0L) return(NULL)
    names(d)[names(d) == "size"] <- "sample_size"
    d <- join_parts(d)
    names(d)[names(d) == "sample_size"] <- "size"
    d
  }))
  if (is.null(lines)) lines <- curves
  facets <- layout == "facets"
  # In facets one colour for all; in one panel a colour per sample.
  with_colour <- function(mapping, fixed, ...) {
    if (facets) c(list(mapping = mapping), fixed, list(...))
    else list(mapping = utils::modifyList(mapping, ggplot2::aes(colour = .data$sample)), ...)
  }
  g <- ggplot2::ggplot(lines, ggplot2::aes(x = .data[[xv]], y = .data$estimate))
  if (!is.null(lines$lower)) {
    band <- ggplot2::aes(ymin = .data$lower, ymax = .data$upper, group = .data$sample)
    g <- g + if (facets) {
      ggplot2::geom_ribbon(band, fill = "steelblue", alpha = 0.2, colour = NA, na.rm = TRUE)
    } else {
      ggplot2::geom_ribbon(utils::modifyList(band, ggplot2::aes(fill = .data$sample)),
                           alpha = 0.2, colour = NA, na.rm = TRUE)
    }
  }
  g <- g +
    do.call(ggplot2::geom_line, with_colour(
      ggplot2::aes(linetype = .data$part, group = interaction(.data$sample, .data$part)),
      list(colour = "steelblue4"), linewidth = 0.8, na.rm = TRUE)) +
    do.call(ggplot2::geom_point, c(list(data = marks$observed),
                                   with_colour(ggplot2::aes(), list(colour = "steelblue4"), size = 2))) +
    part_linetypes() +
    ggplot2::labs(x = xlab, y = ylab, title = main) +
    ggplot2::expand_limits(y = 0) +
    ggplot2::theme(legend.position = "bottom")
  g <- g + if (log == "x") {
    ggplot2::scale_x_log10(labels = size_labels, breaks = function(l) log_breaks(l, if (facets) 3L else 6L))
  } else {
    ggplot2::scale_x_continuous(labels = size_labels)
  }
  if (facets) {
    g + ggplot2::facet_wrap(~sample, ncol = ncol, drop = FALSE)
  } else {
    ends <- do.call(rbind, lapply(split(curves, curves$sample), function(d) d[nrow(d), , drop = FALSE]))
    g + ggplot2::geom_text(data = ends, ggplot2::aes(label = .data$sample, colour = .data$sample),
                           hjust = -0.1, size = 3, show.legend = FALSE) +
      ggplot2::scale_colour_discrete(guide = "none", drop = FALSE) +
      ggplot2::scale_fill_discrete(guide = "none", drop = FALSE) +
      ggplot2::coord_cartesian(clip = "off") +
      ggplot2::theme(plot.margin = ggplot2::margin(5.5, 60, 5.5, 5.5))
  }
}

# A batch in which no sample could be fitted has no curve and no point.
check_something_to_draw <- function(x) {
  if (all(vapply(x$fits, is.null, NA))) {
    lumaris_abort("Nothing to draw: no sample of the batch could be fitted.",
                  "lumaris_error_nothing_to_draw")
  }
}

# What the figures draw: the parts of each curve and their line types, the
# band, the observed point, the axis labels, the panels of a batch. The
# base graphics figures are read back from R's display list; the ggplot2
# ones from ggplot_build().

# Draws `expr` on a null device and returns its display list as a list of
# primitives: list(name, args).
drawn <- function(expr, width = 7, height = 5) {
  grDevices::pdf(NULL, width = width, height = height)
  on.exit(grDevices::dev.off())
  grDevices::dev.control("enable")
  force(expr)
  dl <- grDevices::recordPlot()[[1]]
  lapply(dl, function(e) {
    args <- as.list(e[[2]])
    list(name = args[[1]]$name, args = args[-1])
  })
}

# The lines (type "l") of a display list: x, y, lty, col.
drawn_lines <- function(d) {
  xy <- Filter(function(e) e$name == "C_plotXY" && identical(e$args[[2]], "l"), d)
  lapply(xy, function(e) list(x = e$args[[1]]$x, y = e$args[[1]]$y, lty = e$args[[4]],
                              col = e$args[[5]]))
}
drawn_points <- function(d) {
  xy <- Filter(function(e) e$name == "C_plotXY" && identical(e$args[[2]], "p"), d)
  lapply(xy, function(e) list(x = e$args[[1]]$x, y = e$args[[1]]$y))
}
drawn_named <- function(d, name) Filter(function(e) e$name == name, d)
axis_labels <- function(d, side = 1) {
  ax <- Filter(function(e) e$name == "C_axis" && identical(e$args[[1]], side), d)
  lapply(ax, function(e) list(at = e$args[[2]], labels = e$args[[3]]))
}

fit_plain <- function() lumaris_fit(butterflies, bootstrap = 0)
fit_band <- function() suppressWarnings(lumaris_fit(butterflies, bootstrap = 20, seed = 1, progress = FALSE),
                   classes = "lumaris_warning_contradiction")

test_that("one fit's curve is solid up to the sample, dashed to the horizon, dotted beyond", {
  fit <- fit_band()
  n <- fit$sample_size
  d <- drawn(plot(fit, max_multiple = 200))
  l <- drawn_lines(d)
  lty <- vapply(l, function(e) as.numeric(e$lty), 1)
  expect_identical(sort(lty), c(1, 2, 3))
  solid <- l[[which(lty == 1)]]
  dashed <- l[[which(lty == 2)]]
  dotted <- l[[which(lty == 3)]]
  # Solid from size 1 (log axis) to the observed size, exact there.
  expect_identical(range(solid$x), c(1, n))
  expect_equal(solid$y, lumaris:::rarefy_distinct(fit$histogram, solid$x))
  expect_identical(solid$y[length(solid$y)], fit$distinct)
  # Dashed from the observed size to the horizon, the fit's answer.
  expect_identical(range(dashed$x), c(n, fit$horizon * n))
  expect_identical(dashed$y[-1], predict(fit, sizes = dashed$x[-1])$estimate)
  expect_identical(range(dotted$x), c(fit$horizon * n, 200 * n))
  # The band, the observed point, the horizon line.
  expect_length(drawn_named(d, "C_polygon"), 1L)
  pts <- drawn_points(d)
  expect_true(any(vapply(pts, function(p) identical(c(p$x, p$y), c(n, fit$distinct)), NA)))
  expect_length(drawn_named(d, "C_abline"), 1L)
  # Size labels with thousands separators, every tick labelled.
  # (plot() records its own suppressed axis first.)
  ax <- axis_labels(d, 1)
  ax <- ax[[length(ax)]]
  expect_length(ax$labels, length(ax$at))
  expect_true("1,000" %in% ax$labels)
})

test_that("every kind of fit draws what it has", {
  cases <- list(
    list(name = "no band", fit = fit_plain(), lty = c(1, 2), polygons = 0L),
    list(name = "no singletons",
         fit = lumaris_fit(c(0, 12, 7, 5, 3), type = "histogram", bootstrap = 0),
         lty = c(1, 2), polygons = 0L),
    list(name = "no estimate",
         fit = suppressWarnings(lumaris_fit(40, type = "histogram", bootstrap = 0)),
         lty = 1, polygons = 0L)
  )
  for (cs in cases) {
    d <- drawn(plot(cs$fit))
    lty <- sort(vapply(drawn_lines(d), function(e) as.numeric(e$lty), 1))
    lty <- lty[is.finite(lty)]
    expect_identical(unique(lty), cs$lty, label = cs$name)
    expect_length(drawn_named(d, "C_polygon"), cs$polygons)
  }
  # A linear axis starts at size 0.
  d <- drawn(plot(fit_plain(), max_multiple = 5, log = ""))
  solid <- Filter(function(e) e$lty == 1, drawn_lines(d))[[1]]
  expect_identical(solid$x[1], 0)
  expect_identical(solid$y[1], 0)
  expect_error(plot(fit_plain(), max_multiple = 1), class = "lumaris_error_value")
  expect_error(plot(fit_plain(), log = "y"), class = "lumaris_error_value")
})

test_that("axis labels are thinned, never dropped, on a narrow figure", {
  for (width in c(1.6, 2.5, 7)) {
    grDevices::pdf(NULL, width = width, height = 3)
    graphics::par(mar = c(3, 1, 1, 1))
    graphics::plot.new()
    graphics::plot.window(xlim = c(1, 1e7), ylim = c(0, 1), log = "x")
    ax <- lumaris:::size_axis(1, log = TRUE)
    # Label extents in user (log10) units: no two overlap.
    half <- graphics::strwidth(ax$labels, units = "user") / 2
    pos <- log10(ax$at)
    grDevices::dev.off()
    expect_gte(length(ax$at), 2L)
    expect_true(all(pos[-1] - half[-1] > pos[-length(pos)] + half[-length(half)]),
                label = sprintf("width %g in", width))
    expect_true(all(grepl("^[0-9,]+$", ax$labels)))
  }
})

# A batch of 24 samples of known populations.
many_samples <- function(k = 24L) {
  samples <- lapply(seq_len(k), function(i) {
    p <- seq_len(400)^-1
    withr::with_seed(i, as.numeric(stats::rmultinom(1, 300 + 40 * i, p / sum(p))))
  })
  names(samples) <- sprintf("s%02d", seq_len(k))
  suppressWarnings(lumaris_fit_batch(samples, type = "abundances", multiples = c(2, 5),
                                     progress = FALSE))
}

test_that("a batch draws one panel per sample, or labelled curves in one panel", {
  batch <- many_samples()
  # Many samples: facets by default, one per sample, titled with its name.
  d <- drawn(plot(batch), width = 12, height = 9)
  expect_length(drawn_named(d, "C_plot_new"), 24L)
  titles <- vapply(drawn_named(d, "C_title"), function(e) as.character(e$args[[1]])[1], "")
  expect_identical(titles[!is.na(titles)], batch$status$sample)
  expect_length(drawn_named(d, "C_legend"), 0L)
  # A choice of samples, by name or position.
  d <- drawn(plot(batch, samples = c("s03", "s10", "s20")))
  expect_length(drawn_named(d, "C_plot_new"), 1L)
  labels <- unlist(lapply(drawn_named(d, "C_text"), function(e) e$args[[2]]))
  expect_setequal(intersect(labels, batch$status$sample), c("s03", "s10", "s20"))
  fitted <- sum(batch$status$status[c(3, 10, 20)] != "none")
  lines <- drawn_lines(d)
  expect_gte(length(lines), fitted)
  expect_true(all(vapply(lines, function(e) e$lty %in% 1:3, NA)))
  d2 <- drawn(plot(batch, samples = c(3, 10, 20)))
  expect_identical(length(drawn_lines(d2)), length(lines))
  expect_error(plot(batch, samples = 30), class = "lumaris_error_value")
  expect_error(plot(batch, samples = "nope"), class = "lumaris_error_value")
  expect_error(plot(batch, layout = "grid"), class = "lumaris_error_value")
  # The log size axis with thousands separators in every panel.
  d <- drawn(plot(batch, layout = "facets", samples = 1:4))
  for (ax in axis_labels(d, 1)) {
    expect_length(ax$labels, length(ax$at))
    expect_true(all(grepl("^[0-9,]+$", ax$labels)))
  }
})

test_that("autoplot() draws the parts, the band and the facets", {
  skip_if_not_installed("ggplot2")
  fit <- fit_band()
  b <- ggplot2::ggplot_build(ggplot2::autoplot(fit))
  layers <- vapply(b$plot$layers, function(l) class(l$geom)[1], "")
  expect_identical(layers[1:3], c("GeomRibbon", "GeomLine", "GeomPoint"))
  line <- b$data[[2]]
  x <- 10^line$x
  n <- fit$sample_size
  expect_setequal(unique(line$linetype), c("solid", "dashed"))
  expect_true(all(line$linetype[x < n * 0.999] == "solid"))
  expect_true(all(line$linetype[x > n * 1.001] == "dashed"))
  expect_identical(b$layout$panel_scales_x[[1]]$trans$name, "log-10")
  labels <- b$layout$panel_params[[1]]$x$get_labels()
  expect_true("1,000" %in% labels)

  batch <- many_samples(12)
  g <- ggplot2::autoplot(batch)
  bb <- ggplot2::ggplot_build(g)
  expect_identical(nrow(bb$layout$layout), 12L)
  expect_null(bb$plot$guides$colour)
  g <- ggplot2::autoplot(batch, layout = "labels", samples = 1:3)
  bb <- ggplot2::ggplot_build(g)
  expect_identical(nrow(bb$layout$layout), 1L)
  text <- bb$data[[which(vapply(bb$plot$layers, function(l) inherits(l$geom, "GeomText"), NA))]]
  expect_setequal(text$label, batch$status$sample[1:3][batch$status$status[1:3] != "none"])
  expect_error(ggplot2::autoplot(batch, legend = "top"), class = "lumaris_error_argument")
})

test_that("a misspelt argument of a plot is an error, a graphical parameter is not", {
  fit <- fit_plain()
  grDevices::pdf(NULL)
  on.exit(grDevices::dev.off())
  expect_error(plot(fit, bnad = FALSE), class = "lumaris_error_argument")
  expect_no_error(plot(fit, cex.main = 0.8, sub = "a subtitle"))
  batch <- many_samples(3)
  expect_error(plot(batch, sampels = "s01"), class = "lumaris_error_argument")
  expect_no_error(plot(batch, cex.axis = 0.7))
})

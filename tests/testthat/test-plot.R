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
  expect_equal(solid$y, lumaris:::rarefied(fit$histogram, solid$x))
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
  # The count axis, labels along it: thinned on a short figure, never dropped.
  for (height in c(1.8, 3, 6)) {
    grDevices::pdf(NULL, width = 5, height = height)
    graphics::par(mar = c(1, 4, 1, 1))
    graphics::plot.new()
    graphics::plot.window(xlim = c(0, 1), ylim = c(0, 12500))
    ax <- lumaris:::draw_count_axis()
    half <- graphics::strwidth(ax$labels, units = "inches") / 2 *
      diff(graphics::par("usr")[3:4]) / graphics::par("pin")[2]
    grDevices::dev.off()
    expect_gte(length(ax$at), 2L)
    expect_true(all(ax$at[-1] - half[-1] > ax$at[-length(ax$at)] + half[-length(half)]),
                label = sprintf("height %g in", height))
    expect_true(all(grepl("^[0-9]{1,3}(,[0-9]{3})*$", ax$labels)))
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
                                     keep_fits = TRUE, progress = FALSE))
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

# The display list of a figure split into its panels (each from its
# plot.new()), and the heights drawn in a panel: lines, points, bands.
drawn_panels <- function(d) {
  starts <- which(vapply(d, function(e) e$name == "C_plot_new", NA))
  ends <- c(starts[-1] - 1L, length(d))
  lapply(seq_along(starts), function(i) d[starts[i]:ends[i]])
}
drawn_heights <- function(panel) {
  unlist(lapply(panel, function(e) switch(e$name, C_plotXY = e$args[[1]]$y, C_polygon = e$args[[2]])))
}
panel_ylim <- function(panel) drawn_named(panel, "C_plot_window")[[1]]$args[[2]]

test_that("facets give each panel its own vertical scale, or one shared by all", {
  batch <- many_samples(6)
  free <- drawn_panels(drawn(plot(batch, layout = "facets")))
  fixed <- drawn_panels(drawn(plot(batch, layout = "facets", scales = "fixed")))
  expect_length(free, 6L)
  # Free: every panel from 0 to the top of its own curve, band and marks.
  for (p in free) {
    expect_identical(panel_ylim(p), c(0, max(drawn_heights(p))))
  }
  # Fixed: one scale, set by the highest of all.
  top <- max(unlist(lapply(free, drawn_heights)))
  for (p in fixed) expect_identical(panel_ylim(p), c(0, top))
  expect_gt(length(unique(lapply(free, panel_ylim))), 1L)
  expect_error(plot(batch, layout = "facets", scales = "free_x"), class = "lumaris_error_value")
  skip_if_not_installed("ggplot2")
  g <- ggplot2::autoplot(batch, layout = "facets")
  expect_true(g$facet$params$free$y)
  g <- ggplot2::autoplot(batch, layout = "facets", scales = "fixed")
  expect_false(g$facet$params$free$y)
})

test_that("labels keep the order of the curve ends, as close to them as the gap allows", {
  cases <- list(
    list(name = "apart already", y = c(1, 5, 9), gap = 1, want = c(1, 5, 9)),
    list(name = "unsorted, apart", y = c(3, 1, 2), gap = 1, want = c(3, 1, 2)),
    list(name = "a tie spread about it", y = c(5, 5, 5), gap = 1, want = c(4, 5, 6)),
    list(name = "a close pair", y = c(2, 2.2), gap = 1, want = c(1.6, 2.6)),
    list(name = "against the top", y = c(9.8, 10, 10), gap = 1, want = c(8, 9, 10)),
    list(name = "against the bottom", y = c(0.5, 0, 0.2), gap = 1, want = c(2, 0, 1)),
    list(name = "more than fit: the gap shrinks", y = rep(1, 11), gap = 2, want = 0:10)
  )
  for (cs in cases) {
    expect_equal(lumaris:::repel_labels(cs$y, cs$gap, 0, 10), cs$want, label = cs$name)
  }
  expect_identical(lumaris:::repel_labels(double(0), 1, 0, 10), double(0))
})

test_that("labelled curves: bands for a few only, labels in order along the right margin", {
  batch <- many_samples(12)
  with_band <- batch$status$sample[batch$status$status != "none"]
  d <- drawn(plot(batch, layout = "labels"))
  expect_length(drawn_named(d, "C_polygon"), 0L)
  # Asked for, twelve bands are lighter than three.
  alpha <- function(d) {
    vapply(drawn_named(d, "C_polygon"), function(e) grDevices::col2rgb(e$args[[3]], alpha = TRUE)[4], 1)
  }
  many <- alpha(drawn(plot(batch, layout = "labels", interval = TRUE)))
  few <- alpha(drawn(plot(batch, samples = with_band[1:3])))
  expect_length(many, length(with_band))
  expect_length(few, 3L)
  expect_true(all(many < min(few)))
  expect_length(drawn_named(drawn(plot(batch, samples = 1:3, interval = FALSE)), "C_polygon"), 0L)
  # Every band is drawn before any curve.
  kinds <- vapply(drawn(plot(batch, samples = with_band[1:3])), `[[`, "", "name")
  expect_lt(max(which(kinds == "C_polygon")), min(which(kinds == "C_plotXY")))

  # One label per curve, joined to the last point of its curve, in the
  # order of the curve ends, none overlapping, right of the panel.
  seg <- drawn_named(d, "C_segments")[[1]]$args
  text <- Filter(function(e) all(e$args[[2]] %in% with_band), drawn_named(d, "C_text"))[[1]]$args
  expect_setequal(text[[2]], with_band)
  label_y <- text[[1]]$y
  expect_identical(seg[[4]], label_y)
  expect_identical(order(seg[[2]]), order(label_y))
  window <- drawn_named(d, "C_plot_window")[[1]]$args
  expect_true(all(diff(sort(label_y)) > 0.03 * diff(window[[2]])))
  expect_true(all(text[[1]]$x > window[[1]][2]))
  ends <- lapply(split(lumaris:::batch_curves(batch, interval = FALSE), ~sample, drop = TRUE),
                 function(c) c(c$size[nrow(c)], c$estimate[nrow(c)]))
  expect_equal(unname(cbind(seg[[1]], seg[[2]])), unname(do.call(rbind, ends[text[[2]]])))
  skip_if_not_installed("ggplot2")
  bb <- ggplot2::ggplot_build(ggplot2::autoplot(batch, layout = "labels"))
  geoms <- vapply(bb$plot$layers, function(l) class(l$geom)[1], "")
  expect_false("GeomRibbon" %in% geoms)
  leaders <- bb$data[[which(geoms == "GeomSegment")]]
  expect_identical(order(leaders$y), order(leaders$yend))
  expect_setequal(bb$data[[which(geoms == "GeomText")]]$y, leaders$yend)
})

# A batch of k samples as far as the page layout reads it: their names.
named_samples <- function(k) list(status = data.frame(sample = sprintf("s%03d", seq_len(k))))

test_that("the PNG figure of a batch is sized from its samples, very large ones in pages", {
  pages <- function(k, ...) lumaris:::batch_png_pages(named_samples(k), "out/curves.png", ...)
  cases <- list(
    list(name = "50 facets", k = 50, args = list(), pages = 1, layout = "facets", ncol = 9,
         width = 9 * 260 + 80, height = 6 * 200 + 130, path = "out/curves.png"),
    list(name = "130 facets", k = 130, args = list(), pages = 3, layout = "facets", ncol = 8,
         width = 8 * 260 + 80, height = 6 * 200 + 130, path = "out/curves-1.png"),
    list(name = "50 facets at 960 x 640", k = 50, args = list(width = 960, height = 640), pages = 5,
         layout = "facets", ncol = 4, width = 960, height = 640, path = "out/curves-1.png"),
    list(name = "50 facets 1200 wide", k = 50, args = list(width = 1200), pages = 1,
         layout = "facets", ncol = 4, width = 1200, height = 13 * 200 + 130, path = "out/curves.png"),
    list(name = "8 samples: labels", k = 8, args = list(), pages = 1, layout = "labels", ncol = 1,
         width = 1100, height = 760, path = "out/curves.png"),
    list(name = "30 labelled", k = 30, args = list(layout = "labels", height = 500), pages = 3,
         layout = "labels", ncol = 1, width = 1100, height = 500, path = "out/curves-1.png"),
    list(name = "9 samples: facets", k = 9, args = list(), pages = 1, layout = "facets", ncol = 4,
         width = 4 * 260 + 80, height = 3 * 200 + 130, path = "out/curves.png")
  )
  for (cs in cases) {
    p <- do.call(pages, c(list(cs$k), cs$args))
    expect_length(p, cs$pages)
    first <- p[[1]]
    got <- list(first$layout, first$ncol, first$width, first$height, first$path)
    expect_equal(got, list(cs$layout, cs$ncol, cs$width, cs$height, cs$path), label = cs$name)
    # Every sample once, in order, in pages of sizes differing by at most one.
    expect_identical(unlist(lapply(p, `[[`, "samples")), sprintf("s%03d", seq_len(cs$k)))
    sizes <- lengths(lapply(p, `[[`, "samples"))
    expect_lte(diff(range(sizes)), 1L)
    if (first$layout == "facets") expect_true(all(sizes <= 64L))
  }
  expect_identical(vapply(pages(700), `[[`, "", "path")[c(1, 11)],
                   c("out/curves-01.png", "out/curves-11.png"))
  expect_identical(lumaris:::page_path("run.v2/curves", 2L, 3L), "run.v2/curves-2")
  expect_error(pages(5, width = 50), class = "lumaris_error_value")
  expect_error(pages(5, height = 480.5), class = "lumaris_error_value")
  expect_error(pages(5, layout = "grid"), class = "lumaris_error_value")
  expect_error(lumaris:::batch_png_pages(named_samples(5), c("a.png", "b.png")),
               class = "lumaris_error_type")
})

test_that("every page is written as a PNG of its size", {
  batch <- many_samples(3)
  png_size <- function(f) {
    b <- readBin(f, "raw", 24L)
    c(sum(as.integer(b[17:20]) * 256^(3:0)), sum(as.integer(b[21:24]) * 256^(3:0)))
  }
  dir <- withr::local_tempdir()
  one <- lumaris:::write_batch_png(batch, file.path(dir, "curves.png"), width = 640, height = 400)
  expect_identical(one, file.path(dir, "curves.png"))
  expect_identical(png_size(one), c(640, 400))
  # Too small for more than one panel a page: a file per sample.
  three <- lumaris:::write_batch_png(batch, file.path(dir, "tiny.png"), width = 240, height = 220,
                                     layout = "facets")
  expect_identical(basename(three), sprintf("tiny-%d.png", 1:3))
  for (f in three) expect_identical(png_size(f), c(240, 220))
})

test_that("a comparison is drawn against size and coverage, the compared values marked", {
  batch <- many_samples(3)
  cmp <- lumaris_compare(batch, size = 600, coverage = 0.9)
  d <- drawn(plot(cmp), width = 10, height = 5)
  panels <- drawn_panels(d)
  expect_length(panels, 2L)
  marks <- function(panel) Filter(function(e) identical(e$args[[3]], 23), drawn_named(panel, "C_plotXY"))
  on_size <- marks(panels[[1]])[[1]]$args[[1]]
  on_coverage <- marks(panels[[2]])[[1]]$args[[1]]
  rows <- cmp[cmp$base == "size" & is.finite(cmp$estimate), ]
  expect_identical(c(on_size$x, on_size$y), c(rows$sample_size, rows$estimate))
  rows <- cmp[cmp$base == "coverage" & is.finite(cmp$estimate), ]
  expect_identical(c(on_coverage$x, on_coverage$y), c(rows$coverage, rows$estimate))
  # Each sample's curve against coverage is its curve against size, read
  # at the coverage of each size.
  fit <- batch$fits[[1]]
  solid <- drawn_lines(panels[[2]])[[1]]
  size_solid <- drawn_lines(panels[[1]])[[1]]
  expect_equal(solid$x, sample_coverage(fit, sizes = size_solid$x))
  expect_identical(solid$y, size_solid$y)
  v <- function(panel) unlist(lapply(drawn_named(panel, "C_abline"), function(e) e$args[[4]]))
  expect_identical(v(panels[[1]]), 600)
  expect_identical(v(panels[[2]]), 0.9)
  grDevices::pdf(NULL)
  on.exit(grDevices::dev.off())
  expect_error(plot(cmp, lgo = "x"), class = "lumaris_error_argument")
  bare <- cmp
  attr(bare, "fits") <- NULL
  expect_error(plot(bare), class = "lumaris_error_value")
})

# The upright count labels of a panel and the line its axis title is on.
count_axis <- function(panel) {
  ax <- Filter(function(e) e$name == "C_axis" && identical(e$args[[1]], 2), panel)
  ax[[length(ax)]]$args
}

test_that("upright count labels have separators, the axis title clears them", {
  # Counts in the thousands: the labels are widest there.
  big <- lapply(1:3, function(i) {
    p <- seq_len(20000)^-0.8
    withr::with_seed(i, as.numeric(stats::rmultinom(1, 20000 * i, p / sum(p))))
  })
  names(big) <- c("a", "b", "c")
  batch <- suppressWarnings(lumaris_fit_batch(big, type = "abundances", multiples = c(2, 5),
                                              bootstrap = 0, keep_fits = TRUE, progress = FALSE))
  figures <- list(
    labels = function() plot(batch, layout = "labels"),
    facets = function() plot(batch, layout = "facets"),
    compare = function() plot(lumaris_compare(batch, size = 5000))
  )
  for (name in names(figures)) {
    grDevices::pdf(NULL, width = 8, height = 5)
    grDevices::dev.control("enable")
    figures[[name]]()
    dl <- grDevices::recordPlot()[[1]]
    grDevices::dev.off()
    d <- lapply(dl, function(e) { a <- as.list(e[[2]]); list(name = a[[1]]$name, args = a[-1]) })
    ax <- count_axis(d)
    labels <- ax[[3]]
    expect_true(any(grepl(",", labels)), label = name)
    expect_true(all(grepl("^[0-9]{1,3}(,[0-9]{3})*$", labels)), label = name)
    expect_identical(ax$las, 1, label = paste(name, "las"))
    grDevices::pdf(NULL, width = 8, height = 5)
    widest <- max(graphics::strwidth(labels, units = "inches")) /
      (graphics::par("mai")[1] / graphics::par("mar")[1])
    grDevices::dev.off()
    # The labels run from line 1 (mgp) outwards; the axis title is beyond
    # them (facets have one title for all, in the outer margin).
    if (name != "facets") {
      titles <- Filter(function(e) e$name == "C_title" && !is.null(e$args[[4]]), d)
      expect_gte(titles[[1]]$args[[5]], 1 + widest + 0.8, label = paste(name, "title line"))
    }
  }
})

test_that("each figure has a key to its line types; a comparison's axis fits its sizes", {
  batch <- many_samples(3)
  keys <- function(d) {
    unlist(lapply(Filter(function(e) e$name == "C_mtext", d), function(e) as.character(e$args[[1]])))
  }
  for (d in list(drawn(plot(batch, layout = "labels")), drawn(plot(batch, layout = "facets")),
                 drawn(plot(lumaris_compare(batch)), width = 10))) {
    k <- paste(keys(d), collapse = " ")
    expect_match(k, "solid: exact", fixed = TRUE)
    expect_match(k, "dashed: extrapolated", fixed = TRUE)
  }
  # Compared at sizes far below the samples: the axis ends at the largest
  # sample, not at twice it.
  cmp <- lumaris_compare(batch, size = c(100, 200), coverage = numeric(0))
  d <- drawn(plot(cmp), width = 10)
  xlim <- drawn_named(d, "C_plot_window")[[1]]$args[[1]]
  largest <- max(batch$status$sample_size)
  expect_lt(xlim[2], 1.05 * largest)
  expect_gte(xlim[2], largest)
})

test_that("a batch page is a PDF or SVG by its extension; few facets get a readable page", {
  batch <- many_samples(2)
  dir <- withr::local_tempdir()
  page <- lumaris:::batch_png_pages(batch, file.path(dir, "curves.pdf"), layout = "facets")[[1]]
  expect_gte(page$width, 480)
  expect_gte(page$height, 400)
  lumaris:::draw_batch_page(batch, page)
  expect_identical(readBin(page$path, "raw", 4L), charToRaw("%PDF"))
  if (isTRUE(capabilities("cairo"))) {
    svg <- file.path(dir, "curves.svg")
    lumaris:::draw_batch_page(batch, page, path = svg)
    expect_match(paste(readLines(svg, n = 2L, warn = FALSE), collapse = ""), "<svg|<\\?xml")
  }
})

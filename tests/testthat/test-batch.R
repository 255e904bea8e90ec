# Fitting many samples: lumaris_fit_batch() and the figures of a batch.

example_counts <- function() {
  utils::read.delim(system.file("extdata", "counts.tsv", package = "lumaris"),
                    stringsAsFactors = FALSE)
}

quietly <- function(expr) suppressWarnings(expr)

test_that("every sample's fit and predictions are those of a single fit", {
  counts <- example_counts()
  for (bootstrap in c(0L, 10L)) {
    batch <- quietly(lumaris_fit_batch(counts, multiples = c(2, 10), bootstrap = bootstrap,
                                       seed = 3L, keep_fits = TRUE, progress = FALSE))
    expect_identical(batch$status$sample, names(counts)[-1])
    for (k in seq_len(nrow(batch$status))) {
      s <- batch$status$sample[k]
      label <- sprintf("%s, bootstrap %d", s, bootstrap)
      fit <- quietly(lumaris_fit(counts[[s]], type = "abundances", bootstrap = bootstrap,
                                 seed = batch$status$seed[k], progress = FALSE))
      expect_identical(without_pointer(batch$fits[[s]]), without_pointer(fit), label = label)
      p <- quietly(predict(fit, multiples = c(2, 10),
                           interval = if (bootstrap > 0) "confidence" else "none"))
      rows <- batch$predictions[batch$predictions$sample == s, ]
      expect_identical(rows$multiple, p$multiple, label = label)
      expect_identical(rows$target_size, p$sample_size, label = label)
      expect_identical(rows$estimate, p$estimate, label = label)
      expect_identical(rows$sample_size, rep(fit$sample_size, 2), label = label)
      expect_identical(rows$observed_distinct, rep(fit$distinct, 2), label = label)
      if (bootstrap > 0) {
        expect_identical(rows$lower, p$lower, label = label)
        expect_identical(rows$upper, p$upper, label = label)
      }
      expect_identical(batch$status$status[k], fit$status, label = label)
      expect_identical(batch$status$degree[k], as.integer(fit$used$degree), label = label)
    }
  }
})

test_that("the result does not depend on the number of cores, and a seed leaves the session alone", {
  counts <- example_counts()
  set.seed(42)
  before <- .Random.seed
  one <- quietly(lumaris_fit_batch(counts, multiples = c(2, 10), bootstrap = 10L, seed = 11L,
                                   cores = 1L, progress = FALSE))
  expect_identical(.Random.seed, before)
  again <- quietly(lumaris_fit_batch(counts, multiples = c(2, 10), bootstrap = 10L, seed = 11L,
                                     progress = FALSE))
  expect_identical(again$predictions, one$predictions)
  skip_on_os("windows")
  two <- quietly(lumaris_fit_batch(counts, multiples = c(2, 10), bootstrap = 10L, seed = 11L,
                                   cores = 2L, progress = FALSE))
  expect_identical(two$predictions, one$predictions)
  expect_identical(two$status, one$status)
})

test_that("wide, long and list forms of the same samples give the same batch", {
  counts <- example_counts()[1:300, c("item", "site_A", "site_B")]
  long <- data.frame(sample = rep(c("site_A", "site_B"), each = nrow(counts)),
                     item = rep(counts$item, 2), count = c(counts$site_A, counts$site_B))
  long <- long[long$count > 0, ]
  h <- list(site_A = as_histogram(counts$site_A, "abundances"),
            site_B = as_histogram(counts$site_B, "abundances"))
  h_long <- do.call(rbind, lapply(names(h), function(s) {
    d <- as.data.frame(h[[s]])
    data.frame(sample = s, j = rev(d$j), n = rev(d$items))  # any row order
  }))
  J <- max(vapply(h, function(v) max(as.data.frame(v)$j), 0))
  pad <- function(v) {  # trailing zeros change nothing
    d <- as.data.frame(v)
    out <- double(J)
    out[d$j] <- d$items
    out
  }
  reference <- quietly(lumaris_fit_batch(counts, multiples = c(2, 5)))$predictions
  forms <- list(
    matrix = list(x = as.matrix(counts[-1]), args = list()),
    wide_named_samples = list(x = counts, args = list(sample = c("site_A", "site_B"))),
    long = list(x = long, args = list()),
    long_items_reversed = list(x = long[order(long$sample, -seq_len(nrow(long))), ], args = list()),
    long_without_items = list(x = long[c("sample", "count")], args = list(format = "long")),
    list_of_counts = list(x = list(site_A = counts$site_A, site_B = counts$site_B),
                          args = list(type = "abundances")),
    list_of_histograms = list(x = h, args = list()),
    wide_histograms = list(x = data.frame(site_A = pad(h$site_A), site_B = pad(h$site_B)),
                           args = list(type = "histogram")),
    long_histograms = list(x = h_long, args = list(type = "histogram", item = "j", count = "n"))
  )
  for (name in names(forms)) {
    f <- forms[[name]]
    got <- quietly(do.call(lumaris_fit_batch, c(list(f$x, multiples = c(2, 5)), f$args)))
    expect_identical(got$predictions, reference, label = name)
  }
})

test_that("a failing sample is reported in the status table and never stops the others", {
  good <- example_counts()$site_A
  x <- list(good = good, negative = c(3, -1, 2), empty = numeric(0), text = c("a", "b"),
            all_once = rep(1, 20), missing = c(1, NA, 2), good_again = good)
  batch <- quietly(lumaris_fit_batch(x, type = "abundances", multiples = 2, keep_fits = TRUE))
  st <- batch$status
  expect_identical(st$sample, names(x))
  expected <- c(good = "combined", negative = "error", empty = "error", text = "error",
                all_once = "none", missing = "error", good_again = "combined")
  expect_identical(stats::setNames(st$status, st$sample), expected)
  messages <- stats::setNames(st$message, st$sample)
  expect_match(messages[["negative"]], "negative")
  expect_match(messages[["empty"]], "empty")
  expect_match(messages[["text"]], "numeric")
  expect_match(messages[["all_once"]], "seen exactly once")
  expect_match(messages[["missing"]], "NA")
  expect_true(all(is.na(messages[c("good", "good_again")])))
  expect_null(batch$fits$negative)
  expect_s3_class(batch$fits$all_once, "lumaris_fit")
  # every sample has its rows, NA where there is no estimate; a sample that
  # could not be fitted has no observed size either
  p <- batch$predictions
  expect_identical(p$sample, names(x))
  has_estimate <- names(x) %in% c("good", "good_again")
  expect_identical(!is.na(p$estimate), has_estimate)
  expect_identical(p$estimate[1], p$estimate[7])
  expect_identical(is.na(p$target_size), !names(x) %in% c("good", "all_once", "good_again"))
  expect_identical(p$multiple, rep(2, length(x)))
  # the same failures on several cores
  skip_on_os("windows")
  expect_identical(quietly(lumaris_fit_batch(x, type = "abundances", multiples = 2, cores = 2L))$status,
                   st)
})

test_that("samples without an estimate are NA with one classed warning; an all-failed batch keeps its columns", {
  good <- example_counts()$site_A
  cases <- list(
    some_failed = list(x = list(good = good, once = rep(1, 20)), bootstrap = 0L,
                       class = "lumaris_warning_no_estimate", all_failed = FALSE),
    all_failed = list(x = list(a = c(3, -1), b = numeric(0)), bootstrap = 0L,
                      class = "lumaris_warning_all_failed", all_failed = TRUE),
    all_failed_bootstrap = list(x = list(a = c(3, -1)), bootstrap = 5L,
                                class = "lumaris_warning_all_failed", all_failed = TRUE),
    all_failed_sizes = list(x = list(a = "x"), bootstrap = 0L, sizes = c(10, 20),
                            class = "lumaris_warning_all_failed", all_failed = TRUE)
  )
  reference <- list(
    "0" = quietly(lumaris_fit_batch(list(good = good), type = "abundances", multiples = c(2, 5),
                                    bootstrap = 0L)),
    "5" = quietly(lumaris_fit_batch(list(good = good), type = "abundances", multiples = c(2, 5),
                                    bootstrap = 5L, seed = 1L)))
  for (name in names(cases)) {
    case <- cases[[name]]
    targets <- if (is.null(case$sizes)) list(multiples = c(2, 5)) else list(sizes = case$sizes)
    w <- NULL
    batch <- withCallingHandlers(
      do.call(lumaris_fit_batch, c(list(case$x, type = "abundances", bootstrap = case$bootstrap,
                                        seed = 1L), targets)),
      lumaris_warning_no_estimate = function(cnd) {
        w <<- cnd
        invokeRestart("muffleWarning")
      })
    expect_s3_class(w, case$class)
    expect_s3_class(w, "lumaris_warning")
    expect_identical(inherits(w, "lumaris_warning_all_failed"), case$all_failed, label = name)
    ref <- reference[[as.character(case$bootstrap)]]
    for (table in c("predictions", "status")) {
      expect_identical(names(batch[[table]]), names(ref[[table]]), label = paste(name, table))
      expect_identical(vapply(batch[[table]], typeof, ""), vapply(ref[[table]], typeof, ""),
                       label = paste(name, table))
    }
    n_targets <- length(targets[[1]])
    expect_identical(nrow(batch$predictions), length(case$x) * n_targets, label = name)
    if (case$all_failed) expect_true(all(is.na(batch$predictions$estimate)), label = name)
    if (!is.null(case$sizes)) expect_identical(batch$predictions$target_size, case$sizes)
  }
})

test_that("the status table has the largest degree and the resampled share of each fit", {
  counts <- example_counts()
  batch <- quietly(lumaris_fit_batch(counts, multiples = 2, max_degree = 30L, keep_fits = TRUE))
  for (k in seq_len(nrow(batch$status))) {
    fit <- batch$fits[[batch$status$sample[k]]]
    expect_identical(batch$status$max_degree[k], as.integer(fit$used$max_degree))
    expect_identical(batch$status$resampled_share[k], fit$resampled$share)
  }
  expect_true(all(batch$status$max_degree <= 30L))
})

test_that("with the defaults a sample gets in a batch the answer it gets alone", {
  counts <- example_counts()
  batch <- quietly(lumaris_fit_batch(counts, multiples = c(2, 10)))
  for (k in seq_len(nrow(batch$status))) {
    name <- batch$status$sample[k]
    alone <- quietly(lumaris_fit(counts[[name]], type = "abundances"))
    p <- predict(alone, multiples = c(2, 10), interval = "confidence")
    rows <- batch$predictions[batch$predictions$sample == name, ]
    expect_identical(rows$estimate, p$estimate, label = name)
    expect_identical(rows$lower, p$lower, label = name)
    expect_identical(rows$upper, p$upper, label = name)
    expect_identical(batch$status$seed[k], alone$bootstrap$seed, label = name)
  }
})

test_that("warnings of the samples are collected and given once", {
  counts <- example_counts()
  expect_warning(batch <- lumaris_fit_batch(counts, multiples = c(2, 500), keep_fits = TRUE),
                 class = "lumaris_warning_batch")
  fitted <- batch$status$status %in% c("combined", "model")
  expect_true(all(!is.na(batch$status$warning[fitted])))
  # each in the words a single fit's predict() uses
  for (k in which(fitted)) {
    w <- tryCatch(predict(batch$fits[[k]], multiples = c(2, 500)), warning = conditionMessage)
    expect_identical(batch$status$warning[k], w)
  }
  expect_no_warning(lumaris_fit_batch(counts, multiples = 2))
})

test_that("problems of the whole call are errors naming the argument", {
  counts <- example_counts()
  cases <- list(
    list(call = quote(lumaris_fit_batch(counts, format = "long")), arg = "sample"),
    list(call = quote(lumaris_fit_batch(data.frame(sample = "a", weight = 1), format = "long")),
         arg = "count"),
    list(call = quote(lumaris_fit_batch(data.frame(sample = "a", count = 1), format = "long",
                                        type = "histogram")), arg = "item"),
    list(call = quote(lumaris_fit_batch(counts, sample = c("site_A", "nope"))), arg = "sample"),
    list(call = quote(lumaris_fit_batch(counts, sample = "item")), arg = "sample"),
    list(call = quote(lumaris_fit_batch(counts, item = "nope")), arg = "item"),
    list(call = quote(lumaris_fit_batch(list(a = 1:3, a = 1:4), type = "abundances")), arg = "x"),
    list(call = quote(lumaris_fit_batch(list())), arg = "x"),
    list(call = quote(lumaris_fit_batch(counts[0], format = "wide")), arg = "x"),
    list(call = quote(lumaris_fit_batch(1:10, format = "long")), arg = "x"),
    list(call = quote(lumaris_fit_batch(counts, multiples = c(2, -0.5))), arg = "multiples"),
    list(call = quote(lumaris_fit_batch(counts, multiples = NA)), arg = "multiples"),
    # The fit's arguments are checked once, up front, not once per sample.
    list(call = quote(lumaris_fit_batch(counts, diagonal = NA)), arg = "diagonal"),
    list(call = quote(lumaris_fit_batch(counts, level = 2)), arg = "level"),
    list(call = quote(lumaris_fit_batch(counts, fallback = "yes")), arg = "fallback"),
    list(call = quote(lumaris_fit_batch(counts, sizes = -1)), arg = "sizes"),
    list(call = quote(lumaris_fit_batch(counts, cores = 0)), arg = "cores"),
    list(call = quote(lumaris_fit_batch(counts, seed = 1.5)), arg = "seed"),
    list(call = quote(lumaris_fit_batch(counts, type = "table")), arg = "type"),
    list(call = quote(lumaris_fit_batch(counts, seed = 1, bootstrapp = 10)), arg = "..."),
    list(call = quote(lumaris_fit_batch(counts, format = "tall")), arg = "format")
  )
  for (case in cases) {
    err <- tryCatch(eval(case$call), lumaris_error = function(e) e)
    label <- deparse(case$call)
    expect_s3_class(err, "lumaris_error")
    expect_identical(err$arg, case$arg, label = label)
  }
})

test_that("absolute target sizes give the targets asked for", {
  counts <- example_counts()
  batch <- quietly(lumaris_fit_batch(counts, sizes = c(5000, 20000)))
  expect_identical(batch$predictions$target_size, rep(c(5000, 20000), ncol(counts) - 1L))
  expect_equal(batch$predictions$multiple,
               batch$predictions$target_size / batch$predictions$sample_size)
})

# The calls to `routine` (e.g. "C_text") on the current device's display
# list, each as the list of its arguments: what a base figure drew.
drawn <- function(routine) {
  dl <- grDevices::recordPlot()[[1]]
  Filter(Negate(is.null), lapply(dl, function(e) {
    if (identical(e[[2]][[1]]$name, routine)) e[[2]][-1]
  }))
}

test_that("the figure of a batch draws every kind of batch", {
  counts <- example_counts()
  with_boot <- quietly(lumaris_fit_batch(counts[1:2], multiples = c(2, 5), bootstrap = 10L,
                                         seed = 1L, keep_fits = TRUE))
  # Each batch with the samples that have a curve (labelled at its end) and
  # the largest multiple drawn: the largest target, or the observed sample
  # alone when no sample has an estimate.
  batches <- list(
    plain = list(batch = quietly(lumaris_fit_batch(counts, multiples = c(2, 5), keep_fits = TRUE)),
                 labelled = names(counts)[-1], top = 5),
    bootstrap = list(batch = with_boot, labelled = "site_A", top = 5),
    nothing_fitted = list(batch = quietly(lumaris_fit_batch(list(a = c(1, 1), b = c(-1, 2)),
                                                            type = "abundances", keep_fits = TRUE)),
                          labelled = "a", top = 1)
  )
  grDevices::pdf(NULL)
  on.exit(grDevices::dev.off())
  grDevices::dev.control("enable")
  for (name in names(batches)) {
    case <- batches[[name]]
    expect_identical(plot(case$batch), case$batch, label = name)
    plot(case$batch, scale = "multiple", legend = NULL)
    # Multiples on the (log) horizontal axis, which ends a little past the
    # largest one drawn; sizes would reach thousands.
    right <- 10^graphics::par("usr")[2]
    expect_true(right >= case$top && right < 1.5 * case$top, label = sprintf("%s: axis to %g", name, right))
    # No legend: each curve named once, in the right margin, the names
    # aligned beyond the panel's right edge.
    text <- drawn("C_text")
    expect_identical(unlist(lapply(text, `[[`, 2L)), case$labelled, label = name)
    x <- unlist(lapply(text, function(a) a[[1L]]$x))
    expect_true(all(x == x[1]) && x[1] >= right, label = name)
  }
  # Under the key to the line types, the samples without a curve.
  notes <- unlist(lapply(drawn("C_mtext"), `[[`, 1L))
  expect_identical(notes[length(notes)], "no estimate: b")
  curves <- lumaris:::batch_curves(with_boot, max_multiple = 5)
  # The whole curve: from one observation (log axis) to 5 times each sample.
  expect_equal(range(curves$size), c(1, 5 * max(with_boot$status$sample_size)))
  expect_identical(max(curves$multiple), 5)
  expect_true(all(curves$lower <= curves$estimate & curves$estimate <= curves$upper, na.rm = TRUE))
  expect_error(plot(batches$plain$batch, samples = "nope"), class = "lumaris_error")

  skip_if_not_installed("ggplot2")
  for (name in names(batches)) {
    case <- batches[[name]]
    g <- ggplot2::autoplot(case$batch)
    expect_s3_class(g, "ggplot")
    expect_silent(built <- ggplot2::ggplot_build(g))
    geoms <- vapply(g$layers, function(l) class(l$geom)[1L], "")
    # The curves on the log size axis, from one observation to the largest
    # size drawn (the last grid point of a curve that stops at its sample
    # lies just below it).
    line <- built$data[[which(geoms == "GeomLine")]]
    largest <- case$top * max(case$batch$status$sample_size[case$batch$status$sample %in% case$labelled])
    expect_equal(range(10^line$x), c(1, largest), tolerance = 0.05, label = name)
    expect_identical(as.character(built$data[[which(geoms == "GeomText")]]$label), case$labelled,
                     label = name)
  }
})

test_that("a batch in which no sample could be fitted has nothing to draw", {
  batch <- quietly(lumaris_fit_batch(list(a = c(3, -1), b = "x"), type = "abundances"))
  grDevices::pdf(NULL)
  on.exit(grDevices::dev.off())
  expect_error(plot(batch), class = "lumaris_error_nothing_to_draw")
  skip_if_not_installed("ggplot2")
  expect_error(ggplot2::autoplot(batch), class = "lumaris_error_nothing_to_draw")
})

test_that("targets below a sample's size are its exact rarefaction, as predict() gives them", {
  counts <- example_counts()[1:2]
  fit <- quietly(lumaris_fit(counts[[2]], type = "abundances", bootstrap = 0))
  by_multiple <- quietly(lumaris_fit_batch(counts, multiples = c(0, 0.5, 2), bootstrap = 0))
  p <- predict(fit, multiples = c(0, 0.5, 2))
  expect_identical(by_multiple$predictions$estimate, p$estimate)
  below <- floor(fit$sample_size / 3)
  by_size <- quietly(lumaris_fit_batch(counts, sizes = c(below, 2 * fit$sample_size), bootstrap = 0))
  expect_identical(by_size$predictions$target_size, c(below, 2 * fit$sample_size))
  expect_identical(by_size$predictions$estimate,
                   predict(fit, sizes = c(below, 2 * fit$sample_size))$estimate)
})

test_that("a batch keeps per sample its answer alone, and its fits only when asked", {
  # 300 small samples: without keep_fits the batch holds its tables, a few
  # hundred bytes per sample (a kept fit costs 10 to 30 KB)
  x <- lapply(seq_len(300), function(i) c(1, 1, 2, 3, 5, (i %% 7) + 1))
  names(x) <- sprintf("s%03d", seq_along(x))
  lean <- quietly(lumaris_fit_batch(x, type = "abundances", seed = 2L, bootstrap = 5L,
                                    coverage = TRUE, progress = FALSE))
  expect_null(lean$fits)
  expect_lt(as.numeric(utils::object.size(lean)) / length(x), 2048)
  full <- quietly(lumaris_fit_batch(x, type = "abundances", seed = 2L, bootstrap = 5L,
                                    coverage = TRUE, keep_fits = TRUE, progress = FALSE))
  expect_identical(lean$predictions, full$predictions)
  expect_identical(lean$status, full$status)
  # coverage is predict()'s column
  p <- predict(full$fits$s007, interval = "confidence")
  expect_identical(lean$predictions$coverage[lean$predictions$sample == "s007"], p$coverage)
  # what reads the curves asks for them
  for (f in list(plot = function(b) plot(b), compare = lumaris_compare, tidy = tidy,
                 glance = glance)) {
    expect_error(f(lean), class = "lumaris_error_value", regexp = "keep_fits = TRUE")
  }
})

# The estimator through the R interface: the numbers the library gives (the
# fixture table shared with the C++ tests), one estimate whatever else is
# asked, and the band's shape.

bits <- function(x) vapply(x, function(v) paste(as.character(writeBin(v, raw(), size = 8, endian = "big")), collapse = ""), "")

# The shared fixture table of the core (cpp_tests/make_estimate_fixture.cpp):
# one row per case, size (as a multiple or in draws), interval and level.
fixture_cases <- function() {
  tab <- utils::read.delim(test_path("fixtures", "estimate.tsv"), colClasses = "character")
  lapply(split(tab, factor(tab$case, unique(tab$case))), function(rows) {
    first <- rows[1, ]
    list(rows = rows, histogram = data.frame(j = as.numeric(strsplit(first$j, ",")[[1]]),
                                             items = as.numeric(strsplit(first$n, ",")[[1]])),
         diagonal = as.integer(first$diagonal), max_degree = as.integer(first$max_degree),
         bootstrap = as.integer(first$bootstrap), seed = first$seed)
  })
}

test_that("predict() gives the shared fixture table's numbers bit for bit", {
  for (case in fixture_cases()) {
    fit <- suppressWarnings(lumaris_fit(case$histogram, diagonal = case$diagonal,
                                        max_degree = case$max_degree,
                                        bootstrap = case$bootstrap, seed = case$seed))
    rows <- case$rows
    groups <- split(rows, interaction(rows$scale, rows$interval, rows$level, drop = TRUE))
    for (r in groups) {
      at <- as.numeric(r$at)
      p <- if (r$scale[1] == "sizes") {
        predict(fit, sizes = at, interval = r$interval[1], level = as.numeric(r$level[1]))
      } else {
        suppressWarnings(predict(fit, multiples = at, interval = r$interval[1],
                                 level = as.numeric(r$level[1])),
                         classes = "lumaris_warning_horizon")
      }
      label <- paste(r$case[1], r$scale[1], r$interval[1], "at level", r$level[1])
      expect_identical(bits(p$estimate), r$estimate, label = label)
      expect_identical(bits(p$lower), r$lower, label = label)
      expect_identical(bits(p$upper), r$upper, label = label)
      expect_identical(bits(p$coverage), r$coverage, label = label)
    }
  }
})

test_that("a batch's keys are the core's spawned keys, the same in every host", {
  tab <- utils::read.delim(test_path("fixtures", "spawn_seeds.tsv"), colClasses = "character")
  for (seed in unique(tab$batch_seed)) {
    r <- tab[tab$batch_seed == seed, ]
    expect_identical(lumaris:::spawn_seed(seed, as.numeric(r$position)), r$seed, label = seed)
  }
  # A seeded batch fits sample k with the key of position k - 1.
  counts <- utils::read.delim(system.file("extdata", "counts.tsv", package = "lumaris"))
  batch <- suppressWarnings(lumaris_fit_batch(counts, multiples = 2, bootstrap = 5L, seed = 7L,
                                              progress = FALSE))
  expect_identical(batch$status$seed, lumaris:::spawn_seed("7", seq_len(nrow(batch$status)) - 1))
})

test_that("the defaults of lumaris_fit() and predict() are the core's", {
  core <- lumaris:::core_constants()
  f <- formals(lumaris_fit)
  expect_identical(as.double(eval(f$diagonal)), core[["diagonal"]])
  expect_identical(as.double(eval(f$max_degree)), core[["max_degree"]])
  expect_identical(as.double(eval(f$bootstrap)), core[["bootstrap"]])
  expect_identical(eval(f$level), core[["level"]])
  fit <- lumaris_fit(butterflies, bootstrap = 0)
  expect_identical(fit$horizon, core[["horizon"]])
  expect_identical(fit$description$level, core[["level"]])
  # predict()'s default multiples lie within the horizon; its level is the fit's.
  m <- eval(formals(lumaris:::predict.lumaris_fit)$multiples, asNamespace("lumaris"))
  expect_lte(max(m), core[["horizon"]])
  expect_null(formals(lumaris:::predict.lumaris_fit)$level)
  # The limits R checks before a batch reads its samples.
  expect_error(lumaris_fit(butterflies, max_degree = core[["min_max_degree"]] - 1),
               class = "lumaris_error_value")
  expect_s3_class(lumaris_fit(butterflies, max_degree = core[["min_max_degree"]], bootstrap = 0),
                  "lumaris_fit")
})

test_that("a fit saved and read back is rebuilt by the core, which refuses another sample's state", {
  fits <- list(a = lumaris_fit(butterflies, bootstrap = 20),
               b = suppressWarnings(lumaris_fit(zipf_sample, type = "abundances", bootstrap = 20)))
  file <- withr::local_tempfile(fileext = ".rds")
  for (name in names(fits)) {
    saveRDS(fits[[name]], file)
    back <- readRDS(file)
    for (interval in c("none", "confidence", "prediction")) {
      expect_identical(predict(back, multiples = c(0.5, 1, 2, 10), interval = interval),
                       predict(fits[[name]], multiples = c(0.5, 1, 2, 10), interval = interval),
                       label = paste(name, interval))
    }
    expect_identical(summary(back)$chao1, summary(fits[[name]])$chao1)
  }
  # Swapped states: each read back against the other's histogram.
  saveRDS(fits$a, file)
  swapped <- readRDS(file)
  swapped$state <- fits$b$state
  e <- expect_error(predict(swapped), class = "lumaris_error_value")
  expect_identical(e$arg, "state")
  # Not a fit at all.
  expect_error(predict(structure(list(state = 1), class = "lumaris_fit")), class = "lumaris_error")
})

test_that("the internal option lumaris.tuning reaches the core's combination and is saved with the fit", {
  plain <- lumaris_fit(butterflies, bootstrap = 20)
  tuned <- withr::with_options(
    list(lumaris.tuning = list(fit_weight = 1, fit_scale = 3, tail_full_multiple = 2)),
    lumaris_fit(butterflies, bootstrap = 20))
  expect_false(identical(predict(tuned, multiples = 10)$estimate,
                         predict(plain, multiples = 10)$estimate))
  # The defaults given explicitly are the defaults: the same state.
  same <- withr::with_options(list(lumaris.tuning = list(tail_weight = 0.8, share_full = 0.2)),
                              lumaris_fit(butterflies, bootstrap = 20))
  expect_identical(same$state, plain$state)
  file <- withr::local_tempfile(fileext = ".rds")
  saveRDS(tuned, file)
  expect_identical(predict(readRDS(file), multiples = c(2, 10, 100), interval = "confidence"),
                   predict(tuned, multiples = c(2, 10, 100), interval = "confidence"))
  for (bad in list(list(tail_wieght = 1), list(share_full = 0), list(fit_scale = "a"))) {
    withr::with_options(list(lumaris.tuning = bad),
                        expect_error(lumaris_fit(butterflies, bootstrap = 0), class = "lumaris_error"))
  }
})

test_that("fits saved by the previous version still predict", {
  for (file in c("fit_v1.rds", "fit_v1_butterflies.rds")) {
    old <- readRDS(test_path("fixtures", file))
    expect_null(old$pointer)
    p <- predict(old, multiples = c(0.5, 1, 2, 10), interval = if (is.null(old$bootstrap)) "none" else "confidence")
    expect_identical(p$estimate[2], old$distinct, label = file)
    expect_true(all(is.finite(p$estimate)), label = file)
    expect_false(is.unsorted(p$estimate), label = file)
    expect_output(print(old), "Distinct-count extrapolation")
  }
  # Another sample's histogram under an old state is refused too.
  old <- readRDS(test_path("fixtures", "fit_v1.rds"))
  old$histogram <- as_histogram(butterflies)
  expect_error(predict(old), class = "lumaris_error_value")
})

test_that("the core's refusals arrive as classed conditions naming the argument", {
  h <- as_histogram(butterflies)
  cases <- list(
    list(settings = list(level = 1.5), class = "lumaris_error_value", arg = "level"),
    list(settings = list(bootstrap = -1), class = "lumaris_error_value", arg = "bootstrap"),
    list(settings = list(max_degree = 2), class = "lumaris_error_value", arg = "max_degree"),
    list(settings = list(seed = "18446744073709551616"), class = "lumaris_error_value", arg = "seed"),
    list(settings = list(bootstrap = 2000, max_bytes = 1e4), class = "lumaris_error_memory",
         arg = "bootstrap"))
  for (cs in cases) {
    e <- expect_error(lumaris:::estimator_fit(h, cs$settings), class = cs$class)
    expect_identical(e$arg, cs$arg)
  }
  fit <- lumaris_fit(butterflies, bootstrap = 0)
  e <- expect_error(lumaris:::estimator_predict(fit, 2, "multiples", 1.5, "none"),
                    class = "lumaris_error_value")
  expect_identical(e$arg, "levels")
  # The memory limit counts what the fit holds (option lumaris.bootstrap_max_bytes).
  withr::with_options(list(lumaris.bootstrap_max_bytes = 1e4),
                      expect_error(lumaris_fit(butterflies, bootstrap = 2000),
                                   class = "lumaris_error_memory"))
})

test_that("the estimate is the same whatever seed, band or level is asked for", {
  m <- c(1, 2, 5, 10, 50, 100)
  ref <- predict(lumaris_fit(butterflies), multiples = m)$estimate
  variants <- list(seed = lumaris_fit(butterflies, seed = 99),
                   no_band = lumaris_fit(butterflies, bootstrap = 0),
                   few = lumaris_fit(butterflies, bootstrap = 7),
                   level = lumaris_fit(butterflies, level = 0.5))
  for (name in names(variants)) {
    expect_identical(predict(variants[[name]], multiples = m)$estimate, ref, label = name)
    if (name != "no_band") {
      p <- predict(variants[[name]], multiples = m, interval = "confidence")
      expect_identical(p$estimate, ref, label = name)
    }
  }
  # The seed moves the band only.
  a <- predict(lumaris_fit(butterflies, seed = 1), multiples = 10, interval = "confidence")
  b <- predict(lumaris_fit(butterflies, seed = 2), multiples = 10, interval = "confidence")
  expect_identical(a$estimate, b$estimate)
  expect_false(identical(a$upper, b$upper))
})

test_that("the intervals hold their estimate and grow with the size; prediction's from the observed count", {
  samples <- list(butterflies = butterflies, zipf = zipf_sample,
                  few_counts = c(rep(1, 30), rep(2, 6), 3, 5))
  grid <- exp(seq(0, log(150), length.out = 80))
  for (name in names(samples)) {
    fit <- suppressWarnings(lumaris_fit(samples[[name]], type = "abundances"))
    bands <- lapply(c(0.5, 0.8, 0.95), function(l) {
      suppressWarnings(predict(fit, multiples = grid, level = l))
    })
    for (b in bands) {
      expect_true(all(b$lower <= b$estimate & b$estimate <= b$upper), label = name)
      expect_true(all(diff(b$lower) >= 0 & diff(b$upper) >= 0 & diff(b$estimate) >= 0),
                  label = name)
    }
    # Nested, and the level governs the whole band, far out too.
    expect_true(all(bands[[1]]$upper <= bands[[2]]$upper & bands[[2]]$upper <= bands[[3]]$upper),
                label = name)
    expect_true(all(bands[[1]]$lower >= bands[[3]]$lower), label = name)
    expect_lt(bands[[1]]$upper[80] - bands[[1]]$estimate[80],
              0.6 * (bands[[3]]$upper[80] - bands[[3]]$estimate[80]), label = name)
    # The prediction interval: this sample's own count, never below it.
    pred <- suppressWarnings(predict(fit, multiples = grid, interval = "prediction"))
    expect_true(all(pred$lower >= fit$distinct & pred$lower <= pred$estimate &
                      pred$estimate <= pred$upper), label = name)
  }
})

test_that("the components are named, and the model's share grows on a heavy tail", {
  # A heavy tail (Zipf 1.25 over 10^5 items, 5,000 draws): the model takes
  # a share, growing with the multiple.
  p <- seq_len(1e5)^-1.25
  x <- withr::with_seed(3, stats::rmultinom(1, 5000, p / sum(p))[, 1])
  fit <- lumaris_fit(x[x > 0], type = "abundances")
  comp <- lumaris:::estimate_components(fit, c(2, 10, 100))
  expect_gt(fit$model$sigma, 0.6)
  expect_true(all(diff(comp$model_share) >= 0) && comp$model_share[3] > 0)
  # The estimate is the slope-built curve of the combined level, predict()'s.
  expect_identical(comp$estimate, predict(fit, multiples = c(2, 10, 100))$estimate)
  # With a share, print() names the model it is combined with.
  expect_output(print(fit), "combined with the Pitman-Yor model \\(sigma 0\\.")
  expect_output(print(fit), "Model's share: [0-9.]+%, [0-9.]+%, [0-9.]+% at 2, 10 and 100 times")
  out <- utils::capture.output(print(summary(fit)))
  expect_true(any(grepl("Components of the estimate", out)))
  expect_true(any(grepl("model_share", out)))
  # fallback = FALSE: the requested settings alone, no model share.
  alone <- lumaris_fit(x[x > 0], type = "abundances", fallback = FALSE)
  expect_identical(lumaris:::estimate_components(alone, 100)$model_share, 0)
  expect_identical(nrow(alone$tried), 1L)
})

test_that("the command line gives the fixture table's estimates and R's intervals bit for bit", {
  skip_on_cran()
  dir <- withr::local_tempdir()
  # Every case a sample of one histogram file (j, then one column per case),
  # fitted with the command line's defaults (the estimate depends on the
  # data alone; the intervals on each sample's seed, in the status table).
  cases <- fixture_cases()
  J <- max(unlist(lapply(cases, function(cs) cs$histogram$j)))
  wide <- data.frame(j = seq_len(J))
  for (name in names(cases)) {
    col <- double(J)
    col[cases[[name]]$histogram$j] <- cases[[name]]$histogram$items
    wide[[name]] <- col
  }
  file <- file.path(dir, "histograms.tsv")
  utils::write.table(wide, file, sep = "\t", quote = FALSE, row.names = FALSE)
  m <- c(0.5, 1, 2, 10, 100)
  for (interval in c("confidence", "prediction")) {
    out <- file.path(dir, paste0("out-", interval, ".tsv"))
    status_file <- file.path(dir, paste0("status-", interval, ".tsv"))
    status <- lumaris_cli(c("--type", "histogram", "--item", "j", "-m", paste(m, collapse = ","),
                            "--interval", interval, "--coverage", "-o", out,
                            "--status", status_file, file),
                          stdout = nullfile(), stderr = nullfile())
    expect_identical(status, 0L)
    got <- utils::read.delim(out, stringsAsFactors = FALSE)
    st <- utils::read.delim(status_file, colClasses = c(seed = "character"))
    for (name in names(cases)) {
      want <- cases[[name]]$rows
      want <- want[want$scale == "multiples" & want$interval == interval & want$level == "0.95", ]
      want <- want[match(m, as.numeric(want$at)), ]
      rows <- got[got$sample == name, ]
      label <- paste(name, interval)
      expect_identical(bits(rows$estimate), want$estimate, label = label)
      expect_identical(bits(rows$coverage), want$coverage, label = label)
      fit <- suppressWarnings(lumaris_fit(cases[[name]]$histogram, seed = st$seed[st$sample == name]))
      p <- predict(fit, multiples = m, interval = interval)
      expect_identical(bits(rows$lower), bits(p$lower), label = label)
      expect_identical(bits(rows$upper), bits(p$upper), label = label)
    }
  }
})

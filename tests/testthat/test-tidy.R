# tidy() and glance(): the numbers of predict() and summary(), laid out as
# one row per size and one row per sample.

test_that("tidy() of a fit is predict()'s curve with broom's names", {
  fit <- suppressWarnings(lumaris_fit(butterflies, bootstrap = 20, seed = 1, progress = FALSE),
                   classes = "lumaris_warning_contradiction")
  m <- c(0.5, 1, 2, 10)
  td <- tidy(fit, multiples = m)
  p <- predict(fit, multiples = m, interval = "confidence")
  expect_identical(names(td), c("multiple", "sample_size", "estimate", "conf.low", "conf.high",
                                "coverage", "method", "resampled", "model", "model_share"))
  # The components: none below the sample (the model without a share
  # there), the core's from it on.
  expect_true(all(is.na(td$resampled[m < 1]) & is.na(td$model[m < 1])))
  expect_true(all(td$model_share[m < 1] == 0))
  comp <- lumaris:::estimate_components(fit, m[m >= 1])
  expect_identical(td$resampled[m >= 1], comp$resampled)
  expect_identical(td$model_share[m >= 1], comp$model_share)
  expect_identical(td$estimate, p$estimate)
  expect_identical(td$conf.low, p$lower)
  expect_identical(td$conf.high, p$upper)
  expect_identical(td$coverage, p$coverage)
  expect_identical(td$method, c("interpolated", "observed", "extrapolated", "extrapolated"))
  expect_false("conf.low" %in% names(tidy(fit, multiples = m, conf.int = FALSE)))
  expect_false("conf.low" %in% names(tidy(lumaris_fit(butterflies, bootstrap = 0))))
  expect_error(tidy(lumaris_fit(butterflies, bootstrap = 0), conf.int = TRUE),
               class = "lumaris_error_no_bootstrap")
  expect_error(tidy(fit, mutliples = 2), class = "lumaris_error_argument")
})

test_that("glance() of a fit is one row of its figures", {
  fit <- lumaris_fit(butterflies)
  gl <- glance(fit)
  expect_identical(nrow(gl), 1L)
  ch <- summary(fit)$chao1
  expect_identical(gl$sample_size, 3306)
  expect_identical(gl$distinct, 501)
  expect_identical(gl$singletons, 118)
  expect_identical(gl$status, fit$status)
  expect_identical(gl$coverage, sample_coverage(fit))
  expect_identical(c(gl$chao1, gl$chao1.low, gl$chao1.high), c(ch$estimate, ch$lower, ch$upper))
  expect_identical(gl$bootstrap, 200L)
})

test_that("a batch gives one block of rows per sample", {
  counts <- utils::read.delim(system.file("extdata", "counts.tsv", package = "lumaris"))
  batch <- suppressWarnings(lumaris_fit_batch(counts, bootstrap = 0, keep_fits = TRUE))
  td <- tidy(batch, multiples = c(0.5, 2))
  expect_identical(td$sample, rep(batch$status$sample, each = 2))
  for (s in batch$status$sample) {
    expect_identical(td$estimate[td$sample == s],
                     suppressWarnings(predict(batch$fits[[s]], multiples = c(0.5, 2)))$estimate)
  }
  gl <- glance(batch)
  expect_identical(gl$sample, batch$status$sample)
  expect_identical(gl$distinct, batch$status$observed_distinct)
})

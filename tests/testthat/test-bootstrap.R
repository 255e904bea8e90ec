# Bootstrap bands: reproducible, independent of the number of cores, and
# the rescue of samples the policy could not fit.

test_that("the same seed gives the same resamples and band, whatever the cores", {
  one <- lumaris_fit(zipf_sample, type = "abundances", bootstrap = 40, seed = 7, progress = FALSE)
  again <- lumaris_fit(zipf_sample, type = "abundances", bootstrap = 40, seed = 7, progress = FALSE)
  expect_identical(one, again)
  skip_on_os("windows")
  two <- lumaris_fit(zipf_sample, type = "abundances", bootstrap = 40, seed = 7, progress = FALSE,
                     cores = 2)
  two$settings$cores <- 1L
  one$settings$cores <- 1L
  expect_identical(two, one)
  other <- lumaris_fit(zipf_sample, type = "abundances", bootstrap = 40, seed = 8, progress = FALSE)
  expect_false(identical(other$bootstrap$resamples, one$bootstrap$resamples))
})

test_that("a seeded bootstrap leaves the session's random numbers alone", {
  set.seed(99)
  before <- .Random.seed
  lumaris_fit(butterflies, bootstrap = 5, seed = 1, progress = FALSE)
  expect_identical(.Random.seed, before)
})

test_that("the band holds the median and is widened by the variance of the observed count", {
  fit <- lumaris_fit(butterflies, bootstrap = 60, seed = 3, progress = FALSE)
  b <- fit$bootstrap
  expect_identical(b$B, 60L)
  expect_identical(b$level, 0.95)
  expect_identical(b$share, mean(b$status != "none"))
  expect_identical(b$variance_observed, predict(fit, multiples = 2)$estimate - fit$distinct)
  p <- predict(fit, multiples = c(1, 2, 5, 10), interval = "confidence")
  med <- predict(fit, multiples = c(1, 2, 5, 10), center = "median")$estimate
  expect_true(all(p$lower <= med & med <= p$upper))
  # At the observed sample every resample has the observed count: the band
  # is the observed count plus or minus z sqrt(V).
  half <- qnorm(0.975) * sqrt(b$variance_observed)
  expect_equal(c(p$lower[1], p$upper[1]), fit$distinct + c(-half, half), tolerance = 4 * .Machine$double.eps)
  narrow <- predict(fit, multiples = 5, interval = "confidence", level = 0.5)
  expect_true(narrow$upper - narrow$lower < p$upper[3] - p$lower[3])
  expect_output(print(summary(fit)), "Bootstrap: 60 resamples")
})

test_that("a sample only odd degrees could fit is answered by the resamples' median", {
  # Lognormal sample: degree 3 is the only acceptable single fit.
  h <- c(62, 24, 14, 5, 3, 1, 1)
  single <- lumaris_fit(h, type = "histogram")
  expect_identical(c(single$status, single$used$degree), c("fallback", "3"))
  fit <- lumaris_fit(h, type = "histogram", bootstrap = 50, seed = 1, progress = FALSE)
  expect_identical(fit$status, "bootstrap")
  expect_gte(fit$bootstrap$share, 0.1)
  expect_identical(predict(fit)$estimate, predict(fit, center = "median")$estimate)
  # Resamples are fitted without odd degrees.
  degrees <- vapply(fit$bootstrap$resamples, `[[`, 1L, "degree")
  expect_true(all(degrees %% 2L == 0L))
})

test_that("degenerate samples bootstrap to a defined band", {
  observed <- lumaris_fit(c(0, 12, 7, 5, 3), type = "histogram", bootstrap = 10, seed = 1,
                          progress = FALSE)
  p <- predict(observed, interval = "confidence")
  expect_identical(c(p$lower, p$upper), rep(27, 12))
  expect_warning(none <- lumaris_fit(40, type = "histogram", bootstrap = 10, seed = 1, progress = FALSE),
                 class = "lumaris_warning_no_estimate")
  expect_identical(none$bootstrap$share, 0)
  expect_true(all(is.na(suppressWarnings(predict(none, interval = "confidence"))$upper)))
})

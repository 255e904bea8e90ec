# Bootstrap resamples of a fit: reproducible, independent of the number of
# workers, and the rescue of samples without a single fit.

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

test_that("the default seed comes from the data, and the session's random numbers are left alone", {
  set.seed(99)
  before <- .Random.seed
  a <- lumaris_fit(zipf_sample, type = "abundances", progress = FALSE)
  expect_identical(.Random.seed, before)
  set.seed(1)
  b <- lumaris_fit(zipf_sample, type = "abundances", progress = FALSE)
  expect_identical(a, b)
  derived <- lumaris:::data_seed(a$histogram)
  expect_identical(a$bootstrap$seed, derived)
  c <- lumaris_fit(zipf_sample, type = "abundances", seed = derived, progress = FALSE)
  c$settings$seed <- NULL
  a$settings$seed <- NULL
  expect_identical(c, a)
  # Other data, another seed.
  expect_false(identical(lumaris:::data_seed(as_histogram(c(5, 3, 1), "histogram")), derived))
})

test_that("resamples are fitted with even degrees and the sample's settings", {
  fit <- suppressWarnings(lumaris_fit(butterflies, bootstrap = 60, seed = 3, progress = FALSE,
                                      odd_degrees = TRUE))
  b <- fit$bootstrap
  expect_identical(b$B, 60L)
  expect_identical(b$level, 0.95)
  expect_identical(b$share, mean(b$status != "none"))
  ok <- b$status %in% c("fitted", "fallback")
  degrees <- vapply(b$resamples[ok], `[[`, 1L, "degree")
  expect_true(all(degrees %% 2L == 0L))
  expect_output(print(summary(fit)), "Bootstrap: 60 resamples")
})

test_that("a sample without an even-degree fit is answered by its resamples' median", {
  # Lognormal sample: degree 3 is the only acceptable single fit.
  h <- c(62, 24, 14, 5, 3, 1, 1)
  fit <- lumaris_fit(h, type = "histogram", bootstrap = 50, seed = 1, progress = FALSE)
  expect_identical(fit$status, "bootstrap")
  expect_gte(fit$bootstrap$share, 0.1)
  m <- c(2, 10, 100)
  expect_identical(lumaris:::answer_base(fit, m),
                   lumaris:::bootstrap_median(fit$bootstrap, fit$distinct, m))
  # Too few resamples with an estimate: the model answers, or nothing.
  lumaris_few <- function(share) {
    f <- fit
    f$status <- "none"
    f$bootstrap$share <- share
    lumaris:::answer_decide(f)$status
  }
  expect_identical(lumaris_few(0.05), "model")
})

test_that("the median and quantiles of the resamples are R's type-7 quantiles", {
  fit <- suppressWarnings(lumaris_fit(butterflies, bootstrap = 37, seed = 2, progress = FALSE))
  m <- c(1, 2, 7.5, 100)
  est <- lumaris:::bootstrap_estimates(fit$bootstrap, fit$distinct, m)
  probs <- c(0.025, 0.5, 0.975)
  want <- apply(est, 2L, stats::quantile, probs = probs, names = FALSE, type = 7)
  expect_equal(lumaris:::bootstrap_quantiles(fit$bootstrap, fit$distinct, m, probs), want,
               tolerance = 8 * .Machine$double.eps)
})

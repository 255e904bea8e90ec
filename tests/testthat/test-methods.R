# predict(), print(), summary() and as.data.frame() for a fit.

test_that("sizes and multiples name the same targets", {
  fit <- lumaris_fit(butterflies)
  n <- fit$sample_size
  expect_identical(predict(fit, sizes = n * c(2, 10)), predict(fit, multiples = c(2, 10)))
  expect_identical(names(predict(fit)), c("multiple", "sample_size", "estimate", "coverage"))
  expect_identical(predict(fit)$multiple, c(2, 5, 10, 20, 50, 100))
})

test_that("bad targets are refused and the horizon warns", {
  fit <- lumaris_fit(butterflies)
  expect_error(predict(fit, multiples = -0.5), class = "lumaris_error_value")
  expect_error(predict(fit, sizes = -1), class = "lumaris_error_value")
  expect_error(predict(fit, multiples = c(2, NA)), class = "lumaris_error_missing")
  expect_error(predict(fit, multiples = numeric(0)), class = "lumaris_error_empty")
  expect_error(predict(fit, multiples = "2"), class = "lumaris_error_type")
  expect_error(predict(fit, interval = "tolerance"), class = "lumaris_error_value")
  fit0 <- lumaris_fit(butterflies, bootstrap = 0)
  expect_error(predict(fit0, interval = "confidence"), class = "lumaris_error_no_bootstrap")
  # The resampled fits' median needs no band.
  expect_identical(predict(fit0, center = "median")$estimate,
                   lumaris:::estimate_components(fit0)$resampled)
  # A level asks for the band; without resamples there is none to give.
  expect_identical(names(predict(fit, level = 0.8)),
                   c("multiple", "sample_size", "estimate", "lower", "upper", "coverage"))
  expect_error(predict(fit0, level = 0.8), class = "lumaris_error_no_bootstrap")
  # Sizes beyond what one call may hold are refused before anything is made.
  # More sizes than the core answers in one call: refused by it, naming them.
  e <- expect_error(predict(fit, multiples = rep(2, 1e7 + 1)), class = "lumaris_error_memory")
  expect_identical(e$arg, "multiples")
  expect_error(predict(structure(list(), class = "lumaris_fit")), class = "lumaris_error_type")
  # A misspelt argument is an error, not an answer without the band asked for.
  e <- expect_error(predict(fit, intervals = "confidence"), class = "lumaris_error_argument")
  expect_match(conditionMessage(e), "`intervals`")
  expect_error(predict(fit, 2, NULL, "none", NULL, "fit", 3), class = "lumaris_error_argument")
  expect_no_warning(predict(fit, multiples = fit$horizon))
  w <- expect_warning(p <- predict(fit, multiples = c(10, 200)), class = "lumaris_warning_horizon")
  expect_match(conditionMessage(w), "101")
  expect_true(all(is.finite(p$estimate)))
})

test_that("print and summary state the estimate, the settings and the horizon", {
  fit <- lumaris_fit(butterflies)
  # Every component is named: the resampled fits, the model, its share,
  # the band's resamples; summary adds the candidates and the components.
  expect_output(print(fit), "median of 100 resampled fits \\(68% with a prediction\\)")
  # The model has no share here: print() leaves it out, summary() names it.
  expect_output(print(summary(fit)), "Model: Pitman-Yor, sigma -0.4936, theta 362.9, 735 items in all")
  expect_output(print(summary(fit)), "Model's share: 0%, 0%, 0% at 2, 10 and 100 times")
  expect_output(print(fit), "Intervals: 200 resamples \\(seed [0-9]+, from the data\\)")
  expect_output(print(fit), "95% confidence interval")
  out <- paste(utils::capture.output(print(fit)), collapse = "\n")
  expect_false(grepl("Pitman-Yor", out, fixed = TRUE))
  expect_output(print(fit), "Checked up to 101 times the observed sample")
  expect_output(print(summary(fit)), "Candidates: each setting of the ladder")
  expect_output(print(summary(fit)), "Components of the estimate")
  expect_output(print(summary(fit)), "Status: combined")
  expect_output(print(lumaris_fit(butterflies, bootstrap = 0)), "Intervals: none \\(bootstrap = 0\\)")
  df <- as.data.frame(fit, multiples = c(2, 3))
  expect_identical(df$estimate, predict(fit, multiples = c(2, 3))$estimate)
  expect_identical(df$status, c("combined", "combined"))
  none <- suppressWarnings(lumaris_fit(40, type = "histogram"))
  expect_output(print(none), "Estimate: none: every item was seen exactly once")
})

test_that("methods with ... refuse arguments they do not know", {
  fit <- lumaris_fit(butterflies)
  calls <- list(
    print = function() print(fit, digits = 3),
    summary = function() summary(fit, intervals = "confidence"),
    print_summary = function() print(summary(fit), foo = 1),
    as_data_frame = function() as.data.frame(fit, multiple = 2)
  )
  for (name in names(calls)) {
    expect_error(utils::capture.output(calls[[name]]()), class = "lumaris_error_argument",
                 label = name)
  }
  # data.frame() passes stringsAsFactors to the method; that is no error.
  expect_identical(nrow(data.frame(fit)), 6L)
})

test_that("predict covers every size from 0: exact below the sample, the answer from it on", {
  fit <- suppressWarnings(lumaris_fit(butterflies, bootstrap = 30, seed = 2, progress = FALSE),
                   classes = "lumaris_warning_contradiction")
  n <- fit$sample_size
  m <- c(0, 0.01, 0.3, 0.999, 1, 1.5, 10)
  p <- predict(fit, multiples = m, interval = "confidence")
  below <- m < 1
  expect_identical(p$estimate[1], 0)
  expect_identical(p$estimate[below], lumaris:::rarefied(fit$histogram, m[below] * n))
  # The same estimate and band whatever else is asked for.
  expect_identical(predict(fit, multiples = m)$estimate, p$estimate)
  expect_identical(predict(fit, multiples = m[3])$estimate, p$estimate[3])
  one <- predict(fit, multiples = m[7], interval = "confidence")
  expect_identical(c(one$lower, one$upper), c(p$lower[7], p$upper[7]))
  # Below the sample every estimate inside its band (above it the answer's
  # own guarantee); the band at size 0 closed; at most m items.
  expect_true(all(p$lower[below] <= p$estimate[below] & p$estimate[below] <= p$upper[below]))
  expect_identical(c(p$lower[1], p$upper[1]), c(0, 0))
  expect_true(all(p$upper[below] <= p$sample_size[below]))
  # Coverage: the sample's own at and below its size, the curve's beyond.
  at_or_below <- m <= 1
  expect_identical(p$coverage[at_or_below], sample_coverage(fit, sizes = m[at_or_below] * n))
  slope <- (predict(fit, multiples = 10 * (1 + 1e-6))$estimate -
              predict(fit, multiples = 10 * (1 - 1e-6))$estimate) / (2e-5 * n)
  # (held non-decreasing where the resampled curves' median is not concave)
  expect_equal(1 - p$coverage[7], slope, tolerance = 0.05)
})

test_that("the curve and its intervals are continuous at the observed size", {
  fit <- suppressWarnings(lumaris_fit(butterflies, bootstrap = 30, seed = 2, progress = FALSE),
                   classes = "lumaris_warning_contradiction")
  n <- fit$sample_size
  S <- fit$distinct
  eps <- c(1e-3, 1e-6)
  for (interval in c("confidence", "prediction")) {
    left <- predict(fit, sizes = n - eps * n, interval = interval)
    right <- predict(fit, sizes = n + eps * n, interval = interval)
    at <- predict(fit, sizes = n, interval = interval)
    for (col in c("estimate", "lower", "upper")) {
      gap <- abs(left[[col]] - at[[col]]) + abs(right[[col]] - at[[col]])
      expect_lt(gap[2], gap[1] * 0.01 + 1e-6, label = paste(interval, col))
    }
    expect_identical(at$estimate, S)
  }
  # The confidence interval (for the expected count) straddles S at n; the
  # prediction interval (for this sample's own count) is exactly S there,
  # at most S below and at least S above.
  conf <- predict(fit, sizes = n, interval = "confidence")
  expect_true(conf$lower < S && S < conf$upper)
  pred <- predict(fit, multiples = c(0.5, 1, 2), interval = "prediction")
  expect_identical(c(pred$lower[2], pred$upper[2]), c(S, S))
  expect_lte(pred$upper[1], S)
  expect_gte(pred$lower[3], S)
  expect_identical(attr(pred, "interval"), "prediction")
})

test_that("a fit without an estimate still interpolates below the sample", {
  # 30 items each seen once: nothing to extrapolate from, but a subsample
  # of half the size holds exactly half of them
  none <- suppressWarnings(lumaris_fit(30, type = "histogram"))
  expect_identical(none$status, "none")
  expect_no_warning(p <- predict(none, multiples = c(0.5, 0.9)))
  expect_equal(p$estimate, c(15, 27), tolerance = 1e-12)
  expect_warning(q <- predict(none, multiples = c(0.5, 1, 2)), class = "lumaris_warning_no_estimate")
  expect_identical(q$estimate[1], p$estimate[1])
  # At the sample the observed count, exact whatever the status; above, none.
  expect_identical(q$estimate[2], 30)
  expect_true(is.na(q$estimate[3]))
})

test_that("summary reports the coverage and Chao1 as a different quantity", {
  fit <- lumaris_fit(butterflies)
  s <- summary(fit)
  expect_identical(s$coverage, sample_coverage(fit))
  expect_true(s$chao1$lower <= s$chao1$estimate && s$chao1$estimate <= s$chao1$upper)
  out <- utils::capture.output(print(s))
  expect_true(any(grepl("Coverage of the sample: 0.9643", out, fixed = TRUE)))
  expect_true(any(grepl("A different quantity: Chao1", out, fixed = TRUE)))
  expect_error(summary(fit, level = 2), class = "lumaris_error_value")
})

test_that("printed output stays as it is", {
  fit <- lumaris_fit(butterflies, bootstrap = 0)
  expect_snapshot(print(fit))
  expect_snapshot(print(summary(fit)))
  expect_snapshot(predict(fit, multiples = c(0, 0.25, 0.5, 1, 2, 10)))
})

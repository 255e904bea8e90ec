# predict(), print(), summary() and as.data.frame() for a fit.

calc <- function(a, t) {
  .C("c_calculate_continued_fraction", as.double(a$cf_coeffs), length(a$cf_coeffs),
     as.double(a$offset_coeffs), as.integer(a$diagonal), as.integer(a$degree),
     as.double(t), result = double(1), NAOK = TRUE, PACKAGE = "lumaris")$result
}

test_that("predictions agree bit for bit with the evaluation entry point", {
  h <- fisher_like_histogram()
  for (d in c(-1L, 0L, 2L)) {
    fit <- suppressWarnings(lumaris_fit(h, type = "histogram", diagonal = d, max_degree = 20L))
    if (!fit$status %in% c("fitted", "fallback")) next
    m <- c(1, 1.5, 2, 5, 10, 20, 50, 100, 101)
    p <- predict(fit, multiples = m)
    want <- vapply(m, function(x) {
      if (x == 1) fit$distinct else fit$distinct + calc(fit$approximant, x - 1) * (x - 1)
    }, double(1))
    expect_identical(p$estimate, want, label = paste("diagonal", d))
    expect_identical(p$multiple, m)
    expect_identical(p$sample_size, m * fit$sample_size)
  }
})

test_that("sizes and multiples name the same targets", {
  fit <- lumaris_fit(butterflies)
  n <- fit$sample_size
  expect_identical(predict(fit, sizes = n * c(2, 10)), predict(fit, multiples = c(2, 10)))
  expect_identical(names(predict(fit)), c("multiple", "sample_size", "estimate"))
  expect_identical(predict(fit)$multiple, c(2, 5, 10, 20, 50, 100))
})

test_that("bad targets are refused and the horizon warns", {
  fit <- lumaris_fit(butterflies)
  expect_error(predict(fit, multiples = 0.5), class = "lumaris_error_value")
  expect_error(predict(fit, multiples = c(2, NA)), class = "lumaris_error_missing")
  expect_error(predict(fit, multiples = numeric(0)), class = "lumaris_error_empty")
  expect_error(predict(fit, sizes = fit$sample_size - 1), class = "lumaris_error_value")
  expect_error(predict(fit, multiples = "2"), class = "lumaris_error_type")
  expect_error(predict(fit, interval = "prediction"), class = "lumaris_error_value")
  fit0 <- lumaris_fit(butterflies, bootstrap = 0)
  expect_error(predict(fit0, interval = "confidence"), class = "lumaris_error_no_bootstrap")
  expect_error(predict(fit0, center = "median"), class = "lumaris_error_no_bootstrap")
  expect_no_warning(predict(fit, multiples = fit$horizon))
  w <- expect_warning(p <- predict(fit, multiples = c(10, 200)), class = "lumaris_warning_horizon")
  expect_match(conditionMessage(w), "101")
  expect_true(all(is.finite(p$estimate)))
})

test_that("print and summary state the estimate, the settings and the horizon", {
  fit <- lumaris_fit(butterflies)
  expect_output(print(fit), "degree 16 \\(diagonal -1, largest degree 100")
  expect_output(print(fit), "Checked up to 101 times the observed sample")
  expect_output(print(summary(fit)), "Settings searched, in order")
  expect_output(print(summary(fit)), "Status: fitted")
  df <- as.data.frame(fit, multiples = c(2, 3))
  expect_identical(df$estimate, predict(fit, multiples = c(2, 3))$estimate)
  expect_identical(df$status, c("fitted", "fitted"))
  none <- suppressWarnings(lumaris_fit(40, type = "histogram"))
  expect_output(print(none), "Estimate: none: every item was seen exactly once")
})

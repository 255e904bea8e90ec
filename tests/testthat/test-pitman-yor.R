# The Pitman-Yor fit through its R wrappers (the library does the fit;
# cpp_tests/test_pitman_yor.cpp tests it in depth).

# The log-likelihood by R's own lgamma().
py_loglik <- function(classes, sigma, theta) {
  k <- sum(classes$n)
  n <- sum(classes$j * classes$n)
  sum(log(theta + seq_len(k - 1) * sigma)) - (lgamma(theta + n) - lgamma(theta + 1)) +
    sum(classes$n * (lgamma(classes$j - sigma) - lgamma(1 - sigma)))
}

test_that("the fit of a sample with one item seen 1e8 times reaches the maximum", {
  # The earlier bounded search stopped at -364.45 here; the Ewens fit
  # theta = 0.268 already reaches -158.3.
  h <- as_histogram(c(a = 1e8, b = 1, c = 1, d = 2, e = 3, f = 1), "abundances")
  classes <- lumaris:::histogram_classes(h)
  py <- lumaris:::pitman_yor_fit(classes)
  expect_identical(py$status, "fitted")
  expect_identical(c(py$k, py$n), c(6, 1e8 + 8))
  expect_gte(py$loglik, -158.3)
  expect_gte(py$loglik, py_loglik(classes, 0, 0.268))
  # lgamma(1e8) = 1.7e9 is good to about 4e-7 in R: hence the tolerance.
  expect_equal(py$loglik, py_loglik(classes, py$sigma, py$theta), tolerance = 1e-8)
  expect_equal(c(py$sigma, py$theta), c(0.611, -0.554), tolerance = 2e-3)
  # No neighbour is higher.
  for (d in c(-1e-2, 1e-2)) {
    expect_lte(py_loglik(classes, py$sigma + d, py$theta), py$loglik + 1e-6)
    expect_lte(py_loglik(classes, py$sigma, py$theta + d), py$loglik + 1e-6)
  }
})

test_that("predictions rise with the draws and carry a variance", {
  h <- as_histogram(c(a = 1e8, b = 1, c = 1, d = 2, e = 3, f = 1), "abundances")
  py <- lumaris:::pitman_yor_fit(lumaris:::histogram_classes(h))
  t <- c(0, 0.5, 1, 10, 100)
  new <- lumaris:::pitman_yor_new_items(py, t)
  expect_identical(new[1], 0)
  expect_true(all(diff(new) > 0))
  v <- lumaris:::pitman_yor_variance(py, t)
  expect_true(all(is.finite(v) & v >= 0))
})

test_that("samples that identify no model give NULL and NA predictions", {
  for (classes in list(list(j = 1, n = 30), list(j = 12, n = 1), list(j = numeric(0), n = numeric(0)),
                       list(j = 1.5, n = 2), list(j = c(1, NA), n = c(2, 1)))) {
    py <- lumaris:::pitman_yor_fit(classes)
    expect_null(py)
    expect_identical(lumaris:::pitman_yor_new_items(py, c(1, 2)), c(NA_real_, NA_real_))
    expect_identical(lumaris:::pitman_yor_variance(py, 1), NA_real_)
  }
})

test_that("a sample of evenly seen items is fitted by N items, all seen", {
  py <- lumaris:::pitman_yor_fit(list(j = 10, n = 100))
  expect_identical(py$status, "uniform limit")
  expect_identical(py$species, 100)
  expect_identical(lumaris:::pitman_yor_new_items(py, c(1, 100)), c(0, 0))
  expect_identical(lumaris:::pitman_yor_variance(py, 1), NA_real_)
})

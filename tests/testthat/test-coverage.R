# Coverage of the observed sample and of larger samples, and the Chao1
# bound: worked examples of the published formulas, their limiting cases,
# and the agreement of the pieces where they meet.

test_that("coverage rises to 1 through the sample, continuous there", {
  h <- as_histogram(butterflies)
  n <- attr(h, "sample_size")
  cov <- sample_coverage(h, sizes = n * c(0, 0.1, 0.5, 0.9, 1, 1 + 1e-9, 2, 10, 100))
  expect_false(is.unsorted(cov))
  expect_identical(cov[1], 0)
  expect_lte(cov[length(cov)], 1)
  # A sample without singletons is complete at its size.
  expect_identical(sample_coverage(c(2, 3, 3), type = "abundances"), 1)
  expect_error(sample_coverage(h, sizes = -1), class = "lumaris_error_value")
  expect_error(sample_coverage(h, sizes = NA), class = "lumaris_error_missing")
})

test_that("the size at a coverage inverts the fit's coverage", {
  fit <- lumaris_fit(butterflies, bootstrap = 0)
  n <- fit$sample_size
  for (target in c(0.5, 0.9, 0.95, 0.99, 0.999)) {
    m <- lumaris:::size_at_coverage(fit, target)
    got <- sample_coverage(fit, sizes = m)
    if (m == n) {
      expect_gte(got, target)
      expect_lt(sample_coverage(fit, sizes = n - 1), target)
    } else {
      expect_equal(got, target, tolerance = 1e-8, label = sprintf("coverage %g", target))
    }
  }
  full <- lumaris_fit(c(2, 3, 3), type = "abundances", bootstrap = 0)
  # No singletons: full coverage is reached within the sample.
  m <- lumaris:::size_at_coverage(full, 0.99999)
  expect_lte(m, 8)
  expect_gte(sample_coverage(full, sizes = m), 0.99999 - 1e-8)
})

test_that("Chao1's edge cases: nothing unseen, no doubletons", {
  chao1 <- function(x) {
    fit <- suppressWarnings(lumaris_fit(x, type = "abundances", bootstrap = 0))
    lumaris:::estimator_chao1(fit, 0.95)
  }
  expect_identical(round(lumaris:::estimator_chao1(lumaris_fit(butterflies, bootstrap = 0), 0.95)$estimate, 1), 593)
  none2 <- chao1(c(1, 1, 1, 3, 5))
  expect_gt(none2$lower, 5)
  one <- chao1(c(1, 2, 3))
  expect_identical(one$estimate, 3)
  expect_identical(one$lower, 3)
  expect_gt(one$upper, 3)
  zero <- chao1(c(2, 3, 3))
  expect_identical(c(zero$estimate, zero$lower, zero$upper), c(3, 3, 3))
})

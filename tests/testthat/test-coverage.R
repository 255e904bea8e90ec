# Coverage of the observed sample and of larger samples, and the Chao1
# bound: worked examples of the published formulas, their limiting cases,
# and the agreement of the pieces where they meet.

test_that("the observed sample's coverage follows the corrected Good-Turing formula", {
  # Rows: per-item counts and the coverage worked out by hand from
  # C = 1 - (f1 / n) A, A = (n - 1) f1 / ((n - 1) f1 + 2 f2), or with f2 = 0
  # A = (n - 1)(f1 - 1) / ((n - 1)(f1 - 1) + 2).
  girdled <- c(46, 22, 17, 15, 15, 9, 8, 6, 6, 4, 2, 2, 2, 2, rep(1, 12))  # n 168, f1 12, f2 4
  cases <- list(
    list("spiders, n 168, f1 12, f2 4", girdled, 1 - 12 / 168 * (167 * 12 / (167 * 12 + 8))),
    list("no doubletons", c(1, 1, 1, 3, 5), 1 - 3 / 11 * (10 * 2 / (10 * 2 + 2))),
    list("one singleton, no doubletons", c(1, 3, 5), 1),
    list("no singletons", c(2, 3, 3), 1),
    list("singletons only", c(1, 1, 1), 1 - 3 / 3 * (2 * 2 / (2 * 2 + 2)))
  )
  for (cs in cases) {
    expect_equal(sample_coverage(cs[[2]], type = "abundances"), cs[[3]],
                 tolerance = 4 * .Machine$double.eps, label = cs[[1]])
  }
  expect_equal(round(sample_coverage(cases[[1]][[2]], type = "abundances"), 4), 0.9289)
})

test_that("extrapolated coverage rises from the observed value towards 1", {
  h <- as_histogram(butterflies)
  n <- attr(h, "sample_size")
  f1 <- 118
  A <- (n - 1) * 118 / ((n - 1) * 118 + 2 * 74)
  s <- c(1, 10, 1000, n)
  expect_equal(sample_coverage(h, sizes = n + s), 1 - f1 / n * A^(s + 1),
               tolerance = 4 * .Machine$double.eps)
  cov <- sample_coverage(h, sizes = n * c(0, 0.1, 0.5, 0.9, 1, 2, 10, 100))
  expect_false(is.unsorted(cov))
  expect_identical(cov[1], 0)
  expect_lt(cov[length(cov)], 1 + 1e-15)
  # Below n the exact subsample form; its last step before n is 1 - f1 / n,
  # the uncorrected Good-Turing value.
  expect_equal(sample_coverage(h, sizes = n - 1), 1 - f1 / n, tolerance = 4 * .Machine$double.eps)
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

test_that("Chao1 is the bias-corrected bound with its log-normal interval", {
  h <- as_histogram(butterflies)  # n 3306, S 501, f1 118, f2 74
  ch <- lumaris:::chao1(h)
  a <- 3305 / 3306
  unseen <- a * 118 * 117 / (2 * 75)
  v <- a * 118 * 117 / 150 + a^2 * 118 * 235^2 / (4 * 75^2) + a^2 * 118^2 * 74 * 117^2 / (4 * 75^4)
  K <- exp(stats::qnorm(0.975) * sqrt(log(1 + v / unseen^2)))
  expect_equal(ch$estimate, 501 + unseen, tolerance = 4 * .Machine$double.eps)
  expect_equal(ch$se, sqrt(v), tolerance = 4 * .Machine$double.eps)
  expect_equal(c(ch$lower, ch$upper), 501 + c(unseen / K, unseen * K),
               tolerance = 4 * .Machine$double.eps)
  expect_equal(round(ch$estimate, 1), 593)
  # Edge rows: no doubletons, fewer than two singletons (nothing unseen).
  none2 <- lumaris:::chao1(as_histogram(c(1, 1, 1, 3, 5), type = "abundances"))
  expect_equal(none2$estimate, 5 + (10 / 11) * 3 * 2 / 2)
  expect_gt(none2$lower, 5)
  one <- lumaris:::chao1(as_histogram(c(1, 2, 3), type = "abundances"))
  expect_identical(one$estimate, 3)
  expect_identical(one$lower, 3)
  expect_gt(one$upper, 3)
  zero <- lumaris:::chao1(as_histogram(c(2, 3, 3), type = "abundances"))
  expect_identical(c(zero$estimate, zero$lower, zero$upper), c(3, 3, 3))
})

test_that("Chao1 agrees with vegan's estimateR up to the (n - 1) / n correction", {
  skip_if_not_installed("vegan")
  x <- zipf_sample
  n <- sum(x)
  ev <- vegan::estimateR(x)
  ours <- lumaris:::chao1(as_histogram(x, type = "abundances"))
  expect_equal(ours$estimate - length(x), (n - 1) / n * (ev[["S.chao1"]] - length(x)),
               tolerance = 1e-12)
})

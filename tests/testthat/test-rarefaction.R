# Interpolation below the observed sample, the core's: the rarefied
# distinct count against brute force over every subsample and at sizes
# where a naive log-gamma form loses digits, and the subsample coverage's
# shape.

# A histogram from per-item counts.
hist_of <- function(abundances) as_histogram(abundances, type = "abundances")

# Every subsample of size m of the observations, as item labels.
subsamples <- function(abundances, m) {
  items <- rep(seq_along(abundances), abundances)
  if (m == 0) return(list(integer(0)))
  utils::combn(items, m, simplify = FALSE)
}

# Named tolerance: a sum of at most a few dozen terms each exact to a few ulps.
TOL_SUM <- 64 * .Machine$double.eps

small_samples <- list(
  "one item seen once" = 1,
  "singletons only" = c(1, 1, 1, 1),
  "one class of doubletons" = c(2, 2, 2),
  "mixed" = c(1, 1, 2, 3, 5),
  "one dominant item" = c(7, 1, 1),
  "gaps in the counts" = c(1, 4, 4, 6)
)

test_that("the rarefied count is the mean distinct count over every subsample", {
  for (name in names(small_samples)) {
    a <- small_samples[[name]]
    h <- hist_of(a)
    n <- sum(a)
    for (m in 0:n) {
      brute <- mean(vapply(subsamples(a, m), function(s) length(unique(s)), 1))
      expect_equal(lumaris:::rarefied(h, m), brute, tolerance = TOL_SUM,
                   label = sprintf("%s, m = %d", name, m))
    }
    expect_identical(lumaris:::rarefied(h, n), as.double(length(a)), label = name)
  }
})

test_that("large samples keep their digits", {
  # Classes seen j = 1, 2, 3 times among two million observations: the
  # miss probability is the product over i < j of (n - m - i) / (n - i),
  # exact to a few ulps, while lgamma(n) - lgamma(n - j) keeps about eight
  # digits of it.
  n_big <- 2e6
  j <- c(1, 2, 3, n_big - 6)
  h <- as_histogram(data.frame(j = j, items = c(1, 1, 1, 1)))
  n <- attr(h, "sample_size")
  for (m in c(1, 1e3, 1e6, n / 2, n - 10)) {
    miss <- vapply(j[1:3], function(jj) prod((n - m - seq(0, jj - 1)) / (n - seq(0, jj - 1))), 1)
    want <- sum(1 - miss) + if (m > 6) 1 else (1 - exp(lchoose(n - j[4], m) - lchoose(n, m)))
    expect_equal(lumaris:::rarefied(h, m), want, tolerance = 1e-12,
                 label = sprintf("m = %g", m))
  }
})

test_that("sizes between whole numbers follow the continuous form", {
  h <- hist_of(c(1, 1, 2, 3, 5))
  n <- 12
  m <- seq(0, n, by = 0.125)
  e <- lumaris:::rarefied(h, m)
  expect_false(is.unsorted(e), label = "increasing in the size")
  whole <- m == round(m)
  expect_equal(e[whole], lumaris:::rarefied(h, m[whole]))
  # No jump where an item can no longer be missed (m = n - j + 1).
  for (j in c(2, 3, 5)) {
    edge <- n - j + 1
    expect_equal(lumaris:::rarefied(h, edge - 1e-9), lumaris:::rarefied(h, edge),
                 tolerance = 1e-7, label = sprintf("edge of the class j = %d", j))
  }
})

test_that("subsample coverage rises from 0 to the sample's own, continuous there", {
  for (name in names(small_samples)) {
    a <- small_samples[[name]]
    h <- hist_of(a)
    n <- sum(a)
    cov <- sample_coverage(h, sizes = seq(0, n, by = 0.25))
    expect_false(is.unsorted(cov), label = name)
    expect_true(all(cov >= 0 & cov <= 1), label = name)
    # The bare histogram's coverage is the fit's, bit for bit, up to n.
    fit <- suppressWarnings(lumaris_fit(h, bootstrap = 0))
    expect_identical(sample_coverage(fit, sizes = c(0, n / 2, n)),
                     sample_coverage(h, sizes = c(0, n / 2, n)), label = name)
  }
})

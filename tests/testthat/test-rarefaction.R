# Interpolation below the observed sample: the rarefied distinct count and
# the coverage of subsamples, against brute force over every subsample,
# against vegan, and at sizes where a naive log-gamma form loses digits.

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
      expect_equal(lumaris:::rarefy_distinct(h, m), brute, tolerance = TOL_SUM,
                   label = sprintf("%s, m = %d", name, m))
    }
    expect_identical(lumaris:::rarefy_distinct(h, n), as.double(length(a)), label = name)
  }
})

test_that("the rarefied count agrees with vegan::rarefy", {
  skip_if_not_installed("vegan")
  samples <- list(butterflies = rep(butterflies$times, butterflies$species), zipf = zipf_sample)
  for (name in names(samples)) {
    x <- samples[[name]]
    h <- hist_of(x)
    sizes <- c(1, 2, 10, 100, 500, sum(x) - 1)
    want <- as.double(vegan::rarefy(x, sizes))
    expect_equal(lumaris:::rarefy_distinct(h, sizes), want, tolerance = 1e-10, label = name)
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
    expect_equal(lumaris:::rarefy_distinct(h, m), want, tolerance = 1e-12,
                 label = sprintf("m = %g", m))
  }
})

test_that("sizes between whole numbers follow the continuous form", {
  h <- hist_of(c(1, 1, 2, 3, 5))
  n <- 12
  m <- seq(0, n, by = 0.125)
  e <- lumaris:::rarefy_distinct(h, m)
  expect_false(is.unsorted(e), label = "increasing in the size")
  whole <- m == round(m)
  expect_equal(e[whole], lumaris:::rarefy_distinct(h, m[whole]))
  # No jump where an item can no longer be missed (m = n - j + 1).
  for (j in c(2, 3, 5)) {
    edge <- n - j + 1
    expect_equal(lumaris:::rarefy_distinct(h, edge - 1e-9), lumaris:::rarefy_distinct(h, edge),
                 tolerance = 1e-7, label = sprintf("edge of the class j = %d", j))
  }
})

test_that("subsample coverage is the chance that the next draw repeats an item", {
  for (name in names(small_samples)) {
    a <- small_samples[[name]]
    h <- hist_of(a)
    n <- sum(a)
    items <- rep(seq_along(a), a)
    for (m in seq_len(n - 1L) - 1L) {
      # Over every subsample of size m, the share of the other observations
      # whose item the subsample holds: the next draw's chance to repeat.
      sets <- if (m == 0) list(integer(0)) else utils::combn(n, m, simplify = FALSE)
      brute <- mean(vapply(sets, function(s) mean(items[-s] %in% items[s]), 1))
      if (m == 0) brute <- 0
      expect_equal(sample_coverage(h, sizes = m), brute, tolerance = TOL_SUM,
                   label = sprintf("%s, m = %d", name, m))
    }
  }
})

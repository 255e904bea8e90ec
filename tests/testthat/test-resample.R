# Bootstrap resamples of a count histogram (R/resample.R).

resample_histograms <- lumaris:::resample_histograms

test_that("the same seed gives identical resamples, another seed others", {
  h <- fisher_like_histogram()
  a <- resample_histograms(h, 50, seed = 11)
  expect_identical(resample_histograms(h, 50, seed = 11), a)
  expect_false(identical(resample_histograms(h, 50, seed = 12), a))
  # The first resamples do not depend on how many are drawn.
  expect_identical(resample_histograms(h, 10, seed = 11), a[1:10])
})

test_that("a seeded draw leaves the session's generator as it was", {
  h <- fisher_like_histogram()
  old_kind <- RNGkind()
  on.exit(RNGkind(old_kind[1], old_kind[2], old_kind[3]), add = TRUE)

  set.seed(1)
  want <- runif(3)
  set.seed(1)
  resample_histograms(h, 20, seed = 99)
  expect_identical(runif(3), want)

  # The seeded result does not depend on the session's generator kind.
  reference <- resample_histograms(h, 20, seed = 99)
  suppressWarnings(RNGkind("L'Ecuyer-CMRG", "Box-Muller", "Rounding"))
  set.seed(1)
  expect_identical(resample_histograms(h, 20, seed = 99), reference)
  expect_identical(RNGkind(), c("L'Ecuyer-CMRG", "Box-Muller", "Rounding"))
  RNGkind(old_kind[1], old_kind[2], old_kind[3])

  # No .Random.seed before: none after.
  saved <- get0(".Random.seed", envir = globalenv(), inherits = FALSE)
  on.exit(if (!is.null(saved)) assign(".Random.seed", saved, envir = globalenv()),
          add = TRUE)
  if (exists(".Random.seed", envir = globalenv(), inherits = FALSE)) {
    rm(".Random.seed", envir = globalenv())
  }
  resample_histograms(h, 5, seed = 3)
  expect_false(exists(".Random.seed", envir = globalenv(), inherits = FALSE))

  # Without a seed the session's stream is used (and advances).
  set.seed(5)
  a <- resample_histograms(h, 5)
  set.seed(5)
  expect_identical(resample_histograms(h, 5), a)
})

test_that("every resample keeps the distinct count and the classes, sizes vary", {
  cases <- list(
    fisher = fisher_like_histogram(),
    gaps = c(3, 0, 0, 2, 0, 1, 0, 0),
    large = c(2e6, 5e5, 1e5, 0, 3e4, 1)
  )
  for (name in names(cases)) {
    h <- cases[[name]]
    rs <- resample_histograms(h, 200, seed = 7)
    expect_length(rs, 200)
    expect_true(all(vapply(rs, is.double, logical(1))), label = name)
    expect_identical(unique(lengths(rs)), length(h), label = name)
    m <- do.call(cbind, rs)
    expect_identical(colSums(m), rep(sum(h), 200), label = name)
    expect_true(all(m[h == 0, ] == 0), label = name)
    sizes <- colSums(seq_along(h) * m)
    expect_gt(length(unique(sizes)), 1L, label = name)
    # Each class is drawn with probability h_j / S: the mean resample is the
    # sample, within a few standard errors of a binomial proportion.
    se <- sqrt(h * (1 - h / sum(h)) / ncol(m))
    expect_true(all(abs(rowMeans(m) - h) <= 5 * se + 1e-12), label = name)
  }
})

test_that("degenerate histograms give defined resamples", {
  cases <- list(
    single_item = list(h = c(0, 0, 1), want = c(0, 0, 1)),
    all_singletons = list(h = 40, want = 40),
    all_zero = list(h = c(0, 0), want = c(0, 0)),
    empty = list(h = numeric(0), want = numeric(0))
  )
  for (name in names(cases)) {
    c <- cases[[name]]
    rs <- resample_histograms(c$h, 4, seed = 1)
    expect_identical(rs, rep(list(c$want), 4), label = name)
  }
  expect_identical(resample_histograms(c(1, 2), 0, seed = 1), list())
})

test_that("bad arguments are classed errors naming the argument", {
  cases <- list(
    list(h = c(1, -1), B = 5, seed = NULL, arg = "histogram"),
    list(h = c(1.5, 2), B = 5, seed = NULL, arg = "histogram"),
    list(h = c(1, NA), B = 5, seed = NULL, arg = "histogram"),
    list(h = c(1, Inf), B = 5, seed = NULL, arg = "histogram"),
    list(h = "a", B = 5, seed = NULL, arg = "histogram"),
    list(h = 3e9, B = 5, seed = NULL, arg = "histogram"),
    list(h = c(1, 2), B = -1, seed = NULL, arg = "B"),
    list(h = c(1, 2), B = 2.5, seed = NULL, arg = "B"),
    list(h = c(1, 2), B = NA, seed = NULL, arg = "B"),
    list(h = c(1, 2), B = 5, seed = c(1, 2), arg = "seed"),
    list(h = c(1, 2), B = 5, seed = NaN, arg = "seed")
  )
  for (k in seq_along(cases)) {
    c <- cases[[k]]
    err <- expect_error(resample_histograms(c$h, c$B, c$seed), class = "lumaris_error",
                        label = paste("case", k))
    expect_identical(err$arg, c$arg, label = paste("case", k))
  }
})

# Bootstrap resamples of a count histogram (R/resample.R): drawn over the
# count classes, only the searched prefix built.

resample_histograms <- lumaris:::resample_histograms
resample_matrix <- lumaris:::resample_matrix
hist_of <- function(h) as_histogram(h, type = "histogram")

test_that("the same seed gives identical resamples, another seed others", {
  h <- hist_of(fisher_like_histogram())
  a <- resample_histograms(h, 50, seed = 11)
  expect_identical(resample_histograms(h, 50, seed = 11), a)
  expect_false(identical(resample_histograms(h, 50, seed = 12), a))
  # The first resamples do not depend on how many are drawn.
  expect_identical(resample_histograms(h, 10, seed = 11), a[1:10])
})

test_that("drawing over the classes gives the dense draws, number for number", {
  # The dense form drew a multinomial over h_1 ... h_J, empty classes
  # included; rmultinom() spends no random number on a class of
  # probability zero, so the same seed gives the same resamples.
  cases <- list(fisher = fisher_like_histogram(), gaps = c(3, 0, 0, 2, 0, 1, 0, 0, 4),
                large = c(2e6, 5e5, 1e5, 0, 3e4, 1))
  for (name in names(cases)) {
    h <- cases[[name]]
    dense <- withr::with_seed(5, stats::rmultinom(40, sum(h), prob = h),
                              .rng_kind = "Mersenne-Twister", .rng_normal_kind = "Inversion",
                              .rng_sample_kind = "Rejection")
    got <- resample_matrix(hist_of(h), 40, seed = 5)
    expect_identical(got, matrix(as.double(dense), nrow = length(h)), label = name)
    # A prefix beyond the largest count is zero-padded, a shorter one cut.
    expect_identical(resample_matrix(hist_of(h), 40, seed = 5, M = 3), got[1:3, ], label = name)
    padded <- resample_matrix(hist_of(h), 40, seed = 5, M = length(h) + 4)
    expect_identical(padded[seq_along(h), ], got, label = name)
    expect_true(all(padded[-seq_along(h), ] == 0), label = name)
  }
})

test_that("memory follows the classes and the prefix, not the largest count", {
  # One item seen a million times: the prefix is 100 long, whatever that count.
  h <- hist_of(c(50, 20, 10, rep(0, 1e6 - 4), 1))
  m <- resample_matrix(h, 1000, seed = 1, M = 100)
  expect_identical(dim(m), c(100L, 1000L))
  # Every resample keeps the distinct count: the draws of the class above
  # the prefix are what the prefix lacks.
  expect_true(all(colSums(m) <= 81 & colSums(m) >= 80 - 20))
  expect_lt(as.numeric(object.size(m)), 1e6)
})

test_that("a bootstrap beyond the memory limit is refused before anything is allocated", {
  h <- hist_of(fisher_like_histogram())
  err <- expect_error(resample_matrix(h, 2e9, seed = 1, M = 100), class = "lumaris_error_memory")
  expect_identical(err$arg, "bootstrap")
  expect_match(conditionMessage(err), "lumaris.bootstrap_max_bytes")
  withr::with_options(list(lumaris.bootstrap_max_bytes = 1e5), {
    expect_error(lumaris_fit(h, bootstrap = 200), class = "lumaris_error_memory")
    expect_error(suppressWarnings(lumaris_fit(h, bootstrap = 20, progress = FALSE)), NA)
  })
})

test_that("a seeded draw leaves the session's generator as it was", {
  h <- hist_of(fisher_like_histogram())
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

  # Without a seed the session's stream is used (and advances).
  set.seed(5)
  a <- resample_histograms(h, 5)
  set.seed(5)
  expect_identical(resample_histograms(h, 5), a)
})

test_that("every resample keeps the distinct count and the classes, sizes vary", {
  cases <- list(
    fisher = fisher_like_histogram(),
    gaps = c(3, 0, 0, 2, 0, 1, 0, 0, 1),
    large = c(2e6, 5e5, 1e5, 0, 3e4, 1)
  )
  for (name in names(cases)) {
    h <- cases[[name]]
    m <- resample_matrix(hist_of(h), 200, seed = 7)
    expect_true(is.double(m), label = name)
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
    one_class = list(h = c(0, 7), want = c(0, 7))
  )
  for (name in names(cases)) {
    c <- cases[[name]]
    rs <- resample_histograms(hist_of(c$h), 4, seed = 1)
    expect_identical(rs, rep(list(c$want), 4), label = name)
  }
  expect_identical(resample_histograms(hist_of(c(1, 2)), 0, seed = 1), list())
})

test_that("bad arguments are classed errors naming the argument", {
  h <- hist_of(c(1, 2))
  cases <- list(
    list(B = -1, seed = NULL, arg = "B"),
    list(B = 2.5, seed = NULL, arg = "B"),
    list(B = NA, seed = NULL, arg = "B"),
    list(B = 5, seed = c(1, 2), arg = "seed"),
    list(B = 5, seed = NaN, arg = "seed")
  )
  for (k in seq_along(cases)) {
    c <- cases[[k]]
    err <- expect_error(resample_histograms(h, c$B, c$seed), class = "lumaris_error",
                        label = paste("case", k))
    expect_identical(err$arg, c$arg, label = paste("case", k))
  }
})

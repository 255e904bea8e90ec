# fit_policy(): the order of the settings tried and what each step gives.

settings_of <- function(...) {
  s <- lumaris:::policy_settings(...)
  paste(s$step, s$diagonal, s$max_degree)
}

test_that("the fallback settings come in the documented order, without repeats", {
  cases <- list(
    list(args = list(0L, 100L, "histogram"),
         want = c("requested 0 100", "diagonal -1 -1 100", "even degree -1 6", "even degree -1 4")),
    list(args = list(0L, 100L, "histogram", TRUE, TRUE),
         want = c("requested 0 100", "diagonal -1 -1 100", "even degree -1 6", "even degree -1 4",
                  "odd degree -1 99", "odd degree -1 5", "odd degree -1 3")),
    list(args = list(-1L, 100L, "histogram", TRUE, TRUE),
         want = c("requested -1 100", "even degree -1 6", "even degree -1 4",
                  "odd degree -1 99", "odd degree -1 5", "odd degree -1 3")),
    list(args = list(-1L, 23L, "histogram", TRUE, TRUE),
         want = c("requested -1 23", "even degree -1 22", "even degree -1 6", "even degree -1 4",
                  "odd degree -1 5", "odd degree -1 3")),
    list(args = list(2L, 23L, "histogram", TRUE, TRUE),
         want = c("requested 2 23", "even degree -1 22", "even degree -1 6", "even degree -1 4",
                  "odd degree -1 23", "odd degree -1 5", "odd degree -1 3")),
    list(args = list(0L, 5L, "histogram", TRUE, TRUE),
         want = c("requested 0 5", "even degree -1 4", "odd degree -1 5", "odd degree -1 3")),
    list(args = list(-1L, 3L, "histogram"), want = "requested -1 3"),
    list(args = list(0L, 100L, "histogram", FALSE), want = "requested 0 100"),
    list(args = list(2L, 23L, "histogram", TRUE, FALSE),
         want = c("requested 2 23", "even degree -1 22", "even degree -1 6", "even degree -1 4"))
  )
  for (case in cases) {
    expect_identical(do.call(settings_of, case$args), case$want,
                     label = paste(unlist(case$args), collapse = " "))
  }
})

test_that("the policy's answer is the core's at the first setting that succeeds", {
  h <- fisher_like_histogram()
  cases <- list(
    list(d = -1L, m = 24L, status = "fitted", used = c(-1L, 24L, 16L), searches = 1L),
    list(d = 1L, m = 24L, status = "fallback", used = c(-1L, 24L, 16L), searches = 2L),
    list(d = 0L, m = 10L, status = "fallback", used = c(-1L, 6L, 6L), searches = 3L),
    list(d = 0L, m = 23L, status = "fallback", used = c(-1L, 22L, 16L), searches = 2L)
  )
  for (case in cases) {
    label <- sprintf("diagonal %d, max_degree %d", case$d, case$m)
    p <- lumaris:::fit_policy(h, case$d, case$m)
    expect_identical(p$status, case$status, label = label)
    expect_identical(c(p$diagonal, p$max_degree, p$degree), case$used, label = label)
    expect_identical(nrow(p$tried), case$searches, label = label)
    expect_identical(p$approximant, cf_estimate(h, case$used[1], case$used[2]), label = label)
  }
})

test_that("odd degrees are off by default and reachable by an argument", {
  # Lognormal sample: only degree 3 gives an acceptable curve.
  h <- c(62, 24, 14, 5, 3, 1, 1)
  none <- lumaris:::fit_policy(h, -1L, 6L)
  expect_identical(none$status, "none")
  expect_identical(none$tried$step, c("requested", "even degree"))
  p <- lumaris:::fit_policy(h, -1L, 6L, odd = TRUE)
  expect_identical(p$status, "fallback")
  expect_identical(p$tried$step, c("requested", "even degree", "odd degree", "odd degree"))
  expect_identical(p$degree, 3L)
  # The same through lumaris_fit(): without resamples the default has no
  # single fit (the model answers), odd_degrees = TRUE finds degree 3.
  default <- lumaris_fit(h, type = "histogram", max_degree = 6, bootstrap = 0)
  expect_identical(c(default$status, default$used$degree), c("model", "0"))
  odd <- suppressWarnings(lumaris_fit(h, type = "histogram", max_degree = 6, bootstrap = 0,
                                      odd_degrees = TRUE))
  expect_identical(odd$used$degree, 3L)
})

test_that("no singletons answer with the observed count right after the requested settings", {
  h <- c(0, 12, 7, 5, 3, 2, 2, 1)
  p <- lumaris:::fit_policy(h, -1L, 6L)
  expect_identical(p$status, "observed")
  expect_identical(nrow(p$tried), 1L)
  off <- lumaris:::fit_policy(h, -1L, 6L, fallback = FALSE)
  expect_identical(off$status, "none")
  expect_match(off$reason, "no singletons")
})

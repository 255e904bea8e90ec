# The four C entry points called through R's .C on the installed package.

calc <- function(cf, off, diagonal, degree, point) {
  .C("c_calculate_continued_fraction", as.double(cf), length(cf), as.double(off),
     as.integer(diagonal), as.integer(degree), as.double(point), result = double(1),
     NAOK = TRUE, PACKAGE = "lumaris")$result
}

extrap <- function(cf, off, diagonal, degree, start, step, max_value, room) {
  .C("c_extrapolate_distinct", as.double(cf), length(cf), as.double(off),
     as.integer(diagonal), as.integer(degree), as.double(start), as.double(step),
     as.double(max_value), estimates = rep(-1, room), estimates_size = integer(1),
     NAOK = TRUE, PACKAGE = "lumaris")
}

test_that("single-point evaluation gives the defined value in all three modes", {
  cases <- list(
    list(cf = c(2, 1), off = numeric(0), d = 0L, deg = 2L, x = 1, want = 1),
    list(cf = c(3, 4), off = c(1, 2), d = 2L, deg = 4L, x = 0.5, want = 2.25),
    list(cf = c(3, 4), off = c(1, 2), d = -2L, deg = 4L, x = 0.5, want = 1 / 2.25),
    list(cf = c(3, 4), off = c(1, 2), d = 2L, deg = 3L, x = 0.5, want = NaN),
    list(cf = 5, off = numeric(0), d = 0L, deg = 10L, x = 0.5, want = NaN),
    list(cf = c(2, 1), off = -1, d = -1L, deg = 3L, x = 1, want = Inf),
    list(cf = c(2, 1), off = numeric(0), d = 0L, deg = -1L, x = 1, want = 1)
  )
  for (k in seq_along(cases)) {
    c <- cases[[k]]
    expect_identical(calc(c$cf, c$off, c$d, c$deg, c$x), c$want, label = paste("case", k))
  }
})

test_that("the grid counts accumulated points and leaves the rest alone", {
  cf <- c(2, 0.5, -0.1)
  counts <- list(c(0.1, 0.1, 0.3, 2), c(1, 1, 1, 1), c(0.05, 0.05, 100, 2000),
                 c(0.5, NaN, 3, 1), c(2, 1, 1, 0), c(0, 0, 1, 0), c(0, -1, 1, 0))
  for (g in counts) {
    out <- extrap(cf, numeric(0), 0L, 3L, g[1], g[2], g[3], 2001)
    expect_identical(out$estimates_size, as.integer(g[4]), label = paste(g, collapse = " "))
    expect_true(all(out$estimates[(g[4] + 1):2001] == -1))
  }
})

test_that("a grid value is bit for bit the point times the single-point value", {
  cf <- c(1.5, -0.25, 0.75, 2); off <- c(0.5, -1)
  for (d in c(0L, 2L, -2L)) {
    out <- extrap(cf, off, d, 6L, 0.05, 0.05, 100, 2000)
    t <- 0
    ts <- double(2000)
    for (k in 1:2000) { t <- t + 0.05; ts[k] <- t }
    for (k in c(1, 2, 77, 1000, 2000)) {
      expect_identical(out$estimates[k], calc(cf, off, d, 6L, ts[k]) * ts[k])
    }
    expect_identical(ts[2000], 99.99999999999646)
  }
})

test_that("R refuses arguments of the wrong type before the library runs", {
  # The registered argument types: a double where a count belongs is
  # refused by R itself, naming the argument.
  expect_error(.C("c_calculate_continued_fraction", c(2, 1), 2, numeric(0), 0L, 2L, 1,
                  double(1), PACKAGE = "lumaris"),
               "wrong type for argument 2 in call to c_calculate_continued_fraction",
               class = "simpleError", fixed = TRUE)
  # The same call with the right types runs: 2 / (1 + 1 * 1) = 1.
  ok <- .C("c_calculate_continued_fraction", c(2, 1), 2L, numeric(0), 0L, 2L, 1,
           double(1), PACKAGE = "lumaris", NAOK = TRUE)
  expect_identical(ok[[7]], 1)
})

test_that("estimation from a histogram round-trips through the evaluation entry points", {
  h <- fisher_like_histogram()
  for (d in c(0L, -1L, -2L)) {
    est <- cf_estimate(h, diagonal = d, max_degree = 20L)
    expect_true(est$is_valid, label = paste("diagonal", d))
    expect_length(est$offset_coeffs, abs(d))
    curve <- cf_extrapolate(est$cf_coeffs, est$offset_coeffs, est$diagonal, est$degree,
                            start = 0.05, step = 0.05, max_value = 100)
    expect_equal(nrow(curve), 2000L)
    expect_true(all(is.finite(curve$estimate)) && all(diff(curve$estimate) >= 0))
    expect_identical(curve$estimate[10],
                     calc(est$cf_coeffs, est$offset_coeffs, d, est$degree, curve$t[10]) * curve$t[10])
  }
})

test_that("estimation finds nothing for unusable settings", {
  h <- fisher_like_histogram()
  for (case in list(list(h = h, d = 0L, m = -1L), list(h = numeric(0), d = 0L, m = 10L),
                    list(h = h, d = -2L, m = 2L))) {
    est <- cf_estimate(case$h, diagonal = case$d, max_degree = case$m)
    expect_false(est$is_valid)
    expect_length(est$cf_coeffs, 0)
    expect_identical(c(est$diagonal, est$degree), c(0L, 0L))
  }
  expect_false(cf_powerseries(c(1, -0.5, 0.2), 0L, 4L)$is_valid)
})

test_that("the searches read no further than their result depends on", {
  h <- fisher_like_histogram()
  for (d in c(0L, -1L)) {
    # Classes past max_degree cannot change the answer, whatever they hold.
    want <- cf_estimate(h[1:20], diagonal = d, max_degree = 20L)
    expect_true(want$is_valid)
    expect_identical(cf_estimate(c(h[1:20], NaN, -Inf, 1e300), diagonal = d, max_degree = 20L),
                     want, label = paste("diagonal", d))
    # A power series judged by its cuts (max_degree >= 7) depends on its
    # first max_degree coefficients; with 3 to 6 on every one of them.
    s <- ifelse(seq_along(h) %% 2 == 1, 1, -1) * h
    want <- cf_powerseries(s[1:20], diagonal = d, max_degree = 20L)
    expect_identical(cf_powerseries(c(s[1:20], NaN, 7), diagonal = d, max_degree = 20L), want)
    whole <- cf_powerseries(s, diagonal = d, max_degree = 6L)
    expect_length(whole$ps_coeffs, if (whole$is_valid) length(s) else 0L)
    expect_false(identical(cf_powerseries(c(s, 1e3), diagonal = d, max_degree = 6L), whole))
  }
})

test_that("the registered entry points keep their contract under the interrupt hook", {
  # Called by name, as any R code may: the outputs of an estimation that
  # finds nothing and of one that finds something are the library's.
  h <- c(0, fisher_like_histogram())
  call <- function(m) {
    .C("c_continued_fraction_estimate", h, length(h), 0L, as.integer(m),
       ps = double(max(m, 1)), ps_size = integer(1), cf = double(max(m, 1)), cf_size = integer(1),
       off = double(1), diagonal = integer(1), degree = integer(1), is_valid = integer(1),
       NAOK = TRUE, PACKAGE = "lumaris")
  }
  found <- call(20L)
  expect_identical(found$is_valid, 1L)
  expect_identical(found$cf[seq_len(found$cf_size)],
                   cf_estimate(h[-1], diagonal = 0L, max_degree = 20L)$cf_coeffs)
  none <- call(2L)
  expect_identical(c(none$is_valid, none$ps_size, none$cf_size, none$degree), c(0L, 0L, 0L, 0L))
})

# Many curves in one native call (R/curve.R): every row bit for bit the
# single-point evaluation, whatever mix of diagonals, degrees and invalid
# approximants the set holds.

test_that("each curve of a set equals the single-point evaluation at every t", {
  histograms <- list(fisher_like_histogram(), histogram_prefix(as_histogram(zipf_sample, "abundances"), 100L))
  one_point <- function(a, t) {
    .C("c_calculate_continued_fraction", as.double(a$cf_coeffs), length(a$cf_coeffs),
       as.double(a$offset_coeffs), as.integer(a$diagonal), as.integer(a$degree),
       as.double(t), result = double(1), NAOK = TRUE, PACKAGE = "lumaris")$result * t
  }
  found <- list()
  for (h in histograms) for (d in -2:2) for (m in c(6L, 16L, 20L)) {
    a <- cf_estimate(h, diagonal = d, max_degree = m)
    if (a$is_valid) found[[length(found) + 1L]] <- a
  }
  # diagonals 0, -1 and -2 (offsets of two), degrees 6 to 20
  expect_setequal(unique(vapply(found, `[[`, 1L, "diagonal")), c(0L, -1L, -2L))
  none <- cf_estimate(numeric(0), max_degree = 5L)
  # a degree cut below the fraction's length, and an offset list longer
  # than the diagonal needs (only |diagonal| are read)
  cut <- found[[1]]
  cut$degree <- cut$degree - 2L
  long <- found[[length(found)]]
  long$offset_coeffs <- c(long$offset_coeffs, 99, 99)
  # (the long one first: its extra offsets must not shift the others')
  set <- c(list(none, long), found, list(cut, none))
  t <- c(0, 0.05, 1, 4.5, 99, 1e300)
  got <- lumaris:::approximants_new_items(set, t)
  expect_identical(dim(got), c(length(set), length(t)))
  for (k in seq_along(set)) {
    alone <- lumaris:::approximants_new_items(set[k], t)
    expect_identical(alone[1, ], got[k, ], label = sprintf("curve %d alone", k))
    if (!isTRUE(set[[k]]$is_valid)) {
      expect_true(all(is.nan(got[k, ])), label = sprintf("curve %d", k))
      next
    }
    long_enough <- set[[k]]
    long_enough$offset_coeffs <- long_enough$offset_coeffs[seq_len(abs(long_enough$diagonal))]
    want <- c(0, vapply(t[-1], function(x) one_point(long_enough, x), double(1)))
    expect_identical(got[k, ], want, label = sprintf("curve %d", k))
  }
  expect_identical(dim(lumaris:::approximants_new_items(list(), t)), c(0L, length(t)))
})

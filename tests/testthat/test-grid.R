# The evaluation grid as the library walks it, sized and refused by the
# library's own count.

test_that("grids the library cannot walk are refused before any work", {
  a <- c(2, 1)
  cases <- list(
    # 3e9 points asked with a limit of 1e10: refused at once, never built
    list(args = list(start = 1, step = 1, max_value = 3e9, max_points = 1e10), arg = "max_points"),
    list(args = list(start = 1, step = 1, max_value = 1e9, max_points = 1e6), arg = "max_points"),
    list(args = list(start = 1, step = 1, max_value = 10, max_points = -1), arg = "max_points"),
    list(args = list(start = 1, step = 1, max_value = 10, max_points = 2.5), arg = "max_points"),
    # a step lost in the rounding of a large t
    list(args = list(start = 2^60, step = 1, max_value = 2^60 + 4096, max_points = 1e6), arg = "step")
  )
  for (case in cases) {
    e <- expect_error(do.call(cf_extrapolate, c(list(a), case$args)), class = "lumaris_error_value")
    expect_match(conditionMessage(e), paste0("`", case$arg, "`"), label = case$arg)
  }
  e <- expect_error(cf_extrapolate(a, start = 1, step = 1, max_value = 10, max_points = NA),
                    class = "lumaris_error_missing")
  expect_match(conditionMessage(e), "`max_points`")
})

test_that("the grid's points are the library's accumulated sums", {
  g <- cf_extrapolate(c(2, 1), start = 0.05, step = 0.05, max_value = 100)
  expect_identical(nrow(g), 2000L)
  expect_identical(g$t[2000], 99.99999999999646)
  expect_identical(cf_extrapolate(c(2, 1), start = 3, step = 1, max_value = 2)$t, double(0))
})

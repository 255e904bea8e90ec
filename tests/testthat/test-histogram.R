# as_histogram(): the three input forms, and every kind of bad input.

test_that("abundances, histogram, table and table() give the same histogram", {
  abundances <- c(3, 1, 1, 0, 2, 1, 5, 0, 1, 2)
  want <- c(4, 2, 1, 0, 1)
  forms <- list(
    abundances = as_histogram(abundances, type = "abundances"),
    histogram = as_histogram(c(want, 0, 0), type = "histogram"),
    data_frame = as_histogram(data.frame(j = c(1, 2, 3, 5), n = c(4, 2, 1, 1))),
    matrix = as_histogram(cbind(c(1, 2, 3, 5), c(4, 2, 1, 1))),
    one_way_table = as_histogram(table(abundances)),
    zero_rows_kept = as_histogram(data.frame(j = 1:6, n = c(want, 0)), type = "table"),
    again = as_histogram(as_histogram(abundances, type = "abundances"))
  )
  for (name in names(forms)) {
    h <- forms[[name]]
    expect_s3_class(h, "lumaris_histogram")
    expect_identical(as.double(unclass(h)), want, label = name)
    expect_identical(attr(h, "sample_size"), 16, label = name)
    expect_identical(attr(h, "distinct"), 8, label = name)
  }
  expect_identical(as.data.frame(forms$abundances), data.frame(j = c(1L, 2L, 3L, 5L), items = c(4, 2, 1, 1)))
})

test_that("bad input stops with a classed error naming the argument", {
  cases <- list(
    list("character counts", c("1", "2"), "abundances", "lumaris_error_type"),
    list("factor", factor(c(1, 2)), "abundances", "lumaris_error_type"),
    list("NULL", NULL, "histogram", "lumaris_error_type"),
    list("list", list(1, 2), "histogram", "lumaris_error_type"),
    list("data frame as abundances", data.frame(a = 1:2, b = 1:2), "abundances", "lumaris_error_type"),
    list("empty abundances", numeric(0), "abundances", "lumaris_error_empty"),
    list("empty histogram", numeric(0), "histogram", "lumaris_error_empty"),
    list("no item seen", c(0, 0, 0), "abundances", "lumaris_error_empty"),
    list("all-zero histogram", c(0, 0), "histogram", "lumaris_error_empty"),
    list("NA", c(1, NA, 2), "abundances", "lumaris_error_missing"),
    list("all NA", c(NA, NA), "histogram", "lumaris_error_missing"),
    list("NaN", c(3, NaN), "histogram", "lumaris_error_missing"),
    list("Inf", c(3, Inf), "abundances", "lumaris_error_missing"),
    list("-Inf", c(-Inf, 1), "histogram", "lumaris_error_missing"),
    list("negative", c(3, -1), "histogram", "lumaris_error_value"),
    list("fraction", c(1.5, 2), "abundances", "lumaris_error_value"),
    list("huge count", c(1, 1e8), "abundances", "lumaris_error_value"),
    list("huge j", data.frame(j = c(1, 1e8), n = c(3, 1)), "table", "lumaris_error_value"),
    list("three columns", data.frame(j = 1:2, n = 1:2, z = 1:2), "table", "lumaris_error_type"),
    list("table of a vector", c(1, 2), "table", "lumaris_error_type"),
    list("no rows", data.frame(j = numeric(0), n = numeric(0)), "table", "lumaris_error_empty"),
    list("duplicated j", data.frame(j = c(1, 2, 2), n = c(3, 1, 1)), "table", "lumaris_error_order"),
    list("unordered j", data.frame(j = c(2, 1), n = c(3, 1)), "table", "lumaris_error_order"),
    list("j of zero", data.frame(j = c(0, 1), n = c(3, 1)), "table", "lumaris_error_value"),
    list("fractional j", data.frame(j = c(1, 2.5), n = c(3, 1)), "table", "lumaris_error_value"),
    list("NA j", data.frame(j = c(1, NA), n = c(3, 1)), "table", "lumaris_error_missing"),
    list("negative number of items", data.frame(j = 1:2, n = c(3, -1)), "table", "lumaris_error_value"),
    list("text column", data.frame(j = 1:2, n = c("a", "b")), "table", "lumaris_error_type"),
    list("table with text names", table(c("a", "b")), "auto", "lumaris_error_type"),
    list("all-zero table", data.frame(j = 1:2, n = c(0, 0)), "table", "lumaris_error_empty"),
    list("plain vector, auto", c(5, 3, 1), "auto", "lumaris_error_ambiguous"),
    list("character, auto", "a", "auto", "lumaris_error_type"),
    list("unknown type", c(5, 3), "counts", "lumaris_error_value")
  )
  for (case in cases) {
    err <- expect_error(as_histogram(case[[2]], type = case[[3]]), class = case[[4]],
                        label = case[[1]])
    expect_s3_class(err, "lumaris_error")
    expect_match(conditionMessage(err), "^Invalid `", label = case[[1]])
  }
})

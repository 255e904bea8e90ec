# The histogram class: sparse storage, its accessors, print() and
# as.data.frame(), and histograms saved in the older dense storage.

test_that("the accessors give the classes, the dense prefix and the largest count", {
  h <- as_histogram(c(3, 1, 1, 0, 2, 1, 5, 0, 1, 2, 1e9), type = "abundances")
  cl <- lumaris:::histogram_classes(h)
  expect_identical(cl, list(j = c(1, 2, 3, 5, 1e9), n = c(4, 2, 1, 1, 1)))
  expect_identical(lumaris:::histogram_prefix(h, 7), c(4, 2, 1, 0, 1, 0, 0))
  expect_identical(lumaris:::histogram_prefix(h, 2), c(4, 2))
  expect_identical(lumaris:::histogram_largest(h), 1e9)
  expect_identical(attr(h, "sample_size"), 16 + 1e9)
  expect_identical(attr(h, "distinct"), 9)
  expect_identical(as.data.frame(h), data.frame(j = cl$j, items = cl$n))
  expect_identical(as_histogram(h), h)
  expect_identical(as_histogram(h, type = "histogram"), h)
  expect_error(as_histogram(h, type = "abundances"), class = "lumaris_error_type")
})

test_that("a histogram saved in the dense storage reads the same", {
  new <- as_histogram(c(4, 2, 1, 0, 1), type = "histogram")
  old <- structure(c(4, 2, 1, 0, 1), sample_size = 16, distinct = 8, class = "lumaris_histogram")
  for (f in c("histogram_classes", "histogram_largest")) {
    fun <- getFromNamespace(f, "lumaris")
    expect_identical(fun(old), fun(new), label = f)
  }
  expect_identical(lumaris:::histogram_prefix(old, 9), lumaris:::histogram_prefix(new, 9))
  expect_identical(as_histogram(old), new)
  expect_identical(as.data.frame(old), as.data.frame(new))
})

test_that("memory and time follow the number of classes, not the largest count", {
  # one huge count: storing it densely would take 8 GB
  h <- as_histogram(c(rep(1:40, 5), 2^52), type = "abundances")
  expect_lt(as.numeric(utils::object.size(h)), 10000)
  expect_identical(lumaris:::histogram_largest(h), 2^52)
  fit <- suppressWarnings(lumaris_fit(h))
  expect_identical(fit$histogram, h)
  expect_identical(fit$sample_size, sum(rep(1:40, 5)) + 2^52)
})

test_that("print() shows the classes with their counts in full", {
  h <- as_histogram(c(rep(1, 5), rep(2, 3), 7, 1e9), type = "abundances")
  expect_snapshot(print(h))
  many <- as_histogram(1:30, type = "abundances")
  out <- capture.output(print(many))
  expect_match(out[length(out)], "and 18 more non-zero classes")
})

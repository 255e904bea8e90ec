test_that("predict() prints sample sizes in full and returns plain numbers", {
  fit <- lumaris_fit(butterflies, bootstrap = 0)
  p <- predict(fit, sizes = c(1000, 4000, 2e5, 3e5))
  out <- capture.output(print(p))
  for (size in c("1,000", "4,000", "200,000", "300,000")) {
    expect_true(any(grepl(size, out, fixed = TRUE)), label = size)
  }
  expect_false(any(grepl("e+", out, fixed = TRUE)))
  expect_s3_class(p, "data.frame")
  expect_type(p$sample_size, "double")
  expect_identical(p$sample_size, c(1000, 4000, 2e5, 3e5))
  capture.output(shown <- withVisible(print(p)))
  expect_false(shown$visible)
  expect_identical(shown$value, p)
})

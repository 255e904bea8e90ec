# The vignette the README points to is installed with the package (built
# from the tarball), so that vignette("lumaris") finds it.
test_that("vignette('lumaris') is installed, built", {
  v <- utils::vignette(package = "lumaris")$results
  expect_true("lumaris" %in% v[, "Item"])
  html <- system.file("doc", "lumaris.html", package = "lumaris")
  expect_true(nzchar(html))
  expect_match(paste(readLines(html, warn = FALSE), collapse = "\n"), "From raw counts to a defended answer",
               fixed = TRUE)
})

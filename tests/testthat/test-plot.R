# The plot methods draw into a file without error.

png_works <- function() {
  f <- tempfile(fileext = ".png")
  ok <- tryCatch({ grDevices::png(f); grDevices::dev.off(); TRUE }, error = function(e) FALSE,
                 warning = function(w) FALSE)
  unlink(f)
  ok
}

draw_png <- function(expr) {
  f <- tempfile(fileext = ".png")
  grDevices::png(f, width = 600, height = 400)
  on.exit(unlink(f))
  tryCatch(force(expr), finally = grDevices::dev.off())
  file.size(f)
}

test_that("plot() writes a non-empty PNG for every kind of fit", {
  skip_if_not(png_works(), "no PNG device")
  fits <- list(
    fitted = lumaris_fit(butterflies),
    band = lumaris_fit(butterflies, bootstrap = 20, seed = 1, progress = FALSE),
    observed = lumaris_fit(c(0, 12, 7, 5, 3), type = "histogram"),
    none = suppressWarnings(lumaris_fit(40, type = "histogram"))
  )
  for (name in names(fits)) {
    expect_gt(draw_png(plot(fits[[name]])), 0, label = name)
  }
  expect_gt(draw_png(plot(fits$fitted, max_multiple = 200, log = "")), 0)
  expect_error(plot(fits$fitted, max_multiple = 1), class = "lumaris_error_value")
})

test_that("autoplot() draws the same with ggplot2", {
  skip_if_not_installed("ggplot2")
  skip_if_not(png_works(), "no PNG device")
  fit <- lumaris_fit(butterflies, bootstrap = 20, seed = 1, progress = FALSE)
  g <- ggplot2::autoplot(fit)
  expect_s3_class(g, "ggplot")
  expect_gt(draw_png(print(g)), 0)
})

# The answer's shape on real samples, over a fine grid of sizes from one
# draw to 100 times the sample: the curve non-decreasing and concave, the
# coverage its slope's complement and non-decreasing, both intervals
# possible (within [1, M]), non-decreasing, holding the estimate, the
# prediction interval exactly [S, S] at the sample and never below S above
# it. vegan's 50 BCI plots, the bundled butterflies and Zipf sample.

shape_samples <- function() {
  bci <- local({ e <- new.env(); utils::data("BCI", package = "vegan", envir = e); e$BCI })
  c(stats::setNames(lapply(seq_len(nrow(bci)), function(k) unlist(bci[k, ])),
                    paste("BCI plot", seq_len(nrow(bci)))),
    list(butterflies = butterflies, zipf_sample = zipf_sample))
}

# Slopes between neighbouring sizes never rise (relative to the largest
# slope, with room for the rounding of a sum of doubles).
expect_concave <- function(size, value, label) {
  slope <- diff(value) / diff(size)
  rise <- diff(slope)
  expect_true(all(rise <= 1e-9 * max(abs(slope))), label = label)
}

test_that("the curve, its coverage and both intervals keep their shape from one draw to 100x", {
  skip_if_not_installed("vegan")
  for (name in names(samples <- shape_samples())) {
    x <- samples[[name]]
    fit <- suppressWarnings(lumaris_fit(x, type = if (is.data.frame(x)) "auto" else "abundances"))
    n <- fit$sample_size
    S <- fit$distinct
    sizes <- sort(unique(c(exp(seq(0, log(100 * n), length.out = 400)), n * c(0.999, 1, 1.001))))
    conf <- suppressWarnings(predict(fit, sizes = sizes, interval = "confidence"),
                             classes = "lumaris_warning_horizon")
    pred <- suppressWarnings(predict(fit, sizes = sizes, interval = "prediction"),
                             classes = "lumaris_warning_horizon")
    E <- conf$estimate
    expect_identical(pred$estimate, E, label = paste(name, "one estimate for both intervals"))
    expect_true(all(diff(E) >= 0), label = paste(name, "non-decreasing"))
    expect_concave(sizes, E, paste(name, "concave"))
    expect_true(all(diff(conf$coverage) >= -1e-12), label = paste(name, "coverage non-decreasing"))
    for (band in list(confidence = conf, prediction = pred)) {
      what <- paste(name, if (identical(band, conf)) "confidence" else "prediction")
      expect_true(all(band$lower <= E & E <= band$upper), label = paste(what, "holds the estimate"))
      expect_true(all(band$lower >= 1 & band$upper <= sizes), label = paste(what, "within [1, M]"))
      expect_true(all(diff(band$lower) >= 0 & diff(band$upper) >= 0),
                  label = paste(what, "non-decreasing"))
    }
    at_n <- which(sizes == n)
    expect_identical(c(pred$lower[at_n], pred$upper[at_n]), c(S, S), label = paste(name, "[S, S] at n"))
    expect_true(all(pred$lower[sizes >= n] >= S), label = paste(name, "prediction never below S"))
    expect_identical(c(conf$lower[1], conf$upper[1]), c(1, 1), label = paste(name, "one draw"))
  }
})

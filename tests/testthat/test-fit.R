# lumaris_fit(): the core's answer through the R interface, its settings,
# and a defined result for every degenerate sample.

test_that("the three input forms give the same fit, resamples included", {
  # The default seed comes from the histogram, not from the input's form.
  h <- fisher_like_histogram()
  abundances <- rep(seq_along(h), times = h)
  fits <- suppressWarnings(list(
    histogram = lumaris_fit(h, type = "histogram"),
    abundances = lumaris_fit(sample(abundances), type = "abundances"),
    table = lumaris_fit(data.frame(j = seq_along(h), n = h)),
    bundled = lumaris_fit(butterflies)
  ))
  for (name in names(fits)) {
    f <- fits[[name]]
    f$settings$type <- NULL
    ref <- fits$histogram
    ref$settings$type <- NULL
    expect_identical(without_pointer(f), without_pointer(ref), label = name)
  }
})

test_that("a fit at settings that succeed is exactly the core's answer", {
  h <- fisher_like_histogram()
  for (method in c("histogram", "powerseries")) {
    fit <- lumaris_fit(h, type = "histogram", diagonal = 0L, max_degree = 20L, method = method,
                       bootstrap = 0)
    core <- if (method == "histogram") cf_estimate(h, 0L, 20L) else
      cf_powerseries(h * rep(c(1, -1), length.out = length(h)), 0L, 20L)
    expect_identical(fit$status, "combined")
    expect_identical(fit$approximant, core, label = method)
    expect_identical(fit$used, list(diagonal = 0L, max_degree = 20L, degree = core$degree,
                                    method = method))
    expect_identical(c(fit$sample_size, fit$distinct), c(sum(seq_along(h) * h), sum(h)))
    expect_identical(fit$horizon, 101)
  }
})

test_that("the default largest degree is 100 over the zero-extended histogram", {
  cases <- list(list(J = 24, want = 100L), list(J = 150, want = 100L), list(J = 7, want = 100L),
                list(J = 2, want = 100L), list(J = 1, want = 100L))
  for (case in cases) {
    h <- c(rep(3, case$J - 1), 1)
    fit <- suppressWarnings(lumaris_fit(h, type = "histogram", fallback = FALSE, bootstrap = 0))
    expect_identical(fit$used$max_degree, case$want, label = paste("J =", case$J))
  }
})

test_that("a largest degree above what the sample allows is lowered, never refused", {
  # The zero counts above the largest one are known, so up to 100 every
  # request stands; above it the largest count is the limit.
  cases <- list(list(J = 24, ask = 25, want = 25L), list(J = 24, ask = 150, want = 100L),
                list(J = 150, ask = 1000, want = 150L), list(J = 24, ask = 2^31 - 1, want = 100L),
                list(J = 7, ask = 100, want = 100L), list(J = 1, ask = 50, want = 50L))
  for (case in cases) {
    h <- c(rep(3, case$J - 1), 1)
    fit <- suppressWarnings(lumaris_fit(h, type = "histogram", max_degree = case$ask,
                                        fallback = FALSE, bootstrap = 0))
    label <- sprintf("J = %d, max_degree = %g", case$J, case$ask)
    expect_identical(fit$used$max_degree, case$want, label = label)
    expect_identical(fit$settings$max_degree, case$ask, label = label)
  }
  # The explicit default is the default, resamples and all.
  h <- fisher_like_histogram()
  implicit <- suppressWarnings(lumaris_fit(h, type = "histogram", bootstrap = 30))
  explicit <- suppressWarnings(lumaris_fit(h, type = "histogram", bootstrap = 30, max_degree = 100))
  implicit$settings$max_degree <- explicit$settings$max_degree <- NULL
  expect_identical(without_pointer(explicit), without_pointer(implicit))
})

test_that("bad settings stop with a classed error", {
  h <- fisher_like_histogram()
  cases <- list(
    list(list(odd_degrees = NA), "lumaris_error_type"),
    list(list(bootstrap = 2e9), "lumaris_error_memory"),
    list(list(max_degree = 2), "lumaris_error_value"),
    list(list(max_degree = 10.5), "lumaris_error_value"),
    list(list(max_degree = NA), "lumaris_error_missing"),
    list(list(diagonal = "a"), "lumaris_error_type"),
    list(list(diagonal = NaN), "lumaris_error_missing"),
    list(list(diagonal = 2^31), "lumaris_error_value"),
    list(list(method = "series"), "lumaris_error_value"),
    list(list(fallback = NA), "lumaris_error_type"),
    list(list(bootstrap = -1), "lumaris_error_value"),
    list(list(bootstrap = 1.5), "lumaris_error_value"),
    list(list(level = 1), "lumaris_error_value"),
    list(list(level = c(0.9, 0.95)), "lumaris_error_type"),
    list(list(seed = "x"), "lumaris_error_type"),
    list(list(cores = 0), "lumaris_error_value"),
    list(list(progress = "yes"), "lumaris_error_type")
  )
  for (case in cases) {
    expect_error(do.call(lumaris_fit, c(list(h, type = "histogram"), case[[1]])),
                 class = case[[2]], label = names(case[[1]]))
  }
})

test_that("degenerate samples each get a defined result or a classed warning", {
  cases <- list(
    list(name = "no singletons", h = c(0, 12, 7, 5, 3, 2, 2, 1), status = "observed"),
    list(name = "no singletons, short", h = c(0, 4), status = "observed"),
    list(name = "one item seen four times", h = c(0, 0, 0, 1), status = "observed"),
    list(name = "all singletons", h = 40, status = "none"),
    list(name = "one item seen once", h = 1, status = "none"),
    list(name = "counts up to two", h = c(30, 4), status = "model"),
    list(name = "counts up to two, fallback off", h = c(30, 4), fallback = FALSE, status = "none"),
    list(name = "no singletons, fallback off", h = c(0, 12, 7, 5), fallback = FALSE, status = "none")
  )
  for (case in cases) {
    run <- function() lumaris_fit(case$h, type = "histogram", fallback = !identical(case$fallback, FALSE),
                                  bootstrap = 0)
    if (case$status == "none") {
      w <- expect_warning(fit <- run(), class = "lumaris_warning_no_estimate", label = case$name)
      expect_match(conditionMessage(w), "No estimate: ", label = case$name)
      expect_false(is.na(fit$reason), label = case$name)
      expect_warning(p <- predict(fit), class = "lumaris_warning_no_estimate")
      expect_true(all(is.na(p$estimate)), label = case$name)
    } else if (case$status == "observed") {
      expect_no_warning(fit <- run())
      expect_identical(predict(fit)$estimate, rep(sum(case$h), 6), label = case$name)
    } else {
      expect_no_warning(fit <- run())
      expect_true(all(predict(fit)$estimate > sum(case$h)), label = case$name)
    }
    expect_identical(fit$status, case$status, label = case$name)
  }
})

test_that("a few distinct counts still give a curve or a stated reason", {
  for (h in list(c(3, 0, 1), c(10, 1, 1), c(5, 0, 0, 0, 0, 0, 2))) {
    fit <- suppressWarnings(lumaris_fit(h, type = "histogram", bootstrap = 20))
    expect_true(fit$status %in% c("combined", "model", "none"))
    expect_identical(is.na(fit$reason), fit$status != "none")
  }
})

test_that("zero-extension keeps every approximant up to the largest count", {
  # Degrees up to J build from the same leading coefficients, so where the
  # unextended search accepts, the default finds the identical approximant.
  h <- fisher_like_histogram()
  fit <- lumaris_fit(h, type = "histogram", bootstrap = 0)
  expect_identical(fit$approximant, cf_estimate(h, -1L, length(h)))
  expect_identical(fit$status, "combined")
  # A sample whose largest count is 2 has no approximant of degree 3 or
  # more without the zeros above it.
  short <- lumaris_fit(c(200, 1), type = "histogram", bootstrap = 0)
  expect_identical(short$used$max_degree, 4L)
  expect_identical(short$used$degree, 4L)
  expect_gt(predict(short, multiples = 2)$estimate, 201)
})

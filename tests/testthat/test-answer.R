# The reported answer (R/answer.R): one estimate whatever is asked, inside
# its band at every multiple and status, NA with a warning where there is
# none, and no contradiction with the fit's own resamples left unsaid.

quiet_fit <- function(...) suppressWarnings(lumaris_fit(..., progress = FALSE))
h_fisher <- fisher_like_histogram()
all_multiples <- c(1, 1.5, 2, 5, 10, 20, 50, 100, 101)

# One fixture per status the answer can come from.
status_cases <- list(
  list(name = "fitted", status = "fitted", fit = function() quiet_fit(zipf_sample, type = "abundances")),
  list(name = "fallback", status = "fallback",
       fit = function() quiet_fit(h_fisher, type = "histogram", diagonal = 1L, max_degree = 24)),
  list(name = "observed (no singletons)", status = "observed",
       fit = function() quiet_fit(c(0, 12, 7, 5, 3), type = "histogram")),
  list(name = "bootstrap (no even-degree fit)", status = "bootstrap",
       fit = function() quiet_fit(c(62, 24, 14, 5, 3, 1, 1), type = "histogram")),
  list(name = "bootstrap (not levelling off)", status = "bootstrap",
       fit = function() quiet_fit(c(2889, 5), type = "histogram")),
  list(name = "model (counts up to two)", status = "model",
       fit = function() quiet_fit(c(40, 3), type = "histogram")),
  list(name = "none (all singletons)", status = "none",
       fit = function() quiet_fit(40, type = "histogram"))
)

test_that("the estimate lies inside its band at every multiple, for every status", {
  for (case in status_cases) {
    fit <- case$fit()
    expect_identical(fit$status, case$status, label = case$name)
    p <- suppressWarnings(predict(fit, multiples = all_multiples, interval = "confidence"))
    if (case$status == "none") {
      expect_true(all(is.na(c(p$estimate, p$lower, p$upper))), label = case$name)
      next
    }
    expect_true(all(is.finite(c(p$estimate, p$lower, p$upper))), label = case$name)
    expect_true(all(p$lower <= p$estimate & p$estimate <= p$upper), label = case$name)
    for (level in c(0.5, 0.99)) {
      b <- predict(fit, multiples = all_multiples, interval = "confidence", level = level)
      expect_true(all(b$lower <= b$estimate & b$estimate <= b$upper),
                  label = paste(case$name, "level", level))
    }
  }
})

test_that("the band holds its resamples' own range, and the median when asked for instead", {
  # Single fits above most of their resamples: the butterflies, and a
  # sample of 34 species, nearly all its population, with four singletons.
  # A band around the fit alone stopped above the resamples' lower
  # quantiles (for the second, above the 35 species there are at 10x).
  exhausted <- rep(c(1:12, 17, 18, 20, 22, 33, 58, 59, 70, 71, 117, 129, 241),
                   c(4, 1, 1, 3, 3, 1, 1, 3, 1, 2, 1, 1, rep(1, 12)))
  for (case in list(list(name = "butterflies", x = butterflies, type = "auto"),
                    list(name = "nearly exhausted", x = exhausted, type = "abundances"))) {
    fit <- quiet_fit(case$x, type = case$type)
    expect_identical(fit$status, "fitted", label = case$name)
    m <- lumaris:::CHECK_MULTIPLES
    for (level in c(0.5, 0.95)) {
      q <- lumaris:::bootstrap_quantiles(fit$bootstrap, fit$distinct, m,
                                         c((1 - level) / 2, 0.5, (1 + level) / 2))
      answer <- predict(fit, multiples = m, interval = "confidence", level = level)
      expect_true(any(q[2, ] < answer$estimate), label = case$name)
      expect_true(all(answer$lower <= q[1, ] & q[3, ] <= answer$upper),
                  label = paste(case$name, "level", level))
    }
    median <- predict(fit, multiples = all_multiples, interval = "confidence", center = "median")
    answer <- predict(fit, multiples = all_multiples, interval = "confidence")
    expect_equal(median[c("lower", "upper")], answer[c("lower", "upper")], label = case$name)
    expect_true(all(median$lower <= median$estimate & median$estimate <= median$upper),
                label = case$name)
  }
})

test_that("the estimate is the same with and without a band", {
  for (case in status_cases[-length(status_cases)]) {
    fit <- case$fit()
    plain <- predict(fit, multiples = all_multiples)
    banded <- predict(fit, multiples = all_multiples, interval = "confidence")
    expect_identical(banded$estimate, plain$estimate, label = case$name)
    expect_identical(as.data.frame(fit, multiples = all_multiples)$estimate, plain$estimate,
                     label = case$name)
    expect_identical(plain$estimate, lumaris:::answer_estimate(fit, all_multiples), label = case$name)
  }
  # Nor on the other multiples asked for (the checked ones are kept
  # evaluated in the fit, others are evaluated on demand).
  fit <- status_cases[[4]]$fit()
  shown <- predict(fit, multiples = c(2, 5, 10, 20, 50, 100), interval = "confidence")
  more <- predict(fit, multiples = c(2, 3, 5, 10, 20, 50, 100), interval = "confidence")[-2, ]
  rownames(more) <- NULL
  expect_identical(more, shown)
  # The same data and arguments give the same answer, whatever the session's
  # random state.
  set.seed(1)
  a <- predict(quiet_fit(h_fisher, type = "histogram"), interval = "confidence")
  set.seed(2)
  b <- predict(quiet_fit(h_fisher, type = "histogram"), interval = "confidence")
  expect_identical(a, b)
})

test_that("no estimate is NA with a classed warning everywhere", {
  fit <- quiet_fit(40, type = "histogram")
  expect_identical(fit$status, "none")
  expect_warning(lumaris_fit(40, type = "histogram", progress = FALSE),
                 class = "lumaris_warning_no_estimate")
  expect_warning(p <- predict(fit), class = "lumaris_warning_no_estimate")
  expect_true(all(is.na(p$estimate)))
  expect_warning(d <- as.data.frame(fit), class = "lumaris_warning_no_estimate")
  expect_true(all(is.na(d$estimate)))
  expect_warning(b <- predict(fit, interval = "confidence"), class = "lumaris_warning_no_estimate")
  expect_true(all(is.na(c(b$lower, b$upper))))
})

test_that("a sample without singletons gets a band of positive width", {
  fit <- quiet_fit(c(0, 12, 7, 5, 3, 2, 2, 1), type = "histogram")
  expect_identical(fit$status, "observed")
  p <- predict(fit, multiples = all_multiples, interval = "confidence")
  expect_true(all(p$upper - p$lower > 0))
  # The width at the observed sample is z sqrt(V), V the observed items'
  # share of the variance of the distinct count.
  h <- c(0, 12, 7, 5, 3, 2, 2, 1)
  j <- seq_along(h)
  v <- sum(h * exp(-j) * -expm1(-j))
  expect_equal(fit$bootstrap$variance_observed, v, tolerance = 8 * .Machine$double.eps)
  expect_equal(p$upper[1] - p$lower[1], 2 * qnorm(0.975) * sqrt(v), tolerance = 64 * .Machine$double.eps)
})

test_that("a single fit outside its resamples is answered by their median, with a warning", {
  w <- expect_warning(fit <- lumaris_fit(butterflies, bootstrap = 60, seed = 3, progress = FALSE),
                      class = "lumaris_warning_contradiction")
  expect_match(conditionMessage(w), "outside the central 95%")
  expect_true("outside_resamples" %in% fit$flags)
  expect_identical(fit$status, "bootstrap")
  q <- lumaris:::bootstrap_quantiles(fit$bootstrap, fit$distinct, lumaris:::CHECK_MULTIPLES,
                                     c(0.025, 0.975))
  single <- lumaris:::approximant_distinct(fit$approximant, fit$distinct, lumaris:::CHECK_MULTIPLES)
  expect_true(any(single < q[1, ] | single > q[2, ]))
  # The single fit is kept and described; the answer is the median's.
  expect_gt(fit$used$degree, 0L)
  expect_identical(lumaris:::answer_base(fit, c(2, 10)),
                   lumaris:::bootstrap_median(fit$bootstrap, fit$distinct, c(2, 10)))
})

test_that("a single fit that does not level off is flagged and not reported as fitted", {
  w <- expect_warning(fit <- lumaris_fit(c(2889, 5), type = "histogram", progress = FALSE),
                      class = "lumaris_warning_contradiction")
  expect_match(conditionMessage(w), "does not level off")
  expect_identical(fit$flags, "not_levelling")
  expect_gt(fit$levelling, lumaris:::LEVELLING_MAX)
  expect_identical(fit$status, "bootstrap")
  # Without resamples the flag and the warning remain; the single fit is kept.
  expect_warning(alone <- lumaris_fit(c(2889, 5), type = "histogram", bootstrap = 0),
                 class = "lumaris_warning_contradiction")
  expect_identical(c(alone$status, alone$flags), c("fallback", "not_levelling"))
  # A fit that levels off carries no flag.
  expect_identical(quiet_fit(zipf_sample, type = "abundances")$flags, character(0))
})

test_that("odd degrees are not part of the default answer", {
  h <- c(62, 24, 14, 5, 3, 1, 1)
  default <- quiet_fit(h, type = "histogram")
  expect_false(any(default$tried$step == "odd degree"))
  odd <- quiet_fit(h, type = "histogram", odd_degrees = TRUE)
  expect_identical(odd$used$degree, 3L)
})

test_that("heavy tails take a share of the model far out, and none near the sample", {
  fit <- quiet_fit(zipf_sample, type = "abundances")
  w <- lumaris:::tail_weight(fit, c(1, 2, 10, 100))
  expect_identical(w[1], 0)
  expect_true(all(diff(w) >= 0))
  base <- lumaris:::answer_base(fit, c(1, 100))
  model <- fit$distinct + lumaris:::pitman_yor_new_items(fit$pitman_yor, c(0, 99))
  est <- lumaris:::answer_estimate(fit, c(1, 100))
  expect_identical(est[1], base[1])
  expect_equal(est[2], exp((1 - w[4]) * log(base[2]) + w[4] * log(model[2])),
               tolerance = 8 * .Machine$double.eps)
  # fallback = FALSE: the requested settings' curve alone.
  plain <- quiet_fit(zipf_sample, type = "abundances", fallback = FALSE)
  expect_identical(predict(plain)$estimate,
                   lumaris:::approximant_distinct(plain$approximant, plain$distinct,
                                                  c(2, 5, 10, 20, 50, 100)))
})

test_that("the Pitman-Yor fit recovers its parameters and predicts by the published formula", {
  # Samples drawn from the model itself by the Chinese-restaurant scheme.
  draw <- function(n, sigma, theta) {
    counts <- integer(0)
    for (i in seq_len(n)) {
      k <- length(counts)
      if (runif(1) < (theta + k * sigma) / (theta + i - 1)) {
        counts <- c(counts, 1L)
      } else {
        j <- sample.int(k, 1L, prob = counts - sigma)
        counts[j] <- counts[j] + 1L
      }
    }
    counts
  }
  x <- withr::with_seed(4, draw(4000, 0.6, 20))
  py <- lumaris:::pitman_yor_fit(lumaris:::histogram_classes(as_histogram(x, "abundances")))
  expect_equal(py$sigma, 0.6, tolerance = 0.1)
  # E[new items in r draws] = (k + theta/sigma) ((theta + n + sigma)_r / (theta + n)_r - 1),
  # here by the product of its r ratios. The package takes the ratio from
  # differences of lgamma() near 10^4, which keep about 11 of their digits
  # for a bracket of 10^-2: hence the tolerance.
  r <- 50
  i <- seq_len(r) - 1
  want <- (py$k + py$theta / py$sigma) *
    (prod((py$theta + py$n + py$sigma + i) / (py$theta + py$n + i)) - 1)
  expect_equal(lumaris:::pitman_yor_new_items(py, r / py$n), want, tolerance = 1e-8)
  # Every item seen once identifies no model.
  expect_null(lumaris:::pitman_yor_fit(list(j = 1, n = 30)))
})

# Comparing samples at equal size and equal coverage, on samples drawn from
# populations whose expected distinct count and coverage are known exactly.

# Per-item counts of `draws` draws from a Zipf population, seeded.
zipf_draws <- function(draws, species, exponent, seed) {
  p <- seq_len(species)^-exponent
  p <- p / sum(p)
  x <- withr::with_seed(seed, stats::rmultinom(1, draws, p)[, 1])
  list(counts = x[x > 0], p = p)
}

# The population's expected coverage of a sample of N draws, and the N at
# which it reaches `target`.
true_coverage <- function(p, N) sum(p * -expm1(N * log1p(-p)))
true_size_at <- function(p, target) {
  stats::uniroot(function(N) true_coverage(p, N) - target, c(1, 1e7), tol = 1e-6)$root
}

populations <- list(
  rich = list(species = 2000, exponent = 1, draws = 1500, seed = 11),
  mid = list(species = 500, exponent = 1.2, draws = 1500, seed = 11),
  poor = list(species = 300, exponent = 1.2, draws = 600, seed = 12)
)

draw_all <- function() {
  lapply(populations, function(pp) zipf_draws(pp$draws, pp$species, pp$exponent, pp$seed))
}

test_that("estimates at equal size and equal coverage are near the populations' truth", {
  # Six samples of each population: the relative errors, each and on
  # average, against the exact expectations.
  errors <- list()
  for (pop in names(populations)) {
    pp <- populations[[pop]]
    fits <- lapply(1:6, function(r) {
      s <- zipf_draws(pp$draws, pp$species, pp$exponent, 100 * pp$seed + r)
      suppressWarnings(lumaris_fit(s$counts, type = "abundances", bootstrap = 0))
    })
    names(fits) <- paste0(pop, 1:6)
    p <- zipf_draws(1, pp$species, pp$exponent, 1)$p
    cmp <- suppressWarnings(lumaris_compare(fits, size = c(300, 1200), coverage = c(0.8, 0.9)))
    expect_identical(nrow(cmp), 6L * 4L)
    truth <- vapply(seq_len(nrow(cmp)), function(k) {
      size <- if (cmp$base[k] == "size") cmp$level[k] else true_size_at(p, cmp$level[k])
      zipf_expected_distinct(size, pp$species, pp$exponent)
    }, 1)
    expect_equal(cmp$coverage[cmp$base == "coverage"], cmp$level[cmp$base == "coverage"],
                 tolerance = 1e-6)
    errors[[pop]] <- data.frame(pop = pop, base = cmp$base, level = cmp$level,
                                method = cmp$method, error = cmp$estimate / truth - 1)
  }
  e <- do.call(rbind, errors)
  e <- e[is.finite(e$error), ]
  # The exact subsample is unbiased for the population's expected count.
  rare <- e[e$base == "size" & e$method == "interpolated", ]
  expect_gt(nrow(rare), 20)
  expect_lt(abs(mean(rare$error)), 0.02)
  expect_lt(max(abs(rare$error)), 0.1)
  # At equal coverage the size is read off each fit's own curve (its
  # coverage is the curve's slope), so an overshooting curve is read both
  # too far out and too high: 'rich' (2,000 items, Zipf 1, a finite heavy
  # tail on which the model's share overshoots) reaches 0.9 at four to
  # eight times its sample; its six samples err by 22 % on average there,
  # the worst by 113 %.
  bound <- list(size = c(mean = 0.08, max = 0.25), coverage = c(mean = 0.25, max = 1.25))
  for (b in c("size", "coverage")) {
    for (pop in names(populations)) {
      k <- e$base == b & e$pop == pop
      expect_lt(abs(mean(e$error[k])), bound[[b]][["mean"]], label = paste(pop, "at equal", b))
      expect_lt(max(abs(e$error[k])), bound[[b]][["max"]], label = paste(pop, "at equal", b))
    }
  }
})

test_that("the bands hold their estimates and the ranking is the populations'", {
  d <- draw_all()
  fits <- lapply(d, function(s) lumaris_fit(s$counts, type = "abundances", bootstrap = 40,
                                            seed = 1, progress = FALSE))
  cmp <- suppressWarnings(lumaris_compare(fits, size = c(500, 1200), coverage = c(0.8, 0.9)))
  expect_true(all(cmp$lower <= cmp$estimate & cmp$estimate <= cmp$upper))
  at <- cmp[cmp$base == "size" & cmp$level == 500, ]
  truth <- vapply(at$sample, function(s) zipf_expected_distinct(500, populations[[s]]$species,
                                                                populations[[s]]$exponent), 1)
  expect_identical(order(at$estimate), order(truth))
})

test_that("the numbers are predict()'s at the sizes the coverage picks", {
  d <- draw_all()
  fits <- lapply(d, function(s) lumaris_fit(s$counts, type = "abundances", bootstrap = 0))
  cmp <- suppressWarnings(lumaris_compare(fits))
  n <- vapply(fits, `[[`, 1, "sample_size")
  # Defaults: twice the smallest sample, and the lowest coverage at twice each sample.
  expect_identical(unique(cmp$level[cmp$base == "size"]), min(2 * n))
  expect_equal(unique(cmp$level[cmp$base == "coverage"]),
               min(vapply(fits, function(f) sample_coverage(f, sizes = 2 * f$sample_size), 1)))
  expect_false("lower" %in% names(cmp))
  for (s in names(fits)) {
    rows <- cmp[cmp$sample == s, ]
    p <- suppressWarnings(predict(fits[[s]], sizes = rows$sample_size))
    expect_identical(rows$estimate, p$estimate, label = s)
    expect_identical(rows$coverage, p$coverage, label = s)
  }
  # Every sample lies within twice its size at the defaults.
  expect_true(all(cmp$sample_size <= 2 * n[cmp$sample] * (1 + 1e-12)))
})

test_that("bad comparisons are refused", {
  fit <- lumaris_fit(butterflies)
  expect_error(lumaris_compare(list(fit)), class = "lumaris_error_value")
  expect_error(lumaris_compare(fit), class = "lumaris_error_type")
  expect_error(lumaris_compare(list(a = fit), coverage = 1), class = "lumaris_error_value")
  expect_error(lumaris_compare(list(a = fit), size = -1), class = "lumaris_error_value")
  fit0 <- lumaris_fit(butterflies, bootstrap = 0)
  expect_error(lumaris_compare(list(a = fit0), interval = TRUE), class = "lumaris_error_no_bootstrap")
  expect_warning(lumaris_compare(list(a = fit), size = 500 * fit$sample_size),
                 class = "lumaris_warning_horizon")
  none <- suppressWarnings(lumaris_fit(40, type = "histogram"))
  # b has no curve above its sample: no estimate there, and no size reaching
  # the coverage; each is said once, by its own class.
  expect_warning(
    expect_warning(cmp <- lumaris_compare(list(a = fit, b = none), size = c(10, 1000), coverage = 0.5),
                   class = "lumaris_warning_no_estimate"),
    class = "lumaris_warning_unreachable_coverage")
  b <- cmp[cmp$sample == "b", ]
  expect_true(is.finite(b$estimate[b$level == 10]))
  expect_true(is.na(b$estimate[b$level == 1000]))
})

test_that("the comparison prints one table per standard", {
  d <- draw_all()
  fits <- lapply(d, function(s) lumaris_fit(s$counts, type = "abundances", bootstrap = 0))
  expect_snapshot(print(lumaris_compare(fits, size = 1000, coverage = 0.9)))
})

test_that("complete samples are compared at equal size only", {
  fits <- list(a = lumaris_fit(c(0, 12, 7, 5, 3), type = "histogram"),
               b = lumaris_fit(c(0, 4, 2, 2), type = "histogram"))
  skip_if(any(vapply(fits, `[[`, "", "status") != "observed"), "no longer observed-count fits")
  cmp <- lumaris_compare(fits)
  expect_identical(unique(cmp$base), "size")
  # At twice the smaller sample: the larger one rarefied, the smaller one flat.
  expect_identical(cmp$sample_size, c(44, 44))
  expect_identical(cmp$method, c("interpolated", "extrapolated"))
  expect_identical(cmp$estimate[2], 8)
  expect_lt(cmp$estimate[1], 27)
})

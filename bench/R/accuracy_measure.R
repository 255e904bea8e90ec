# What the accuracy benchmark measures on one sample, through the package's
# public API only (lumaris_fit(), predict()), so that it measures whatever
# estimator stands behind that API.
#
# The default call lumaris_fit(x, type = "abundances") (in Rscript, without
# progress: interactive() is FALSE) and its bands at the
# three levels are predicted at the benchmark's multiples, on a fine grid
# of sizes from 1 to 100 times the sample (for the shape of the band) and
# just either side of each multiple (for the slope of the curve). Five more
# fits with seeds 1 to 5 and one with bootstrap = 0 give the estimate's
# dependence on chance; Chao et al. (2014) and smoothed Good-Toulmin
# (competitors.R) are the classical estimators beside it.

BENCH_MULTIPLES <- c(2, 5, 10, 20, 50, 100)
BENCH_LEVELS <- c(0.95, 0.80, 0.50)
# 60 log-spaced multiples from 1 to 100: where the band's shape is checked.
SHAPE_GRID <- exp(seq(0, log(100), length.out = 60L))
# Relative step of the central difference that gives the curve's slope
# dS/dm at each multiple: small against the curve's curvature, large against
# the rounding of estimates of a few hundred to a few thousand.
SLOPE_STEP <- 1e-4
STABILITY_SEEDS <- 1:5

# Runs expr, returning list(value, warnings, error): warnings are collected
# by class, an error becomes NULL value and its message.
capture <- function(expr) {
  warned <- character(0)
  value <- tryCatch(withCallingHandlers(expr, warning = function(w) {
    warned <<- c(warned, class(w)[1])
    invokeRestart("muffleWarning")
  }), error = function(e) structure(conditionMessage(e), class = "bench_error"))
  if (inherits(value, "bench_error")) {
    return(list(value = NULL, warnings = unique(warned), error = as.character(value)))
  }
  list(value = value, warnings = unique(warned), error = NA_character_)
}

# The column `col` of predict()'s table at `multiples`, in their order;
# NA where the fit or the prediction failed.
predicted <- function(fit, multiples, col = "estimate", ...) {
  if (is.null(fit)) return(rep(NA_real_, length(multiples)))
  p <- capture(predict(fit, multiples = multiples, ...))$value
  if (is.null(p) || !col %in% names(p)) return(rep(NA_real_, length(multiples)))
  p[[col]][rows_of(p, multiples)]
}

# The rows of predict()'s table p that answer `multiples`: its rows in order
# when it has one per multiple (as the API returns them), else those whose
# multiple matches to a relative 1e-12.
rows_of <- function(p, multiples) {
  if (nrow(p) == length(multiples) && isTRUE(all.equal(p$multiple, multiples, tolerance = 1e-12))) {
    return(seq_along(multiples))
  }
  vapply(multiples, function(m) {
    k <- which(abs(p$multiple - m) <= 1e-12 * m)
    if (length(k)) k[1] else NA_integer_
  }, integer(1))
}

# The bands of `fit` at `multiples`, one matrix per level (columns estimate,
# lower, upper, coverage), named by level.
bands <- function(fit, multiples) {
  out <- lapply(BENCH_LEVELS, function(level) {
    p <- if (is.null(fit)) NULL else
      capture(predict(fit, multiples = multiples, interval = "confidence", level = level))$value
    if (is.null(p)) {
      return(matrix(NA_real_, length(multiples), 4L,
                    dimnames = list(NULL, c("estimate", "lower", "upper", "coverage"))))
    }
    k <- rows_of(p, multiples)
    cbind(estimate = p$estimate[k], lower = p$lower[k], upper = p$upper[k], coverage = p$coverage[k])
  })
  stats::setNames(out, BENCH_LEVELS)
}

# Shape of the bands on the grid: TRUE where the sample violates a rule.
# Ends compared with a relative tolerance of 1e-9 (rounding, not shape).
band_shape <- function(b, S, grid) {
  tol <- 1e-9
  beyond <- grid > 1
  lower <- sapply(b, function(x) x[, "lower"])
  upper <- sapply(b, function(x) x[, "upper"])
  est <- b[[1]][, "estimate"]
  if (anyNA(lower) || anyNA(upper)) {
    return(c(below_observed = NA, below_observed_beyond = NA, lower_decreasing = NA,
             upper_decreasing = NA, not_nested = NA, level_ignored = NA, estimate_outside = NA,
             width_ratio_50_95 = NA))
  }
  decreasing <- function(v) any(diff(v) < -tol * abs(v[-1]))
  # Columns are the levels 95, 80, 50 %: each lower-level end inside the
  # next higher one's.
  nested <- all(lower[, 1] <= lower[, 2] * (1 + tol) & lower[, 2] <= lower[, 3] * (1 + tol) &
                  upper[, 3] <= upper[, 2] * (1 + tol) & upper[, 2] <= upper[, 1] * (1 + tol))
  # The level governs the band where, on each side of the estimate, the 50 %
  # band reaches less than 90 % as far as the 95 % band (a normal band: 34 %).
  # Sides where the 95 % band does not leave the estimate are not judged,
  # nor lower ends held at the observed count (no band may go below it, so
  # there the level cannot move them).
  reach <- function(end50, end95) {
    judged <- beyond & abs(end95 - est) > tol * abs(est) & abs(end95 - S) > tol * S
    any(abs(end50 - est)[judged] >= 0.9 * abs(end95 - est)[judged])
  }
  w95 <- upper[, 1] - lower[, 1]
  w50 <- upper[, 3] - lower[, 3]
  c(below_observed = any(lower < S * (1 - tol)),
    below_observed_beyond = any(lower[beyond, ] < S * (1 - tol)),
    lower_decreasing = any(apply(lower, 2, decreasing)),
    upper_decreasing = any(apply(upper, 2, decreasing)),
    not_nested = !nested,
    level_ignored = reach(upper[, 3], upper[, 1]) || reach(lower[, 3], lower[, 1]),
    estimate_outside = any(est < lower[, 1] * (1 - tol) | est > upper[, 1] * (1 + tol)),
    width_ratio_50_95 = stats::median((w50 / w95)[beyond & w95 > 0]))
}

# One small fit and band, so that a worker's first timed fit does not pay
# for loading the package's code.
warm_up <- function() {
  fit <- lumaris_fit(c(9, 5, 3, 2, 2, 1, 1, 1, 1), type = "abundances")
  invisible(predict(fit, interval = "confidence"))
}

# Every measurement of one sample s (from draw_sample()): a list of `rows`
# (one per multiple) and `sample` (one row of per-sample checks).
measure_sample <- function(s, id, split) {
  x <- s$x
  S <- length(x)
  n <- sum(x)
  h <- tabulate(x)
  m <- BENCH_MULTIPLES
  started <- proc.time()[["elapsed"]]
  main <- capture(lumaris_fit(x, type = "abundances"))
  fit <- main$value
  fit_seconds <- proc.time()[["elapsed"]] - started

  at <- bands(fit, m)
  grid <- bands(fit, SHAPE_GRID)
  # The slope dS/dN at m n: central difference in the size.
  above <- predicted(fit, m * (1 + SLOPE_STEP))
  below <- predicted(fit, m * (1 - SLOPE_STEP))
  slope <- (above - below) / (2 * SLOPE_STEP * m * n)

  seeded <- sapply(STABILITY_SEEDS, function(seed) {
    predicted(capture(lumaris_fit(x, type = "abundances", seed = seed))$value, m)
  })
  lean <- predicted(capture(lumaris_fit(x, type = "abundances", bootstrap = 0))$value, m)

  status <- if (is.null(fit) || is.null(fit$status)) NA_character_ else as.character(fit$status)[1]
  rows <- data.frame(
    split = split, sample = id, population = s$population, family = s$family, size = s$size,
    n = n, S = S, multiple = m, truth = s$truth,
    estimate = at[["0.95"]][, "estimate"],
    lower95 = at[["0.95"]][, "lower"], upper95 = at[["0.95"]][, "upper"],
    lower80 = at[["0.8"]][, "lower"], upper80 = at[["0.8"]][, "upper"],
    lower50 = at[["0.5"]][, "lower"], upper50 = at[["0.5"]][, "upper"],
    coverage = at[["0.95"]][, "coverage"], slope = slope,
    lean = lean, stringsAsFactors = FALSE)
  for (k in seq_along(STABILITY_SEEDS)) rows[[paste0("seed", STABILITY_SEEDS[k])]] <- seeded[, k]
  rows$chao <- chao2014_distinct(h, m)
  rows$sgt <- sgt_distinct(h, m)

  spread <- apply(seeded, 1, function(e) max(e) / min(e) - 1)
  lean_gap <- abs(lean / rows$estimate - 1)
  sample <- data.frame(
    split = split, sample = id, population = s$population, family = s$family, size = s$size,
    n = n, S = S, status = status, warnings = paste(main$warnings, collapse = "+"),
    error = main$error, fit_seconds = fit_seconds,
    t(band_shape(grid, S, SHAPE_GRID)),
    seed_spread = if (anyNA(spread)) NA_real_ else max(spread),
    lean_gap = if (anyNA(lean_gap)) NA_real_ else max(lean_gap),
    stringsAsFactors = FALSE)
  list(rows = rows, sample = sample)
}

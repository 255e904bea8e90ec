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
# dependence on chance. The peers beside it (competitors.R): Chao et al.
# (2014), smoothed Good-Toulmin, Efron-Thisted, the Pitman-Yor model by
# maximum likelihood and the linear-programming "unseen" estimator.
#
# Where predict() offers interval = "prediction" (the count this sample,
# extended, will show), its bands are measured too, against the realised
# count; the confidence band is measured against the expected count.

BENCH_MULTIPLES <- c(2, 5, 10, 20, 50, 100)
BENCH_LEVELS <- c(0.95, 0.80, 0.50)
# 60 log-spaced multiples from 1 to 100: where the band's shape is checked.
SHAPE_GRID <- exp(seq(0, log(100), length.out = 60L))
# Relative step of the central difference that gives the curve's slope
# dS/dm at each multiple: small against the curve's curvature, large against
# the rounding of estimates of a few hundred to a few thousand.
SLOPE_STEP <- 1e-4
STABILITY_SEEDS <- 1:5

# The curve's shape from one draw to 100 times the sample: 40 log-spaced
# sizes from one draw to the sample, then SHAPE_GRID.
curve_sizes <- function(n) unique(c(exp(seq(0, log(n), length.out = 40L)), n * SHAPE_GRID[-1]))

# TRUE where the sample's reported curve decreases or is not concave on
# curve_sizes(): chord slopes may not rise by more than the rounding of
# the differences (4 ulps of the larger estimate over the step) plus 1e-9
# of the slope.
curve_shape <- function(fit, n) {
  M <- curve_sizes(n)
  e <- if (is.null(fit)) NULL else capture(predict(fit, sizes = M))$value
  if (is.null(e) || anyNA(e$estimate)) return(c(estimate_decreasing = NA, not_concave = NA))
  E <- e$estimate
  ulp <- 4 * .Machine$double.eps * pmax(E[-1], 1)
  slope <- diff(E) / diff(M)
  tol <- ulp / diff(M)
  c(estimate_decreasing = any(diff(E) < -ulp),
    not_concave = any(diff(slope) > tol[-1] + tol[-length(tol)] + 1e-9 * abs(slope[-length(slope)])))
}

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

# Whether the installed package's predict() accepts interval =
# "prediction": its choices, as the method's formals list them.
prediction_offered <- function() {
  method <- utils::getS3method("predict", "lumaris_fit", optional = TRUE)
  if (is.null(method)) return(FALSE)
  choices <- tryCatch(eval(formals(method)$interval), error = function(e) character(0))
  "prediction" %in% choices
}

# The bands of `fit` at `multiples`, one matrix per level (columns estimate,
# lower, upper, coverage), named by level; all NA where the fit or that
# interval is not there.
bands <- function(fit, multiples, interval = "confidence") {
  out <- lapply(BENCH_LEVELS, function(level) {
    p <- if (is.null(fit)) NULL else
      capture(predict(fit, multiples = multiples, interval = interval, level = level))$value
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
band_shape <- function(b, S, n, grid) {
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
  # Nor upper ends held at the most items the size can hold (one per draw).
  reach <- function(end50, end95) {
    judged <- beyond & abs(end95 - est) > tol * abs(est) & abs(end95 - S) > tol * S &
      end95 < grid * n * (1 - tol)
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

# The estimate and both intervals' ends at the multiples, as columns.
band_columns <- function(fit, m, with_prediction) {
  at <- bands(fit, m)
  pr <- if (with_prediction) bands(fit, m, "prediction") else bands(NULL, m)
  out <- data.frame(estimate = at[["0.95"]][, "estimate"])
  for (level in names(at)) {
    l <- 100 * as.numeric(level)
    out[[paste0("lower", l)]] <- at[[level]][, "lower"]
    out[[paste0("upper", l)]] <- at[[level]][, "upper"]
  }
  for (level in names(pr)) {
    l <- 100 * as.numeric(level)
    out[[paste0("plower", l)]] <- pr[[level]][, "lower"]
    out[[paste0("pupper", l)]] <- pr[[level]][, "upper"]
  }
  out$coverage <- at[["0.95"]][, "coverage"]
  out
}

# The peers' estimates at the multiples (competitors.R), one column each.
PEERS <- c(chao = "Chao 2014", sgt = "smoothed Good-Toulmin", et = "Efron-Thisted",
           py = "Pitman-Yor (ML)", unseen = "unseen (LP)")

peer_columns <- function(h, m) {
  safe <- function(f) tryCatch(f(h, m), error = function(e) rep(NA_real_, length(m)))
  data.frame(chao = safe(chao2014_distinct), sgt = safe(sgt_distinct), et = safe(efron_thisted_distinct),
             py = safe(pitman_yor_distinct), unseen = safe(unseen_distinct))
}

# The rows of a candidate setting other than the default: its fit (the
# default call with the candidate's arguments added) and both intervals at
# the multiples only. An element `.tuning` of the candidate is no argument:
# it is the package's internal option `lumaris.tuning` (other constants of
# the core's combination of the resampled fits and the model), set for the
# fit alone.
candidate_rows <- function(x, m, args, with_prediction) {
  fit <- candidate_fit(x, args)
  band_columns(fit, m, with_prediction)
}

candidate_fit <- function(x, args) {
  tuning <- args$.tuning
  args$.tuning <- NULL
  if (!is.null(tuning)) {
    old <- options(lumaris.tuning = tuning)
    on.exit(options(old), add = TRUE)
  }
  capture(do.call(lumaris_fit, c(list(x, type = "abundances"), args)))$value
}

# Every measurement of one sample s (from draw_sample()): a list of `rows`
# (one per multiple, and one more per multiple for each candidate setting
# after the first) and `sample` (one row of per-sample checks).
# `candidates`: named lists of lumaris_fit() arguments, the first being the
# default call (list()).
measure_sample <- function(s, id, split, candidates = list(default = list()),
                           with_prediction = prediction_offered()) {
  x <- s$x
  S <- length(x)
  n <- sum(x)
  h <- tabulate(x)
  m <- BENCH_MULTIPLES
  started <- proc.time()[["elapsed"]]
  main <- capture(do.call(lumaris_fit, c(list(x, type = "abundances"), candidates[[1]])))
  fit <- main$value
  fit_seconds <- proc.time()[["elapsed"]] - started

  at <- band_columns(fit, m, with_prediction)
  grid <- bands(fit, SHAPE_GRID)
  pgrid <- if (with_prediction) bands(fit, SHAPE_GRID, "prediction")
  tol <- 1e-9
  # No prediction interval goes below the observed count beyond the sample.
  pred_below <- if (is.null(pgrid)) NA else {
    lows <- sapply(pgrid, function(x) x[, "lower"])
    if (anyNA(lows)) NA else any(lows[SHAPE_GRID > 1, ] < S * (1 - tol))
  }
  # The slope dS/dN at m n: central difference in the size.
  above <- predicted(fit, m * (1 + SLOPE_STEP))
  below <- predicted(fit, m * (1 - SLOPE_STEP))
  slope <- (above - below) / (2 * SLOPE_STEP * m * n)

  seeded <- sapply(STABILITY_SEEDS, function(seed) {
    predicted(capture(lumaris_fit(x, type = "abundances", seed = seed))$value, m)
  })
  lean <- predicted(capture(lumaris_fit(x, type = "abundances", bootstrap = 0))$value, m)

  status <- if (is.null(fit) || is.null(fit$status)) NA_character_ else as.character(fit$status)[1]
  ids <- data.frame(split = split, sample = id, population = s$population, family = s$family, size = s$size,
                    n = n, S = S, coverage_sample = 1 - sum(x == 1) / n, multiple = m,
                    truth = s$truth, realised = s$realised, stringsAsFactors = FALSE)
  rows <- cbind(ids, candidate = names(candidates)[1], at, slope = slope, lean = lean)
  for (k in seq_along(STABILITY_SEEDS)) rows[[paste0("seed", STABILITY_SEEDS[k])]] <- seeded[, k]
  peers <- peer_columns(h, m)
  rows <- cbind(rows, peers)
  # The peers do not depend on the candidate: every candidate's rows carry them.
  for (k in seq_along(candidates)[-1]) {
    more <- cbind(ids, candidate = names(candidates)[k], candidate_rows(x, m, candidates[[k]], with_prediction), peers)
    rows <- merge_rows(rows, more)
  }

  spread <- apply(seeded, 1, function(e) max(e) / min(e) - 1)
  lean_gap <- abs(lean / at$estimate - 1)
  sample <- data.frame(
    split = split, sample = id, population = s$population, family = s$family, size = s$size,
    n = n, S = S, coverage_sample = 1 - sum(x == 1) / n, status = status,
    warnings = paste(main$warnings, collapse = "+"),
    error = main$error, fit_seconds = fit_seconds,
    t(band_shape(grid, S, n, SHAPE_GRID)),
    prediction_below_observed = pred_below,
    t(curve_shape(fit, n)),
    seed_spread = if (anyNA(spread)) NA_real_ else max(spread),
    lean_gap = if (anyNA(lean_gap)) NA_real_ else max(lean_gap),
    stringsAsFactors = FALSE)
  list(rows = rows, sample = sample)
}

# rbind of two row sets whose columns differ: the missing ones are NA.
merge_rows <- function(a, b) {
  for (col in setdiff(names(a), names(b))) b[[col]] <- if (is.character(a[[col]])) NA_character_ else NA_real_
  for (col in setdiff(names(b), names(a))) a[[col]] <- if (is.character(b[[col]])) NA_character_ else NA_real_
  rbind(a, b[names(a)])
}

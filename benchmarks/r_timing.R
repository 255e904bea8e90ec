# r_timing.R: R-level timing of the estimate, one fit with predictions, and
# a bootstrap band, on seeded Zipf-like samples.
#
#   make bench-r                     (installs the package into .rlib first)
#   R_LIBS=<lib> Rscript benchmarks/r_timing.R
#
# Prints medians over repeated runs, in milliseconds. Nothing is asserted:
# times depend on the machine and its load.
suppressPackageStartupMessages(library(lumaris))

set.seed(20261222)

# A count histogram (h[j] = items seen exactly j times, from j = 1) of a
# sample of `draws` from `species` items with Zipf-like abundances.
zipf_histogram <- function(species, draws, exponent, shift = 3) {
  p <- 1 / (seq_len(species) + shift)^exponent
  seen <- tabulate(sample.int(species, draws, replace = TRUE, prob = p), species)
  tabulate(seen[seen > 0])
}

# Median milliseconds per call of f(), over `reps` timings of a batch of
# calls sized to take at least `min_seconds` (the clock ticks in
# milliseconds).
median_ms <- function(f, reps = 9L, min_seconds = 0.05) {
  inner <- 1L
  while (system.time(for (i in seq_len(inner)) f())[["elapsed"]] < min_seconds) {
    inner <- inner * 4L
  }
  per_call <- vapply(seq_len(reps), function(r) {
    system.time(for (i in seq_len(inner)) f())[["elapsed"]] / inner
  }, numeric(1))
  1000 * stats::median(per_call)
}

pad <- function(h, m) c(h, numeric(max(0, m + 1 - length(h))))

cat("cf_estimate(): one histogram search (median ms per call)\n")
cat(sprintf("%6s %8s %8s\n", "M", "D = 0", "D = -1"))
for (m in c(10L, 20L, 50L, 100L, 200L)) {
  h <- pad(zipf_histogram(5000L, 10000L, 0.9), m)
  times <- vapply(c(0L, -1L), function(d) {
    median_ms(function() cf_estimate(h, diagonal = d, max_degree = m))
  }, numeric(1))
  cat(sprintf("%6d %8.3f %8.3f\n", m, times[1], times[2]))
}

h <- zipf_histogram(5000L, 10000L, 0.9)
# The first accepted approximant of a few settings, for the curve timing.
curve_histogram <- if (exists("butterflies")) butterflies$species[order(butterflies$times)] else h
est <- NULL
for (setting in list(c(-1L, 16L), c(0L, 20L), c(-1L, 20L), c(0L, 10L), c(1L, 12L))) {
  e <- cf_estimate(pad(curve_histogram, setting[2]), diagonal = setting[1],
                   max_degree = setting[2])
  if (isTRUE(e$is_valid)) {
    est <- e
    break
  }
}
if (!is.null(est)) {
  ms <- median_ms(function() {
    cf_extrapolate(est$cf_coeffs, est$offset_coeffs, est$diagonal, est$degree,
                   start = 0.05, step = 0.05, max_value = 100)
  })
  cat(sprintf("\ncf_extrapolate(): the 2000-point search grid: %.3f ms\n", ms))
}

# The fit and its predictions on the package's example data (a histogram
# with an accepted approximant), when this version of the package has them.
if (exists("lumaris_fit", mode = "function") && exists("butterflies")) {
  fit_ms <- median_ms(function() lumaris_fit(butterflies, progress = FALSE))
  fit <- lumaris_fit(butterflies, progress = FALSE)
  predict_ms <- median_ms(function() predict(fit, multiples = c(2, 5, 10, 20)))
  band_ms <- median_ms(function() {
    lumaris_fit(butterflies, bootstrap = 100L, seed = 1L, progress = FALSE)
  }, reps = 3L)
  cat(sprintf("\nlumaris_fit(butterflies): %.3f ms; predict(): %.3f ms; 100-resample band: %.1f ms\n",
              fit_ms, predict_ms, band_ms))
}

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

# Median seconds per call of f(), over `reps` timings of `inner` calls.
median_ms <- function(f, reps = 9L, inner = 20L) {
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
est <- cf_estimate(pad(h, 100L), diagonal = -1L, max_degree = 100L)
if (isTRUE(est$is_valid)) {
  ms <- median_ms(function() {
    cf_extrapolate(est$cf_coeffs, est$offset_coeffs, est$diagonal, est$degree,
                   start = 0.05, step = 0.05, max_value = 100)
  })
  cat(sprintf("\ncf_extrapolate(): the 2000-point search grid: %.3f ms\n", ms))
}

if (exists("lumaris_fit", mode = "function")) {
  fit_ms <- median_ms(function() lumaris_fit(h, progress = FALSE), inner = 5L)
  fit <- lumaris_fit(h, progress = FALSE)
  predict_ms <- median_ms(function() predict(fit, multiples = c(2, 5, 10, 20)))
  band_ms <- median_ms(function() {
    lumaris_fit(h, bootstrap = 100L, seed = 1L, progress = FALSE)
  }, reps = 3L, inner = 1L)
  cat(sprintf("\nlumaris_fit(): %.3f ms; predict(): %.3f ms; 100-resample band: %.1f ms\n",
              fit_ms, predict_ms, band_ms))
}

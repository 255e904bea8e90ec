# timing.R: what the R layer costs on top of the library, end to end.
#
#   make bench-r                          (installs the package into .rlib first)
#   R_LIBS=<lib> Rscript bench/R/timing.R [--rounds=7] [--samples=1000] [--no-parallel]
#
# Every comparison times the R function and the raw native calls that do
# the same work (the same searches, the same curve evaluations), in
# interleaved rounds: each round times every variant once, in an order that
# rotates from round to round, and the ratio is taken within the round. The
# tables give the median per-round time of each variant and the median of
# the per-round ratios, so that a shared, noisy machine moves both variants
# of a ratio alike. Nothing is asserted.
#
# Sections:
#   1. curves: predict() with the band on a bootstrap fit, and the drawn
#      curve, against one raw many-approximant evaluation; cf_estimate()
#      against its raw search at M = 10 ... 200
#   2. batch: lumaris_fit_batch() of --samples samples, bootstrap = 0,
#      against the raw searches of every setting the fits tried
#   3. bootstrap: lumaris_fit(zipf_sample, bootstrap = 200) and its band
#      against the raw searches of the resamples
#   4. large degrees: the search at M = 50,000 on diagonals -1 and 0, and on
#      a histogram that no candidate passes
#   5. backends: the same batch sequentially and on a multisession plan
#      with 2 workers (identical results; the time ratio)

suppressPackageStartupMessages({
  library(lumaris)
  library(optparse)
})
ns <- asNamespace("lumaris")

opt <- parse_args(OptionParser(option_list = list(
  make_option("--rounds", type = "integer", default = 7L, help = "interleaved rounds [%default]"),
  make_option("--samples", type = "integer", default = 1000L, help = "samples in the batch [%default]"),
  make_option("--no-parallel", action = "store_true", default = FALSE, dest = "no_parallel",
              help = "leave out the multisession comparison"))))

cpu <- sub("^model name\\s*:\\s*", "", grep("^model name", readLines("/proc/cpuinfo"), value = TRUE)[1])
cat(sprintf("%s; %d cores; %s; CXXFLAGS %s; %d rounds\n\n", cpu, parallel::detectCores(),
            R.version.string, system2(file.path(R.home("bin"), "R"), c("CMD", "config", "CXXFLAGS"),
                                      stdout = TRUE), opt$rounds))

# Elapsed seconds of f(), repeated until it takes at least `min_seconds`
# (the clock ticks in milliseconds), per call.
time_once <- function(f, min_seconds = 0.05) {
  reps <- 1L
  repeat {
    t <- system.time(for (i in seq_len(reps)) f())[["elapsed"]]
    if (t >= min_seconds || reps >= 2^20) return(t / reps)
    reps <- reps * 4L
  }
}

# Interleaved rounds: list of functions in, medians and ratios out.
# `against` names the variant every other is divided by.
compare <- function(title, variants, against, rounds = opt$rounds, unit = 1e3, unit_name = "ms") {
  n <- length(variants)
  times <- matrix(NA_real_, rounds, n, dimnames = list(NULL, names(variants)))
  for (r in seq_len(rounds)) {
    order <- ((seq_len(n) + r - 2L) %% n) + 1L
    for (k in order) times[r, k] <- time_once(variants[[k]])
  }
  ratios <- times / times[, against]
  cat(title, "\n", sep = "")
  for (k in seq_len(n)) {
    cat(sprintf("  %-44s %10.4f %s  ratio %7.2f  (rounds %.2f-%.2f)\n", names(variants)[k],
                unit * stats::median(times[, k]), unit_name, stats::median(ratios[, k]),
                min(ratios[, k]), max(ratios[, k])))
  }
  invisible(list(times = times, ratios = ratios))
}

# The raw search: the entry point with its arrays, nothing else.
raw_search <- function(h0, diagonal, max_degree) {
  size <- min(max(max_degree, 0L), length(h0))
  .C(ns$C_c_continued_fraction_estimate, h0, length(h0), diagonal, max_degree,
     ps_coeffs = double(size), ps_size = integer(1), cf_coeffs = double(size),
     cf_size = integer(1), offset_coeffs = double(min(abs(diagonal), size)),
     diagonal = integer(1), degree = integer(1), is_valid = integer(1), NAOK = TRUE)
}

# Every search a fit made (its `tried` table), as raw calls on the padded
# histogram with the unused entry 0 in front.
fit_searches <- function(fit) {
  if (is.null(fit) || nrow(fit$tried) == 0L) return(list())
  M <- max(fit$tried$max_degree)
  h0 <- c(0, ns$histogram_prefix(fit$histogram, M))
  lapply(seq_len(nrow(fit$tried)), function(k) {
    list(h0 = h0[seq_len(fit$tried$max_degree[k] + 1L)], diagonal = fit$tried$diagonal[k],
         max_degree = fit$tried$max_degree[k])
  })
}
run_searches <- function(calls) for (a in calls) raw_search(a$h0, a$diagonal, a$max_degree)

# The raw many-approximant evaluation of a set of approximants at t.
raw_curves <- function(approximants, t) {
  a <- Filter(function(x) isTRUE(x$is_valid), approximants)
  cf <- unlist(lapply(a, `[[`, "cf_coeffs"))
  sizes <- vapply(a, function(x) length(x$cf_coeffs), 1L)
  offsets <- unlist(lapply(a, `[[`, "offset_coeffs"))
  diagonals <- vapply(a, function(x) x$diagonal, 1L)
  degrees <- vapply(a, function(x) x$degree, 1L)
  function() {
    .C(ns$C_c_evaluate_curves, length(a), cf, sizes, as.double(offsets), diagonals, degrees,
       t, length(t), values = double(length(a) * length(t)), is_valid = integer(1), NAOK = TRUE)
  }
}

zipf_counts <- function(species, draws, exponent) {
  p <- 1 / (seq_len(species) + 3)^exponent
  tabulate(sample.int(species, draws, replace = TRUE, prob = p), species)
}

# 1. Curves ------------------------------------------------------------------
fit_b <- lumaris_fit(zipf_sample, type = "abundances", bootstrap = 200L, seed = 1L,
                     progress = FALSE)
multiples <- c(2, 5, 10, 20, 50, 100)
boot_approximants <- fit_b$bootstrap$resamples[fit_b$bootstrap$status != "none"]
compare("1a. predict(fit, interval = \"confidence\") at 6 multiples, 200 resamples",
        list("predict() with the band" = function() predict(fit_b, multiples, interval = "confidence"),
             "raw evaluation of the resample curves" = raw_curves(boot_approximants, multiples - 1)),
        against = "raw evaluation of the resample curves")
plot_multiples <- exp(seq(0, log(101), length.out = 200L))
compare("1b. the drawn curve with its band (200 points)",
        list("plot's curve and band" = function() {
               suppressWarnings(predict(fit_b, plot_multiples, interval = "confidence"))
             },
             "raw evaluation of the resample curves" = raw_curves(boot_approximants, plot_multiples - 1)),
        against = "raw evaluation of the resample curves")
set.seed(20261222)
seen <- zipf_counts(5000L, 10000L, 0.9)
h_zipf <- as.double(tabulate(seen[seen > 0]))
cat("1c. cf_estimate() against its raw search (us per call)\n")
for (M in c(10L, 20L, 50L, 100L, 200L)) {
  h <- c(h_zipf, double(max(0L, M - length(h_zipf))))
  h0 <- c(0, h[seq_len(M)])
  for (d in c(0L, -1L)) {
    r <- compare(sprintf("   M = %d, diagonal %d", M, d),
                 list("cf_estimate()" = function() cf_estimate(h, d, M),
                      "raw search" = function() raw_search(h0, d, M)),
                 against = "raw search", unit = 1e6, unit_name = "us")
  }
}

# 2. Batch -------------------------------------------------------------------
set.seed(1)
samples <- lapply(seq_len(opt$samples), function(i) {
  zipf_counts(2000L, sample(c(500L, 1000L, 3000L), 1L), stats::runif(1L, 0.7, 1.2))
})
names(samples) <- paste0("s", seq_along(samples))
batch <- suppressWarnings(lumaris_fit_batch(samples, type = "abundances", bootstrap = 0L,
                                            progress = FALSE))
searches <- unlist(lapply(batch$fits, fit_searches), recursive = FALSE)
fits_only <- function() {
  suppressWarnings(for (s in samples) lumaris_fit(s, type = "abundances", bootstrap = 0L,
                                                  progress = FALSE))
}
r <- compare(sprintf("2. lumaris_fit_batch() of %d samples, bootstrap = 0 (%d searches; ms per batch)",
                     length(samples), length(searches)),
             list("lumaris_fit_batch()" = function() {
                    suppressWarnings(lumaris_fit_batch(samples, type = "abundances", bootstrap = 0L,
                                                       progress = FALSE))
                  },
                  "lumaris_fit() alone, sample by sample" = fits_only,
                  "raw searches of every setting tried" = function() run_searches(searches)),
             against = "raw searches of every setting tried", rounds = max(3L, opt$rounds %/% 2L))
cat(sprintf("   per sample: batch %.3f ms, fits alone %.3f ms, raw searches %.3f ms\n",
            1e3 * stats::median(r$times[, 1]) / length(samples),
            1e3 * stats::median(r$times[, 2]) / length(samples),
            1e3 * stats::median(r$times[, 3]) / length(samples)))

# 3. Bootstrap ---------------------------------------------------------------
# The resamples the fit draws: of its histogram padded to degree 100.
h_fit <- ns$histogram_prefix(fit_b$histogram, max(100L, ns$histogram_largest(fit_b$histogram)))
resamples <- ns$resample_histograms(h_fit, 200L, seed = 1L)
boot_searches <- lapply(resamples, function(h) list(h0 = c(0, h[seq_len(100L)]), diagonal = -1L,
                                                    max_degree = 100L))
compare("3. lumaris_fit(zipf_sample, bootstrap = 200) and its band (ms)",
        list("fit with 200 resamples, then the band" = function() {
               f <- lumaris_fit(zipf_sample, type = "abundances", bootstrap = 200L, seed = 1L,
                                progress = FALSE)
               predict(f, multiples, interval = "confidence")
             },
             "raw first searches of the 200 resamples" = function() run_searches(boot_searches)),
        against = "raw first searches of the 200 resamples", rounds = max(3L, opt$rounds %/% 2L))

# 4. Large degrees -----------------------------------------------------------
M <- 50000L
seen <- zipf_counts(200000L, 2e6L, 1.1)
h_big <- c(as.double(tabulate(seen[seen > 0])), double(M))[seq_len(M)]
h_flat <- c(5, double(M - 1L))
compare(sprintf("4. the search at M = %d (ms)", M),
        list("diagonal -1" = function() cf_estimate(h_big, -1L, M),
             "diagonal 0" = function() cf_estimate(h_big, 0L, M),
             "nothing accepted (zero-padded), diagonal 0" = function() cf_estimate(h_flat, 0L, M)),
        against = "diagonal 0", rounds = 3L)

# 5. Backends ----------------------------------------------------------------
if (!opt$no_parallel) {
  few <- samples[seq_len(min(200L, length(samples)))]
  run <- function() suppressWarnings(lumaris_fit_batch(few, type = "abundances", bootstrap = 20L,
                                                       seed = 1L, progress = FALSE))
  # Two background R sessions, started once: multisession's workers,
  # kept across the rounds so that no round pays for starting them.
  workers <- parallelly::makeClusterPSOCK(2L, autoStop = TRUE, verbose = FALSE)
  old <- future::plan(future::sequential)
  sequential <- run()
  future::plan(future::cluster, workers = workers)
  on_two <- run()
  identical_results <- identical(on_two$predictions, sequential$predictions) &&
    identical(on_two$status, sequential$status)
  compare(sprintf("5. a batch of %d samples, bootstrap = 20 (s)", length(few)),
          list("2 background R sessions (multisession)" = function() {
                 future::plan(future::cluster, workers = workers)
                 run()
               },
               "sequential" = function() {
                 future::plan(future::sequential)
                 run()
               }),
          against = "sequential", rounds = 3L, unit = 1, unit_name = "s")
  future::plan(old)
  parallel::stopCluster(workers)
  cat(sprintf("   same predictions and status on both backends: %s\n", identical_results))
}

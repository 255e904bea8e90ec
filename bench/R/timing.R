# timing.R: what the R layer costs on top of the library, for the calls users
# make, and (with --before) against an earlier build of the package.
#
#   make bench-r                          (installs the package into .rlib first)
#   R_LIBS=<lib> Rscript bench/R/timing.R [--rounds=7] [--samples=1000]
#                                         [--before=<lib>] [--extra] [--no-parallel]
#
# Every comparison runs in interleaved rounds: each round times every variant
# once, in an order that rotates from round to round, and ratios are taken
# within the round. The tables give the median per-round time of each variant
# and the median of the per-round ratios, so that a shared, noisy machine moves
# both variants of a ratio alike. Nothing is asserted.
#
# --before=<lib> names a library holding another build of lumaris (for
# instance the tip of main, installed with R CMD INSTALL --library=<lib>). It
# is loaded in one background R session, which times its variants itself, one
# at a time between this session's: both sides run on one core each, never at
# once. The results of both builds are compared with identical().
#
# Targets:
#   1. lumaris_fit_batch() of --samples samples, bootstrap = 0: ms per sample,
#      against the raw .C searches of every setting the fits tried (one call
#      per search, nothing else), and where its time goes
#   2. lumaris_fit(zipf_sample), the default call (200 resamples and their
#      band), and the 200 resamples with the band alone (drawing, fitting and
#      evaluating the resamples, then the band at the default multiples),
#      against the raw .C searches of every setting the resamples tried
# With --extra, also: predict() with the band and the drawn curve against one
# raw many-approximant evaluation, cf_estimate() against its raw search, the
# search at M = 50,000, and (unless --no-parallel) one batch sequentially and
# on two background R sessions.

suppressPackageStartupMessages({
  library(lumaris)
  library(optparse)
})
ns <- asNamespace("lumaris")

opt <- parse_args(OptionParser(option_list = list(
  make_option("--rounds", type = "integer", default = 7L, help = "interleaved rounds [%default]"),
  make_option("--samples", type = "integer", default = 1000L, help = "samples in the batch [%default]"),
  make_option("--before", type = "character", default = "",
              help = "library with another build of lumaris to compare with"),
  make_option("--extra", action = "store_true", default = FALSE,
              help = "also the curve, search, large-degree and backend sections"),
  make_option("--no-parallel", action = "store_true", default = FALSE, dest = "no_parallel",
              help = "leave out the multisession comparison (with --extra)"))))

cpu <- sub("^model name\\s*:\\s*", "", grep("^model name", readLines("/proc/cpuinfo"), value = TRUE)[1])
cat(sprintf("%s; %d cores; %s; CXXFLAGS %s; %d rounds\n", cpu, parallel::detectCores(),
            R.version.string, system2(file.path(R.home("bin"), "R"), c("CMD", "config", "CXXFLAGS"),
                                      stdout = TRUE), opt$rounds))
cat(sprintf("lumaris from %s\n\n", dirname(find.package("lumaris"))))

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

# The build to compare with, in a background R session of its own.
before <- NULL
if (nzchar(opt$before)) {
  before <- parallel::makePSOCKcluster(1L)
  where <- parallel::clusterCall(before, function(lib) {
    .libPaths(c(lib, .libPaths()))
    suppressPackageStartupMessages(library(lumaris))
    dirname(find.package("lumaris"))
  }, normalizePath(opt$before))[[1]]
  parallel::clusterCall(before, function(f) { time_once <<- f; NULL }, time_once)
  cat(sprintf("before: lumaris from %s (a background R session)\n\n", where))
}
# Runs f(...) in the background session; `f` is sent with its arguments.
on_before <- function(f, ...) parallel::clusterCall(before, f, ...)[[1]]
# A variant timed in the background session: the function named `name` there.
before_timer <- function(name) {
  function() on_before(function(n) time_once(get(n, envir = globalenv())), name)
}
# Defines `name` <- f in the background session (f's environment is sent with it).
define_before <- function(name, f) {
  on_before(function(n, g) { assign(n, g, envir = globalenv()); NULL }, name, f)
}

# Interleaved rounds: timers (functions returning seconds per call) in,
# medians and ratios out. `against` names the variant every other is divided by.
compare <- function(title, timers, against, rounds = opt$rounds, unit = 1e3, unit_name = "ms") {
  n <- length(timers)
  times <- matrix(NA_real_, rounds, n, dimnames = list(NULL, names(timers)))
  for (r in seq_len(rounds)) {
    order <- ((seq_len(n) + r - 2L) %% n) + 1L
    for (k in order) times[r, k] <- timers[[k]]()
  }
  ratios <- times / times[, against]
  cat(title, "\n", sep = "")
  for (k in seq_len(n)) {
    cat(sprintf("  %-46s %10.4f %s  ratio %7.2f  (rounds %.2f-%.2f)\n", names(timers)[k],
                unit * stats::median(times[, k]), unit_name, stats::median(ratios[, k]),
                min(ratios[, k]), max(ratios[, k])))
  }
  invisible(list(times = times, ratios = ratios))
}
local_timer <- function(f) function() time_once(f)

# The raw search: the entry point with its arrays, nothing else.
raw_search <- function(h0, diagonal, max_degree) {
  size <- min(max(max_degree, 0L), length(h0))
  .C(ns$C_c_continued_fraction_estimate, h0, length(h0), diagonal, max_degree,
     ps_coeffs = double(size), ps_size = integer(1), cf_coeffs = double(size),
     cf_size = integer(1), offset_coeffs = double(min(abs(diagonal), size)),
     diagonal = integer(1), degree = integer(1), is_valid = integer(1), NAOK = TRUE)
}
run_searches <- function(calls) for (a in calls) raw_search(a$h0, a$diagonal, a$max_degree)

# Every search a fit made (its `tried` table), as raw calls on the padded
# histogram with the unused entry 0 in front.
fit_searches <- function(fit) {
  if (is.null(fit) || nrow(fit$tried) == 0L) return(list())
  M <- max(fit$tried$max_degree)
  h0 <- c(0, ns$histogram_prefix(fit$histogram, M))
  lapply(seq_len(nrow(fit$tried)), function(k) {
    list(h0 = h0, diagonal = fit$tried$diagonal[k], max_degree = fit$tried$max_degree[k])
  })
}

zipf_counts <- function(species, draws, exponent) {
  p <- 1 / (seq_len(species) + 3)^exponent
  tabulate(sample.int(species, draws, replace = TRUE, prob = p), species)
}
multiples <- c(2, 5, 10, 20, 50, 100)

# 1. Batch -------------------------------------------------------------------
set.seed(1)
samples <- lapply(seq_len(opt$samples), function(i) {
  zipf_counts(2000L, sample(c(500L, 1000L, 3000L), 1L), stats::runif(1L, 0.7, 1.2))
})
names(samples) <- paste0("s", seq_along(samples))
run_batch <- function() {
  suppressWarnings(lumaris_fit_batch(samples, type = "abundances", bootstrap = 0L,
                                     progress = FALSE))
}
batch <- run_batch()
searches <- unlist(lapply(batch$fits, fit_searches), recursive = FALSE)
# The same searches in one native call, as the batch makes them.
batch_h0 <- do.call(cbind, lapply(batch$fits, function(f) c(0, ns$histogram_prefix(f$histogram, 100L))))
batch_tries <- ifelse(batch_h0[2L, ] == 0, 1L, 3L)
batch_one_call <- function() {
  ns$search_columns(batch_h0, c(-1L, -1L, -1L), c(100L, 6L, 4L), batch_tries, keep_ps = TRUE)
}
timers <- list("lumaris_fit_batch()" = local_timer(run_batch),
               "raw searches of every setting tried" = local_timer(function() run_searches(searches)),
               "  the same searches in one native call" = local_timer(batch_one_call))
if (!is.null(before)) {
  on_before(function(s) { samples <<- s; NULL }, samples)
  define_before("run_batch", run_batch)
  same <- identical(on_before(function() run_batch()[c("predictions", "status", "fits")]),
                    batch[c("predictions", "status", "fits")])
  timers <- c(list("lumaris_fit_batch(), before" = before_timer("run_batch")), timers)
}
r <- compare(sprintf("1. lumaris_fit_batch() of %d samples, bootstrap = 0 (%d searches; ms per batch)",
                     length(samples), length(searches)),
             timers, against = "raw searches of every setting tried")
per_sample <- function(name) 1e3 * stats::median(r$times[, name]) / length(samples)
cat(sprintf("   per sample: batch %.3f ms, raw searches %.3f ms%s\n",
            per_sample("lumaris_fit_batch()"), per_sample("raw searches of every setting tried"),
            if (is.null(before)) "" else sprintf(", batch before %.3f ms; after / before %.2f",
                                                 per_sample("lumaris_fit_batch(), before"),
                                                 stats::median(r$times[, "lumaris_fit_batch()"] /
                                                                 r$times[, "lumaris_fit_batch(), before"]))))
if (!is.null(before)) cat(sprintf("   identical predictions, status and fits before and after: %s\n", same))

# Where the batch's time goes: its steps timed one by one on the same
# samples (internal functions of this build; the shares of one round).
a <- ns$batch_fit_defaults(list(bootstrap = 0L))
checked <- ns$fit_check_args(a$diagonal, a$max_degree, a$method, a$fallback, a$odd_degrees, 0L,
                             a$level, NULL, 1L, FALSE, NULL)
prepare <- function(s) {
  ns$fit_prepare(s, "abundances", a$diagonal, a$max_degree, a$method, a$fallback, a$odd_degrees,
                 0L, a$level, NULL, 1L, FALSE, NULL, checked)
}
preps <- lapply(samples, prepare)
singles <- ns$batch_searches(preps)
model <- which(batch$status$status == "model")
classes <- lapply(preps[model], function(p) ns$histogram_classes(p$histogram))
targets <- ns$batch_targets(multiples, NULL)
results <- lapply(batch$fits, function(f) {
  list(fit = f, predictions = ns$batch_answer(f, targets, FALSE, function(x) NULL),
       error = NA_character_, warnings = character(0))
})
step_timers <- list(
  "reading and checking the samples" = function() for (s in samples) prepare(s),
  "the searches (one native call)" = function() ns$batch_searches(preps),
  "  of which the native searches" = batch_one_call,
  "the fits, the model and the answer" = function() {
    suppressWarnings(for (k in seq_along(preps)) {
      ns$batch_answer(ns$fit_complete(preps[[k]], singles[[k]]), targets, FALSE, function(x) NULL)
    })
  },
  "  of which the Pitman-Yor fits" = function() for (cl in classes) ns$pitman_yor_fit(cl),
  "the tables" = function() {
    ns$batch_collect(results, names(samples), rep(NA_integer_, length(samples)), targets, FALSE)
  })
step_times <- matrix(NA_real_, opt$rounds, length(step_timers))
for (r in seq_len(opt$rounds)) {
  for (k in seq_along(step_timers)) step_times[r, k] <- time_once(step_timers[[k]])
}
steps <- stats::setNames(apply(step_times, 2L, stats::median), names(step_timers))
cat(sprintf("   where the time goes (%d samples, %d answered by the Pitman-Yor model):\n",
            length(samples), length(model)))
whole <- sum(steps[!startsWith(names(steps), "  ")])
for (k in seq_along(steps)) {
  cat(sprintf("     %-40s %8.1f ms  %5.1f%%\n", names(steps)[k], 1e3 * steps[k], 100 * steps[k] / whole))
}

# 2. The default fit and its resamples ----------------------------------------
run_fit <- function() lumaris_fit(zipf_sample, type = "abundances", progress = FALSE)
fit_b <- run_fit()
h_b <- fit_b$histogram
seed_b <- ns$data_seed(h_b)
# The 200 resamples as the default fit makes them (drawn, fitted, their
# curves), the cross-checks and the band at the default multiples.
run_resamples <- function() {
  f <- fit_b
  f$bootstrap <- ns$run_bootstrap(h_b, 100L, B = 200L, seed = seed_b, level = 0.95, cores = 1L,
                                  progress = FALSE, diagonal = -1L, max_degree = 100L,
                                  method = "histogram", fallback = TRUE)
  ns$answer_band(ns$answer_decide(f), multiples, 0.95)
}
# Every search of every resample: the settings the policy tries, in order,
# up to the first accepted one (only the first without singletons), one raw
# call each on the resample the fit draws.
resample_h0 <- rbind(0, ns$resample_matrix(h_b, 200L, seed_b, 100L))
boot_searches <- list()
for (b in seq_len(ncol(resample_h0))) {
  for (s in list(c(-1L, 100L), c(-1L, 6L), c(-1L, 4L))) {
    call <- list(h0 = resample_h0[, b], diagonal = s[1], max_degree = s[2])
    boot_searches[[length(boot_searches) + 1L]] <- call
    if (raw_search(call$h0, call$diagonal, call$max_degree)$is_valid == 1L ||
        resample_h0[2L, b] == 0) break
  }
}
# The same searches in one native call, as the bootstrap makes them.
boot_tries <- ifelse(resample_h0[2L, ] == 0, 1L, 3L)
one_call <- function() {
  ns$search_columns(resample_h0, c(-1L, -1L, -1L), c(100L, 6L, 4L), boot_tries, keep_ps = FALSE)
}
timers <- list("lumaris_fit(zipf_sample), default" = local_timer(run_fit),
               "200 resamples and their band" = local_timer(run_resamples),
               "raw searches of the resamples' settings" = local_timer(function() run_searches(boot_searches)),
               "  the same searches in one native call" = local_timer(one_call))
if (!is.null(before)) {
  define_before("run_fit", run_fit)
  define_before("run_resamples", run_resamples)
  on_before(function(m) {
    ns <<- asNamespace("lumaris")
    fit_b <<- run_fit()
    h_b <<- fit_b$histogram
    seed_b <<- ns$data_seed(h_b)
    multiples <<- m
    NULL
  }, multiples)
  same_fit <- identical(on_before(function() run_fit()), fit_b)
  same_band <- identical(on_before(function() run_resamples()), run_resamples())
  timers <- c(list("lumaris_fit(zipf_sample), default, before" = before_timer("run_fit"),
                   "200 resamples and their band, before" = before_timer("run_resamples")),
              timers)
}
r <- compare(sprintf("2. lumaris_fit(zipf_sample): 200 resamples and their band (%d searches; ms)",
                     length(boot_searches)),
             timers, against = "raw searches of the resamples' settings")
if (!is.null(before)) {
  ratio <- function(a, b) stats::median(r$times[, a] / r$times[, b])
  cat(sprintf("   after / before: default fit %.2f, resamples and band %.2f\n",
              ratio("lumaris_fit(zipf_sample), default", "lumaris_fit(zipf_sample), default, before"),
              ratio("200 resamples and their band", "200 resamples and their band, before")))
  cat(sprintf("   identical fit before and after: %s; identical band: %s\n", same_fit, same_band))
}

if (!is.null(before)) parallel::stopCluster(before)
if (!opt$extra) quit(save = "no")

# 3. Curves --------------------------------------------------------------------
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
boot_approximants <- fit_b$bootstrap$resamples[fit_b$bootstrap$status != "none"]
compare("3a. predict(fit, interval = \"confidence\") at 6 multiples, 200 resamples",
        list("predict() with the band" = local_timer(function() predict(fit_b, multiples, interval = "confidence")),
             "raw evaluation of the resample curves" = local_timer(raw_curves(boot_approximants, multiples - 1))),
        against = "raw evaluation of the resample curves")
plot_multiples <- exp(seq(0, log(101), length.out = 200L))
compare("3b. the drawn curve with its band (200 points)",
        list("plot's curve and band" = local_timer(function() {
               suppressWarnings(predict(fit_b, plot_multiples, interval = "confidence"))
             }),
             "raw evaluation of the resample curves" = local_timer(raw_curves(boot_approximants, plot_multiples - 1))),
        against = "raw evaluation of the resample curves")
set.seed(20261222)
seen <- zipf_counts(5000L, 10000L, 0.9)
h_zipf <- as.double(tabulate(seen[seen > 0]))
cat("3c. cf_estimate() against its raw search (us per call)\n")
for (M in c(10L, 20L, 50L, 100L, 200L)) {
  h <- c(h_zipf, double(max(0L, M - length(h_zipf))))
  h0 <- c(0, h[seq_len(M)])
  for (d in c(0L, -1L)) {
    compare(sprintf("   M = %d, diagonal %d", M, d),
            list("cf_estimate()" = local_timer(function() cf_estimate(h, d, M)),
                 "raw search" = local_timer(function() raw_search(h0, d, M))),
            against = "raw search", unit = 1e6, unit_name = "us")
  }
}

# 4. Large degrees -----------------------------------------------------------
M <- 50000L
seen <- zipf_counts(200000L, 2e6L, 1.1)
h_big <- c(as.double(tabulate(seen[seen > 0])), double(M))[seq_len(M)]
h_flat <- c(5, double(M - 1L))
compare(sprintf("4. the search at M = %d (ms)", M),
        list("diagonal -1" = local_timer(function() cf_estimate(h_big, -1L, M)),
             "diagonal 0" = local_timer(function() cf_estimate(h_big, 0L, M)),
             "nothing accepted (zero-padded), diagonal 0" = local_timer(function() cf_estimate(h_flat, 0L, M))),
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
          list("2 background R sessions (multisession)" = local_timer(function() {
                 future::plan(future::cluster, workers = workers)
                 run()
               }),
               "sequential" = local_timer(function() {
                 future::plan(future::sequential)
                 run()
               })),
          against = "sequential", rounds = 3L, unit = 1, unit_name = "s")
  future::plan(old)
  parallel::stopCluster(workers)
  cat(sprintf("   same predictions and status on both backends: %s\n", identical_results))
}

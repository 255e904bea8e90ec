# estimator_speed.R: the default estimator's cost against the core's own time
# for the same work, in interleaved rounds of one run.
#
#   R_LIBS=.rlib Rscript bench/R/estimator_speed.R [--rounds=15]
#
# Two comparisons, each timed in rounds that run every variant once, in an
# order that rotates from round to round, on one core:
#   1. fit       predict(lumaris_fit(colSums(BCI)), interval = "confidence"):
#                the default fit with its band at the default multiples,
#      core      the core's own fit and prediction of the same histogram
#                (lumaris::Estimate through its .Call bindings), without
#                R's reading, checking and data frames;
#   2. batch     lumaris_fit_batch() of vegan's 50 BCI plots, bootstrap = 0,
#      core      the core's fit and prediction of every plot, two native
#                calls each.
# It prints the median time of each variant, and the median (and range) of
# the per-round ratios of the R call to its core: the machine is shared, and
# a ratio taken within one round is what compares. Nothing is asserted.

suppressPackageStartupMessages({
  library(lumaris)
  library(optparse)
})
opt <- parse_args(OptionParser(option_list = list(
  make_option("--rounds", type = "integer", default = 15L, help = "interleaved rounds [%default]"),
  make_option("--min-seconds", type = "double", default = 0.2, dest = "min_seconds",
              help = "each variant is repeated until it takes this long in a round [%default]"))))

data("BCI", package = "vegan", envir = environment())
pooled <- colSums(BCI)
plots <- lapply(seq_len(nrow(BCI)), function(i) as.numeric(BCI[i, ]))
names(plots) <- paste0("plot", seq_along(plots))

`%||%` <- function(a, b) if (is.null(a)) b else a

fit_with_band <- function() {
  predict(lumaris_fit(pooled, type = "abundances"), interval = "confidence")
}
batch_lean <- function() {
  suppressWarnings(lumaris_fit_batch(plots, format = "list", type = "abundances", bootstrap = 0L))
}

# The core's work for the two calls: the library's own calls on the same
# histograms and settings (its fit, and for the fit with a band its
# prediction at the default multiples), with R's reading and checking of
# the input, the fit object and the data frames left out. This is the one
# place that reads the package's internals (lumaris:::).
core_work <- function(fit, batch) {
  ns <- asNamespace("lumaris")
  # One native round trip for the fit (lumaris::Estimate through .Call),
  # one for its answers.
  core_fit <- function(f, settings) {
    r <- ns$estimator_fit(f$histogram, settings)
    r$histogram <- f$histogram
    r
  }
  fit_core <- function() {
    r <- core_fit(fit, list(bootstrap = fit$bootstrap$B, seed = fit$bootstrap$seed))
    ns$estimator_predict(r, c(2, 5, 10, 20, 50, 100), "multiples", 0.95, "confidence")
  }
  batch_core <- function() {
    lapply(batch$fits, function(f) {
      ns$estimator_predict(core_fit(f, list(bootstrap = 0)), c(2, 5, 10, 20, 50, 100))
    })
  }
  list(fit = fit_core, resamples = fit$bootstrap$B + fit$resampled$resamples,
       batch = batch_core, batch_calls = 2L * length(batch$fits))
}

fit <- lumaris_fit(pooled, type = "abundances")
batch <- batch_lean()
# Without the internals core_work() reads (another estimator behind the
# API), the two calls are still timed, without their ratios.
core <- tryCatch(core_work(fit, batch), error = function(e) {
  message("core_work() failed (", conditionMessage(e), "): the calls are timed without their core; ",
          "update core_work() for this build")
  NULL
})

# Seconds per call of f, repeated until it takes at least min_seconds.
time_once <- function(f, min_seconds = opt$min_seconds) {
  reps <- 1L
  repeat {
    t <- system.time(for (i in seq_len(reps)) f())[["elapsed"]]
    if (t >= min_seconds || reps >= 2^20) return(t / reps)
    reps <- reps * 2L
  }
}

variants <- list(fit = fit_with_band, fit_core = core$fit, batch = batch_lean,
                 batch_core = core$batch)
variants <- variants[!vapply(variants, is.null, NA)]
for (f in variants) f()  # warm up
times <- matrix(NA_real_, opt$rounds, length(variants), dimnames = list(NULL, names(variants)))
for (r in seq_len(opt$rounds)) {
  order <- ((seq_along(variants) + r - 2L) %% length(variants)) + 1L
  for (k in order) times[r, k] <- time_once(variants[[k]])
}

cpu <- sub("^model name\\s*:\\s*", "", grep("^model name", readLines("/proc/cpuinfo"), value = TRUE)[1])
cat(sprintf("%s; %s; load average %s; %d rounds; %s UTC\n", cpu, R.version.string,
            paste(readLines("/proc/loadavg", warn = FALSE), collapse = ""), opt$rounds,
            format(Sys.time(), "%Y-%m-%d %H:%M", tz = "UTC")))
cat(sprintf("lumaris %s from %s\n\n", utils::packageVersion("lumaris"), dirname(find.package("lumaris"))))
# A variant's median time and a ratio of two variants' per-round times;
# a variant that was not timed prints as "-".
column <- function(name) if (name %in% colnames(times)) times[, name] else NA_real_
line <- function(label, name, unit = 1e3, unit_name = "ms") {
  cat(sprintf("  %-58s %9.3f %s\n", label, unit * stats::median(column(name)), unit_name))
}
ratio <- function(a, b) {
  q <- column(a) / column(b)
  if (anyNA(q)) return("-")
  sprintf("%.2f (rounds %.2f-%.2f)", stats::median(q), min(q), max(q))
}
count <- function(name) if (is.null(core)) NA_integer_ else core[[name]]
cat(sprintf("1. default fit with its band, colSums(BCI) (%d distinct, %d trees; status %s, %s resamples)\n",
            length(pooled[pooled > 0]), sum(pooled), format(fit$status %||% "?"), count("resamples")))
line("predict(lumaris_fit(x), interval = \"confidence\")", "fit")
line(sprintf("core: the library's fit (%s resamples fitted) and prediction", count("resamples")), "fit_core")
cat(sprintf("  ratio fit / core: %s\n\n", ratio("fit", "fit_core")))
cat(sprintf("2. lumaris_fit_batch() of the 50 BCI plots, bootstrap = 0\n"))
line("lumaris_fit_batch(plots, bootstrap = 0)", "batch")
line(sprintf("core: the library's %s fit and predict calls", count("batch_calls")), "batch_core")
cat(sprintf("  per plot: batch %.4f ms, core %.4f ms\n", 1e3 * stats::median(column("batch")) / length(plots),
            1e3 * stats::median(column("batch_core")) / length(plots)))
cat(sprintf("  ratio batch / core: %s\n", ratio("batch", "batch_core")))

# estimate_cost.R: the estimate's cost in two installed versions of the
# package, timed in one run of interleaved rounds.
#
#   Rscript bench/R/estimate_cost.R --before=LIB_A --after=LIB_B [--rounds=9]
#
# LIB_A and LIB_B are R libraries holding one installed lumaris each (for
# example an earlier revision installed with R CMD INSTALL --library=LIB_A).
# Two versions of a package cannot share one R session, so every round
# starts one worker process per version (alternating which goes first);
# a worker loads its package, runs each call once unmeasured, then times
# it over `--reps` repetitions (band_1e5 once) and prints the median. The figures are the
# medians over the rounds of the workers' times and of the per-round
# ratios after / before. The calls:
#   batch0     lumaris_fit_batch() of vegan's 50 BCI plots, bootstrap = 0
#   fit0_1e5   lumaris_fit() of a histogram of 10^5 count classes, bootstrap = 0
#   fit_1e5    the same with the default bootstrap (the band's resamples)
#   band_1e5   that fit and predict(interval = "confidence") at the default
#              multiples
# The histogram of 10^5 classes (counts j from 1 to about 10^7, spread
# evenly in log j, with 1 + 2000 j^-1.5 U items, U uniform; seeded) is made
# once by the driver and read by both workers. Nothing is asserted.

args <- commandArgs(trailingOnly = TRUE)
arg <- function(name, default = NULL) {
  hit <- grep(paste0("^--", name, "="), args, value = TRUE)
  if (length(hit)) sub(paste0("^--", name, "="), "", hit[[1]]) else default
}

CALLS <- c("batch0", "fit0_1e5", "fit_1e5", "band_1e5")

worker <- function(input, reps) {
  suppressPackageStartupMessages(library(lumaris))
  data("BCI", package = "vegan", envir = environment())
  plots <- lapply(seq_len(nrow(BCI)), function(i) as.numeric(BCI[i, ]))
  big <- readRDS(input)
  calls <- list(
    batch0 = function() suppressWarnings(lumaris_fit_batch(plots, format = "list",
                                                           type = "abundances", bootstrap = 0L)),
    fit0_1e5 = function() lumaris_fit(big, bootstrap = 0L),
    fit_1e5 = function() lumaris_fit(big),
    band_1e5 = function() predict(lumaris_fit(big), interval = "confidence"))
  for (name in CALLS) {
    f <- calls[[name]]
    f()
    # The interval at 10^5 classes takes seconds: timed once a round.
    n <- if (name == "band_1e5") 1L else reps
    times <- vapply(seq_len(n), function(i) system.time(f())[["elapsed"]], 0)
    cat(name, median(times), "\n")
  }
}

many_classes <- function(classes) {
  set.seed(100000)
  top <- log(100 * classes)
  j <- numeric(0)
  while (length(j) < classes) {
    j <- unique(c(j, floor(exp(runif(classes) * top))))
  }
  j <- sort(j[seq_len(classes)])
  data.frame(j = j, items = 1 + floor(2000 / j^1.5 * runif(classes)))
}

driver <- function() {
  libs <- c(before = arg("before"), after = arg("after"))
  stopifnot(length(libs) == 2)
  rounds <- as.integer(arg("rounds", "9"))
  reps <- arg("reps", "5")
  input <- tempfile(fileext = ".rds")
  saveRDS(many_classes(100000), input)
  script <- normalizePath(sub("^--file=", "", grep("^--file=", commandArgs(), value = TRUE)))
  rscript <- file.path(R.home("bin"), "Rscript")
  run <- function(lib) {
    out <- system2(rscript, c(script, "--worker", paste0("--input=", input), paste0("--reps=", reps)),
                   stdout = TRUE, env = paste0("R_LIBS=", lib))
    fields <- strsplit(trimws(out), " +")
    setNames(vapply(fields, function(f) as.numeric(f[[2]]), 0), vapply(fields, `[[`, "", 1))
  }
  times <- list(before = list(), after = list())
  for (r in seq_len(rounds)) {
    order <- if (r %% 2) c("before", "after") else c("after", "before")
    for (v in order) times[[v]][[r]] <- run(libs[[v]])
  }
  tb <- do.call(rbind, times$before)
  ta <- do.call(rbind, times$after)
  cat(sprintf("%d interleaved rounds, %s repetitions each; seconds (median over rounds)\n", rounds, reps))
  cat(sprintf("%-10s %12s %12s %10s %20s\n", "call", "before", "after", "ratio", "ratio range"))
  for (name in CALLS) {
    ratio <- ta[, name] / tb[, name]
    cat(sprintf("%-10s %12.4f %12.4f %10.3f %9.3f - %-9.3f\n", name, median(tb[, name]),
                median(ta[, name]), median(ratio), min(ratio), max(ratio)))
  }
}

if ("--worker" %in% args) {
  worker(arg("input"), as.integer(arg("reps", "5")))
} else {
  driver()
}

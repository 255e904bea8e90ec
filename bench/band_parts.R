# The band's parts on the accuracy benchmark's samples, for choosing the
# band's constants (band_calibration.R): per sample and multiple, the
# default fit's estimate, the unweighted parts of its log-scale spread
# (the resamples' spread, the candidates' spread, the observed count's
# relative noise, the unanswered share times log m), the prediction's
# extension noise E((2m - 1) n) - E(m n), and both truths. The samples are
# accuracy.R's (the same design, seeds and splits).
#
#   R_LIBS=.rlib Rscript bench/band_parts.R --cores=8 --out=DIR     # DIR/parts.csv

suppressPackageStartupMessages({
  library(lumaris)
  library(optparse)
})

opt <- parse_args(OptionParser(option_list = list(
  make_option("--cores", type = "integer", default = 1L, help = "samples in parallel [%default]"),
  make_option("--reps", type = "integer", default = 10L, help = "replicates per population, size and split [%default]"),
  make_option("--seed", type = "integer", default = 1L, help = "base of the samples' seeds [%default]"),
  make_option("--out", type = "character", default = "band_parts", help = "directory for parts.csv"))))

script_dir <- local({
  f <- grep("^--file=", commandArgs(FALSE), value = TRUE)
  if (length(f)) dirname(normalizePath(sub("^--file=", "", f[1]))) else "bench"
})
for (f in c("accuracy_populations.R", "accuracy_texts.R", "accuracy_pitman_yor.R", "accuracy_measure.R")) {
  source(file.path(script_dir, "R", f))
}

part_rows <- function(s, id, split) {
  x <- s$x
  n <- sum(x)
  # The benchmark's multiples and, for the running maxima of the band's
  # ends, 40 more evenly spaced in log m (no truth there).
  m <- sort(unique(c(BENCH_MULTIPLES, exp(seq(0, log(100), length.out = 41)))))
  truth <- s$truth[match(m, BENCH_MULTIPLES)]
  realised <- s$realised[match(m, BENCH_MULTIPLES)]
  fit <- tryCatch(suppressWarnings(lumaris_fit(x, type = "abundances")), error = function(e) NULL)
  if (is.null(fit)) return(NULL)
  native <- getFromNamespace("estimator_predict", "lumaris")
  at <- native(fit, m, levels = 0.95, interval = "confidence")
  ext <- native(fit, 2 * m - 1)
  data.frame(split = split, sample = id, family = s$family, population = s$population, n = n,
             S = length(x), multiple = m, truth = truth, realised = realised,
             estimate = at$estimate, lower95 = at$lower[, 1], upper95 = at$upper[, 1],
             resamples = at$spread[, 1], candidates = at$spread[, 2], observed = at$spread[, 3],
             unanswered = at$spread[, 4], extension = ext$estimate - at$estimate,
             resampled = at$resampled, model = at$model, model_weight = at$model_weight,
             sigma = fit$description$sigma, theta = fit$description$theta,
             design_share = fit$description$design_share, f1 = sum(x == 1), f2 = sum(x == 2),
             stringsAsFactors = FALSE)
}

pops <- all_populations()
design <- do.call(rbind, lapply(c("tune", "heldout"), function(s) sample_design(pops, opt$reps, FALSE, s, opt$seed)))
design$id <- seq_len(nrow(design))
res <- parallel::mclapply(seq_len(nrow(design)), function(i) {
  d <- design[i, ]
  part_rows(draw_sample(pops[[d$pop]], d, BENCH_MULTIPLES), d$id, d$split)
}, mc.cores = opt$cores)
dir.create(opt$out, showWarnings = FALSE, recursive = TRUE)
utils::write.csv(do.call(rbind, res), file.path(opt$out, "parts.csv"), row.names = FALSE)
cat("written", file.path(opt$out, "parts.csv"), "\n")

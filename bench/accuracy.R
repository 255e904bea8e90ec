# Accuracy benchmark: the package's default estimate and its bands against an
# exact truth, per population family and pooled, on a tuning and a held-out
# set of replicates. It uses the public API only (lumaris_fit(), predict()),
# so it measures whatever estimator stands behind it.
#
# Run from the repository root with the package installed (bench/README.md
# lists the data packages):
#
#   R_LIBS=.rlib Rscript bench/accuracy.R --quick --cores=8          # about 2 minutes
#   R_LIBS=.rlib Rscript bench/accuracy.R --cores=8 --out=DIR        # and the per-sample CSV files
#   R_LIBS=.rlib Rscript bench/accuracy.R --from=DIR                 # the tables again, from DIR
#   R_LIBS=.rlib Rscript bench/accuracy.R --cores=8 --baseline=DIR   # and the change against DIR
#
# What it measures, per multiple (2, 5, 10, 20, 50, 100) and family:
#   - median absolute and signed relative error of the estimate, beside
#     bootstrap = 0, the peers (Chao 2014, smoothed Good-Toulmin,
#     Efron-Thisted, Pitman-Yor by maximum likelihood, the LP "unseen"
#     estimator: competitors.R) and the best peer per data set;
#   - coverage of the nominal 95 / 80 / 50 % confidence intervals (of the
#     expected count) and, where predict() offers them, prediction
#     intervals (of the count this sample extended shows), and the 95 %
#     intervals' median half-widths as a share of the truth;
#   - the bands' shape on 60 sizes from 1 to 100 times the sample: lower end
#     below the observed distinct count, either end decreasing in the size,
#     a lower-level band not inside a higher-level one, a 50 % band reaching
#     90 % or more as far from the estimate as the 95 % band;
#   - the coverage identity: 1 - coverage against the slope dS/dm of the
#     reported curve (a central difference of predict()'s estimate);
#   - the estimate's dependence on chance: seeds 1-5, and bootstrap = 0.
#   - with --orders, the Hill numbers of orders 1 and 2 (predict(order = ))
#     against their exact truths and Chao et al. (2014)'s extrapolation
#     (bench/R/accuracy_orders.R, competitors_orders.R; orders.csv), and the
#     asymptotes of orders 0, 1 and 2 (lumaris_asymptote()) against the
#     population's own diversity, with their 95 % bands' coverage, beside
#     Chao1 and the classic formulas (bench/R/accuracy_asymptotes.R;
#     asymptotes.csv).
# Populations and truth: bench/R/accuracy_populations.R (with
# accuracy_texts.R and accuracy_pitman_yor.R). The tuning and held-out
# replicates are drawn from disjoint seeds (--split); tune constants on
# "tune" and read the figures on "heldout", or per family with --lofo
# (bench/R/accuracy_lofo.R), over the settings of --candidates.

suppressPackageStartupMessages({
  library(lumaris)
  library(optparse)
})
options(width = 200)

opt <- parse_args(OptionParser(option_list = list(
  make_option("--quick", action = "store_true", default = FALSE,
              help = "fewer sizes and replicates (about 2 minutes on 8 cores)"),
  make_option("--cores", type = "integer", default = 1L,
              help = "samples in parallel; the results do not depend on it [%default]"),
  make_option("--reps", type = "integer", default = NA_integer_,
              help = "replicates per population, size and split [10; 3 with --quick]"),
  make_option("--seed", type = "integer", default = 1L, help = "base of the samples' seeds [%default]"),
  make_option("--split", type = "character", default = "both",
              help = "tune, heldout or both: the replicates measured [%default]"),
  make_option("--out", type = "character", default = "",
              help = "directory for the per-sample CSV files (estimates.csv, samples.csv)"),
  make_option("--from", type = "character", default = "",
              help = "print the tables from the CSV files of an earlier --out=DIR, measuring nothing"),
  make_option("--baseline", type = "character", default = "",
              help = "the CSV files of an earlier --out=DIR to compare with (the same design)"),
  make_option("--markdown", action = "store_true", default = FALSE,
              help = "print the tables as Markdown"),
  make_option("--lofo", action = "store_true", default = FALSE,
              help = "leave-one-family-out: each family's held-out figures under the candidate chosen without it"),
  make_option("--candidates", type = "character", default = "",
              help = "an R file defining `candidates`, named lists of lumaris_fit() arguments [the default call alone]"),
  make_option("--families", type = "character", default = "",
              help = "measure only the families matching this regular expression"),
  make_option("--orders", action = "store_true", default = FALSE,
              help = "also the Hill numbers of orders 1 and 2 against their truths and Chao 2014 (orders.csv), and the asymptotes of orders 0-2 (asymptotes.csv)"))))
options(bench.markdown = opt$markdown)
if (!opt$split %in% c("tune", "heldout", "both")) {
  stop("--split must be tune, heldout or both, not ", opt$split, call. = FALSE)
}
if (is.na(opt$reps)) opt$reps <- if (opt$quick) 3L else 10L
splits <- if (opt$split == "both") c("tune", "heldout") else opt$split

script_dir <- local({
  f <- grep("^--file=", commandArgs(FALSE), value = TRUE)
  if (length(f)) dirname(normalizePath(sub("^--file=", "", f[1]))) else "bench"
})
source(file.path(script_dir, "competitors.R"))
source(file.path(script_dir, "competitors_orders.R"))
for (f in c("accuracy_populations.R", "accuracy_texts.R", "accuracy_pitman_yor.R", "accuracy_measure.R",
           "accuracy_report.R", "accuracy_lofo.R", "accuracy_orders_truth.R", "accuracy_orders.R",
           "accuracy_asymptotes.R")) {
  source(file.path(script_dir, "R", f))
}

if (nzchar(opt$from)) {
  rows <- utils::read.csv(file.path(opt$from, "estimates.csv"), stringsAsFactors = FALSE)
  samples <- utils::read.csv(file.path(opt$from, "samples.csv"), stringsAsFactors = FALSE)
  orders <- if (opt$orders && file.exists(file.path(opt$from, "orders.csv"))) {
    utils::read.csv(file.path(opt$from, "orders.csv"), stringsAsFactors = FALSE)
  }
  asymptotes <- if (opt$orders && file.exists(file.path(opt$from, "asymptotes.csv"))) {
    utils::read.csv(file.path(opt$from, "asymptotes.csv"), stringsAsFactors = FALSE)
  }
  splits <- intersect(splits, unique(samples$split))
  cat(sprintf("lumaris accuracy benchmark, from %s: %d samples\n", opt$from, nrow(samples)))
} else {
  candidates <- list(default = list())
  if (nzchar(opt$candidates)) {
    env <- new.env()
    sys.source(opt$candidates, envir = env)
    candidates <- env$candidates
    if (!is.list(candidates) || !length(candidates) || is.null(names(candidates)) || any(!nzchar(names(candidates)))) {
      stop("--candidates: the file must define `candidates`, a named list of lists of lumaris_fit() arguments",
           call. = FALSE)
    }
  }
  with_prediction <- prediction_offered()
  pops <- all_populations()
  design <- do.call(rbind, lapply(splits, function(s) sample_design(pops, opt$reps, opt$quick, s, opt$seed)))
  # Every sample keeps the seed of its row in the whole design, so a
  # subset of families draws the same samples as the whole run.
  if (nzchar(opt$families)) {
    design <- design[grepl(opt$families, vapply(pops[design$pop], `[[`, "", "family")), ]
    if (!nrow(design)) stop("--families matches no family", call. = FALSE)
  }
  cpu <- grep("^model name", readLines("/proc/cpuinfo", warn = FALSE), value = TRUE)
  commit <- tryCatch(system2("git", c("-C", dirname(script_dir), "rev-parse", "--short", "HEAD"),
                             stdout = TRUE, stderr = FALSE), error = function(e) "?", warning = function(w) "?")
  cat(sprintf("lumaris accuracy benchmark: %d samples of %d families (%s, splits %s); cores = %d; candidates %s; prediction interval %s\nR %s, %s, lumaris %s from %s (checkout %s), %s UTC\n",
              nrow(design), length(unique(vapply(pops[design$pop], `[[`, "", "family"))),
              if (opt$quick) "quick" else "full", paste(splits, collapse = " and "), opt$cores,
              paste(names(candidates), collapse = ", "), if (with_prediction) "measured" else "not offered by predict()",
              getRversion(), if (length(cpu)) sub("^model name\\s*:\\s*", "", cpu[1]) else "unknown CPU",
              utils::packageVersion("lumaris"), dirname(find.package("lumaris")), commit[1],
              format(Sys.time(), "%Y-%m-%d %H:%M", tz = "UTC")))
  design$id <- seq_len(nrow(design))
  started <- Sys.time()
  one <- function(i) {
    d <- design[i, ]
    s <- draw_sample(pops[[d$pop]], d, BENCH_MULTIPLES)
    out <- measure_sample(s, id = d$id, split = d$split, candidates = candidates, with_prediction = with_prediction)
    if (opt$orders && pops[[d$pop]]$kind %in% c("poisson", "pool")) {
      fit <- orders_fit(s)
      out$orders <- order_rows(s, pops[[d$pop]], id = d$id, split = d$split, fit = fit)
      out$asymptotes <- asymptote_rows(s, pops[[d$pop]], id = d$id, split = d$split, fit = fit)
    }
    out
  }
  # Samples in chunks, a few per core, each chunk in one forked worker: a
  # fork per sample would pay the fork's start-up in every fit it times.
  # Every sample has its own seed, so the chunking changes no result.
  chunks <- split(seq_len(nrow(design)), ceiling(seq_len(nrow(design)) / ceiling(nrow(design) / (4L * opt$cores))))
  res <- parallel::mclapply(chunks, function(idx) {
    warm_up()
    lapply(idx, function(i) tryCatch(one(i), error = function(e) e))
  }, mc.cores = opt$cores, mc.preschedule = FALSE)
  res <- unlist(res, recursive = FALSE, use.names = FALSE)
  bad <- vapply(res, function(r) !is.list(r) || inherits(r, "error") || is.null(r$rows), NA)
  if (any(bad)) {
    stop("samples failed: ", paste(which(bad), collapse = ", "), "\n",
         if (inherits(res[[which(bad)[1]]], "error")) conditionMessage(res[[which(bad)[1]]]) else "a worker died",
         call. = FALSE)
  }
  rows <- do.call(rbind, lapply(res, `[[`, "rows"))
  samples <- do.call(rbind, lapply(res, `[[`, "sample"))
  orders <- if (opt$orders) do.call(rbind, lapply(res, `[[`, "orders"))
  asymptotes <- if (opt$orders) do.call(rbind, lapply(res, `[[`, "asymptotes"))
  cat(sprintf("elapsed %.0f s; the default fit took a median %.1f ms per sample\n",
              as.numeric(difftime(Sys.time(), started, units = "secs")), 1e3 * stats::median(samples$fit_seconds)))
  if (nzchar(opt$out)) {
    dir.create(opt$out, showWarnings = FALSE, recursive = TRUE)
    utils::write.csv(rows, file.path(opt$out, "estimates.csv"), row.names = FALSE)
    utils::write.csv(samples, file.path(opt$out, "samples.csv"), row.names = FALSE)
    if (opt$orders) utils::write.csv(orders, file.path(opt$out, "orders.csv"), row.names = FALSE)
    if (opt$orders) utils::write.csv(asymptotes, file.path(opt$out, "asymptotes.csv"), row.names = FALSE)
    cat("per-sample results written to", opt$out, "\n")
  }
}

rows <- add_best_peer(rows)
cat("Tables in %; a cell with ! misses its target. Real samples only at multiples with m n <= N.\n")
for (s in splits) report_split(rows, samples, s)
for (s in splits) report_targets(rows, samples, s)
if (opt$lofo) report_lofo(rows, samples)
if (opt$orders && !is.null(orders)) for (s in splits) report_orders(orders, s)
if (opt$orders && !is.null(asymptotes)) for (s in splits) report_asymptotes(asymptotes, s)
if (nzchar(opt$baseline)) {
  before <- add_best_peer(utils::read.csv(file.path(opt$baseline, "estimates.csv"), stringsAsFactors = FALSE))
  for (s in intersect(splits, unique(before$split))) report_against(rows, before, s, opt$baseline)
}

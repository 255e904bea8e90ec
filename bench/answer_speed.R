# Speed of the default answer against the native searches it makes.
#
#   R_LIBS=.rlib Rscript bench/answer_speed.R [--rounds=15] [--reps=10]
#
# In each round, interleaved, on one core:
#   default      lumaris_fit(zipf_sample) with every default (200 resamples)
#                and predict(interval = "confidence") at the six multiples
#   its searches the native calls (.C of the histogram search) that fit
#                makes: the sample's, then each resample's settings up to
#                the first accepted, with the same histograms
#   lean         lumaris_fit(zipf_sample, bootstrap = 0) and predict()
#   its searches the native calls that one makes
# and prints the median time per call over the rounds and the median of the
# per-round ratios (the machine is shared; ratios from one round are what
# compares).

suppressPackageStartupMessages(library(lumaris))
args <- commandArgs(trailingOnly = TRUE)
opt <- list(rounds = 15L, reps = 10L)
for (a in args) {
  kv <- regmatches(a, regexec("^--([a-z]+)=([0-9]+)$", a))[[1]]
  if (length(kv) != 3L || !kv[2] %in% names(opt)) stop("unknown argument: ", a, call. = FALSE)
  opt[[kv[2]]] <- as.integer(kv[3])
}

x <- zipf_sample
h <- as_histogram(x, type = "abundances")
M <- 100L
fit <- lumaris_fit(h, progress = FALSE)
native <- lumaris:::C_c_continued_fraction_estimate
search <- function(hb, d, m) {
  hh <- c(0, hb)
  size <- min(m, length(hh))
  .C(native, hh, length(hh), d, m, ps_coeffs = double(size), ps_size = integer(1),
     cf_coeffs = double(size), cf_size = integer(1), offset_coeffs = double(min(abs(d), size)),
     diagonal = integer(1), degree = integer(1), is_valid = integer(1), NAOK = TRUE)$is_valid
}
# The searches the fits make, as (histogram, diagonal, largest degree).
settings <- lumaris:::policy_settings(-1L, M, "histogram", TRUE, odd = FALSE)
prefix <- lumaris:::histogram_prefix(h, M)
sample_searches <- lapply(seq_len(nrow(fit$tried)), function(k)
  list(h = prefix, d = fit$tried$diagonal[k], m = fit$tried$max_degree[k]))
draws <- lumaris:::resample_matrix(h, fit$bootstrap$B, fit$bootstrap$seed, M)
resample_searches <- unlist(lapply(seq_len(ncol(draws)), function(b) {
  out <- list()
  for (k in seq_along(settings$diagonal)) {
    out[[k]] <- list(h = draws[, b], d = settings$diagonal[k], m = settings$max_degree[k])
    if (search(draws[, b], settings$diagonal[k], settings$max_degree[k]) == 1L) break
    if (k == 1L && draws[1, b] == 0) break
  }
  out
}), recursive = FALSE)
run_searches <- function(s) for (q in s) search(q$h, q$d, q$m)

cases <- list(
  default = function() predict(lumaris_fit(x, type = "abundances", progress = FALSE),
                               interval = "confidence"),
  default_searches = function() run_searches(c(sample_searches, resample_searches)),
  lean = function() predict(lumaris_fit(x, type = "abundances", bootstrap = 0)),
  lean_searches = function() run_searches(sample_searches)
)
for (f in cases) f()  # warm up
times <- matrix(NA_real_, opt$rounds, length(cases), dimnames = list(NULL, names(cases)))
for (r in seq_len(opt$rounds)) {
  for (name in names(cases)) {
    reps <- if (startsWith(name, "lean")) 20L * opt$reps else opt$reps
    t0 <- proc.time()[["elapsed"]]
    for (i in seq_len(reps)) cases[[name]]()
    times[r, name] <- (proc.time()[["elapsed"]] - t0) / reps
  }
}
cpu <- grep("^model name", readLines("/proc/cpuinfo", warn = FALSE), value = TRUE)
cat(sprintf("zipf_sample (%d distinct, %d observations); R %s, %s; one core, %d rounds\n",
            attr(h, "distinct"), attr(h, "sample_size"), getRversion(),
            if (length(cpu)) sub("^model name\\s*:\\s*", "", cpu[1]) else "unknown CPU", opt$rounds))
cat(sprintf("default fit: status %s, %d resamples, %d native searches; lean fit: %d\n",
            fit$status, fit$bootstrap$B, length(sample_searches) + length(resample_searches),
            length(sample_searches)))
med <- apply(times, 2, stats::median) * 1000
cat(sprintf("  %-18s %8.3f ms\n", names(med), med), sep = "")
cat(sprintf("ratio default / its native searches: %.2f (median of per-round ratios)\n",
            stats::median(times[, "default"] / times[, "default_searches"])))
cat(sprintf("ratio lean / its native searches:    %.2f\n",
            stats::median(times[, "lean"] / times[, "lean_searches"])))

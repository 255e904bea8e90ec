# Bootstrap speed: B resamples of one histogram, each searched by the core at
# diagonal -1 and largest degree 100, on one core; and lumaris_fit(...,
# bootstrap = B) when the installed package has it.
#
#   R_LIBS=/tmp/rlib Rscript bench/speed.R [--B=200] [--times=3]
#
# Two histograms bracket the cost of a search: one whose resamples are
# mostly accepted at degree 8 (the first trial), and one whose resamples are
# mostly rejected at every degree (all 47 trials), for which the fallback
# policy then searches further settings.

suppressPackageStartupMessages(library(lumaris))
opt <- list(B = 200L, times = 3L)
for (a in commandArgs(trailingOnly = TRUE)) {
  kv <- regmatches(a, regexec("^--([A-Za-z]+)=(.*)$", a))[[1]]
  if (length(kv) != 3L || !kv[2] %in% names(opt)) stop("unknown argument: ", a, call. = FALSE)
  opt[[kv[2]]] <- as.integer(kv[3])
}

sample_histogram <- function(p, n, seed) {
  set.seed(seed)
  x <- stats::rpois(length(p), n * p)
  as.double(tabulate(x[x > 0]))
}
zipf <- function(N, a) { p <- seq_len(N)^-a; p / sum(p) }
# The second sample's own search fails at every degree, and about 70% of
# its resamples' searches do.
cases <- list(
  "zipf a=1.0 N=1e5, n=1e4 (accepted early)" = sample_histogram(zipf(1e5, 1), 1e4, 1),
  "zipf a=1.3 N=1e6, n=1e3 (mostly rejected)" = sample_histogram(zipf(1e6, 1.3), 1e3, 18)
)

pad <- function(h, len) c(h, rep(0, max(0L, len - length(h))))
core_bootstrap <- function(h, B) {
  rs <- lumaris:::resample_histograms(as_histogram(h, type = "histogram"), B, seed = 1)
  vapply(rs, function(r) cf_estimate(pad(r, 100L), -1L, 100L)$degree, integer(1))
}
has_bootstrap <- exists("lumaris_fit", where = asNamespace("lumaris"), inherits = FALSE) &&
  "bootstrap" %in% names(formals(get("lumaris_fit", asNamespace("lumaris"))))

cat(sprintf("B = %d, best of %d runs, one core; R %s; %s\n", opt$B, opt$times, getRversion(),
            sub("^model name\\s*:\\s*", "",
                grep("^model name", readLines("/proc/cpuinfo"), value = TRUE)[1])))
for (name in names(cases)) {
  h <- cases[[name]]
  # A function, not an expression: a promise would be evaluated only once.
  best <- function(f) min(replicate(opt$times, system.time(f())[["elapsed"]]))
  t_res <- best(function() lumaris:::resample_histograms(as_histogram(h, type = "histogram"), opt$B, seed = 1))
  degrees <- core_bootstrap(h, opt$B)
  t_core <- best(function() core_bootstrap(h, opt$B))
  line <- sprintf("%-42s J = %5d  resample %.3f s  resample + core d-1 M100 %.2f s (%d%% accepted)",
                  name, length(h), t_res, t_core, round(100 * mean(degrees > 0)))
  if (has_bootstrap) {
    t_fit <- best(function() lumaris_fit(h, type = "histogram", bootstrap = opt$B,
                                         seed = 1, progress = FALSE, cores = 1L))
    line <- paste0(line, sprintf("  lumaris_fit(bootstrap) %.2f s", t_fit))
  }
  cat(line, "\n")
}

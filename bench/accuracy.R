# Accuracy benchmark: the package's default answer and its band against an
# exact truth, beside three published estimators, per population family.
#
# Run from the repository root, with the package installed (see
# bench/README.md for the requirements):
#
#   R_LIBS=.rlib Rscript bench/accuracy.R --quick --cores=15   # about 100 samples
#   R_LIBS=.rlib Rscript bench/accuracy.R --cores=15           # about 500 samples
#
# Options: --quick, --cores=N (samples in parallel; the results do not
# depend on it), --reps=N (replicates per population and size), --seed=N,
# --out=DIR (per-sample CSV files for further study).
#
# Populations and truth.
#   Simulated: relative abundances p_i (Zipf p_i ~ i^-a: heavy-tailed;
#   lognormal p_i ~ exp(s Z_i): light-tailed), with N = 10^6 items
#   (effectively infinite: far from exhausted at 100 times the largest
#   sample) or N = 2,000 (finite: nearly exhausted within the horizon).
#   Sampling is Poisson, X_i ~ Poisson(n p_i), so the expected distinct
#   count at m times the observed size n_obs is exactly
#     sum_i 1 - exp(-m n_obs p_i).
#   Real: abundance data from Debian's R packages: vegan's BCI (trees of
#   225 species on the 50-ha plot, the 50 subplots pooled) and mite (35
#   oribatid mite species in 70 soil cores, pooled), and the word counts of
#   each of Jane Austen's six novels (janeaustenr). vegan's dune holds
#   cover classes, not counts, and is left out. Each full data set of N
#   individuals with counts c_i is subsampled without replacement at 1%, 5%
#   and 10%; the truth at size s <= N is its exact rarefaction
#     sum_i 1 - C(N - c_i, s) / C(N, s)   (through lchoose()),
#   and multiples with m n > N have no truth and are left out.
#
# Methods at m = 2, 5, 10, 20, 50, 100:
#   lumaris default   lumaris_fit(x) with every default, its 95% band
#   no resamples      lumaris_fit(x, bootstrap = 0, odd_degrees = TRUE): the
#                     previous default's single-fit steps (odd degrees last);
#                     where they find nothing, the model answers
#   Chao 2014, SGT    bench/competitors.R, from the published formulas
#   Pitman-Yor        the ML fit the package makes (R/pitman_yor.R, written
#                     from Favaro et al. 2009)
# and, from the parts of each default fit, the alternatives the answer
# policy chose between (single fit, resamples' median, ...).

suppressPackageStartupMessages(library(lumaris))
options(width = 220)

args <- commandArgs(trailingOnly = TRUE)
opt <- list(quick = FALSE, cores = 1L, reps = NA_integer_, seed = 1L, out = "")
for (a in args) {
  if (a == "--quick") { opt$quick <- TRUE; next }
  kv <- regmatches(a, regexec("^--([a-z]+)=(.*)$", a))[[1]]
  if (length(kv) != 3L || !kv[2] %in% names(opt)) stop("unknown argument: ", a, call. = FALSE)
  opt[[kv[2]]] <- if (kv[2] == "out") kv[3] else as.integer(kv[3])
}
if (is.na(opt$reps)) opt$reps <- if (opt$quick) 2L else 10L

script_dir <- local({
  f <- grep("^--file=", commandArgs(FALSE), value = TRUE)
  if (length(f)) dirname(normalizePath(sub("^--file=", "", f[1]))) else "bench"
})
source(file.path(script_dir, "competitors.R"))

multiples <- c(2, 5, 10, 20, 50, 100)
level <- 0.95

# ---- populations -----------------------------------------------------------

seeded <- function(seed, expr) withr::with_seed(seed, expr)
zipf <- function(N, a) { p <- seq_len(N)^-a; p / sum(p) }
lognormal <- function(N, s, seed) { p <- seeded(seed, exp(s * stats::rnorm(N))); p / sum(p) }

simulated <- list(
  list(name = "zipf a=0.9 N=1e6", family = "heavy, infinite", p = zipf(1e6, 0.9)),
  list(name = "zipf a=1.2 N=1e6", family = "heavy, infinite", p = zipf(1e6, 1.2)),
  list(name = "zipf a=1.0 N=2000", family = "heavy, finite", p = zipf(2000, 1.0)),
  list(name = "zipf a=1.5 N=2000", family = "heavy, finite", p = zipf(2000, 1.5)),
  list(name = "lnorm s=1 N=1e6", family = "light, infinite", p = lognormal(1e6, 1, 101)),
  list(name = "lnorm s=1.5 N=1e6", family = "light, infinite", p = lognormal(1e6, 1.5, 102)),
  list(name = "lnorm s=1 N=2000", family = "light, finite", p = lognormal(2000, 1, 103)),
  list(name = "lnorm s=2 N=2000", family = "light, finite", p = lognormal(2000, 2, 104))
)
sim_sizes <- if (opt$quick) c(1e3, 1e4) else c(1e3, 3e3, 1e4)

real <- local({
  d <- new.env()
  utils::data("BCI", "mite", package = "vegan", envir = d)
  out <- list(list(name = "BCI trees", family = "real: trees (BCI)", counts = colSums(d$BCI)),
              list(name = "mite", family = "real: mites", counts = colSums(d$mite)))
  if (requireNamespace("janeaustenr", quietly = TRUE)) {
    books <- janeaustenr::austen_books()
    for (b in levels(books$book)) {
      words <- unlist(strsplit(tolower(books$text[books$book == b]), "[^a-z']+"))
      words <- words[nzchar(words)]
      out[[length(out) + 1L]] <- list(name = b, family = "real: words (Austen)",
                                      counts = as.vector(table(words)))
    }
  }
  out
})
fractions <- c(0.01, 0.05, 0.10)

design <- rbind(
  do.call(rbind, lapply(seq_along(simulated), function(k) expand.grid(
    kind = "sim", pop = k, size = sim_sizes, rep = seq_len(opt$reps), stringsAsFactors = FALSE))),
  do.call(rbind, lapply(seq_along(real), function(k) expand.grid(
    kind = "real", pop = k, size = fractions,
    rep = seq_len(if (grepl("words", real[[k]]$family)) max(1L, opt$reps %/% 2L) else opt$reps),
    stringsAsFactors = FALSE))))
design$seed <- opt$seed * 100000L + seq_len(nrow(design))

# ---- one sample --------------------------------------------------------------

draw_sample <- function(d) {
  if (d$kind == "sim") {
    pop <- simulated[[d$pop]]
    x <- seeded(d$seed, stats::rpois(length(pop$p), d$size * pop$p))
    x <- x[x > 0]
    n <- sum(x)
    truth <- vapply(multiples * n, function(s) sum(-expm1(-s * pop$p)), double(1))
    return(list(name = pop$name, family = pop$family, x = x, truth = truth))
  }
  pop <- real[[d$pop]]
  c_i <- pop$counts[pop$counts > 0]
  N <- sum(c_i)
  n <- round(d$size * N)
  items <- seeded(d$seed, sample.int(N, n))
  x <- tabulate(findInterval(items - 1, cumsum(c(0, c_i))), length(c_i))
  x <- x[x > 0]
  lc <- lchoose(N, multiples * n)
  truth <- vapply(seq_along(multiples), function(k) {
    s <- multiples[k] * n
    if (s > N) return(NA_real_)
    sum(-expm1(lchoose(N - c_i, s) - lc[k]))
  }, double(1))
  list(name = paste(pop$name, sprintf("%g%%", 100 * d$size)), family = pop$family, x = x,
       truth = truth)
}

run_sample <- function(i) {
  d <- design[i, ]
  s <- draw_sample(d)
  h <- as_histogram(s$x, type = "abundances")
  hd <- lumaris:::histogram_prefix(h, lumaris:::histogram_largest(h))
  S <- attr(h, "distinct")
  na <- rep(NA_real_, length(multiples))
  warned <- character(0)
  fit <- withCallingHandlers(lumaris_fit(h, progress = FALSE),
                             warning = function(w) {
                               warned <<- c(warned, class(w)[1])
                               invokeRestart("muffleWarning")
                             })
  p <- suppressWarnings(predict(fit, multiples = multiples, interval = "confidence"))
  single <- if (isTRUE(fit$approximant$is_valid))
    lumaris:::approximant_distinct(fit$approximant, S, multiples) else na
  q <- lumaris:::bootstrap_quantiles(fit$bootstrap, S, multiples, c(0.025, 0.5, 0.975))
  py <- S + lumaris:::pitman_yor_new_items(fit$pitman_yor, multiples - 1)
  base <- lumaris:::answer_base(fit, multiples)
  # The previous default's steps: the single fit without resamples, odd
  # degrees last.
  old <- suppressWarnings(lumaris_fit(h, bootstrap = 0, odd_degrees = TRUE))
  old_est <- suppressWarnings(predict(old, multiples = multiples)$estimate)
  rows <- data.frame(
    sample = i, population = s$name, family = s$family, multiple = multiples, truth = s$truth,
    n = sum(s$x), S = S, h1 = hd[1], status = fit$status,
    flags = paste(fit$flags, collapse = "+"), warned = paste(unique(warned), collapse = "+"),
    levelling = fit$levelling %||% NA_real_, share = fit$bootstrap$share,
    sigma = fit$pitman_yor$sigma %||% NA_real_,
    default = p$estimate, lower = p$lower, upper = p$upper, base = base, old = old_est,
    single = single, median = q[2, ], q_lo = q[1, ], q_hi = q[3, ],
    V = fit$bootstrap$variance_observed, py = py,
    chao = chao2014_distinct(hd, multiples), sgt = sgt_distinct(hd, multiples),
    stringsAsFactors = FALSE)
  rows
}
`%||%` <- function(a, b) if (is.null(a)) b else a

# ---- run ---------------------------------------------------------------------

cpu <- grep("^model name", readLines("/proc/cpuinfo", warn = FALSE), value = TRUE)
cat(sprintf("lumaris accuracy benchmark: %d samples (%s); cores = %d\nR %s, %s, lumaris %s (checkout %s)\n",
            nrow(design), if (opt$quick) "quick" else "full", opt$cores, getRversion(),
            if (length(cpu)) sub("^model name\\s*:\\s*", "", cpu[1]) else "unknown CPU",
            utils::packageVersion("lumaris"),
            tryCatch(system2("git", c("-C", dirname(script_dir), "rev-parse", "--short", "HEAD"),
                             stdout = TRUE, stderr = FALSE), error = function(e) "?")))
started <- Sys.time()
res <- parallel::mclapply(seq_len(nrow(design)), run_sample, mc.cores = opt$cores,
                          mc.preschedule = FALSE)
bad <- vapply(res, inherits, NA, "try-error")
if (any(bad)) stop("samples failed: ", paste(which(bad), collapse = ", "), "\n", res[[which(bad)[1]]])
rows <- do.call(rbind, res)
rows <- rows[is.finite(rows$truth), ]
cat(sprintf("elapsed %.0f s\n", as.numeric(difftime(Sys.time(), started, units = "secs"))))

# ---- alternatives from the parts of each fit ------------------------------------
# What the answer policy chose between, computed from the same fits:
#   single      the single fit alone (even degrees), NA where it has none
#   single+med  the single fit, the resamples' median where it has none
#   median      the resamples' median everywhere it exists
rows$single_med <- ifelse(is.finite(rows$single), rows$single, rows$median)
rows$flagged <- nzchar(rows$flags)

rel <- function(e, t) (e - t) / t
fmt <- function(x) ifelse(is.na(x), "    -", sprintf("%5.1f", 100 * x))

summarise <- function(r, est, lower = NULL, upper = NULL) {
  by_m <- lapply(multiples, function(m) {
    x <- r[r$multiple == m, ]
    e <- x[[est]]
    ok <- is.finite(e)
    out <- c(abs = stats::median(abs(rel(e[ok], x$truth[ok]))),
             signed = stats::median(rel(e[ok], x$truth[ok])))
    cover <- inside <- NA_real_
    if (!is.null(lower)) {
      b <- is.finite(x[[lower]]) & is.finite(x[[upper]])
      cover <- mean(x[[lower]][b] <= x$truth[b] & x$truth[b] <= x[[upper]][b])
      inside <- mean(x[[lower]][b & ok] <= e[b & ok] & e[b & ok] <= x[[upper]][b & ok])
    }
    c(out, cover = cover, inside = inside)
  })
  m <- do.call(cbind, by_m)
  answered <- mean(tapply(is.finite(r[[est]]), r$sample, all))
  c(n = length(unique(r$sample)), answered = fmt(answered),
    stats::setNames(fmt(m["abs", ]), paste0("err", multiples)),
    stats::setNames(fmt(m["signed", ]), paste0("bias", multiples)),
    stats::setNames(fmt(m["cover", ]), paste0("cov", multiples)),
    inside = fmt(if (all(is.na(m["inside", ]))) NA else min(m["inside", ], na.rm = TRUE)))
}

table_of <- function(r, methods) {
  out <- do.call(rbind, lapply(names(methods), function(name) {
    m <- methods[[name]]
    c(method = name, do.call(summarise, c(list(r, m[1]), as.list(m[-1]))))
  }))
  as.data.frame(out, stringsAsFactors = FALSE)
}

methods <- list("lumaris default" = c("default", "lower", "upper"),
                "no resamples, odd" = "old", "Chao 2014" = "chao",
                "SGT 2016" = "sgt", "Pitman-Yor ML" = "py")
alternatives <- list("single fit" = "single", "single, else median" = "single_med",
                     "resamples' median" = "median", "status's curve" = "base",
                     "lumaris default" = "default")

cat("\nColumns: n samples; answered %; err = median |relative error| %; bias = median signed relative error %;",
    "cov = 95% band coverage %; inside = least share (%) over multiples of estimates inside their band.",
    "Multiples 2, 5, 10, 20, 50, 100; real samples only where m n <= N.\n")
cat("\n== All samples\n")
print(table_of(rows, methods), row.names = FALSE)
for (fam in unique(rows$family)) {
  cat(sprintf("\n== %s\n", fam))
  print(table_of(rows[rows$family == fam, ], methods), row.names = FALSE)
}

cat("\n== The choices of the answer policy, on the same fits\n")
print(table_of(rows, alternatives), row.names = FALSE)
fl <- rows[rows$flagged, ]
if (nrow(fl)) {
  for (f in unique(fl$flags)) {
    x <- fl[fl$flags == f, ]
    cat(sprintf("\n-- on the %d samples whose single fit is flagged %s\n", length(unique(x$sample)), f))
    print(table_of(x, alternatives[1:3]), row.names = FALSE)
  }
}
cat("\n== Where the truth falls outside the default's band, by status (sample-multiples)\n")
banded <- rows[is.finite(rows$lower) & is.finite(rows$upper), ]
side <- factor(ifelse(banded$truth < banded$lower, "below", ifelse(banded$truth > banded$upper, "above", "inside")),
               levels = c("below", "inside", "above"))
print(table(status = banded$status, side))
cat("\n== Status of the default fits\n")
print(table(rows$status[rows$multiple == 2]))
cat("\n== Warnings of the default fits\n")
print(table(rows$warned[rows$multiple == 2]))

if (nzchar(opt$out)) {
  dir.create(opt$out, showWarnings = FALSE, recursive = TRUE)
  utils::write.csv(rows, file.path(opt$out, "estimates.csv"), row.names = FALSE)
  cat("\nper-sample results written to", opt$out, "\n")
}

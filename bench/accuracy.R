# Accuracy benchmark: the package's distinct-count extrapolations against
# the exact truth on simulated populations.
#
# Run from the repository root, with the package installed:
#
#   R CMD INSTALL -l /tmp/rlib .
#   R_LIBS=/tmp/rlib Rscript bench/accuracy.R                  # quick: 90 samples, B = 50
#   R_LIBS=/tmp/rlib Rscript bench/accuracy.R --reps=50 --B=200 --cores=8   # full: 1500
#
# Options (all optional, --name=value):
#   --reps=3       seeded replicate samples per population and sample size
#   --B=50         bootstrap resamples (0 leaves the bootstrap out)
#   --cores=1      samples run in parallel with parallel::mclapply; the
#                  results do not depend on it (every sample has its seed)
#   --sizes=1e3,3e3,1e4,3e4,1e5   nominal sample sizes n
#   --seed=1       base of the per-sample seeds
#   --out=DIR      also write the per-sample results as CSV files to DIR
#
# Model. A population of N items with relative abundances p_i (Zipf:
# p_i ~ i^-a; lognormal: p_i ~ exp(sigma Z_i) with Z_i drawn once from a
# fixed seed). Sampling is Poisson: item i is seen X_i ~ Poisson(n p_i)
# times, independently, so the sample size sum(X_i) is itself random. The
# truth at m times the observed sample size n_obs is then exact:
#
#   E[distinct at m n_obs] = sum_i 1 - exp(-m n_obs p_i).
#
# Methods compared at m = 2, 5, 10, 20, 50, 100:
#   core d0 / core d-1   cf_estimate() at diagonal 0 / -1, max_degree 100 (the
#                        histogram padded with its zero counts to 100 entries)
#   fit (fallback)       lumaris_fit() with its fallback policy
#   fit + bootstrap      lumaris_fit(..., bootstrap = B): the fit, or the
#                        resamples' median where the policy finds nothing;
#                        its 95% band
#   bootstrap median     the resamples' median everywhere (predict(center =
#                        "median")), same band
#   Chao 2014, SGT       competitors from bench/competitors.R
# The table gives the share of samples with an estimate, the median absolute
# relative error |estimate - truth| / truth over the samples with one, and
# the share of 95% bands that contain the truth. A second table repeats the
# errors on the samples where "core d-1" succeeds, and a last part measures
# the facts the fallback policy rests on.

suppressPackageStartupMessages(library(lumaris))
options(width = 200)

# ---- options -------------------------------------------------------------

defaults <- list(reps = "3", B = "50", cores = "1", sizes = "1e3,3e3,1e4,3e4,1e5",
                 seed = "1", out = "")
args <- commandArgs(trailingOnly = TRUE)
for (a in args) {
  kv <- regmatches(a, regexec("^--([A-Za-z]+)=(.*)$", a))[[1]]
  if (length(kv) != 3L || !kv[2] %in% names(defaults)) {
    stop("unknown argument: ", a, call. = FALSE)
  }
  defaults[[kv[2]]] <- kv[3]
}
opt <- list(reps = as.integer(defaults$reps), B = as.integer(defaults$B),
            cores = as.integer(defaults$cores),
            sizes = as.numeric(strsplit(defaults$sizes, ",")[[1]]),
            seed = as.integer(defaults$seed), out = defaults$out)

script_dir <- local({
  file_arg <- grep("^--file=", commandArgs(FALSE), value = TRUE)
  if (length(file_arg)) dirname(normalizePath(sub("^--file=", "", file_arg[1]))) else "bench"
})
source(file.path(script_dir, "competitors.R"))

multiples <- c(2, 5, 10, 20, 50, 100)
level <- 0.95
max_degree <- 100L

# ---- populations ---------------------------------------------------------

zipf <- function(N, a) {
  p <- seq_len(N)^-a
  p / sum(p)
}
lognormal <- function(N, sigma, seed) {
  p <- withr_seed(seed, exp(sigma * stats::rnorm(N)))
  p / sum(p)
}
# Evaluates expr with its own seed and leaves the session's stream alone.
withr_seed <- function(seed, expr) {
  old <- get0(".Random.seed", envir = globalenv(), inherits = FALSE)
  on.exit(if (is.null(old)) rm(".Random.seed", envir = globalenv())
          else assign(".Random.seed", old, envir = globalenv()))
  set.seed(seed)
  expr
}

populations <- list(
  "zipf a=0.8 N=1e6" = zipf(1e6, 0.8),
  "zipf a=1.0 N=1e5" = zipf(1e5, 1.0),
  "zipf a=1.3 N=1e6" = zipf(1e6, 1.3),
  "lnorm s=1 N=1e5" = lognormal(1e5, 1, seed = 101),
  "lnorm s=1.5 N=1e6" = lognormal(1e6, 1.5, seed = 103),
  "lnorm s=2 N=1e6" = lognormal(1e6, 2, seed = 102)
)

truth_at <- function(p, size) {
  vapply(size, function(s) sum(-expm1(-s * p)), double(1))
}

design <- expand.grid(rep = seq_len(opt$reps), size = opt$sizes,
                      population = names(populations), stringsAsFactors = FALSE)
design <- design[, c("population", "size", "rep")]
design$seed <- opt$seed * 1000000L +
  match(design$population, names(populations)) * 100000L +
  match(design$size, opt$sizes) * 1000L + design$rep

# ---- one sample ----------------------------------------------------------

pad <- function(h, len) c(h, rep(0, max(0L, len - length(h))))

core_curve <- function(h, diagonal, max_degree, s_obs) {
  est <- cf_estimate(pad(h, max_degree), diagonal = diagonal, max_degree = max_degree)
  list(valid = est$is_valid, degree = est$degree,
       estimate = if (est$is_valid)
         lumaris:::approximant_distinct(est, s_obs, multiples) else rep(NA_real_, length(multiples)))
}

`%||%` <- function(a, b) if (is.null(a)) b else a

quietly <- function(expr) {
  tryCatch(suppressWarnings(expr), error = function(e) e)
}

has_fit <- exists("lumaris_fit", where = asNamespace("lumaris"), inherits = FALSE)
has_bootstrap <- has_fit &&
  "bootstrap" %in% names(formals(get("lumaris_fit", asNamespace("lumaris")))) &&
  opt$B > 0L

# The package's estimate at the multiples: the fit (with bootstrap = B, the
# fit or, where the policy found nothing, the resamples' median), the
# resamples' median everywhere (predict(center = "median")), and the band.
package_fit <- function(h, bootstrap = 0L, seed = NULL) {
  lumaris_fit <- get("lumaris_fit", asNamespace("lumaris"))
  na <- rep(NA_real_, length(multiples))
  out <- list(estimate = na, median = na, lower = na, upper = na, status = "none")
  fit <- quietly(if (bootstrap > 0L)
    lumaris_fit(h, type = "histogram", bootstrap = bootstrap, seed = seed,
                level = level, progress = FALSE)
  else lumaris_fit(h, type = "histogram"))
  if (inherits(fit, "error")) {
    out$status <- class(fit)[1]
    return(out)
  }
  out$status <- fit$status
  pr <- quietly(stats::predict(fit, multiples = multiples))
  if (!inherits(pr, "error")) out$estimate <- pr$estimate
  if (bootstrap > 0L) {
    band <- quietly(stats::predict(fit, multiples = multiples, interval = "confidence",
                                   level = level))
    if (!inherits(band, "error")) {
      out$lower <- band$lower
      out$upper <- band$upper
    }
    if (has_center) {
      med <- quietly(stats::predict(fit, multiples = multiples, center = "median"))
      if (!inherits(med, "error")) out$median <- med$estimate
    }
  }
  out
}
has_center <- has_fit &&
  "center" %in% names(formals(utils::getS3method("predict", "lumaris_fit",
                                                 envir = asNamespace("lumaris"),
                                                 optional = TRUE) %||% function() NULL))

# Bench-side reproduction of the issue's composite (observed count without
# singletons, diagonal -1 at degree 100, then 6, then 4), used by the facts
# part only; the package's own policy is measured through lumaris_fit().
chain_curve <- function(h, s_obs) {
  if (length(h) == 0L || h[1] == 0) {
    return(list(valid = TRUE, step = "observed", estimate = rep(s_obs, length(multiples))))
  }
  for (m in c(100L, 6L, 4L)) {
    r <- core_curve(h, -1L, m, s_obs)
    if (r$valid) return(list(valid = TRUE, step = paste0("M", m), estimate = r$estimate))
  }
  list(valid = FALSE, step = "none", estimate = rep(NA_real_, length(multiples)))
}

run_sample <- function(i) {
  d <- design[i, ]
  p <- populations[[d$population]]
  x <- withr_seed(d$seed, stats::rpois(length(p), d$size * p))
  x <- x[x > 0]
  h <- as.double(tabulate(x))
  n_obs <- sum(x)
  s_obs <- length(x)
  truth <- truth_at(p, multiples * n_obs)

  rows <- list()
  add <- function(method, estimate, lower = NA_real_, upper = NA_real_, status = NA) {
    rows[[length(rows) + 1L]] <<- data.frame(
      sample = i, population = d$population, size = d$size, rep = d$rep,
      method = method, multiple = multiples, truth = truth, estimate = estimate,
      lower = lower, upper = upper, status = as.character(status),
      stringsAsFactors = FALSE)
  }

  c0 <- core_curve(h, 0L, max_degree, s_obs)
  c1 <- core_curve(h, -1L, max_degree, s_obs)
  add("core d0 M100", c0$estimate, status = c0$degree)
  add("core d-1 M100", c1$estimate, status = c1$degree)
  if (has_fit) {
    f <- package_fit(h)
    add("fit (fallback)", f$estimate, status = f$status)
  }
  if (has_bootstrap) {
    b <- package_fit(h, bootstrap = opt$B, seed = d$seed)
    add(sprintf("fit + bootstrap B=%d", opt$B), b$estimate, b$lower, b$upper, b$status)
    if (has_center) {
      add(sprintf("bootstrap median B=%d", opt$B), b$median, b$lower, b$upper, b$status)
    }
  }
  add("Chao 2014", chao2014_distinct(h, multiples))
  add("SGT 2016", sgt_distinct(h, multiples))

  # Facts: each setting's success and curve on this sample.
  facts <- list()
  fact <- function(setting, r) {
    facts[[length(facts) + 1L]] <<- data.frame(
      sample = i, population = d$population, size = d$size, setting = setting,
      valid = r$valid, degree = if (is.null(r$degree)) NA_integer_ else r$degree,
      multiple = multiples, truth = truth, estimate = r$estimate,
      stringsAsFactors = FALSE)
  }
  fact("d0 M100", c0)
  fact("d-1 M100", c1)
  for (s in list(c(0L, 99L), c(-1L, 99L), c(-1L, 50L), c(0L, 6L), c(-1L, 6L),
                 c(0L, 4L), c(-1L, 4L), c(-1L, 5L), c(-1L, 3L))) {
    fact(sprintf("d%d M%d", s[1], s[2]), core_curve(h, s[1], s[2], s_obs))
  }
  # The largest degree the histogram itself allows, made even: M = 100 on
  # the histogram padded with its zero counts tries every degree this one
  # tries, and more when J < 100.
  m_own <- min(max_degree, length(h))
  if (m_own > 3L && m_own %% 2L == 1L) m_own <- m_own - 1L
  fact("d-1 M=J", if (m_own >= 3L) core_curve(h[seq_len(m_own)], -1L, m_own, s_obs)
                  else list(valid = FALSE, degree = 0L, estimate = rep(NA_real_, length(multiples))))
  # The degree found with M = 100 is found again, identically, with M set
  # to that degree: the candidates are prefixes of one construction.
  same_prefix <- NA
  if (c1$valid) {
    a <- cf_estimate(pad(h, max_degree), -1L, max_degree)
    b <- cf_estimate(pad(h, c1$degree), -1L, c1$degree)
    same_prefix <- identical(a$cf_coeffs, b$cf_coeffs) &&
      identical(a$offset_coeffs, b$offset_coeffs) && a$degree == b$degree
  }
  # Diagonals 0 and -1 accepting the same degree give the same function.
  diag_gap <- NA_real_
  if (c0$valid && c1$valid && c0$degree == c1$degree) {
    diag_gap <- max(abs(c0$estimate - c1$estimate) / c1$estimate)
  }
  # No singletons: the same sample with h[1] set to 0.
  h_no1 <- h
  h_no1[1] <- 0
  no1 <- vapply(list(c(0L, 100L), c(-1L, 100L), c(-1L, 99L), c(-1L, 6L), c(-1L, 4L)),
                function(s) core_curve(h_no1, s[1], s[2], sum(h_no1))$valid, logical(1))
  # Bench-side composite and bootstrap (resample_histograms() and the core).
  ch <- chain_curve(h, s_obs)
  boot <- NULL
  if (opt$B > 0L) {
    rs <- lumaris:::resample_histograms(h, opt$B, seed = d$seed)
    curves <- vapply(rs, function(r) chain_curve(r, s_obs)$estimate,
                     double(length(multiples)))
    ok <- colSums(is.na(curves)) == 0
    if (any(ok)) {
      cv <- curves[, ok, drop = FALSE]
      med <- apply(cv, 1, stats::median)
      lo <- apply(cv, 1, stats::quantile, (1 - level) / 2, names = FALSE)
      hi <- apply(cv, 1, stats::quantile, (1 + level) / 2, names = FALSE)
      # Widened by Var(S_obs) = E[S(2n)] - E[S(n)] (Poisson sampling), taken
      # from the median curve at 2x, added in quadrature to each side.
      z <- stats::qnorm((1 + level) / 2)
      v <- max(med[1] - s_obs, 0)
      boot <- data.frame(sample = i, multiple = multiples, truth = truth,
                         share = mean(ok), median = med, lower = lo, upper = hi,
                         wlower = med - sqrt((med - lo)^2 + z^2 * v),
                         wupper = med + sqrt((hi - med)^2 + z^2 * v))
    } else {
      boot <- data.frame(sample = i, multiple = multiples, truth = truth, share = 0,
                         median = NA_real_, lower = NA_real_, upper = NA_real_,
                         wlower = NA_real_, wupper = NA_real_)
    }
  }
  list(rows = do.call(rbind, rows), facts = do.call(rbind, facts),
       info = data.frame(sample = i, population = d$population, size = d$size,
                         rep = d$rep, n_obs = n_obs, s_obs = s_obs, J = length(h),
                         h1 = h[1], same_prefix = same_prefix, diag_gap = diag_gap,
                         no1_d0_M100 = no1[1], no1_d1_M100 = no1[2], no1_d1_M99 = no1[3],
                         no1_d1_M6 = no1[4], no1_d1_M4 = no1[5], chain = ch$step,
                         stringsAsFactors = FALSE),
       chain = data.frame(sample = i, multiple = multiples, truth = truth,
                          estimate = ch$estimate),
       boot = boot)
}

# ---- run -----------------------------------------------------------------

cat(sprintf("lumaris accuracy benchmark: %d populations x %d sizes x %d replicates = %d samples; B = %d; cores = %d\n",
            length(populations), length(opt$sizes), opt$reps, nrow(design), opt$B, opt$cores))
cpu <- grep("^model name", readLines("/proc/cpuinfo", warn = FALSE), value = TRUE)
cat(sprintf("R %s on %s, %s (%d logical cores); lumaris %s (checkout at %s); lumaris_fit(): %s; bootstrap: %s\n",
            getRversion(), utils::sessionInfo()$running,
            if (length(cpu)) sub("^model name\\s*:\\s*", "", cpu[1]) else "unknown CPU",
            parallel::detectCores(), utils::packageVersion("lumaris"),
            tryCatch(system2("git", c("-C", dirname(script_dir), "rev-parse", "--short", "HEAD"),
                             stdout = TRUE, stderr = FALSE), error = function(e) "?"),
            if (has_fit) "present" else "absent", if (has_bootstrap) "present" else "absent"))
started <- Sys.time()
res <- if (opt$cores > 1L) {
  parallel::mclapply(seq_len(nrow(design)), run_sample, mc.cores = opt$cores,
                     mc.preschedule = FALSE)
} else {
  lapply(seq_len(nrow(design)), run_sample)
}
failed <- vapply(res, inherits, logical(1), "try-error")
if (any(failed)) stop("samples failed: ", paste(which(failed), collapse = ", "), "\n",
                      res[[which(failed)[1]]])
elapsed <- as.numeric(difftime(Sys.time(), started, units = "secs"))
pick <- function(name) do.call(rbind, lapply(res, `[[`, name))
rows <- pick("rows")
facts <- pick("facts")
info <- pick("info")
chain <- pick("chain")
boot <- if (opt$B > 0L) pick("boot") else NULL
cat(sprintf("elapsed %.1f s\n", elapsed))

# ---- tables --------------------------------------------------------------

rel_err <- function(est, truth) abs(est - truth) / truth
fmt_pct <- function(x) ifelse(is.na(x), "   -", sprintf("%5.1f", 100 * x))

accuracy_table <- function(rows, samples = NULL) {
  if (!is.null(samples)) rows <- rows[rows$sample %in% samples, ]
  methods <- unique(rows$method)
  out <- lapply(methods, function(m) {
    r <- rows[rows$method == m, ]
    have <- tapply(is.finite(r$estimate), r$sample, all)
    err <- vapply(multiples, function(k) {
      x <- r[r$multiple == k & is.finite(r$estimate), ]
      if (nrow(x)) stats::median(rel_err(x$estimate, x$truth)) else NA_real_
    }, double(1))
    cov <- vapply(multiples, function(k) {
      x <- r[r$multiple == k & is.finite(r$lower) & is.finite(r$upper), ]
      if (nrow(x)) mean(x$lower <= x$truth & x$truth <= x$upper) else NA_real_
    }, double(1))
    c(method = m, n = length(have), answered = fmt_pct(mean(have)),
      stats::setNames(fmt_pct(err), paste0("err", multiples, "x")),
      stats::setNames(fmt_pct(cov), paste0("cov", multiples, "x")))
  })
  out <- as.data.frame(do.call(rbind, out), stringsAsFactors = FALSE)
  if (all(out[, grep("^cov", names(out))] == "   -")) out <- out[, !grepl("^cov", names(out))]
  out
}

cat("\n== Median |relative error| (%) by method and multiple; answered = % of samples with an estimate; cov = % of 95% bands containing the truth\n")
print(accuracy_table(rows), row.names = FALSE, right = TRUE)

ok1 <- unique(rows$sample[rows$method == "core d-1 M100" & is.finite(rows$estimate)])
cat(sprintf("\n== The same on the %d samples where core d-1 M100 succeeds\n", length(ok1)))
print(accuracy_table(rows, ok1), row.names = FALSE, right = TRUE)
fail1 <- setdiff(unique(rows$sample), ok1)
if (length(fail1)) {
  cat(sprintf("\n== The same on the %d samples where core d-1 M100 fails\n", length(fail1)))
  print(accuracy_table(rows, fail1), row.names = FALSE, right = TRUE)
}

cat("\n== Share (%) answered by core d-1 M100, per population and sample size\n")
cell <- aggregate(cbind(answered = c1) ~ population + size,
                  data = data.frame(population = info$population, size = info$size,
                                    c1 = info$sample %in% ok1), FUN = mean)
cell$answered <- fmt_pct(cell$answered)
cell$median_J <- aggregate(J ~ population + size, data = info, FUN = stats::median)$J
print(cell, row.names = FALSE)

if (has_fit) {
  cat("\n== lumaris_fit() status counts\n")
  st <- rows[rows$method == "fit (fallback)" & rows$multiple == 2, "status"]
  print(table(st))
  if (has_bootstrap) {
    st <- rows[grepl("^fit \\+ bootstrap", rows$method) & rows$multiple == 2, "status"]
    print(table(st))
  }
}

# ---- facts ---------------------------------------------------------------

cat("\n== Facts behind the fallback order\n")
valid_of <- function(setting) {
  f <- facts[facts$setting == setting & facts$multiple == 2, ]
  stats::setNames(f$valid, f$sample)
}
v0 <- valid_of("d0 M100")
v1 <- valid_of("d-1 M100")
cat(sprintf("diagonal 0, M=100: %s%% answered; diagonal -1: %s%%; answered by 0 but not -1: %d; by -1 but not 0: %d of %d\n",
            fmt_pct(mean(v0)), fmt_pct(mean(v1)), sum(v0 & !v1), sum(v1 & !v0), length(v1)))
v50 <- valid_of("d-1 M50")
cat(sprintf("M=50 answered where M=100 failed (diagonal -1): %d; M=100 found again with M set to its degree, identically: %d of %d\n",
            sum(v50 & !v1), sum(info$same_prefix, na.rm = TRUE), sum(!is.na(info$same_prefix))))
cat(sprintf("diagonals 0 and -1 at the same accepted degree: largest relative gap of the curves %.2g (%d samples)\n",
            suppressWarnings(max(info$diag_gap, na.rm = TRUE)), sum(!is.na(info$diag_gap))))
vJ <- valid_of("d-1 M=J")
# For 8 <= J < 100 the degrees M = J tries are a subset of those M = 100
# tries; for J < 8, M = J is a single low degree that M = 100 never tries.
for (range in list(c(8, max_degree - 1), c(0, 7))) {
  short <- as.character(info$sample[info$J >= range[1] & info$J <= range[2]])
  cat(sprintf("histograms of length %g..%g: %d; d-1 at M = J (even) answers %d, at M = 100 on the zero-padded histogram %d; M = J but not M = 100: %d\n",
              range[1], range[2], length(short), sum(vJ[short]), sum(v1[short]),
              sum(vJ[short] & !v1[short])))
}
above <- facts[facts$setting == "d-1 M100" & facts$valid & facts$multiple == 10, ]
above <- above[above$degree > info$J[match(above$sample, info$sample)], ]
if (nrow(above)) {
  cat(sprintf("  accepted above the histogram's length (degree > J): %d samples, median |rel error| at 10x %s%%\n",
              nrow(above), fmt_pct(stats::median(rel_err(above$estimate, above$truth)))))
}
v6 <- valid_of("d-1 M6")
v4 <- valid_of("d-1 M4")
cat(sprintf("where d-1 M100 fails (%d samples): M=6 answers %d, else M=4 answers %d, neither %d\n",
            sum(!v1), sum(!v1 & v6), sum(!v1 & !v6 & v4), sum(!v1 & !v6 & !v4)))

signed_table <- function(settings, samples = NULL) {
  out <- lapply(settings, function(s) {
    f <- facts[facts$setting == s & facts$valid, ]
    if (!is.null(samples)) f <- f[f$sample %in% samples, ]
    med <- vapply(multiples, function(k) {
      x <- f[f$multiple == k, ]
      if (nrow(x)) stats::median((x$estimate - x$truth) / x$truth) else NA_real_
    }, double(1))
    aerr <- vapply(multiples, function(k) {
      x <- f[f$multiple == k, ]
      if (nrow(x)) stats::median(rel_err(x$estimate, x$truth)) else NA_real_
    }, double(1))
    c(setting = s, answered = length(unique(f$sample)),
      stats::setNames(fmt_pct(med), paste0("bias", multiples, "x")),
      stats::setNames(fmt_pct(aerr), paste0("err", multiples, "x")))
  })
  as.data.frame(do.call(rbind, out), stringsAsFactors = FALSE)
}
cat("\nMedian signed (bias) and absolute relative error (%) of each setting where it answers:\n")
print(signed_table(c("d-1 M100", "d-1 M=J", "d-1 M99", "d0 M100", "d0 M99", "d-1 M6", "d-1 M4",
                     "d-1 M5", "d-1 M3")), row.names = FALSE)
rescued <- names(v1)[!v1]
if (length(rescued)) {
  cat("\nThe low even degrees on the samples where d-1 M100 fails:\n")
  print(signed_table(c("d-1 M6", "d-1 M4"), as.integer(rescued)), row.names = FALSE)
}
cat(sprintf("\nno singletons (h[1] set to 0): answered by d0 M100 %d, d-1 M100 %d, d-1 M99 %d, d-1 M6 %d, d-1 M4 %d of %d\n",
            sum(info$no1_d0_M100), sum(info$no1_d1_M100), sum(info$no1_d1_M99),
            sum(info$no1_d1_M6), sum(info$no1_d1_M4), nrow(info)))
cat("\nBench-side composite (observed if no singletons; d-1 at M=100, 6, 4) steps:\n")
print(table(info$chain))
if (!is.null(boot)) {
  rescue <- info$sample[info$chain == "none"]
  cat(sprintf("bootstrap median of the composite (B = %d) where the composite fails: %d of %d answered\n",
              opt$B, sum(boot$share[boot$multiple == 2 & boot$sample %in% rescue] > 0),
              length(rescue)))
  answered <- mean(info$chain != "none" | info$sample %in% boot$sample[boot$share > 0 & boot$multiple == 2])
  cat(sprintf("composite + bootstrap rescue: %s%% of samples answered\n", fmt_pct(answered)))
  cat("\nBench-side bootstrap of the composite: median |rel error| (%), plain and widened 95% band coverage (%)\n")
  bt <- do.call(rbind, lapply(multiples, function(k) {
    b <- boot[boot$multiple == k & is.finite(boot$median), ]
    cch <- chain[chain$multiple == k & is.finite(chain$estimate), ]
    data.frame(multiple = k, composite_err = fmt_pct(stats::median(rel_err(cch$estimate, cch$truth))),
               boot_err = fmt_pct(stats::median(rel_err(b$median, b$truth))),
               rescue_err = fmt_pct(stats::median(rel_err(b$median[b$sample %in% rescue],
                                                          b$truth[b$sample %in% rescue]))),
               cov_plain = fmt_pct(mean(b$lower <= b$truth & b$truth <= b$upper)),
               cov_widened = fmt_pct(mean(b$wlower <= b$truth & b$truth <= b$wupper)))
  }))
  print(bt, row.names = FALSE)
}

if (has_bootstrap && !is.null(boot)) {
  pk <- rows[grepl("^fit \\+ bootstrap", rows$method) & rows$multiple == 2, ]
  none <- pk$sample[pk$status == "none"]
  if (length(none)) {
    rescued <- info$chain != "none" | info$sample %in% boot$sample[boot$share > 0 & boot$multiple == 2]
    cat(sprintf("\nlumaris_fit(bootstrap = %d) leaves %d samples without an estimate; their largest counts J:\n",
                opt$B, length(none)))
    print(table(J = info$J[info$sample %in% none]))
    cat(sprintf("the bench-side composite on the zero-padded histogram (or its bootstrap) answers %d of them; package or composite together: %s%% of all samples\n",
                sum(rescued[info$sample %in% none]),
                fmt_pct(mean(rescued | !info$sample %in% none))))
  }
}

if (nzchar(opt$out)) {
  dir.create(opt$out, showWarnings = FALSE, recursive = TRUE)
  utils::write.csv(rows, file.path(opt$out, "estimates.csv"), row.names = FALSE)
  utils::write.csv(facts, file.path(opt$out, "facts.csv"), row.names = FALSE)
  utils::write.csv(info, file.path(opt$out, "samples.csv"), row.names = FALSE)
  if (!is.null(boot)) utils::write.csv(boot, file.path(opt$out, "bootstrap.csv"), row.names = FALSE)
  cat("\nper-sample results written to", opt$out, "\n")
}

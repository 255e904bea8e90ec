# The tables of the accuracy benchmark, from the per-multiple rows and the
# per-sample checks of measure_sample() (or of the CSV files of --out, read
# back with --from). Every table is per family and pooled ("All").

# The targets the tables are read against.
COVERAGE_TARGET <- list("0.95" = c(0.93, 0.97), "0.8" = c(0.76, 0.84), "0.5" = c(0.45, 0.55))
FAMILY_COVERAGE_FLOOR <- 0.88   # at 95 %
WIDTH_TARGET <- c(0.055, 0.15, 0.28, 0.40, 0.60, 0.80)  # median half-width / truth at BENCH_MULTIPLES

rel_error <- function(e, t) (e - t) / t

# Columns of the current CSV files that files of earlier runs may lack:
# added as NA (candidate: the default), so that --from and --baseline read
# them too.
complete_columns <- function(rows) {
  if (is.null(rows$candidate)) rows$candidate <- "default"
  for (col in c("realised", "coverage_sample", names(PEERS),
                paste0(rep(c("plower", "pupper"), 3), rep(100 * BENCH_LEVELS, each = 2)))) {
    if (is.null(rows[[col]])) rows[[col]] <- NA_real_
  }
  rows
}

# The best peer per data set: at each multiple, of the peers (PEERS, in
# accuracy_measure.R), the one with the smallest median absolute error on
# that population's samples (an oracle's choice, as the peers' best case);
# column best_peer, and best_peer_name its name.
add_best_peer <- function(rows) {
  rows <- complete_columns(rows)
  key <- paste(rows$split, rows$candidate, rows$population, rows$multiple)
  rows$best_peer <- NA_real_
  rows$best_peer_name <- NA_character_
  for (k in unique(key)) {
    i <- which(key == k & is.finite(rows$truth))
    if (!length(i)) next
    err <- vapply(names(PEERS), function(col) {
      e <- stats::median(abs(rel_error(rows[[col]][i], rows$truth[i])), na.rm = TRUE)
      if (is.finite(e)) e else Inf
    }, double(1))
    if (!any(is.finite(err))) next
    best <- names(PEERS)[which.min(err)]
    rows$best_peer[i] <- rows[[best]][i]
    rows$best_peer_name[i] <- best
  }
  rows
}

# Families in a fixed order: simulated first, then the real data sets.
SIMULATED_FAMILIES <- c("heavy, infinite", "heavy, finite", "light, infinite", "light, finite",
                        "power law (a = 1.1-3)", "Pitman-Yor (sigma = 0.3-0.8)", "small finite (N = 20-200)",
                        "nearly complete (coverage > 0.99)")
family_order <- function(families) {
  c(intersect(SIMULATED_FAMILIES, families), sort(setdiff(families, SIMULATED_FAMILIES)))
}

# The families of the earlier runs: pooled rows of them alone ("Earlier
# families"; "All but ade4" without the fish and molluscs, the first ones
# added) keep the figures comparable with those runs; "Added families"
# pools the rest.
EARLIER_FAMILIES <- c("heavy, infinite", "heavy, finite", "light, infinite", "light, finite",
                      "real: fish (baran95)", "real: molluscs", "real: mites", "real: trees (BCI)",
                      "real: words (Austen)")
ADE4_FAMILIES <- c("real: fish (baran95)", "real: molluscs")
WITHOUT_ADDED <- "All but ade4"
POOLED_GROUPS <- c("All", "Earlier families", "Added families", WITHOUT_ADDED)

# The groups of a table: all rows, the pooled subsets that are not empty
# nor all rows, then each family.
family_groups <- function(rows) {
  fams <- family_order(unique(rows$family))
  earlier <- rows$family %in% EARLIER_FAMILIES
  pooled <- list(All = rows, "Earlier families" = rows[earlier, ], "Added families" = rows[!earlier, ],
                 rows[earlier & !rows$family %in% ADE4_FAMILIES, ])
  names(pooled)[4] <- WITHOUT_ADDED
  # A pooled group is shown when it holds some families but not all, and
  # not the same families as a group before it.
  fams_of <- vapply(pooled, function(g) paste(sort(unique(g$family)), collapse = "|"), "")
  keep <- nzchar(fams_of) & !duplicated(fams_of)
  c(pooled[keep], stats::setNames(lapply(fams, function(f) rows[rows$family == f, ]), fams))
}

# A table of fun(rows of one family at one multiple), families by multiples.
per_multiple <- function(rows, fun) {
  groups <- family_groups(rows)
  out <- t(sapply(groups, function(g) {
    vapply(BENCH_MULTIPLES, function(m) {
      x <- g[g$multiple == m & is.finite(g$truth), ]
      if (nrow(x)) fun(x) else NA_real_
    }, double(1))
  }))
  colnames(out) <- paste0(BENCH_MULTIPLES, "x")
  out
}

fmt_pct <- function(x, digits = 1) ifelse(is.finite(x), formatC(100 * x, format = "f", digits = digits), "-")

# Prints a families-by-multiples table of shares in %, with "!" beside each
# cell that `miss(value, family, multiple index)` says misses its target.
print_table <- function(title, tab, miss = NULL, digits = 1, counts = NULL, first = "family") {
  cells <- matrix(fmt_pct(tab, digits), nrow(tab), dimnames = dimnames(tab))
  if (!is.null(miss)) {
    for (i in seq_len(nrow(tab))) for (j in seq_len(ncol(tab))) {
      if (is.finite(tab[i, j]) && miss(tab[i, j], rownames(tab)[i], j)) cells[i, j] <- paste0(cells[i, j], "!")
    }
  }
  out <- stats::setNames(data.frame(rownames(tab), stringsAsFactors = FALSE), first)
  if (!is.null(counts)) out$samples <- counts[rownames(tab)]
  print_frame(title, cbind(out, as.data.frame(cells, stringsAsFactors = FALSE, check.names = FALSE)))
}

# Prints a titled table as text or, with options(bench.markdown = TRUE), as
# a Markdown table.
print_frame <- function(title, out) {
  if (isTRUE(getOption("bench.markdown"))) {
    cat("\n", title, ":\n\n", sep = "")
    row <- function(x) cat("| ", paste(x, collapse = " | "), " |\n", sep = "")
    row(names(out))
    row(rep("---", ncol(out)))
    for (i in seq_len(nrow(out))) row(vapply(out[i, ], as.character, ""))
    return(invisible())
  }
  cat("\n", title, "\n", sep = "")
  print(out, row.names = FALSE, right = TRUE)
}

sample_counts <- function(samples) vapply(family_groups(samples), nrow, integer(1))

# Per-sample checks in % of samples, by family.
print_sample_table <- function(title, samples, columns) {
  groups <- family_groups(samples)
  out <- data.frame(family = names(groups), samples = vapply(groups, nrow, integer(1)),
                    stringsAsFactors = FALSE)
  for (name in names(columns)) out[[name]] <- vapply(groups, columns[[name]], character(1))
  print_frame(title, out)
}

share <- function(x) fmt_pct(mean(x, na.rm = TRUE))

# The shares of truths inside the band of `level` (confidence: columns
# lower/upper against the expected count; prediction: plower/pupper
# against the realised count).
band_cover <- function(level, interval = "confidence") {
  l <- 100 * as.numeric(level)
  pre <- if (interval == "prediction") "p" else ""
  truth <- if (interval == "prediction") "realised" else "truth"
  function(x) {
    lo <- x[[paste0(pre, "lower", l)]]
    up <- x[[paste0(pre, "upper", l)]]
    ok <- is.finite(lo) & is.finite(up) & is.finite(x[[truth]])
    if (!any(ok)) return(NA_real_)
    mean(lo[ok] <= x[[truth]][ok] & x[[truth]][ok] <= up[ok])
  }
}

band_half_width <- function(interval = "confidence") {
  pre <- if (interval == "prediction") "p" else ""
  function(x) stats::median((x[[paste0(pre, "upper95")]] - x[[paste0(pre, "lower95")]]) / 2 / x$truth, na.rm = TRUE)
}

abs_err <- function(col) function(x) stats::median(abs(rel_error(x[[col]], x$truth)), na.rm = TRUE)
signed_err <- function(col) function(x) stats::median(rel_error(x[[col]], x$truth), na.rm = TRUE)

# The figures of the estimate and its intervals, per family and pooled:
# errors against every peer, the coverage of both intervals at 95/80/50 %,
# the half-widths, and the worst family.
# `label` names the estimate: "default", or the candidates chosen.
print_accuracy_tables <- function(rows, counts, by_method_multiples = c(10, 100), label = "default") {
  pooled_miss <- function(fam) fam %in% c("All", "Earlier families", WITHOUT_ADDED)
  print_table(sprintf("Median |relative error| of the %s estimate (%%)", label), per_multiple(rows, abs_err("estimate")),
              counts = counts)
  print_table(sprintf("Median signed relative error of the %s estimate (%%)", label),
              per_multiple(rows, signed_err("estimate")), counts = counts)
  methods <- c(stats::setNames(list("estimate"), label), list("bootstrap = 0" = "lean", "best peer per data set" = "best_peer"),
               as.list(stats::setNames(names(PEERS), PEERS)))
  methods <- methods[vapply(methods, function(col) !is.null(rows[[col]]) && any(is.finite(rows[[col]])), NA)]
  tabs <- lapply(methods, function(col) per_multiple(rows, abs_err(col)))
  for (g in intersect(c("All", "Earlier families", "Added families"), rownames(tabs[[1]]))) {
    pooled <- do.call(rbind, lapply(tabs, function(t) t[g, ]))
    rownames(pooled) <- names(methods)
    print_table(sprintf("Median |relative error| by method, %s (%%)", g), pooled, first = "method")
  }
  print_table("Median |relative error| of the best peer per data set (%)",
              per_multiple(rows, abs_err("best_peer")), counts = counts)
  for (m in by_method_multiples) print_methods_by_family(rows, methods, m, counts)
  chosen <- table(rows$best_peer_name[rows$multiple %in% c(10, 100) & is.finite(rows$truth)],
                  rows$multiple[rows$multiple %in% c(10, 100) & is.finite(rows$truth)])
  if (length(chosen)) {
    cat("
Best peer chosen (sample-multiples at 10x and 100x):\n")
    print(chosen)
  }
  answered <- function(x) mean(is.finite(x$estimate))
  print_table("Share of sample-multiples with an estimate (%)", per_multiple(rows, answered), counts = counts)

  for (interval in c("confidence", "prediction")) {
    if (interval == "prediction" && !any(is.finite(rows$plower95))) {
      cat("\n(no prediction interval: the installed predict() does not offer interval = \"prediction\")\n")
      next
    }
    for (level in names(COVERAGE_TARGET)) {
      target <- COVERAGE_TARGET[[level]]
      miss <- function(v, fam, j) {
        if (pooled_miss(fam)) v < target[1] || v > target[2]
        else level == "0.95" && v < FAMILY_COVERAGE_FLOOR
      }
      print_table(sprintf("Coverage of the nominal %g %% %s interval, of the %s count (%%; target %g-%g pooled%s; ! misses)",
                          100 * as.numeric(level), interval,
                          if (interval == "prediction") "realised" else "expected", 100 * target[1], 100 * target[2],
                          if (level == "0.95") sprintf(", no family below %g", 100 * FAMILY_COVERAGE_FLOOR) else ""),
                  per_multiple(rows, band_cover(level, interval)), miss, counts = counts)
    }
    print_table(sprintf("Median half-width of the 95 %% %s interval, %% of the expected count%s",
                        interval, if (interval == "confidence")
                          sprintf(" (target %s; ! misses)", paste(fmt_pct(WIDTH_TARGET), collapse = " / ")) else ""),
                per_multiple(rows, band_half_width(interval)),
                if (interval == "confidence") function(v, fam, j) pooled_miss(fam) && v > WIDTH_TARGET[j],
                counts = counts)
  }
  print_worst_family(rows)
}

# Median |relative error| of every method at multiple m, families by
# methods.
print_methods_by_family <- function(rows, methods, m, counts) {
  k <- match(m, BENCH_MULTIPLES)
  tab <- do.call(cbind, lapply(methods, function(col) per_multiple(rows, abs_err(col))[, k]))
  colnames(tab) <- names(methods)
  print_table(sprintf("Median |relative error| at %gx, by method (%%)", m), tab, counts = counts)
}

# The worst family: by the median |error| averaged over the multiples,
# and by the lowest coverage of either 95 % interval at any multiple.
print_worst_family <- function(rows) {
  fams <- setdiff(names(family_groups(rows)), POOLED_GROUPS)
  if (!length(fams)) return(invisible())
  err <- per_multiple(rows, abs_err("estimate"))[fams, , drop = FALSE]
  mean_err <- rowMeans(err, na.rm = TRUE)
  w <- names(which.max(mean_err))
  cat(sprintf("\nWorst family by error: %s (median |error| %s %% at 2-100x)\n", w, paste(fmt_pct(err[w, ]), collapse = " / ")))
  for (interval in c("confidence", "prediction")) {
    cov <- per_multiple(rows, band_cover("0.95", interval))[fams, , drop = FALSE]
    if (!any(is.finite(cov))) next
    low <- apply(cov, 1, function(v) suppressWarnings(min(v, na.rm = TRUE)))
    f <- names(which.min(low))
    cat(sprintf("Worst family by 95 %% %s coverage: %s (%s %% at 2-100x)\n", interval, f, paste(fmt_pct(cov[f, ]), collapse = " / ")))
  }
}

report_split <- function(rows, samples, split) {
  rows <- rows[rows$split == split & rows$candidate == rows$candidate[1], ]
  samples <- samples[samples$split == split, ]
  counts <- sample_counts(samples)
  cat(sprintf("\n======== split: %s (%d samples, %d sample-multiples with a truth)\n",
              split, nrow(samples), sum(is.finite(rows$truth))))
  failed <- samples[!is.na(samples$error), ]
  if (nrow(failed)) {
    cat(sprintf("default fit failed on %d samples, e.g. %s: %s\n", nrow(failed),
                failed$population[1], failed$error[1]))
  }

  print_accuracy_tables(rows, counts)

  # 1 - C(m) against the slope dS/dm of the reported curve.
  identity_gap <- function(x) {
    d <- 1 - x$coverage
    s <- x$slope
    gap <- ifelse(s > 0, abs(d - s) / s, ifelse(d == 0, 0, Inf))
    stats::median(gap, na.rm = TRUE)
  }
  print_table("Coverage identity: median |(1 - coverage) - dS/dm| / (dS/dm), dS/dm from predict()'s estimate (%)",
              per_multiple(rows, identity_gap), counts = counts)

  print_sample_table("Shape of the bands on 60 sizes from 1 to 100x, levels 95/80/50 % (lower<S: the confidence interval, which may straddle S; pred<S: the prediction interval, which may not), and of the curve on 99 sizes from one draw to 100x: % of samples violating", samples, list(
    "lower<S" = function(g) share(g$below_observed),
    "lower<S,m>1" = function(g) share(g$below_observed_beyond),
    "lower decr" = function(g) share(g$lower_decreasing),
    "upper decr" = function(g) share(g$upper_decreasing),
    "not nested" = function(g) share(g$not_nested),
    "level ignored" = function(g) share(g$level_ignored),
    "est outside" = function(g) share(g$estimate_outside),
    "pred<S,m>1" = function(g) share(g$prediction_below_observed),
    "curve decr" = function(g) share(g$estimate_decreasing),
    "not concave" = function(g) share(g$not_concave),
    "w50/w95" = function(g) formatC(stats::median(g$width_ratio_50_95, na.rm = TRUE), format = "f", digits = 2)))

  print_sample_table("Stability: seeds 1-5 and bootstrap = 0 against the default, at every multiple", samples, list(
    "seeds within 1%" = function(g) share(g$seed_spread <= 0.01),
    "seeds over 3%" = function(g) share(g$seed_spread > 0.03),
    "largest spread" = function(g) fmt_pct(max(g$seed_spread, na.rm = TRUE)),
    "b=0 within 1%" = function(g) share(g$lean_gap <= 0.01),
    "b=0 largest gap" = function(g) fmt_pct(max(g$lean_gap, na.rm = TRUE))))

  cat("\nStatus of the default fits:\n")
  print(table(samples$status, useNA = "ifany"))
  w <- samples$warnings[nzchar(samples$warnings)]
  if (length(w)) {
    cat("Warnings of the default fits (samples):\n")
    print(table(w))
  }
}

# The targets, one line each, on one split.
report_targets <- function(rows, samples, split) {
  rows <- rows[rows$split == split & rows$candidate == rows$candidate[1] & is.finite(rows$truth), ]
  samples <- samples[samples$split == split, ]
  say <- function(ok, what, detail) cat(sprintf("  [%s] %s: %s\n", if (isTRUE(ok)) "met " else "MISS", what, detail))
  cat(sprintf("\nTargets on split %s:\n", split))
  for (level in names(COVERAGE_TARGET)) {
    l <- 100 * as.numeric(level)
    cov <- vapply(BENCH_MULTIPLES, function(m) {
      x <- rows[rows$multiple == m, ]
      mean(x[[paste0("lower", l)]] <= x$truth & x$truth <= x[[paste0("upper", l)]], na.rm = TRUE)
    }, double(1))
    t <- COVERAGE_TARGET[[level]]
    say(all(cov >= t[1] & cov <= t[2]), sprintf("pooled coverage %g %% in %g-%g at every multiple", l, 100 * t[1], 100 * t[2]),
        paste(fmt_pct(cov), collapse = " / "))
  }
  fam_cov <- tapply(rows$lower95 <= rows$truth & rows$truth <= rows$upper95,
                    paste0(rows$family, " at ", rows$multiple, "x"), mean, na.rm = TRUE)
  say(all(fam_cov >= FAMILY_COVERAGE_FLOOR), "no family below 88 % at 95 %",
      sprintf("lowest %s (%s)", fmt_pct(min(fam_cov)), names(fam_cov)[which.min(fam_cov)]))
  hw <- vapply(BENCH_MULTIPLES, function(m) {
    x <- rows[rows$multiple == m, ]
    stats::median((x$upper95 - x$lower95) / 2 / x$truth, na.rm = TRUE)
  }, double(1))
  say(all(hw <= WIDTH_TARGET), "median half-width within 5.5/15/28/40/60/80 %", paste(fmt_pct(hw), collapse = " / "))
  # The confidence interval may straddle S (the population's expected
  # count at n is not S); the prediction interval may not go below it
  # beyond the sample. Runs without those columns judge what they have.
  shape <- intersect(c("prediction_below_observed", "lower_decreasing", "upper_decreasing", "not_nested",
                       "level_ignored", "estimate_decreasing", "not_concave"), names(samples))
  bad <- vapply(shape, function(k) mean(samples[[k]], na.rm = TRUE), double(1))
  say(all(bad == 0), "shape rules hold on every sample",
      paste0(paste(sprintf("%s %s%%", shape, fmt_pct(bad)), collapse = ", "),
             sprintf(" (the confidence interval's lower end below S beyond 1x: %s%%)",
                     share(samples$below_observed_beyond))))
  say(mean(samples$seed_spread <= 0.01, na.rm = TRUE) >= 0.99 && max(samples$seed_spread, na.rm = TRUE) <= 0.03,
      "seeds 1-5 within 1 % on >= 99 %, never over 3 %",
      sprintf("%s %% within 1 %%, largest %s %%", share(samples$seed_spread <= 0.01),
              fmt_pct(max(samples$seed_spread, na.rm = TRUE))))
  say(mean(samples$lean_gap <= 0.01, na.rm = TRUE) >= 0.99, "bootstrap = 0 within 1 % of the default on >= 99 %",
      sprintf("%s %%", share(samples$lean_gap <= 0.01)))
  err2 <- function(r) stats::median(abs(rel_error(r$estimate, r$truth))[r$multiple == 2], na.rm = TRUE)
  say(err2(rows) <= 0.014, "median |error| at 2x at most 1.4 %",
      sprintf("%s (%s: %s)", fmt_pct(err2(rows)), WITHOUT_ADDED,
              fmt_pct(err2(rows[rows$family %in% setdiff(EARLIER_FAMILIES, ADE4_FAMILIES), ]))))
}

# The change against an earlier run of the same design (its --out files):
# median absolute error and coverage of the 95 % band, this run minus the
# earlier one, in points, per family and multiple. The samples are matched
# by split, population, size and replicate order, so both runs must have
# drawn the same samples (same --seed, --reps and --quick).
report_against <- function(rows, before, split, where) {
  key <- function(r) paste(r$population, r$size, r$n, r$S, r$multiple)
  was <- before[before$split == split & before$candidate == before$candidate[1], ]
  # Families added since the baseline's run are left out of the comparison.
  now <- rows[rows$split == split & rows$candidate == rows$candidate[1] & rows$population %in% was$population, ]
  same <- setequal(key(now), key(was))
  cat(sprintf("\n======== split %s against %s%s\n", split, where,
              if (same) "" else " (NOT the same samples: the differences mix designs)"))
  err <- function(x) stats::median(abs(rel_error(x$estimate, x$truth)), na.rm = TRUE)
  cover <- function(x) mean(x$lower95 <= x$truth & x$truth <= x$upper95, na.rm = TRUE)
  width <- function(x) stats::median((x$upper95 - x$lower95) / 2 / x$truth, na.rm = TRUE)
  worse <- function(v, fam, j) v >= 0.0005  # a rise that shows at one decimal
  print_table("Median |relative error|, this run minus the baseline (points; ! where it rose)",
              per_multiple(now, err) - per_multiple(was, err), worse)
  # The same sample-multiples paired: how often this run's error is the
  # smaller one, and the median change of each one's absolute error.
  # Paired by population, size, n, S and multiple (not by the sample's
  # number, which moves when families are added before it).
  pair <- c("population", "size", "n", "S", "multiple")
  both <- merge(now[, c(pair, "family", "truth", "estimate")], was[, c(pair, "estimate")], by = pair,
                suffixes = c("", ".was"))
  if (same && nrow(both)) {
    both$gain <- abs(rel_error(both$estimate.was, both$truth)) - abs(rel_error(both$estimate, both$truth))
    print_table("Paired: share of sample-multiples whose |error| this run is smaller than the baseline's, ties left out (%)",
                per_multiple(both, function(x) { g <- x$gain[is.finite(x$gain) & x$gain != 0]; if (length(g)) mean(g > 0) else NA }))
    print_table("Paired: median fall of |relative error| per sample-multiple, baseline minus this run (points)",
                per_multiple(both, function(x) stats::median(x$gain, na.rm = TRUE)))
  }
  print_table("Coverage of the 95 % band, this run minus the baseline (points)",
              per_multiple(now, cover) - per_multiple(was, cover))
  print_table("Median half-width of the 95 % band, this run minus the baseline (points of the truth)",
              per_multiple(now, width) - per_multiple(was, width))
}

# Hill numbers of orders 1 and 2 (accuracy.R --orders): the default fit's
# predict(order = 1:2, interval = "confidence") at the benchmark's
# multiples against the truth of accuracy_orders_truth.R, beside Chao et
# al. (2014)'s extrapolation (competitors_orders.R). Pitman-Yor samples have
# no truth and no rows.

HILL_ORDERS <- 1:2

# The default fit of sample s, or NULL when it fails.
orders_fit <- function(s) capture(lumaris_fit(s$x, type = "abundances"))$value

# One row per multiple and order of sample s (from draw_sample()) of
# population pop: truth, estimate, the 95 % confidence interval, the peer.
# `fit` is the default fit of s, shared with asymptote_rows().
order_rows <- function(s, pop, id, split, fit = orders_fit(s)) {
  if (!pop$kind %in% c("poisson", "pool")) return(NULL)
  x <- s$x
  n <- sum(x)
  m <- BENCH_MULTIPLES
  truth <- hill_truth(pop, m * n)
  p <- if (is.null(fit)) NULL else
    capture(predict(fit, multiples = m, order = HILL_ORDERS, interval = "confidence", level = 0.95))$value
  peer <- cbind("1" = hill1_chao2014(x, m), "2" = hill2_chao2014(x, m))
  do.call(rbind, lapply(HILL_ORDERS, function(q) {
    block <- if (is.null(p)) NULL else p[p$order == q, , drop = FALSE]
    k <- if (is.null(block) || !nrow(block)) rep(NA_integer_, length(m)) else rows_of(block, m)
    col <- function(name) if (is.null(block) || is.null(block[[name]])) rep(NA_real_, length(m)) else block[[name]][k]
    data.frame(split = split, sample = id, population = s$population, family = s$family, size = s$size,
               n = n, S = length(x), multiple = m, order = q, truth = truth[, as.character(q)],
               estimate = col("estimate"), lower95 = col("lower"), upper95 = col("upper"),
               chao = peer[, as.character(q)], stringsAsFactors = FALSE)
  }))
}

# Per order: median |relative error| of the estimate and of the peer, the
# 95 % interval's coverage and median half-width (share of the truth), per
# family and pooled, then the worst family by error and by coverage.
report_orders <- function(orders, split) {
  rows <- orders[orders$split == split, ]
  if (!nrow(rows)) return(invisible())
  for (q in sort(unique(rows$order))) {
    r <- rows[rows$order == q, ]
    counts <- vapply(family_groups(r), function(g) length(unique(g$sample)), integer(1))
    label <- sprintf("order %d (%s), %s split", q, if (q == 1) "exp of Shannon entropy" else "inverse Simpson", split)
    err <- per_multiple(r, abs_err("estimate"))
    peer <- per_multiple(r, abs_err("chao"))
    cover <- per_multiple(r, function(x) mean(x$lower95 <= x$truth & x$truth <= x$upper95, na.rm = TRUE))
    width <- per_multiple(r, function(x) stats::median((x$upper95 - x$lower95) / 2 / x$truth, na.rm = TRUE))
    print_table(paste("Median absolute error, lumaris,", label), err, counts = counts)
    print_table(paste("Median absolute error, Chao 2014,", label), peer, counts = counts)
    print_table(paste("Coverage of the 95 % confidence interval,", label), cover, counts = counts)
    print_table(paste("Median half-width of the 95 % interval / truth,", label), width, counts = counts)
    fams <- setdiff(rownames(err), POOLED_GROUPS)
    mean_err <- rowMeans(err[fams, , drop = FALSE], na.rm = TRUE)
    low_cover <- apply(cover[fams, , drop = FALSE], 1, min, na.rm = TRUE)
    cat(sprintf("Worst family, %s: by error %s (mean over the multiples %s %%); by 95 %% coverage %s (%s %%)\n",
                label, names(which.max(mean_err)), fmt_pct(max(mean_err)),
                names(which.min(low_cover)), fmt_pct(min(low_cover))))
    answered <- mean(is.finite(r$estimate[is.finite(r$truth)]))
    same <- abs(r$estimate / r$chao - 1) <= 1e-9
    cat(sprintf("sample-multiples with an estimate: %s %%; estimate within 1e-9 of Chao 2014's: %s %%\n",
                fmt_pct(answered), fmt_pct(mean(same, na.rm = TRUE))))
  }
}

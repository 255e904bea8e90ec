# Asymptotes of orders 0, 1 and 2 (accuracy.R --orders): the default fit's
# lumaris_asymptote(order = 0:2, level = 0.95) against the diversity of the
# population the sample was drawn from, beside the classic formulas
# (competitors.R, competitors_orders.R). Pitman-Yor samples have no truth
# and no rows.
#
# The truth of a simulated population (Poisson sampling from p):
#   order 0: N, the number of items with p_i > 0;
#   order 1: exp(-sum_i p_i log p_i);
#   order 2: 1 / sum_i p_i^2.
# The truth of a real pool of N individuals with counts c_i, subsampled
# without replacement: the pool's own Hill numbers, the limit of the
# subsample's as it grows to the whole pool:
#   order 0: the pool's distinct count;
#   order 1: exp of the Shannon entropy of c / N;
#   order 2: N (N - 1) / sum_i c_i (c_i - 1). A subsample of n drawn without
#     replacement has E[sum X_i (X_i - 1)] = n (n - 1) sum c_i (c_i - 1) /
#     (N (N - 1)) exactly, so this is the value the unbiased Simpson
#     concentration of any subsample estimates without bias; the pool's
#     plug-in 1 / sum (c_i / N)^2 (the curve's value at s = N) differs from it
#     by a relative O(D2 / N), printed beside the tables.

ASYMPTOTE_ORDERS <- 0:2

# Diversity of orders 0, 1, 2 of the population: a named vector, or NULL.
asymptote_truth <- function(pop) {
  if (pop$kind == "poisson") {
    p <- pop$p[pop$p > 0]
    p <- p / sum(p)
    return(c("0" = length(p), "1" = exp(-sum(p * log(p))), "2" = 1 / sum(p^2)))
  }
  if (pop$kind == "pool") {
    c_i <- pop$counts[pop$counts > 0]
    N <- sum(c_i)
    p <- c_i / N
    return(c("0" = length(c_i), "1" = exp(-sum(p * log(p))),
             "2" = N * (N - 1) / sum(c_i * (c_i - 1))))
  }
  NULL
}

# The pool's plug-in inverse Simpson 1 / sum p^2 against the truth of
# order 2 above: its relative difference (NA for simulated populations).
pool_simpson_gap <- function(pop) {
  if (pop$kind != "pool") return(NA_real_)
  c_i <- pop$counts[pop$counts > 0]
  N <- sum(c_i)
  (1 / sum((c_i / N)^2)) / (N * (N - 1) / sum(c_i * (c_i - 1))) - 1
}

# The classic formulas of the asymptotes: Chao1 (f0 = (n-1)/n f1^2 / (2 f2),
# or f1 (f1 - 1) / 2 without doubletons: the limit of Chao et al. 2014's
# curve), exp of Chao-Wang-Jost's entropy, and n (n - 1) / sum x (x - 1).
asymptote_peers <- function(x) {
  x <- x[x > 0]
  n <- sum(x)
  twice <- sum(x * (x - 1))
  c("0" = chao2014_distinct(tabulate(x), Inf), "1" = exp(chao_wang_jost_entropy(x)),
    "2" = if (twice > 0) n * (n - 1) / twice else NA_real_)
}

# One row per order of sample s (from draw_sample()) of population pop:
# truth, estimate, the 95 % band, the peer. `fit` is the default fit of s.
asymptote_rows <- function(s, pop, id, split, fit) {
  truth <- asymptote_truth(pop)
  if (is.null(truth)) return(NULL)
  a <- if (is.null(fit)) NULL else
    capture(lumaris_asymptote(fit, order = ASYMPTOTE_ORDERS, level = 0.95))$value
  col <- function(name) if (is.null(a)) rep(NA_real_, 3L) else a[[name]][match(ASYMPTOTE_ORDERS, a$order)]
  data.frame(split = split, sample = id, population = s$population, family = s$family, size = s$size,
             n = sum(s$x), S = sum(s$x > 0), order = ASYMPTOTE_ORDERS,
             estimator = if (is.null(a)) NA_character_ else a$estimator[match(ASYMPTOTE_ORDERS, a$order)],
             truth = unname(truth), estimate = col("estimate"), lower95 = col("lower"),
             upper95 = col("upper"), peer = unname(asymptote_peers(s$x)),
             simpson_gap = pool_simpson_gap(pop), stringsAsFactors = FALSE)
}

# Families by orders: median |relative error| of the asymptote and of the
# peer, coverage of the 95 % band and its median half-width (share of the
# truth), pooled and per family; then, per order, the pooled figures and
# the worst family by error and by coverage (the first of the families
# tied at the lowest coverage, and how many are).
report_asymptotes <- function(asymptotes, split) {
  rows <- asymptotes[asymptotes$split == split & is.finite(asymptotes$truth), ]
  if (!nrow(rows)) return(invisible())
  groups <- family_groups(rows)
  stat <- function(fun) {
    out <- t(sapply(groups, function(g) vapply(ASYMPTOTE_ORDERS, function(q) {
      x <- g[g$order == q, ]
      if (nrow(x)) fun(x) else NA_real_
    }, double(1))))
    colnames(out) <- paste("order", ASYMPTOTE_ORDERS)
    out
  }
  err <- stat(abs_err("estimate"))
  peer <- stat(abs_err("peer"))
  signed <- stat(signed_err("estimate"))
  cover <- stat(function(x) mean(x$lower95 <= x$truth & x$truth <= x$upper95, na.rm = TRUE))
  width <- stat(function(x) stats::median((x$upper95 - x$lower95) / 2 / x$truth, na.rm = TRUE))
  counts <- vapply(groups, function(g) length(unique(g$sample)), integer(1))
  label <- sprintf("asymptotes, %s split", split)
  print_table(paste("Median absolute error of lumaris_asymptote(),", label), err, counts = counts)
  print_table(paste("Median signed error of lumaris_asymptote(),", label), signed, counts = counts)
  print_table(paste("Median absolute error of the classic formula (Chao1, exp Chao-Wang-Jost, n(n-1)/sum x(x-1)),", label),
              peer, counts = counts)
  print_table(paste("Coverage of the 95 % band of the asymptote,", label), cover, counts = counts)
  print_table(paste("Median half-width of the 95 % band / truth,", label), width, counts = counts)
  fams <- setdiff(rownames(err), POOLED_GROUPS)
  summary <- data.frame(order = ASYMPTOTE_ORDERS,
                        estimator = vapply(ASYMPTOTE_ORDERS, function(q) {
                          e <- unique(stats::na.omit(rows$estimator[rows$order == q]))
                          if (length(e)) e[1] else "-"
                        }, ""),
                        samples = unname(counts["All"]),
                        median_abs_error = fmt_pct(err["All", ]), peer_abs_error = fmt_pct(peer["All", ]),
                        coverage95 = fmt_pct(cover["All", ]),
                        worst_by_error = rownames(err[fams, , drop = FALSE])[apply(err[fams, , drop = FALSE], 2, which.max)],
                        its_error = fmt_pct(apply(err[fams, , drop = FALSE], 2, max, na.rm = TRUE)),
                        worst_by_coverage = rownames(cover[fams, , drop = FALSE])[apply(cover[fams, , drop = FALSE], 2, which.min)],
                        its_coverage = fmt_pct(apply(cover[fams, , drop = FALSE], 2, min, na.rm = TRUE)),
                        families_at_it = apply(cover[fams, , drop = FALSE], 2, function(v)
                          sum(v == min(v, na.rm = TRUE), na.rm = TRUE)),
                        stringsAsFactors = FALSE)
  print_frame(paste("Asymptotes per order, pooled over all families, and the worst family,", label), summary)
  answered <- tapply(is.finite(rows$estimate), rows$order, mean)
  same <- tapply(abs(rows$estimate / rows$peer - 1) <= 1e-9, rows$order, mean, na.rm = TRUE)
  cat(sprintf("order %d: samples with an asymptote %s %%, within 1e-9 of the classic formula %s %%\n",
              ASYMPTOTE_ORDERS, fmt_pct(answered[as.character(ASYMPTOTE_ORDERS)]),
              fmt_pct(same[as.character(ASYMPTOTE_ORDERS)])), sep = "")
  gap <- unique(rows[is.finite(rows$simpson_gap), c("population", "simpson_gap")])
  if (nrow(gap)) {
    cat(sprintf("pools: 1/sum p^2 against N(N-1)/sum c(c-1), relative difference median %s %%, largest %s %% (%s)\n",
                fmt_pct(stats::median(gap$simpson_gap), 3), fmt_pct(gap$simpson_gap[which.max(abs(gap$simpson_gap))], 3),
                gap$population[which.max(abs(gap$simpson_gap))]))
  }
}

# Hill numbers of orders 1 and 2 (accuracy.R --orders): the default fit's
# predict(order = 1:2) with both intervals at the benchmark's
# multiples against the truths of accuracy_orders_truth.R (and the realised
# Hill numbers of the sample extended, from draw_sample()), beside Chao et
# al. (2014)'s extrapolation (competitors_orders.R). Pitman-Yor samples have
# no truth and no rows.

HILL_ORDERS <- 1:2
ORDER_LEVELS <- c(0.95, 0.8, 0.5)

# The default fit of sample s, or NULL when it fails.
orders_fit <- function(s) capture(lumaris_fit(s$x, type = "abundances"))$value

# One row per multiple and order of sample s (from draw_sample()) of
# population pop: both truths (expected and realised), the estimate, the
# sample's own value (observed) with its 95 % confidence band (lower95_1x,
# upper95_1x), both intervals at ORDER_LEVELS (columns lower95, upper95,
# ... and plower95, pupper95, ...), the peer. `fit` is the default fit of
# s, shared with asymptote_rows().
order_rows <- function(s, pop, id, split, fit = orders_fit(s)) {
  if (!pop$kind %in% c("poisson", "pool")) return(NULL)
  x <- s$x
  n <- sum(x)
  m <- BENCH_MULTIPLES
  truth <- hill_truth(pop, m * n)
  ask <- function(interval, level) {
    if (is.null(fit)) return(NULL)
    capture(predict(fit, multiples = c(1, m), order = HILL_ORDERS, interval = interval,
                    level = level))$value
  }
  conf <- lapply(ORDER_LEVELS, function(l) ask("confidence", l))
  pred <- lapply(ORDER_LEVELS, function(l) ask("prediction", l))
  peer <- cbind("1" = hill1_chao2014(x, m), "2" = hill2_chao2014(x, m))
  do.call(rbind, lapply(HILL_ORDERS, function(q) {
    out <- data.frame(split = split, sample = id, population = s$population, family = s$family,
                      size = s$size, n = n, S = length(x), multiple = m, order = q,
                      truth = truth[, as.character(q)], realised = s$hill_realised[, as.character(q)],
                      stringsAsFactors = FALSE)
    pick <- function(p, col, at = m) {
      block <- if (is.null(p)) NULL else p[p$order == q, , drop = FALSE]
      if (is.null(block) || !nrow(block) || is.null(block[[col]])) return(rep(NA_real_, length(at)))
      block[[col]][rows_of(block, at)]
    }
    out$estimate <- pick(conf[[1]], "estimate")
    out$observed <- pick(conf[[1]], "estimate", 1)
    out$lower95_1x <- pick(conf[[1]], "lower", 1)
    out$upper95_1x <- pick(conf[[1]], "upper", 1)
    for (k in seq_along(ORDER_LEVELS)) {
      tag <- 100 * ORDER_LEVELS[k]
      out[[paste0("lower", tag)]] <- pick(conf[[k]], "lower")
      out[[paste0("upper", tag)]] <- pick(conf[[k]], "upper")
      out[[paste0("plower", tag)]] <- pick(pred[[k]], "lower")
      out[[paste0("pupper", tag)]] <- pick(pred[[k]], "upper")
    }
    out$chao <- peer[, as.character(q)]
    out
  }))
}

# Per order: median |relative error| of the estimate and of the peer; the
# coverage of both intervals at ORDER_LEVELS (the confidence interval
# against the expected truth, the prediction interval against the realised
# one; per family at 95 %, pooled at every level) and their 95 % median
# half-widths (share of their truth); the worst family by error and by 95 %
# coverage of either interval.
report_orders <- function(orders, split) {
  rows <- orders[orders$split == split, ]
  if (!nrow(rows)) return(invisible())
  inside <- function(lo, hi, truth) function(x) mean(x[[lo]] <= x[[truth]] & x[[truth]] <= x[[hi]], na.rm = TRUE)
  for (q in sort(unique(rows$order))) {
    r <- rows[rows$order == q, ]
    counts <- vapply(family_groups(r), function(g) length(unique(g$sample)), integer(1))
    label <- sprintf("order %d (%s), %s split", q, if (q == 1) "exp of Shannon entropy" else "inverse Simpson", split)
    err <- per_multiple(r, abs_err("estimate"))
    print_table(paste("Median absolute error, lumaris,", label), err, counts = counts)
    print_table(paste("Median absolute error, Chao 2014,", label), per_multiple(r, abs_err("chao")), counts = counts)
    low <- list()
    for (interval in c("confidence", "prediction")) {
      p <- if (interval == "prediction") "p" else ""
      truth <- if (interval == "prediction") "realised" else "truth"
      if (!any(is.finite(r[[paste0(p, "lower95")]]))) next
      cover <- per_multiple(r, inside(paste0(p, "lower95"), paste0(p, "upper95"), truth))
      print_table(sprintf("Coverage of the 95 %% %s interval (of the %s Hill number), %s", interval,
                          if (interval == "prediction") "realised" else "expected", label), cover, counts = counts)
      for (level in ORDER_LEVELS[-1]) {
        tag <- 100 * level
        pooled <- per_multiple(r, inside(paste0(p, "lower", tag), paste0(p, "upper", tag), truth))["All", ]
        cat(sprintf("pooled coverage of the %g %% %s interval: %s\n", tag, interval,
                    paste(fmt_pct(pooled), collapse = " / ")))
      }
      width <- per_multiple(r, function(x) stats::median((x[[paste0(p, "upper95")]] - x[[paste0(p, "lower95")]]) / 2 / x[[truth]], na.rm = TRUE))
      print_table(sprintf("Median half-width of the 95 %% %s interval / its truth, %s", interval, label), width, counts = counts)
      fams <- setdiff(rownames(cover), POOLED_GROUPS)
      low[[interval]] <- apply(cover[fams, , drop = FALSE], 1, min, na.rm = TRUE)
    }
    fams <- setdiff(rownames(err), POOLED_GROUPS)
    mean_err <- rowMeans(err[fams, , drop = FALSE], na.rm = TRUE)
    cat(sprintf("Worst family, %s: by error %s (mean over the multiples %s %%)\n", label,
                names(which.max(mean_err)), fmt_pct(max(mean_err))))
    for (interval in names(low)) {
      cat(sprintf("  by 95 %% %s coverage %s (%s %%)\n", interval, names(which.min(low[[interval]])),
                  fmt_pct(min(low[[interval]]))))
    }
    answered <- mean(is.finite(r$estimate[is.finite(r$truth)]))
    same <- abs(r$estimate / r$chao - 1) <= 1e-9
    cat(sprintf("sample-multiples with an estimate: %s %%; estimate within 1e-9 of Chao 2014's: %s %%\n",
                fmt_pct(answered), fmt_pct(mean(same, na.rm = TRUE))))
  }
}

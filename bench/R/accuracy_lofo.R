# Leave-one-family-out: each family's figures as if it had been held out
# of the choice of the estimator's settings.
#
# The candidates are named settings (lists of lumaris_fit() arguments; the
# first is the default call). For each family F, the candidate is chosen on
# the tuning split of every other family, by the score
#
#   mean over the multiples of [ median |relative error|
#                                + | coverage of the 95 % confidence interval - 0.95 | ],
#
# pooled over those families' samples (a band that covers too seldom or too
# often costs as much as the same share of error); F's held-out samples
# under that candidate are its figures. Pooling those figures over the
# families gives the figures of a choice that never saw the family it is
# read on. With one candidate the choice is that candidate, and the figures
# are the held-out split's.

lofo_score <- function(rows) {
  per_m <- vapply(BENCH_MULTIPLES, function(m) {
    x <- rows[rows$multiple == m & is.finite(rows$truth), ]
    if (!nrow(x)) return(NA_real_)
    abs_err("estimate")(x) + abs(band_cover("0.95")(x) - 0.95)
  }, double(1))
  mean(per_m, na.rm = TRUE)
}

# The held-out rows of each family under the candidate chosen without it,
# and the choices (family, candidate, score).
lofo_rows <- function(rows) {
  tune <- rows[rows$split == "tune", ]
  held <- rows[rows$split == "heldout", ]
  candidates <- unique(rows$candidate)
  fams <- family_order(unique(held$family))
  choices <- lapply(fams, function(f) {
    others <- tune[tune$family != f, ]
    scores <- vapply(candidates, function(k) lofo_score(others[others$candidate == k, ]), double(1))
    if (!any(is.finite(scores))) scores[] <- 0
    k <- candidates[which.min(scores)]
    list(rows = held[held$family == f & held$candidate == k, ],
         choice = data.frame(family = f, candidate = k, score = min(scores, na.rm = TRUE), stringsAsFactors = FALSE))
  })
  list(rows = do.call(rbind, lapply(choices, `[[`, "rows")),
       choices = do.call(rbind, lapply(choices, `[[`, "choice")))
}

report_lofo <- function(rows, samples) {
  if (!all(c("tune", "heldout") %in% rows$split)) {
    cat("\nLeave-one-family-out needs both splits (--split=both).\n")
    return(invisible())
  }
  lo <- lofo_rows(rows)
  cat(sprintf("\n======== leave-one-family-out: %d candidate setting%s (%s); each family held out\n",
              length(unique(rows$candidate)), if (length(unique(rows$candidate)) == 1) "" else "s",
              paste(unique(rows$candidate), collapse = ", ")))
  cat("Candidate chosen for each family on the tuning split of the others (score: mean over multiples of\n",
      "median |error| + |95 % confidence coverage - 0.95|):\n", sep = "")
  print(lo$choices, row.names = FALSE, digits = 3)
  held <- samples[samples$split == "heldout", ]
  print_accuracy_tables(lo$rows, sample_counts(held), by_method_multiples = BENCH_MULTIPLES,
                        label = if (length(unique(rows$candidate)) == 1) unique(rows$candidate) else "chosen")
}

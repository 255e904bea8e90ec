# The command line's tables, from a batch fitted by lumaris_fit_batch():
# the predictions are predict() on each sample's fit (the exact
# rarefaction below the sample's size, the fit's answer at and above it,
# the sample coverage on request), the comparisons are lumaris_compare().

# One row per sample and target: sample, sample_size, observed_distinct,
# multiple, target_size, estimate, then lower and upper with an `interval` ("confidence" or
# "prediction"; "none": without them), then
# coverage with `coverage`. A sample without a fit has NA rows at the
# targets. Returns list(table, status, warned): the status table with the
# predictions' warnings added to `warning` and a sample whose predictions
# failed marked "error", and those warnings by sample.
cli_predictions <- function(batch, multiples, sizes, interval, coverage) {
  st <- batch$status
  targets <- length(sizes %||% multiples)
  na <- rep(NA_real_, targets)
  parts <- vector("list", nrow(st))
  warned <- list()
  for (k in seq_len(nrow(st))) {
    fit <- batch$fits[[k]]
    said <- character(0)
    p <- NULL
    if (!is.null(fit) && !identical(st$status[k], "error")) {
      asked <- if (is.null(fit$bootstrap)) "none" else interval
      p <- tryCatch(withCallingHandlers(
        if (is.null(sizes)) predict(fit, multiples = multiples, interval = asked)
        else predict(fit, sizes = sizes, interval = asked),
        warning = function(w) {
          # "No estimate" is the sample's status and message already.
          if (!inherits(w, "lumaris_warning_no_estimate")) said <<- c(said, one_line(conditionMessage(w)))
          invokeRestart("muffleWarning")
        }),
        error = function(e) {
          st$status[k] <<- "error"
          st$message[k] <<- paste("predictions failed:", one_line(conditionMessage(e)))
          NULL
        })
    }
    st$warning[k] <- cli_join_warnings(st$warning[k], said)
    if (length(said)) warned[[st$sample[k]]] <- unique(said)
    parts[[k]] <- list(multiple = p$multiple %||% (if (is.null(sizes)) multiples else na),
                       target_size = p$sample_size %||% (sizes %||% na),
                       estimate = p$estimate %||% na, lower = p$lower %||% na,
                       upper = p$upper %||% na, coverage = p$coverage %||% na)
  }
  column <- function(f) as.double(unlist(lapply(parts, `[[`, f), use.names = FALSE))
  table <- data.frame(sample = rep(st$sample, each = targets),
                      sample_size = rep(st$sample_size, each = targets),
                      observed_distinct = rep(st$observed_distinct, each = targets),
                      multiple = column("multiple"), target_size = column("target_size"),
                      estimate = column("estimate"), stringsAsFactors = FALSE)
  if (interval != "none") {
    table$lower <- column("lower")
    table$upper <- column("upper")
  }
  if (coverage) table$coverage <- column("coverage")
  list(table = table, status = st, warned = warned)
}

# One line for the predictions' warnings of all samples (the first three
# in full), as the batch sums up the fits' warnings.
cli_warned_line <- function(warned, samples) {
  if (!length(warned)) return(NULL)
  shown <- utils::head(names(warned), 3L)
  one_line(sprintf("lumaris: warning: %d of %d samples gave warnings in their predictions (all in the --status table's 'warning' column): %s%s",
                   length(warned), samples,
                   paste(sprintf("sample '%s': %s", shown,
                                 vapply(warned[shown], paste, "", collapse = "; ")), collapse = "; "),
                   if (length(warned) > 3L) sprintf("; and %d more", length(warned) - 3L) else ""))
}

# A status table's `warning` entry ("; "-separated, NA for none) with the
# new warnings added once each.
cli_join_warnings <- function(old, new) {
  have <- if (is.na(old)) character(0) else strsplit(old, "; ", fixed = TRUE)[[1]]
  all <- unique(c(have, new))
  if (length(all)) paste(all, collapse = "; ") else NA_character_
}

# The samples compared at equal size and at equal coverage, as
# lumaris_compare() gives them (`at`: "size", "coverage" or "both";
# `sizes`, `coverages`: NULL for its defaults), as a plain data frame with
# its columns: sample, base, level, sample_size, coverage, method,
# estimate, and lower, upper when every fit has bootstrap resamples.
cli_comparisons <- function(batch, at, sizes, coverages, band) {
  if (all(vapply(batch$fits, is.null, NA))) {
    out <- data.frame(sample = character(0), base = character(0), level = double(0),
                      sample_size = double(0), coverage = double(0), method = character(0),
                      estimate = double(0), stringsAsFactors = FALSE)
    if (band) {
      out$lower <- double(0)
      out$upper <- double(0)
    }
    return(out)
  }
  cmp <- lumaris_compare(batch, size = sizes, coverage = if (at == "size") double(0) else coverages)
  class(cmp) <- "data.frame"
  if (at == "coverage") cmp <- cmp[cmp$base == "coverage", , drop = FALSE]
  rownames(cmp) <- NULL
  # The band's columns in their documented order, lower then upper.
  cmp[intersect(c("sample", "base", "level", "sample_size", "coverage", "method", "estimate",
                  "lower", "upper"), names(cmp))]
}

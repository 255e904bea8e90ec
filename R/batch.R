# Fitting many samples at once. lumaris_fit_batch() turns a wide table, a
# long table or a list into one input per sample, fits each one with
# lumaris_fit() and predict() exactly as a single call would, and gathers
# the results into tidy tables.
#
# Three guarantees, each tested:
#   - sample k's fit and predictions are those of
#     lumaris_fit(input_k, ..., seed = status$seed[k]) and predict() on it;
#   - a sample that fails (bad counts, too short a histogram, ...) is
#     recorded in the status table and never stops the others;
#   - the per-sample seeds are drawn up front, in the parent, so the result
#     is the same whatever `cores` is.

#' Fit many samples at once
#'
#' Fits every sample of a counts table or list with [lumaris_fit()] and
#' predicts each at the same targets with [predict.lumaris_fit()].
#'
#' @section Input formats:
#' The samples are read by [read_samples()] (see there for every format, the
#' orientation of wide tables and the readings of each column): a wide
#' table with one column per sample (`samples = "columns"`, the default) or
#' one row per sample (`samples = "rows"`, vegan's community matrix), a
#' long table (`sample`, `item`, `count` columns, or one row per
#' observation), or a list of anything [as_histogram()] reads. A table that
#' cannot be read as meant is an error of the call; a sample whose counts
#' cannot be fitted is recorded in the status table.
#'
#' @section Random numbers and cores:
#' One seed per sample is drawn before any fitting starts: from a stream
#' of its own started by `set.seed(seed, kind = "Mersenne-Twister",
#' normal.kind = "Inversion", sample.kind = "Rejection")` when `seed` is
#' given (the session's random-number state is restored afterwards), or
#' from the session's stream when `seed` is `NULL` and a bootstrap is
#' requested. Sample `k` is fitted with `seed = status$seed[k]`, so the
#' result does not depend on `cores`. With `cores > 1` the samples are
#' fitted in forked processes ([parallel::mclapply()]); on Windows, where
#' forking is not available, they are fitted one after another.
#'
#' @param x The samples: a matrix, a data frame or a list (see "Input
#'   formats").
#' @inheritParams read_samples
#' @param multiples,sizes Targets, as in [predict.lumaris_fit()]: multiples
#'   of each sample's observed size, or absolute sample sizes (which win
#'   when given). Sizes below a sample's observed size are left out for
#'   that sample, with a warning in its `warning` column.
#' @param ... Further arguments of [lumaris_fit()]: `diagonal`,
#'   `max_degree`, `method`, `fallback`, `bootstrap`, `level`.
#' @param cores Number of samples fitted at a time (a batch of one sample
#'   gives them to the bootstrap of its fit instead).
#' @param seed `NULL` or a whole number (see "Random numbers and cores").
#' @param progress Show a progress bar ([utils::txtProgressBar()]) while
#'   fitting more than one sample.
#' @return An object of class `"lumaris_batch"`, a list with
#' \describe{
#'   \item{`predictions`}{A data frame with one row per sample and target:
#'     `sample`, `sample_size` (observed), `observed_distinct`, `multiple`,
#'     `target_size`, `estimate`, and `lower`, `upper` when a bootstrap was
#'     requested. Samples that could not be fitted at all have no rows.}
#'   \item{`status`}{A data frame with one row per sample: `sample`,
#'     `status` (that of the fit, see [lumaris_fit()], or `"error"` when
#'     the sample could not be fitted or predicted), `sample_size`,
#'     `observed_distinct`, the settings used (`diagonal`, `max_degree`,
#'     `degree`, `method`), `seed`, `message` (why there is no estimate,
#'     or the error) and `warning` (warnings of its fit and predictions,
#'     which are collected here and summarised in one warning).}
#'   \item{`fits`}{A named list of the `"lumaris_fit"` objects (`NULL` for
#'     samples that could not be fitted).}
#'   \item{`settings`}{The arguments of the call.}
#' }
#' @examples
#' # simulated counts of 753 species (rows) at four sites (columns)
#' counts <- read.delim(system.file("extdata", "counts.tsv", package = "lumaris"))
#' batch <- lumaris_fit_batch(counts, multiples = c(2, 10))
#' batch$status
#' head(batch$predictions)
#'
#' # the same samples in long format
#' long <- data.frame(sample = rep(c("a", "b"), each = 4),
#'                    count = c(1, 1, 2, 5, 3, 1, 1, 1))
#' lumaris_fit_batch(long, format = "long")$status
#' @export
lumaris_fit_batch <- function(x, format = c("auto", "wide", "long", "list"),
                              samples = c("columns", "rows"), type = NULL,
                              sample = NULL, item = NULL, count = NULL,
                              multiples = c(2, 5, 10, 20, 50, 100), sizes = NULL,
                              ..., cores = 1L, seed = NULL,
                              progress = interactive()) {
  fit_args <- batch_fit_args(list(...))
  targets <- batch_targets(multiples, sizes)
  cores <- check_int(cores, "cores")
  if (cores < 1L) lumaris_abort("must be 1 or more.", "lumaris_error_value", "cores")
  if (!is.null(seed)) seed <- check_int(seed, "seed")
  if (!is.logical(progress) || length(progress) != 1L || is.na(progress)) {
    lumaris_abort("must be TRUE or FALSE.", "lumaris_error_type", "progress")
  }

  read <- read_sample_inputs(x, format, samples, type, sample, item, count,
                             samples_given = !missing(samples))
  format <- read$format
  type <- read$type
  inputs <- read$inputs
  n <- length(inputs)
  bootstrap <- !is.null(fit_args$bootstrap) && isTRUE(fit_args$bootstrap > 0)
  seeds <- if (!is.null(seed) || bootstrap) batch_seeds(n, seed) else rep(NA_integer_, n)

  # A single sample may use the cores for its bootstrap instead (its
  # result does not depend on them either).
  inner_cores <- if (n == 1L) cores else 1L
  one <- function(k) {
    batch_one(inputs[[k]], type, fit_args, targets, bootstrap,
              if (is.na(seeds[k])) NULL else seeds[k], inner_cores)
  }
  results <- batch_apply(seq_len(n), one, cores, progress && n > 1L)
  names(results) <- names(inputs)
  out <- batch_collect(results, seeds, bootstrap)
  out$settings <- list(format = format, type = type, multiples = targets$multiples,
                       sizes = targets$sizes, fit = fit_args, cores = cores, seed = seed)
  batch_warn(out$status)
  structure(out, class = "lumaris_batch")
}

# Arguments passed on to lumaris_fit(); the ones the batch sets itself,
# and names lumaris_fit() does not know, are refused here rather than once
# per sample.
batch_fit_args <- function(args) {
  own <- c("x", "type", "seed", "cores", "progress")
  known <- setdiff(names(formals(lumaris_fit)), c(own, "..."))
  nm <- names(args)
  if (length(args) && (is.null(nm) || any(nm == ""))) {
    lumaris_abort("must all be named arguments of lumaris_fit().", "lumaris_error_type", "...")
  }
  bad <- setdiff(nm, known)
  if (length(bad)) {
    lumaris_abort(sprintf("`%s` is not an argument of lumaris_fit() that a batch passes on (%s).",
                          bad[1], paste(known, collapse = ", ")),
                  "lumaris_error_value", "...")
  }
  args
}

batch_targets <- function(multiples, sizes) {
  if (!is.null(sizes)) {
    check_numeric(sizes, "sizes", finite = TRUE)
    if (any(sizes <= 0)) lumaris_abort("must be positive.", "lumaris_error_value", "sizes")
    return(list(multiples = NULL, sizes = as.double(sizes)))
  }
  check_numeric(multiples, "multiples", finite = TRUE)
  if (any(multiples < 1)) {
    lumaris_abort("must be at least 1 (1 is the observed sample).", "lumaris_error_value",
                  "multiples")
  }
  list(multiples = as.double(multiples), sizes = NULL)
}

# Seeds in 1 .. .Machine$integer.max, one per sample.
batch_seeds <- function(n, seed) {
  if (!is.null(seed)) {
    had <- exists(".Random.seed", envir = globalenv(), inherits = FALSE)
    old <- if (had) get(".Random.seed", envir = globalenv())
    on.exit(if (had) assign(".Random.seed", old, envir = globalenv()) else
      rm(".Random.seed", envir = globalenv()))
    set.seed(seed, kind = "Mersenne-Twister", normal.kind = "Inversion",
             sample.kind = "Rejection")
  }
  sample.int(.Machine$integer.max, n, replace = TRUE)
}

# ---------------------------------------------------------------------------
# Fitting
# ---------------------------------------------------------------------------

# Fits one sample; never throws. Returns list(fit, predictions, error,
# warnings): a fit whose predictions fail is kept, with the error.
batch_one <- function(input, type, fit_args, targets, bootstrap, seed, cores = 1L) {
  warnings <- character(0)
  collect <- function(w) {
    # "No estimate" is the status and message of the sample already.
    if (!inherits(w, "lumaris_warning_no_estimate")) {
      warnings <<- c(warnings, one_line(conditionMessage(w)))
    }
    invokeRestart("muffleWarning")
  }
  fail <- function(e) one_line(conditionMessage(e))
  fit <- tryCatch(withCallingHandlers({
    h <- batch_sample_input(input, type)
    do.call(lumaris_fit, c(list(h$x, type = h$type), fit_args,
                           list(seed = seed, cores = cores, progress = FALSE)))
  }, warning = collect), error = fail)
  if (is.character(fit)) {
    return(list(fit = NULL, predictions = NULL, error = fit, warnings = unique(warnings)))
  }
  pred <- tryCatch(withCallingHandlers({
    sizes <- targets$sizes
    if (!is.null(sizes) && any(sizes < fit$sample_size)) {
      # A target below the observed size is no extrapolation: left out for
      # this sample only.
      warning(sprintf("target sizes below the observed sample size %s left out: %s",
                      format(fit$sample_size), paste(format(sizes[sizes < fit$sample_size]),
                                                     collapse = ", ")), call. = FALSE)
      sizes <- sizes[sizes >= fit$sample_size]
    }
    if (is.null(sizes) || length(sizes)) {
      stats::predict(fit, multiples = targets$multiples, sizes = sizes,
                     interval = if (bootstrap) "confidence" else "none")
    }
  }, warning = collect), error = function(e) structure(fail(e), class = "batch_failure"))
  if (inherits(pred, "batch_failure")) {
    return(list(fit = fit, predictions = NULL, warnings = unique(warnings),
                error = paste("predictions failed:", unclass(pred))))
  }
  list(fit = fit, predictions = pred, error = NA_character_, warnings = unique(warnings))
}

# lapply(), in forked processes when asked and possible, with a progress
# bar. Results that do not come back from a worker (it died) are recorded
# as that sample's error.
batch_apply <- function(index, fun, cores, progress) {
  n <- length(index)
  parallel <- cores > 1L && n > 1L && .Platform$OS.type != "windows"
  # The bar moves after each chunk; one chunk when nothing is shown.
  chunk <- if (!progress) n else if (parallel) 4L * cores else 1L
  bar <- if (progress) utils::txtProgressBar(min = 0, max = n, style = 3)
  if (progress) on.exit(close(bar))
  out <- vector("list", n)
  for (start in seq(1L, n, by = chunk)) {
    k <- index[start:min(n, start + chunk - 1L)]
    out[k] <- if (parallel) {
      suppressWarnings(parallel::mclapply(k, fun, mc.cores = cores, mc.set.seed = FALSE))
    } else {
      lapply(k, fun)
    }
    if (progress) utils::setTxtProgressBar(bar, max(k))
  }
  lapply(out, function(r) {
    if (is.list(r) && "error" %in% names(r)) return(r)
    list(fit = NULL, predictions = NULL, warnings = character(0),
         error = paste("the worker process fitting this sample failed:",
                       one_line(if (inherits(r, "try-error")) as.character(r) else "no result")))
  })
}

batch_collect <- function(results, seeds, bootstrap) {
  samples <- names(results)
  get <- function(r, f, na) {
    v <- r$fit[[f]]
    if (is.null(v) || length(v) != 1L) na else v
  }
  used <- function(r, f, na) {
    v <- r$fit$used[[f]]
    if (is.null(v) || length(v) != 1L) na else v
  }
  status <- data.frame(
    sample = samples,
    status = vapply(results, function(r) {
      if (!is.na(r$error)) "error" else get(r, "status", NA_character_)
    }, ""),
    sample_size = vapply(results, function(r) as.double(get(r, "sample_size", NA_real_)), 0),
    observed_distinct = vapply(results, function(r) as.double(get(r, "distinct", NA_real_)), 0),
    diagonal = vapply(results, function(r) as.integer(used(r, "diagonal", NA_integer_)), 0L),
    max_degree = vapply(results, function(r) as.integer(used(r, "max_degree", NA_integer_)), 0L),
    degree = vapply(results, function(r) as.integer(used(r, "degree", NA_integer_)), 0L),
    method = vapply(results, function(r) as.character(used(r, "method", NA_character_)), ""),
    seed = as.integer(seeds),
    message = vapply(results, function(r) {
      if (!is.na(r$error)) r$error else as.character(get(r, "reason", NA_character_))
    }, ""),
    warning = vapply(results, function(r) {
      if (length(r$warnings)) paste(r$warnings, collapse = "; ") else NA_character_
    }, ""),
    stringsAsFactors = FALSE, row.names = NULL)
  columns <- c("multiple", "target_size", "estimate", if (bootstrap) c("lower", "upper"))
  empty <- data.frame(sample = character(0), sample_size = double(0),
                      observed_distinct = double(0), multiple = double(0),
                      target_size = double(0), estimate = double(0))
  if (bootstrap) empty$lower <- empty$upper <- double(0)
  rows <- lapply(seq_along(results), function(k) {
    p <- results[[k]]$predictions
    if (is.null(p) || nrow(p) == 0L) return(NULL)
    d <- data.frame(sample = samples[k], sample_size = status$sample_size[k],
                    observed_distinct = status$observed_distinct[k],
                    multiple = as.double(p$multiple), target_size = as.double(p$sample_size),
                    estimate = as.double(p$estimate), stringsAsFactors = FALSE)
    if (bootstrap) {
      d$lower <- if (is.null(p$lower)) NA_real_ else as.double(p$lower)
      d$upper <- if (is.null(p$upper)) NA_real_ else as.double(p$upper)
    }
    d
  })
  predictions <- do.call(rbind, c(list(empty), rows))
  rownames(predictions) <- NULL
  fits <- lapply(results, function(r) r$fit)
  list(predictions = predictions, status = status, fits = fits)
}

# One warning for the whole batch instead of one per sample.
batch_warn <- function(status) {
  k <- which(!is.na(status$warning))
  if (length(k) == 0L) return(invisible())
  shown <- utils::head(k, 3L)
  text <- paste0(sprintf("sample '%s': %s", status$sample[shown], status$warning[shown]),
                 collapse = "; ")
  more <- if (length(k) > 3L) sprintf("; and %d more", length(k) - 3L) else ""
  warning(structure(
    class = c("lumaris_warning_batch", "warning", "condition"),
    list(message = sprintf("%d of %d samples gave warnings (all in the status table's `warning` column): %s%s",
                           length(k), nrow(status), text, more), call = NULL)))
}

#' @export
print.lumaris_batch <- function(x, ...) {
  st <- x$status
  counts <- table(factor(st$status, levels = unique(st$status)))
  cat(sprintf("<lumaris batch: %d sample%s; %s>\n", nrow(st), if (nrow(st) == 1L) "" else "s",
              paste(sprintf("%d %s", counts, names(counts)), collapse = ", ")))
  bad <- st[!st$status %in% c("fitted", "fallback", "observed", "bootstrap"), , drop = FALSE]
  for (k in seq_len(nrow(bad))) {
    cat(sprintf("  %s: %s: %s\n", bad$sample[k], bad$status[k], bad$message[k]))
  }
  cat("Predictions:\n")
  print(utils::head(x$predictions, 10L), row.names = FALSE)
  if (nrow(x$predictions) > 10L) cat(sprintf("... %d more rows\n", nrow(x$predictions) - 10L))
  invisible(x)
}

#' @export
as.data.frame.lumaris_batch <- function(x, ...) x$predictions

# Fitting many samples at once. lumaris_fit_batch() turns a wide table, a
# long table or a list into one input per sample, fits each one with
# lumaris_fit() and takes its answer at the targets exactly as predict()
# would, and gathers the results into tidy tables.
#
# Three guarantees, each tested:
#   - sample k's fit and predictions are those of
#     lumaris_fit(input_k, ..., seed = status$seed[k]) and predict() on it;
#   - a sample that fails (bad counts, too short a histogram, ...) is
#     recorded in the status table and never stops the others;
#   - the per-sample seeds are drawn up front, in the parent, so the result
#     is the same on every future backend and whatever `cores` is.
#
# The tables are built once, at the end, from columns gathered over the
# samples: per sample there is only its fit and plain vectors.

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
#' @section Random numbers, cores and progress:
#' With `seed = NULL` (the default) every sample is fitted as
#' [lumaris_fit()] fits it alone, with a seed derived from its data: a
#' sample gets the same answer in any batch. With a `seed`, one seed per
#' sample is drawn before any fitting starts, from a stream of its own
#' started by `set.seed(seed, kind = "Mersenne-Twister", normal.kind =
#' "Inversion", sample.kind = "Rejection")` (the session's random-number
#' state is restored afterwards). Either way `status$seed[k]` is the seed
#' sample `k` was fitted with, and the result is the same wherever the
#' samples are fitted.
#'
#' The samples are fitted through the future framework: on the backend
#' chosen with [future::plan()] (sequentially by default; `multisession`,
#' `multicore` or a cluster for parallel work), with the same result on
#' every backend. `cores > 1` is a shorthand for `cores` local workers for
#' this call (forked processes where R can fork, background R sessions
#' elsewhere). Progress is signalled through \pkg{progressr}, one step per
#' sample; it shows only where progress handlers are enabled, e.g. with
#' `progressr::with_progress()` or `progressr::handlers(global = TRUE)`.
#'
#' @param x The samples: a matrix, a data frame or a list (see "Input
#'   formats").
#' @inheritParams read_samples
#' @param multiples,sizes Targets, as in [predict.lumaris_fit()]: multiples
#'   of each sample's observed size, or absolute sample sizes (which win
#'   when given). Below a sample's observed size (a multiple below 1) the
#'   estimate is the sample's exact rarefaction, as [predict.lumaris_fit()]
#'   gives it.
#' @param ... Further arguments of [lumaris_fit()]: `diagonal`,
#'   `max_degree`, `method`, `fallback`, `bootstrap`, `level`, with
#'   [lumaris_fit()]'s defaults (`bootstrap = 0` gives the same estimates
#'   without a band, faster).
#' @param cores Number of local workers fitting samples at a time; 1 uses
#'   the current [future::plan()].
#' @param seed `NULL` or a whole number (see "Random numbers, cores and
#'   progress").
#' @param progress Signal progress through \pkg{progressr}.
#' @return An object of class `"lumaris_batch"`, a list with
#' \describe{
#'   \item{`predictions`}{A data frame with one row per sample and target:
#'     `sample`, `sample_size` (observed), `observed_distinct`, `multiple`,
#'     `target_size`, `estimate`, and `lower`, `upper` when a band was
#'     requested (each fit's components are in [tidy()] of `fits`). A sample without an estimate (status `"none"` or
#'     `"error"`) has `NA` estimates; one that could not be fitted at all
#'     also has `NA` sizes.}
#'   \item{`status`}{A data frame with one row per sample: `sample`,
#'     `status` (that of the fit, see [lumaris_fit()], or `"error"` when
#'     the sample could not be fitted or predicted), `sample_size`,
#'     `observed_distinct`, the setting of the sample's own fit on the
#'     ladder (`diagonal`, `max_degree`, `degree`, `method`),
#'     `resampled_share` (the share of resampled fits with a prediction),
#'     `seed` (of the band; `NA` without one), `message` (why there is no estimate, or the error)
#'     and `warning` (warnings of its fit and predictions, which are
#'     collected here and summarised in one warning).}
#'   \item{`fits`}{A named list of the `"lumaris_fit"` objects (`NULL` for
#'     samples that could not be fitted).}
#'   \item{`settings`}{The arguments of the call.}
#' }
#' The columns and their types are the same for every batch, also one in
#' which no sample could be fitted.
#' @section Warnings:
#' Samples without an estimate are summed up in one warning of class
#' `lumaris_warning_no_estimate` (also `lumaris_warning_all_failed` when no
#' sample could be fitted), the samples' own warnings in one of class
#' `lumaris_warning_batch`; see [lumaris_conditions].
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
  # Every argument is checked once, here, before any sample is read.
  d <- batch_fit_defaults(fit_args)
  fit_check_args(d$diagonal, d$max_degree, d$method, d$fallback, d$odd_degrees, d$bootstrap,
                 d$level, NULL, 1L, FALSE, call = NULL)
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
  bootstrap <- fit_args$bootstrap > 0L
  # Without a seed each fit derives its own from its data, as lumaris_fit()
  # does, so that a sample gets the same answer in any batch.
  seeds <- if (!is.null(seed)) batch_seeds(n, seed) else rep(NA_integer_, n)

  tasks <- lapply(seq_len(n), function(k) {
    list(input = inputs[[k]], seed = if (is.na(seeds[k])) NULL else seeds[k])
  })
  # A single sample may use the cores for its bootstrap instead (its
  # result does not depend on them either).
  map_cores <- if (n == 1L) 1L else cores
  worker <- batch_worker(type, batch_fit_defaults(fit_args), targets, bootstrap,
                         if (n == 1L) cores else 1L)
  blocks <- batch_blocks(n, if (map_cores > 1L) map_cores else plan_workers(), progress)
  results <- unlist(map_parallel(lapply(blocks, function(k) tasks[k]), worker, map_cores,
                                 progress, weight = length),
                    recursive = FALSE, use.names = FALSE)
  out <- batch_collect(results, names(inputs), seeds, targets, bootstrap)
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
  # lumaris_fit()'s default, so that a sample gets the answer in a batch
  # that it gets alone.
  if (is.null(args$bootstrap)) args$bootstrap <- DEFAULT_BOOTSTRAP
  if (check_int(args$bootstrap, "bootstrap") < 0L) {
    lumaris_abort("must be 0 or more.", "lumaris_error_value", "bootstrap")
  }
  args
}

batch_targets <- function(multiples, sizes) {
  # The targets predict() takes: below the sample's size (a multiple below
  # 1) each is the exact rarefaction, as on the command line.
  if (!is.null(sizes)) {
    check_sizes(sizes, "sizes")
    return(list(multiples = NULL, sizes = as.double(sizes)))
  }
  check_sizes(multiples, "multiples")
  list(multiples = as.double(multiples), sizes = NULL)
}

# Seeds in 1 .. .Machine$integer.max, one per sample, drawn in the parent
# before any sample is fitted (from the seed's own stream when there is one).
batch_seeds <- function(n, seed) {
  with_seed_stream(seed, sample.int(.Machine$integer.max, n, replace = TRUE))
}

# ---------------------------------------------------------------------------
# Fitting
# ---------------------------------------------------------------------------

# The samples are fitted in blocks of consecutive samples, each block in one
# task: one block per worker, or up to BATCH_BLOCKS with progress (a step
# per block, of as many samples as it holds). Which block a sample is in
# does not change its result.
BATCH_BLOCKS <- 50L

batch_blocks <- function(n, workers, progress) {
  blocks <- min(n, max(workers, if (progress) BATCH_BLOCKS else 1L))
  unname(split(seq_len(n), ceiling(seq_len(n) * blocks / n)))
}

# Every argument of lumaris_fit() that the batch passes on, lumaris_fit()'s
# defaults where not given, named as fit_prepare() takes them.
batch_fit_defaults <- function(fit_args) {
  own <- c("diagonal", "max_degree", "method", "fallback", "odd_degrees", "bootstrap", "level")
  defaults <- formals(lumaris_fit)[own]
  out <- lapply(own, function(a) {
    if (a %in% names(fit_args)) fit_args[[a]] else eval(defaults[[a]], asNamespace("lumaris"))
  })
  stats::setNames(out, own)
}

# The function each block of samples is fitted by (a list of tasks
# list(input, seed)). It is made here, in a frame that holds only the
# settings, because a parallel backend ships the function with its
# environment to every worker: the environment of lumaris_fit_batch()
# would carry the whole table along.
batch_worker <- function(type, fit_args, targets, bootstrap, cores) {
  force(type)
  force(fit_args)
  force(targets)
  force(bootstrap)
  force(cores)
  function(tasks) batch_block(tasks, fit_args, targets, bootstrap, cores)
}

# Fits a block of samples and evaluates each answer at the targets; never
# throws. Sample k's fit is lumaris_fit(input_k, <fit_args>, seed = seed_k)
# made in its two parts (fit_prepare(), fit_native()). Returns, per sample,
# list(fit, predictions, error, warnings): `predictions` is list(multiple,
# target_size, estimate, lower, upper) as plain vectors (NULL when there is
# no fit), and a fit whose predictions fail is kept, with the error. The
# estimate and band are the library's, the ones predict() reports, without
# building a data frame per sample.
batch_block <- function(tasks, fit_args, targets, bootstrap, cores = 1L) {
  n <- length(tasks)
  warnings <- vector("list", n)
  errors <- rep(NA_character_, n)
  k <- 0L
  note <- function(text) warnings[[k]] <<- c(warnings[[k]], one_line(text))
  collect <- function(w) {
    # "No estimate" is the status and message of the sample already.
    if (!inherits(w, "lumaris_warning_no_estimate")) note(conditionMessage(w))
    invokeRestart("muffleWarning")
  }
  a <- fit_args
  # The arguments are the same for every sample: checked once here, by
  # lumaris_fit_batch() before any sample is read.
  checked <- fit_check_args(a$diagonal, a$max_degree, a$method, a$fallback, a$odd_degrees,
                            a$bootstrap, a$level, NULL, cores, FALSE, call = NULL)
  fits <- vector("list", n)
  predictions <- vector("list", n)
  each_sample(seq_len(n), function(i) {
    k <<- i
    input <- tasks[[i]]$input
    p <- fit_prepare(input$x, input$type, a$diagonal, a$max_degree, a$method, a$fallback,
                     a$odd_degrees, a$bootstrap, a$level, tasks[[i]]$seed, cores, FALSE,
                     call = NULL, checked = checked)
    fits[i] <<- list(fit_native(p))
    predictions[i] <<- list(batch_answer(fits[[i]], targets, bootstrap))
  }, collect, function(e) {
    message <- one_line(conditionMessage(e))
    if (!is.null(fits[[k]])) message <- paste("predictions failed:", message)
    errors[k] <<- message
  })
  lapply(seq_len(n), function(k) {
    list(fit = fits[[k]], predictions = predictions[[k]], error = errors[k],
         warnings = unique(as.character(warnings[[k]])))
  })
}

# body(i) for each i of `index` in order, its warnings to `warning` (a
# calling handler) and its error to `error`, after which the loop goes on
# with the next i: one sample's failure never stops the others. One
# tryCatch() for the whole loop, and one more after each error.
each_sample <- function(index, body, warning, error) {
  pos <- 0L
  while (pos < length(index)) {
    tryCatch(withCallingHandlers(
      while (pos < length(index)) {
        pos <- pos + 1L
        body(index[pos])
      }, warning = warning), error = error)
  }
  invisible()
}

# The fit's answer at the batch's targets: predict()'s, so a size below
# the sample's own is its exact rarefaction and a band is the one predict()
# gives. Its warnings (a multiple beyond the horizon) are the sample's, noted
# by the calling handler of batch_block().
batch_answer <- function(fit, targets, bootstrap) {
  interval <- if (bootstrap && !is.null(fit$bootstrap)) "confidence" else "none"
  p <- if (is.null(targets$sizes)) {
    predict.lumaris_fit(fit, multiples = targets$multiples, interval = interval)
  } else {
    predict.lumaris_fit(fit, sizes = targets$sizes, interval = interval)
  }
  list(multiple = p$multiple, target_size = p$sample_size, estimate = p$estimate,
       lower = p$lower, upper = p$upper)
}

# The tables of the batch, each built once from columns gathered over the
# samples. Every sample has a row per target in `predictions`: NA where it
# has no estimate (no fit, status "none", failed predictions).
batch_collect <- function(results, samples, seeds, targets, bootstrap) {
  # The parts are gathered with lapply() over the primitive `[[`: no R
  # function call per sample.
  fits <- lapply(results, `[[`, "fit")
  used_lists <- lapply(fits, `[[`, "used")
  # One value of each fit (of fit$used with `used`), NA without one.
  field <- function(f, na, used = FALSE) {
    convert <- switch(typeof(na), integer = as.integer, double = as.double, as.character)
    values <- lapply(if (used) used_lists else fits, `[[`, f)
    one <- lengths(values) == 1L
    out <- rep(na, length(values))
    if (any(one)) out[one] <- convert(unlist(values[one], use.names = FALSE))
    out
  }
  used <- function(f, na) field(f, na, used = TRUE)
  # Vectors of text, one line per sample: joined by `sep`, NA when empty.
  joined <- function(parts, sep) {
    out <- rep(NA_character_, length(parts))
    some <- lengths(parts) > 0L
    out[some] <- vapply(parts[some], paste, "", collapse = sep, USE.NAMES = FALSE)
    out
  }
  error <- vapply(results, `[[`, "", "error", USE.NAMES = FALSE)
  failed <- !is.na(error)
  status <- field("status", NA_character_)
  status[failed] <- "error"
  message <- field("reason", NA_character_)
  message[failed] <- error[failed]
  sample_size <- field("sample_size", NA_real_)
  observed <- field("distinct", NA_real_)
  drawn <- lapply(lapply(fits, `[[`, "bootstrap"), `[[`, "seed")
  bootstrap_seed <- rep(NA_integer_, length(drawn))
  bootstrap_seed[lengths(drawn) == 1L] <- as.integer(unlist(drawn, use.names = FALSE))
  status_table <- new_data_frame(list(
    sample = samples,
    status = status,
    sample_size = sample_size,
    observed_distinct = observed,
    diagonal = used("diagonal", NA_integer_),
    max_degree = used("max_degree", NA_integer_),
    degree = used("degree", NA_integer_),
    method = used("method", NA_character_),
    resampled_share = vapply(fits, function(f) f$resampled$share %||% NA_real_, 1,
                             USE.NAMES = FALSE),
    # The seed each sample was fitted with: drawn for it, or (without a
    # batch seed) derived from its data by its fit.
    seed = ifelse(is.na(seeds), bootstrap_seed, as.integer(seeds)),
    message = message,
    warning = joined(lapply(results, `[[`, "warnings"), "; ")))

  # A sample without predictions gets NA rows at the batch's targets: the
  # multiples asked for (target size unknown without a fit), or the sizes.
  k <- length(targets$multiples %||% targets$sizes)
  na <- rep(NA_real_, k)
  missing <- list(multiple = targets$multiples %||% na,
                  target_size = if (is.null(targets$sizes)) na else targets$sizes,
                  estimate = na, lower = na, upper = na)
  preds <- lapply(results, `[[`, "predictions")
  preds[vapply(preds, is.null, NA, USE.NAMES = FALSE)] <- list(missing)
  rows <- lengths(lapply(preds, `[[`, "estimate"), use.names = FALSE)
  column <- function(f) {
    values <- lapply(preds, `[[`, f)
    none <- vapply(values, is.null, NA, USE.NAMES = FALSE)
    if (any(none)) values[none] <- lapply(rows[none], function(r) rep(NA_real_, r))
    as.double(unlist(values, use.names = FALSE))
  }
  predictions <- list(sample = rep(samples, rows),
                      sample_size = rep(sample_size, rows),
                      observed_distinct = rep(observed, rows),
                      multiple = column("multiple"),
                      target_size = column("target_size"),
                      estimate = column("estimate"))
  if (bootstrap) {
    predictions$lower <- column("lower")
    predictions$upper <- column("upper")
  }
  list(predictions = new_data_frame(predictions), status = status_table,
       fits = stats::setNames(fits, samples))
}

# A data frame from equal-length columns, without data.frame()'s checks and
# name repairs (the columns are built above, each once).
new_data_frame <- function(columns) {
  n <- if (length(columns)) length(columns[[1L]]) else 0L
  class(columns) <- "data.frame"
  attr(columns, "row.names") <- .set_row_names(n)
  columns
}

# At most three warnings for the whole batch instead of one per sample:
# samples without an estimate (class lumaris_warning_all_failed as well when
# no sample could be fitted), and the samples' own warnings.
batch_warn <- function(status) {
  n <- nrow(status)
  listed <- function(k, text) {
    shown <- utils::head(k, 3L)
    paste0(paste0(sprintf("sample '%s': %s", status$sample[shown], text[shown]), collapse = "; "),
           if (length(k) > 3L) sprintf("; and %d more", length(k) - 3L) else "")
  }
  failed <- which(status$status == "error")
  none <- which(status$status %in% c("none", "error"))
  if (n > 0L && length(failed) == n) {
    lumaris_warn(sprintf("No sample of the %d could be fitted (the status table's `message` column says why): %s",
                         n, listed(failed, status$message)),
                 c("lumaris_warning_all_failed", "lumaris_warning_no_estimate"))
  } else if (length(none)) {
    lumaris_warn(sprintf("%d of %d samples have no estimate (NA in the predictions; the status table's `message` column says why): %s",
                         length(none), n, listed(none, status$message)),
                 "lumaris_warning_no_estimate")
  }
  warned <- which(!is.na(status$warning))
  if (length(warned)) {
    lumaris_warn(sprintf("%d of %d samples gave warnings (all in the status table's `warning` column): %s",
                         length(warned), n, listed(warned, status$warning)),
                 "lumaris_warning_batch")
  }
  invisible()
}

#' @export
print.lumaris_batch <- function(x, ...) {
  st <- x$status
  counts <- table(factor(st$status, levels = unique(st$status)))
  cat(sprintf("<lumaris batch: %d sample%s; %s>\n", nrow(st), if (nrow(st) == 1L) "" else "s",
              paste(sprintf("%d %s", counts, names(counts)), collapse = ", ")))
  bad <- st[!st$status %in% c("combined", "model", "observed"), , drop = FALSE]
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

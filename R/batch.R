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
#   - the per-sample seeds are the core's keys spawn_seed(seed, position),
#     made up front, so the result is the same on every future backend,
#     whatever `cores` is, and in every host.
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
#' A wide table whose every entry is 0/1 (or `TRUE`/`FALSE`) is refused
#' without `type` (class `lumaris_error_ambiguous`, naming
#' `type = "incidence"` and `type = "abundances"`).
#'
#' @section Incidence data:
#' With `type = "incidence"` a sample is one community observed in \eqn{T}
#' sampling units (see "Incidence data" in [lumaris_fit()]): a wide 0/1
#' table is one sample, its units the rows or the columns (`units =
#' "rows"` or `"columns"`, or what its names say); a list holds one sample
#' per element (a 0/1 table, or incidence frequencies with `units = T`); a
#' long table has one row per occurrence of a species in a unit, the units
#' in the column `unit_column` names, and optionally a sample column (see
#' "Incidence data" in [read_samples()]). Without `unit_column` a long table
#' of incidence is refused (class `lumaris_error_ambiguous`, naming
#' `unit_column`). Multiples and sizes are then of units.
#'
#' @section Random numbers, cores and progress:
#' With `seed = NULL` (the default) every sample is fitted as
#' [lumaris_fit()] fits it alone, with a seed derived from its data: a
#' sample gets the same answer in any batch. With a `seed`, sample `k`
#' (from 1) gets the key the core spawns for position `k - 1` of the batch
#' seed (a counter-based stream: the same keys in R, Python and the
#' command line; R's random-number state is never touched). Either way
#' `status$seed[k]` is the seed sample `k` was fitted with (a string of
#' decimal digits: keys have 64 bits), and the result is the same wherever
#' the samples are fitted.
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
#' @section Memory:
#' Per sample the batch keeps its answer alone (its status row and its
#' prediction rows, a few hundred bytes), filled into columns made once per
#' task; each fit is dropped as soon as its answer is read, unless
#' `keep_fits = TRUE`. A parallel task receives only its own samples'
#' inputs and returns only these columns.
#'
#' @section On a cluster:
#' Any backend of the future framework runs the batch unchanged, with the
#' same result as the sequential run. On a Slurm cluster, through
#' \pkg{future.batchtools} and a batchtools template file (here
#' `slurm.tmpl`, with the `#SBATCH` lines your site needs and the line
#' `Rscript -e 'batchtools::doJobCollection("<%= uri %>")'`):
#' \preformatted{
#' library(future.batchtools)
#' future::plan(batchtools_slurm, template = "slurm.tmpl", workers = 20,
#'              resources = list(ncpus = 1, memory = 2048, walltime = 3600))
#' batch <- lumaris_fit_batch(counts, seed = 1)
#' }
#' The samples are split into one job per worker (`workers`; 50 jobs when
#' the scheduler sets no number), each of consecutive samples. The
#' package must be installed where the jobs run.
#'
#' @param x The samples: a matrix, a data frame or a list (see "Input
#'   formats").
#' @inheritParams read_samples
#' @param type As in [read_samples()], or `"incidence"` (see "Incidence
#'   data").
#' @param units Incidence data only: `"rows"` or `"columns"` (the axis of a
#'   wide table that holds the units), or the number of units \eqn{T} of
#'   every sample of a list of frequencies.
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
#' @param keep_fits Keep every sample's `"lumaris_fit"` object in `fits`
#'   (for [plot.lumaris_batch()], [lumaris_compare()] or predictions at
#'   other targets). Off by default: a fit holds the library's state, about
#'   10 to 30 KB for a small sample, while the batch's tables need a few
#'   hundred bytes per sample.
#' @param interval The interval in `lower` and `upper` (with `bootstrap >
#'   0`): `"confidence"` for the population's expected distinct count at
#'   each target, `"prediction"` for the count the sample, extended to each
#'   target, will show; see [predict.lumaris_fit()].
#' @param coverage Add the column `coverage` of [predict.lumaris_fit()]
#'   (the sample coverage at each target) to `predictions`.
#' @param progress Signal progress through \pkg{progressr}.
#' @param order Orders of diversity, as in [predict.lumaris_fit()]: 0 the
#'   distinct count, 1 the exponential of Shannon entropy, 2 the inverse
#'   Simpson concentration, or several of them (e.g. `c(0, 1, 2)`). With
#'   `order = 0` (the default) `predictions` is as described below; with
#'   any other value it gains an `order` column after `sample`, and each
#'   sample has a row per order and target (one block of targets per
#'   order, as [predict.lumaris_fit()] gives them), with either interval.
#' @return An object of class `"lumaris_batch"`, a list with
#' \describe{
#'   \item{`predictions`}{A data frame with one row per sample and target:
#'     `sample`, `order` (unless `order = 0`, see `order`), `sample_size`
#'     (observed), `observed_distinct`, `multiple`,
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
#'   \item{`fits`}{With `keep_fits = TRUE`, a named list of the
#'     `"lumaris_fit"` objects (`NULL` for samples that could not be
#'     fitted); else `NULL`.}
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
                              ..., interval = c("confidence", "prediction"), cores = 1L,
                              seed = NULL, keep_fits = FALSE, coverage = FALSE,
                              progress = interactive(), units = NULL, order = 0,
                              unit_column = NULL) {
  fit_args <- batch_fit_args(list(...))
  # Every argument is checked once, here, before any sample is read.
  d <- batch_fit_defaults(fit_args)
  fit_check_args(d$diagonal, d$max_degree, d$method, d$fallback, d$odd_degrees, d$bootstrap,
                 d$level, NULL, 1L, FALSE, call = NULL)
  targets <- batch_targets(multiples, sizes)
  targets$interval <- match_choice(interval, c("confidence", "prediction"), "interval")
  # The default order keeps the table of the distinct count alone, without
  # an order column; any other choice asks predict() for its order blocks.
  orders <- check_orders(order)
  targets$order <- if (identical(orders, 0L)) NULL else orders
  cores <- check_int(cores, "cores")
  if (cores < 1L) lumaris_abort("must be 1 or more.", "lumaris_error_value", "cores")
  seed <- check_seed(seed)
  if (!is.logical(progress) || length(progress) != 1L || is.na(progress)) {
    lumaris_abort("must be TRUE or FALSE.", "lumaris_error_type", "progress")
  }
  keep_fits <- check_flag(keep_fits, "keep_fits")
  coverage <- check_flag(coverage, "coverage")

  read <- read_sample_inputs(x, format, samples, type, sample, item, count,
                             samples_given = !missing(samples), units = units,
                             unit_column = unit_column)
  format <- read$format
  type <- read$type
  inputs <- read$inputs
  n <- length(inputs)
  bootstrap <- fit_args$bootstrap > 0L
  # Without a seed each fit derives its own from its data, as lumaris_fit()
  # does, so that a sample gets the same answer in any batch.
  seeds <- if (!is.null(seed)) spawn_seed(seed, seq_len(n) - 1) else rep(NA_character_, n)

  # A single sample may use the cores for its bootstrap instead (its
  # result does not depend on them either).
  map_cores <- if (n == 1L) 1L else cores
  worker <- batch_worker(batch_fit_defaults(fit_args), targets, bootstrap,
                         if (n == 1L) cores else 1L, keep_fits, coverage)
  # Each task carries its own samples' inputs and seeds alone.
  blocks <- lapply(batch_blocks(n, if (map_cores > 1L) map_cores else plan_workers(),
                                progress),
                   function(k) list(inputs = inputs[k], seeds = seeds[k]))
  if (n == 0L) blocks <- list(list(inputs = list(), seeds = seeds))
  results <- map_parallel(blocks, worker, map_cores, progress,
                          weight = function(b) length(b$inputs))
  rm(blocks)
  out <- batch_collect(results, names(inputs) %||% character(0), seeds,
                       length(targets$multiples %||% targets$sizes), keep_fits, targets$order)
  out$settings <- list(format = format, type = type, multiples = targets$multiples,
                       sizes = targets$sizes, fit = fit_args, cores = cores, seed = seed,
                       interval = targets$interval, keep_fits = keep_fits,
                       coverage = coverage, order = orders)
  batch_warn(out$status)
  structure(out, class = "lumaris_batch")
}

# Arguments passed on to lumaris_fit(); the ones the batch sets itself,
# and names lumaris_fit() does not know, are refused here rather than once
# per sample.
batch_fit_args <- function(args) {
  own <- c("x", "type", "seed", "cores", "progress", "units")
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
  if (is.null(args$bootstrap)) args$bootstrap <- formals(lumaris_fit)$bootstrap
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

# ---------------------------------------------------------------------------
# Fitting
# ---------------------------------------------------------------------------

# The samples are fitted in blocks of consecutive samples, each block in one
# task: one block per worker, or up to BATCH_BLOCKS with progress (a step
# per block, of as many samples as it holds). Which block a sample is in
# does not change its result.
BATCH_BLOCKS <- 50L

batch_blocks <- function(n, workers, progress) {
  # A scheduler without a set number of workers (a cluster's queue) gets
  # BATCH_BLOCKS jobs; plan(..., workers = N) sets another number.
  if (!is.finite(workers)) workers <- BATCH_BLOCKS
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

# The function each block of samples is fitted by (list(inputs, seeds), the
# block's inputs and seeds). It is made here, in a frame that holds only
# the settings, because a parallel backend ships the function with its
# environment to every worker: the environment of lumaris_fit_batch()
# would carry the whole table along.
batch_worker <- function(fit_args, targets, bootstrap, cores, keep_fits, coverage) {
  force(fit_args)
  force(targets)
  force(bootstrap)
  force(cores)
  force(keep_fits)
  force(coverage)
  function(block) batch_block(block$inputs, block$seeds, fit_args, targets, bootstrap, cores,
                              keep_fits, coverage)
}

# Fits a block of samples and evaluates each answer at the targets; never
# throws. Sample k's fit is lumaris_fit(input_k, <fit_args>, seed = seed_k)
# made in its two parts (fit_prepare(), fit_native()). What the batch's
# tables need is copied out of each fit into vectors made once per block
# (BATCH_COLUMNS and the predictions, `targets` rows per sample), and the
# fit is dropped right after unless `keep_fits`: a fit holds the library's
# state, many times the size of its answer. A fit whose predictions fail
# keeps its status columns, with the error. The estimate and band are the
# library's, the ones predict() reports.
batch_block <- function(inputs, seeds, fit_args, targets, bootstrap, cores = 1L,
                        keep_fits = FALSE, coverage = FALSE) {
  n <- length(inputs)
  # A row per order and target for each sample.
  k_targets <- length(targets$multiples %||% targets$sizes) * length(targets$order %||% 0L)
  out <- batch_block_columns(n, k_targets, targets, bootstrap, coverage)
  fits <- if (keep_fits) vector("list", n)
  warnings <- vector("list", n)
  i <- 0L
  fitted <- FALSE
  note <- function(text) warnings[[i]] <<- c(warnings[[i]], one_line(text))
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
  each_sample(seq_len(n), function(k) {
    i <<- k
    fitted <<- FALSE
    seed <- seeds[k]
    input <- inputs[[k]]
    p <- fit_prepare(input$x, input$type, a$diagonal, a$max_degree, a$method, a$fallback,
                     a$odd_degrees, a$bootstrap, a$level, if (is.na(seed)) NULL else seed,
                     cores, FALSE, call = NULL, checked = checked, units = input$units)
    fit <- fit_native(p)
    fitted <<- TRUE
    if (keep_fits) fits[k] <<- list(fit)
    out$status[k] <<- fit$status
    out$message[k] <<- fit$reason
    out$sample_size[k] <<- fit$sample_size
    out$observed_distinct[k] <<- fit$distinct
    out$diagonal[k] <<- fit$used$diagonal
    out$max_degree[k] <<- fit$used$max_degree
    out$degree[k] <<- fit$used$degree
    out$method[k] <<- fit$used$method
    out$resampled_share[k] <<- fit$resampled$share %||% NA_real_
    out$band_seed[k] <<- fit$bootstrap$seed %||% NA
    rows <- (k - 1L) * k_targets + seq_len(k_targets)
    answer <- batch_answer(fit, targets, bootstrap, coverage)
    if (length(answer$estimate) != k_targets) stop("predict() gave a row per target no more")
    for (f in names(answer)) out$predictions[[f]][rows] <<- answer[[f]]
  }, collect, function(e) {
    message <- one_line(conditionMessage(e))
    # A failed prediction wrote no row: the sample's rows stay NA.
    if (fitted) message <- paste("predictions failed:", message)
    out$status[i] <<- "error"
    out$message[i] <<- message
  })
  some <- lengths(warnings) > 0L
  out$warning[some] <- vapply(warnings[some], function(w) paste(unique(w), collapse = "; "), "",
                              USE.NAMES = FALSE)
  out$fits <- fits
  out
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

# The status columns, one value per sample, each with its missing value.
BATCH_COLUMNS <- list(status = NA_character_, message = NA_character_, sample_size = NA_real_,
                      observed_distinct = NA_real_, diagonal = NA_integer_,
                      max_degree = NA_integer_, degree = NA_integer_, method = NA_character_,
                      resampled_share = NA_real_, band_seed = NA, warning = NA_character_)

# The block's columns before any sample is fitted: every status value NA,
# and the predictions NA at the batch's targets (the multiples asked for,
# with an unknown target size, or the sizes), as for a sample without a
# fit.
batch_block_columns <- function(n, k_targets, targets, bootstrap, coverage) {
  out <- lapply(BATCH_COLUMNS, rep, n)
  na <- rep(NA_real_, n * k_targets)
  # The targets once per order, in the order predict() gives its blocks.
  each <- length(targets$order %||% 0L) * n
  out$predictions <- c(
    list(multiple = if (is.null(targets$multiples)) na else rep(targets$multiples, each),
         target_size = if (is.null(targets$sizes)) na else rep(targets$sizes, each),
         estimate = na),
    if (bootstrap) list(lower = na, upper = na),
    if (coverage) list(coverage = na))
  out
}

# The fit's answer at the batch's targets: predict()'s, so a size below
# the sample's own is its exact rarefaction and a band is the one predict()
# gives. Its warnings (a multiple beyond the horizon) are the sample's, noted
# by the calling handler of batch_block().
batch_answer <- function(fit, targets, bootstrap, coverage = FALSE) {
  interval <- if (bootstrap && !is.null(fit$bootstrap)) targets$interval else "none"
  p <- if (is.null(targets$sizes)) {
    predict.lumaris_fit(fit, multiples = targets$multiples, interval = interval,
                        order = targets$order)
  } else {
    predict.lumaris_fit(fit, sizes = targets$sizes, interval = interval, order = targets$order)
  }
  na <- rep(NA_real_, length(p$estimate))
  c(list(multiple = p$multiple, target_size = p$sample_size, estimate = p$estimate),
    if (bootstrap) list(lower = p$lower %||% na, upper = p$upper %||% na),
    if (coverage) list(coverage = p$coverage))
}

# The tables of the batch, each built once from the blocks' columns. Every
# sample has a row per target in `predictions`: NA where it has no estimate
# (no fit, status "none", failed predictions). With `orders` (NULL for the
# distinct count alone) a sample's rows are one block of targets per order,
# and the order column is made here, from the orders, not kept per sample.
batch_collect <- function(blocks, samples, seeds, k_targets, keep_fits, orders = NULL) {
  column <- function(f) unlist(lapply(blocks, `[[`, f), use.names = FALSE)
  predicted <- function(f) as.double(unlist(lapply(blocks, function(b) b$predictions[[f]]),
                                            use.names = FALSE))
  band_seed <- column("band_seed")
  sample_size <- column("sample_size")
  observed <- column("observed_distinct")
  status_table <- new_data_frame(list(
    sample = samples,
    status = column("status"),
    sample_size = sample_size,
    observed_distinct = observed,
    diagonal = as.integer(column("diagonal")),
    max_degree = as.integer(column("max_degree")),
    degree = as.integer(column("degree")),
    method = column("method"),
    resampled_share = column("resampled_share"),
    # The seed each sample was fitted with: drawn for it, or (without a
    # batch seed) derived from its data by its fit.
    seed = batch_seed_column(seeds, band_seed),
    message = column("message"),
    warning = column("warning")))
  fields <- names(blocks[[1L]]$predictions)
  k_rows <- k_targets * length(orders %||% 0L)
  predictions <- c(list(sample = rep(samples, each = k_rows)),
                   if (!is.null(orders)) {
                     list(order = rep(rep(orders, each = k_targets), length(samples)))
                   },
                   list(sample_size = rep(sample_size, each = k_rows),
                        observed_distinct = rep(observed, each = k_rows)),
                   stats::setNames(lapply(fields, predicted), fields))
  list(predictions = new_data_frame(predictions), status = status_table,
       fits = if (keep_fits) stats::setNames(do.call(c, lapply(blocks, `[[`, "fits")), samples))
}

# The seed each sample was fitted with, of the type of the batch's seeds:
# the one drawn for it, else the one its fit derived from its data.
batch_seed_column <- function(seeds, band_seed) {
  seed <- seeds
  own <- is.na(seeds)
  seed[own] <- band_seed[own]
  seed
}

# Pictures and comparisons of a batch read its samples' curves: a batch
# fitted without keep_fits has none to read.
check_batch_fits <- function(x) {
  if (is.null(x$fits) && nrow(x$status) > 0L) {
    lumaris_abort("keeps no fits, which its pictures, comparisons and tidy tables need: fit the batch with keep_fits = TRUE.",
                  "lumaris_error_value", "x")
  }
  invisible(x)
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

# Parallel work and progress, for every loop of the package that fits many
# samples or resamples.
#
# Work goes through the future ecosystem: the caller's future::plan()
# decides where it runs (sequentially, on local cores, on a cluster), and
# `cores > 1` is a shorthand for local workers for this call only. Every
# random number a task needs is drawn before the tasks start, so the results
# are the same on every backend. Progress is signalled through progressr:
# it shows only where the user asked for it (progressr::handlers()), so
# scripts stay quiet.

# lapply(x, fun) on the chosen backend, with one progress step per element.
# A sequential plan calls lapply() itself: no future is created,
# which keeps small loops (a bootstrap of 200 resamples) at the cost of the
# work alone.
# `weight` (a function of an element) gives the element's share of the
# progress steps when it is not 1.
map_parallel <- function(x, fun, cores = 1L, progress = TRUE, weight = NULL) {
  if (cores > 1L) {
    strategy <- if (future::supportsMulticore()) future::multicore else future::multisession
    old_plan <- future::plan(strategy, workers = cores)
    on.exit(future::plan(old_plan), add = TRUE)
  }
  steps <- if (is.null(weight)) length(x) else sum(vapply(x, weight, 1L))
  step <- if (progress && steps > 0L) progressr::progressor(steps = steps) else function(...) NULL
  task <- function(xi) {
    r <- fun(xi)
    step(amount = if (is.null(weight)) 1 else weight(xi))
    r
  }
  # Only the sequential plan runs here; any other one (a cluster's
  # scheduler with a single worker slot too) gets its futures.
  if (cores <= 1L && sequential_plan()) return(lapply(x, task))
  # A worker that dies or cannot run the task fails the whole map, with a
  # classed error: a partial result would look complete.
  tryCatch(future.apply::future_lapply(x, task, future.seed = NULL, future.scheduling = 1),
           FutureError = function(e) {
             lumaris_abort(sprintf("a parallel worker failed: %s", conditionMessage(e)),
                           "lumaris_error_worker", call = NULL)
           })
}

# TRUE when the caller's future::plan() is sequential. Until the future
# package is loaded no plan can have been chosen, except through the option
# or environment variable that it reads as it loads; without either, the
# plan is its sequential default, and loading the package (a tenth of a
# second) is not needed to say so.
sequential_plan <- function() {
  if (!isNamespaceLoaded("future") && is.null(getOption("future.plan")) &&
      !nzchar(Sys.getenv("R_FUTURE_PLAN"))) {
    return(TRUE)
  }
  inherits(future::plan(), "sequential")
}

# The number of workers of the caller's future::plan(): 1 for the
# sequential default, known without loading the package (sequential_plan()).
plan_workers <- function() {
  if (sequential_plan()) 1L else future::nbrOfWorkers()
}

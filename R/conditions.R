# The package's conditions, built with base errorCondition() and
# warningCondition(). Every error has class "lumaris_error" and one specific
# class; every warning has class "lumaris_warning" and one specific class
# (the hierarchy is documented once, in ?lumaris_conditions below). The
# message of an error about an argument names the argument, and the
# condition carries it in `arg` (and any further fields given, e.g. the `row` of
# a table).

lumaris_abort <- function(message, class, arg = NULL, call = sys.call(-1), ...) {
  stop(errorCondition(
    if (is.null(arg)) message else paste0("Invalid `", arg, "`: ", message),
    class = c(class, "lumaris_error"), call = call, arg = arg, ...))
}

lumaris_warn <- function(message, class, call = NULL) {
  warning(warningCondition(message, class = c(class, "lumaris_warning"), call = call))
}

#' Conditions signalled by lumaris
#'
#' Every error the package signals inherits from `"lumaris_error"` (then
#' `"error"`, `"condition"`), every warning from `"lumaris_warning"` (then
#' `"warning"`, `"condition"`), each with one more specific class in front,
#' so that callers can catch them with [tryCatch()] or
#' [withCallingHandlers()] by class rather than by message. An error about
#' one argument names it in its message and carries its name in the
#' condition's `arg` field.
#'
#' @section Errors (parent `lumaris_error`):
#' \describe{
#'   \item{`lumaris_error_type`}{An argument of the wrong type or shape
#'     (not numbers, not a single value, a list where a vector belongs).}
#'   \item{`lumaris_error_value`}{A value out of range: a negative or
#'     fractional count, a multiple below 1, an unknown choice.}
#'   \item{`lumaris_error_missing`}{`NA`, `NaN` or an infinite value where a
#'     finite number is needed.}
#'   \item{`lumaris_error_empty`}{No data: an empty vector, a sample with no
#'     item, a batch with no sample.}
#'   \item{`lumaris_error_order`}{Duplicated or unordered `j` in a table.}
#'   \item{`lumaris_error_duplicate`}{An item listed twice in one sample of
#'     a table; the message names the sample and the rows.}
#'   \item{`lumaris_error_argument`}{An argument a function does not take
#'     (a misspelt name in `...`), never silently ignored.}
#'   \item{`lumaris_error_ambiguous`}{The input can be read in two ways; the
#'     message names both readings and the argument that picks one.}
#'   \item{`lumaris_error_no_bootstrap`}{A band or a resample median asked
#'     of a fit without resamples.}
#'   \item{`lumaris_error_worker`}{A parallel worker failed (it died or
#'     could not run the task).}
#'   \item{`lumaris_error_native`}{The library failed in a way no other
#'     class describes (a curve it could not evaluate, a search status it
#'     should not return).}
#'   \item{`lumaris_error_memory`}{A search or a bootstrap needs more memory
#'     than is available or allowed; the message says how much and which
#'     argument lowers it. Never reported as "no acceptable curve".}
#'   \item{`lumaris_error_interrupted`}{A native call stopped by the user's
#'     interrupt, when a calling handler resumed the interrupt instead of
#'     leaving: the call did not finish. (Ctrl-C itself arrives as R's own
#'     `interrupt` condition.)}
#'   \item{`lumaris_error_missing_package`}{A suggested package (ggplot2)
#'     is needed and not installed.}
#'   \item{`lumaris_error_nothing_to_draw`}{A figure of a batch in which no
#'     sample could be fitted.}
#'   \item{`lumaris_cli_error`}{A problem the command-line tool reports
#'     ([lumaris_cli()]): a bad option, a missing, unreadable or malformed
#'     file, an output it cannot write. It carries the `file` and `line`
#'     concerned (or `NULL`) and the exit `status` the tool gives.}
#' }
#'
#' @section Warnings (parent `lumaris_warning`):
#' \describe{
#'   \item{`lumaris_warning_no_estimate`}{A fit, a prediction or some
#'     samples of a batch have no estimate: they are `NA`, and the message
#'     says why.}
#'   \item{`lumaris_warning_all_failed`}{No sample of a batch could be
#'     fitted (also of class `lumaris_warning_no_estimate`); the result has
#'     the same columns as any other batch.}
#'   \item{`lumaris_warning_horizon`}{A prediction beyond the range the
#'     curve was checked on.}
#'   \item{`lumaris_warning_unreachable_coverage`}{A common coverage of
#'     [lumaris_compare()] that a sample does not reach at any size the core
#'     searches; its rows are `NA`.}
#'   \item{`lumaris_warning_batch`}{Samples of a batch gave warnings; each
#'     is in the status table's `warning` column, and this one warning sums
#'     them up.}
#' }
#' @name lumaris_conditions
#' @examples
#' tryCatch(lumaris_fit(c(3, 1, 2)),
#'          lumaris_error_ambiguous = function(e) conditionMessage(e))
#' withCallingHandlers(
#'   lumaris_fit(c(5, 0, 0, 0, 0), type = "histogram"),
#'   lumaris_warning_no_estimate = function(w) {
#'     message("no estimate: ", conditionMessage(w))
#'     invokeRestart("muffleWarning")
#'   })
NULL

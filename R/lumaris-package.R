#' lumaris: distinct-count extrapolation by continued-fraction approximants
#'
#' From the count histogram of a sample (how many distinct items were seen
#' once, twice, ...), lumaris predicts how many distinct items a larger
#' sample would show. The low-level functions [cf_estimate()],
#' [cf_powerseries()], [cf_evaluate()] and [cf_extrapolate()] map one to one
#' onto the library's C entry points.
#'
#' @useDynLib lumaris, .registration = TRUE, .fixes = "C_"
#' @keywords internal
"_PACKAGE"

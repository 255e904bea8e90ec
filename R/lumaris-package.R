#' lumaris: the distinct-count curve of a sample, from zero to far beyond it
#'
#' From the count histogram of a sample (how many distinct items were seen
#' once, twice, ...), lumaris gives the expected number of distinct items
#' of a sample of any size: exactly below the observed size (rarefaction),
#' and above it by extrapolation with a continued-fraction approximant of
#' the Good-Toulmin series, checked up to 101 times the sample.
#'
#' @section Where to start:
#' * [as_histogram()] reads counts in the forms users hold.
#' * [lumaris_fit()] fits the curve; [predict.lumaris_fit()] reads it at any
#'   size, with its band and coverage; [plot.lumaris_fit()] draws it, solid
#'   below the observed size and dashed above.
#' * [lumaris_fit_batch()] fits many samples; [plot.lumaris_batch()] draws
#'   them; [lumaris_compare()] compares them at equal size and at equal
#'   coverage; [sample_coverage()] gives the coverage of any size.
#' * `summary()` adds the Chao1 lower bound of the whole population.
#' * [tidy.lumaris_fit()] and [glance.lumaris_fit()] give data frames for
#'   other tools.
#' * The low-level functions [cf_estimate()], [cf_powerseries()],
#'   [cf_evaluate()] and [cf_extrapolate()] map one to one onto the
#'   library's C entry points, with their arguments checked.
#'
#' `vignette("lumaris")` goes from raw counts to a defended answer, and
#' `citation("lumaris")` lists the methods' references.
#'
#' @examples
#' fit <- lumaris_fit(butterflies)
#' predict(fit, multiples = c(0.5, 1, 2, 10))
#' summary(fit)
#' plot(fit)
#' @useDynLib lumaris, .registration = TRUE, .fixes = "C_"
#' @importFrom stats predict
#' @importFrom generics tidy glance
"_PACKAGE"

# lumaris_fit(): counts in, a fitted extrapolation curve out. The search
# itself is the library's; which settings are tried is fit_policy()'s
# (R/policy.R); resampling and the band are R/bootstrap.R's.

# The search grid runs to t = 100 more samples of the observed size, so the
# curve was checked up to 1 + 100 times the observed sample.
SEARCH_MAX_T <- 100
HORIZON <- 1 + SEARCH_MAX_T

# Default largest degree: 100 when the histogram is long enough, else its
# length; even when it can be (even degrees level off, see R/policy.R).
DEFAULT_MAX_DEGREE <- 100L

# The smallest largest degree that yields a candidate at all.
MIN_MAX_DEGREE <- 3L

#' Fit a distinct-count extrapolation curve
#'
#' Builds the count histogram of `x` (see [as_histogram()]), searches for
#' the first continued-fraction approximant whose curve is finite,
#' non-negative, non-decreasing and concave on \eqn{t = 0, 0.05, \dots,
#' 100}, and returns it with the sample's figures. With the approximant
#' \eqn{f}, \eqn{t f(t)} is the expected number of new distinct items in
#' \eqn{t} more samples of the observed size, so the expected distinct count
#' at \eqn{m} times the observed sample is \eqn{S_{obs} + (m-1) f(m-1)}.
#'
#' @section Fallback policy:
#' With `fallback = TRUE`, when the requested settings give no acceptable
#' curve, the first of these that gives an answer wins:
#' \enumerate{
#'   \item no singletons (`h[1] == 0`): the observed distinct count, at
#'     every multiple (status `"observed"`);
#'   \item diagonal -1 at the requested largest degree;
#'   \item even largest degrees not tried yet, on diagonal -1: the largest
#'     even one below an odd `max_degree`, then 6, then 4;
#'   \item with `bootstrap > 0`: the median of the resample curves (status
#'     `"bootstrap"`), when at least 10\% of the resamples have an
#'     estimate;
#'   \item odd largest degrees, on diagonal -1: the largest odd one, then
#'     5, then 3.
#' }
#' Diagonal -1 is robust against zero counts, which spoil every candidate
#' on diagonal 0. Even degrees give curves that level off; odd ones grow
#' nearly linearly and overshoot far out, so they come last, after the
#' resamples' median, which was much closer to the truth on the simulated
#' samples that only odd degrees could fit. Where the requested settings
#' succeed, the result is exactly the core's answer at those settings.
#' With `fallback = FALSE` only the requested settings are tried, for the
#' sample and for each resample. Each resample is fitted with steps 1 to 3
#' (a resample has no resamples of its own, and odd-degree fits would drag
#' the band's upper end far out). Status `"fallback"` and `used` say which
#' setting and degree produced the result; `tried` lists every search.
#'
#' @section Degenerate samples:
#' \itemize{
#'   \item No singletons: status `"observed"` (with `fallback = TRUE`).
#'   \item Every item seen once, or counts only up to 2: no approximant
#'     exists (the smallest has degree 3 and needs three classes); status
#'     `"none"` with the reason.
#'   \item Otherwise whatever the search and the policy find.
#' }
#' Whenever the status is `"none"` the function warns (class
#' `lumaris_warning_no_estimate`) with the reason; it never returns a
#' silent `NA`.
#'
#' @param x The counts: anything [as_histogram()] accepts, or a
#'   `lumaris_histogram`.
#' @param type How to read `x`; see [as_histogram()]. A plain numeric
#'   vector needs `"abundances"` or `"histogram"`.
#' @param diagonal Diagonal of the Pade table searched first: 0 on it,
#'   positive above, negative below. Default -1.
#' @param max_degree Largest degree tried, at least 3 and at most the
#'   length of the histogram (its largest count). `NULL` (the default):
#'   100, with the histogram extended by zero counts up to `h[100]`: no
#'   item was seen more often than the largest count, so those counts are
#'   zero, and the extra degrees are often what finds an acceptable curve
#'   for a sample with few distinct counts. Degrees up to the largest count
#'   give the same approximants either way.
#' @param method `"histogram"` (the default) searches the alternating
#'   series of the histogram; `"powerseries"` gives the same series to the
#'   power-series search.
#' @param fallback Try further settings when the requested ones fail (see
#'   the section above).
#' @param bootstrap Number of bootstrap resamples `B` (0: none). Each
#'   resample draws the observed distinct items with replacement, each with
#'   its count, and is fitted with the same settings and policy.
#' @param level Confidence level of the bootstrap band.
#' @param seed `NULL` (use the session's random numbers) or a whole number:
#'   the resamples are then drawn from a stream of their own, and the
#'   session's random state is left as it was.
#' @param cores Number of processes fitting resamples (forked with
#'   [parallel::mclapply()]; one on Windows). The result does not depend
#'   on it.
#' @param progress Show a progress bar while bootstrapping.
#' @return An object of class `lumaris_fit`, a list with `histogram`,
#'   `sample_size`, `distinct`, `approximant` (as [cf_estimate()] returns
#'   it), `settings` (the arguments as given), `used` (`diagonal`,
#'   `max_degree`, `degree`, `method` that produced the result; degree 0
#'   when no approximant did), `status` (`"fitted"`, `"fallback"`,
#'   `"observed"`, `"bootstrap"` or `"none"`), `reason` (`NA` or why there
#'   is no estimate), `tried` (every setting searched, in order, with the
#'   degree found, 0 for none), `horizon` (101: the largest multiple of the
#'   observed sample the curve was checked to) and `bootstrap` (`NULL`, or
#'   a list with `B`, `share` (of resamples with an estimate), `level`,
#'   `variance_observed` (the estimated variance of the observed distinct
#'   count that widens the band), `status` (one per resample) and
#'   `resamples` (each resample's approximant)).
#' @seealso [predict.lumaris_fit()], [plot.lumaris_fit()]
#' @examples
#' fit <- lumaris_fit(butterflies)
#' fit
#' predict(fit, multiples = c(2, 10))
#'
#' # A band from 50 resamples
#' fit <- lumaris_fit(butterflies, bootstrap = 50, seed = 1, progress = FALSE)
#' predict(fit, multiples = c(2, 10), interval = "confidence")
#' @export
lumaris_fit <- function(x, type = "auto", diagonal = -1L, max_degree = NULL,
                        method = c("histogram", "powerseries"), fallback = TRUE,
                        bootstrap = 0L, level = 0.95, seed = NULL, cores = 1L,
                        progress = interactive()) {
  settings <- list(type = type, diagonal = diagonal, max_degree = max_degree,
                   method = method, fallback = fallback, bootstrap = bootstrap,
                   level = level, seed = seed, cores = cores, progress = progress)
  histogram <- as_histogram(x, type)
  diagonal <- check_int(diagonal, "diagonal")
  method <- match_choice(method, c("histogram", "powerseries"), "method")
  fallback <- check_flag(fallback, "fallback")
  bootstrap <- check_int(bootstrap, "bootstrap")
  if (bootstrap < 0L) lumaris_abort("must be 0 or more.", "lumaris_error_value", "bootstrap")
  level <- check_level(level, "level")
  if (!is.null(seed)) seed <- check_int(seed, "seed")
  cores <- check_int(cores, "cores")
  if (cores < 1L) lumaris_abort("must be 1 or more.", "lumaris_error_value", "cores")
  progress <- check_flag(progress, "progress")
  max_degree <- resolve_max_degree(max_degree, histogram_largest(histogram))
  settings$max_degree <- settings$max_degree %||% NA_integer_
  settings$method <- method

  # The searches read h_1 .. h_max_degree only; the resamples need every
  # class up to the largest count.
  J <- histogram_largest(histogram)
  h <- histogram_prefix(histogram, if (bootstrap > 0L || is.na(max_degree)) J else max_degree)
  # The default searches up to degree 100 over the histogram extended with
  # the zero counts above its largest one (see `max_degree`).
  if (!is.na(max_degree) && length(h) < max_degree) h <- c(h, double(max_degree - length(h)))
  # With resamples, odd degrees wait until their median has had its chance.
  pol <- fit_sample(h, diagonal, max_degree, method, fallback, odd = bootstrap == 0L)
  fit <- with_policy(structure(list(
    histogram = histogram,
    sample_size = attr(histogram, "sample_size"),
    distinct = attr(histogram, "distinct"),
    settings = settings,
    horizon = HORIZON,
    bootstrap = NULL
  ), class = "lumaris_fit"), pol)

  if (bootstrap > 0L) {
    fit$bootstrap <- run_bootstrap(h, B = bootstrap, seed = seed, level = level,
                                   cores = cores, progress = progress,
                                   diagonal = diagonal, max_degree = max_degree,
                                   method = method, fallback = fallback)
    if (fit$status == "none" && fallback && !is.na(max_degree)) {
      fit <- bootstrap_rescue(fit, function() fit_sample(h, diagonal, max_degree, method,
                                                         fallback, odd = TRUE))
    }
    fit$bootstrap$variance_observed <- observed_variance(fit)
  }
  if (fit$status == "none") warn_no_estimate(fit$reason)
  fit
}

# The parts of a fit that fit_policy() decides.
with_policy <- function(fit, pol) {
  fit$approximant <- pol$approximant
  fit$used <- list(diagonal = pol$diagonal, max_degree = pol$max_degree,
                   degree = pol$degree, method = pol$method)
  fit$status <- pol$status
  fit$reason <- pol$reason
  fit$tried <- pol$tried
  fit
}

# fit_policy() for any validated histogram, including those too short for
# any approximant (max_degree NA).
fit_sample <- function(h, diagonal, max_degree, method, fallback, odd = TRUE, settings = NULL,
                       record = TRUE) {
  if (!is.na(max_degree)) {
    settings <- settings %||% policy_settings(diagonal, max_degree, method, fallback, odd)
    return(fit_policy(h, diagonal, max_degree, method, fallback, odd, settings, record))
  }
  none <- list(is_valid = FALSE, ps_coeffs = double(0), cf_coeffs = double(0),
               offset_coeffs = double(0), diagonal = 0L, degree = 0L)
  J <- length(h)
  observed <- fallback && h[1] == 0
  reason <- if (observed) NA_character_ else if (J == 1L) {
    "every item was seen exactly once, so the sample says nothing about how fast new items stop appearing"
  } else {
    sprintf("the largest count is %d; an approximant needs counts up to at least %d", J, MIN_MAX_DEGREE)
  }
  list(approximant = none, diagonal = diagonal, max_degree = NA_integer_,
       method = method, degree = 0L, status = if (observed) "observed" else "none",
       reason = reason,
       tried = data.frame(step = character(0), diagonal = integer(0), max_degree = integer(0),
                          method = character(0), degree = integer(0)))
}

# NULL: the default; otherwise checked against what the histogram allows.
# NA when the histogram is too short for any candidate and the user asked
# for nothing in particular.
resolve_max_degree <- function(max_degree, J) {
  if (is.null(max_degree)) {
    # A sample of singletons only has nothing to extend: every count above
    # the first is zero and no curve levels off (see fit_sample()).
    return(if (J < 2L) NA_integer_ else DEFAULT_MAX_DEGREE)
  }
  max_degree <- check_int(max_degree, "max_degree")
  if (max_degree < MIN_MAX_DEGREE) {
    lumaris_abort(sprintf("must be at least %d; smaller degrees give no approximant.", MIN_MAX_DEGREE),
                  "lumaris_error_value", "max_degree")
  }
  if (max_degree > J) {
    lumaris_abort(sprintf("is %d, but the histogram only has counts up to %d: a degree-%d search needs the histogram up to h[%d].",
                          max_degree, J, max_degree, max_degree),
                  "lumaris_error_too_short", "max_degree")
  }
  max_degree
}

check_flag <- function(x, arg) {
  if (!is.logical(x) || length(x) != 1L || is.na(x)) {
    lumaris_abort("must be TRUE or FALSE.", "lumaris_error_type", arg)
  }
  x
}

check_level <- function(x, arg) {
  check_scalar(x, arg, finite = TRUE)
  if (x <= 0 || x >= 1) lumaris_abort("must lie strictly between 0 and 1.", "lumaris_error_value", arg)
  as.double(x)
}

warn_no_estimate <- function(reason) {
  warning(structure(
    class = c("lumaris_warning_no_estimate", "lumaris_warning", "warning", "condition"),
    list(message = paste0("No estimate: ", reason, "."), call = NULL)))
}

`%||%` <- function(a, b) if (is.null(a)) b else a

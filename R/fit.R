# lumaris_fit(): counts in, one answer out. The search itself is the
# library's; which settings are tried is fit_policy()'s (R/policy.R);
# resampling is R/resample.R's and R/bootstrap.R's; which curve is reported
# and its band are R/answer.R's. The policy that ties them together is
# documented once, in the roxygen block below ("Answer policy").

# The search grid runs to t = 100 more samples of the observed size, so the
# curve was checked up to 1 + 100 times the observed sample.
SEARCH_MAX_T <- 100
HORIZON <- 1 + SEARCH_MAX_T

# Default largest degree, searched over the histogram extended by its zero
# counts when it is shorter (see `max_degree`).
DEFAULT_MAX_DEGREE <- 100L

# The smallest largest degree that yields a candidate at all.
MIN_MAX_DEGREE <- 3L

# A requested largest degree is lowered to at most this: the search reads a
# dense prefix h_1 ... h_M of the histogram (and of every resample), so M
# bounds its memory; 100,000 doubles are 0.8 MB a resample.
MAX_SEARCH_DEGREE <- 100000L

# Resamples of the default fit. 200 keep the 2.5% and 97.5% quantiles of
# the band on five resamples each, at a cost of about 200 core searches.
DEFAULT_BOOTSTRAP <- 200L

#' Fit a distinct-count extrapolation curve
#'
#' Builds the count histogram of `x` (see [as_histogram()]), searches for
#' the first continued-fraction approximant whose curve is finite,
#' non-negative, non-decreasing and concave on \eqn{t = 0, 0.05, \dots,
#' 100}, checks it against bootstrap resamples of the sample, and returns
#' one answer: a point estimate and a band at every multiple of the
#' observed sample. With the approximant \eqn{f}, \eqn{t f(t)} is the
#' expected number of new distinct items in \eqn{t} more samples of the
#' observed size, so the expected distinct count at \eqn{m} times the
#' observed sample is \eqn{S_{obs} + (m-1) f(m-1)}.
#'
#' @section Answer policy:
#' This section is the one place where the policy is written down; the
#' code refers to its steps by the names in bold.
#'
#' \strong{Single fit.} The requested settings are searched first; where
#' they give an acceptable curve that is the core's answer at those
#' settings (status `"fitted"`). With `fallback = TRUE`, when they do not,
#' the first of these that does wins (status `"fallback"`, or
#' `"observed"`):
#' \enumerate{
#'   \item \strong{no singletons} (`h[1] == 0`): the observed distinct
#'     count at every multiple (status `"observed"`). Nothing seen once
#'     means no sign of unseen items, and the search cannot accept a series
#'     that starts with zero;
#'   \item \strong{diagonal -1} at the requested largest degree (when it is
#'     even): diagonal 0 divides by any zero count and spoils every later
#'     candidate, diagonal -1 does not;
#'   \item \strong{even degree}: even largest degrees not tried yet, on
#'     diagonal -1: the largest even one below an odd `max_degree`, then 6,
#'     then 4 (often accepted where every degree from 8 up is rejected);
#'   \item \strong{odd degree}, only with `odd_degrees = TRUE`: the largest
#'     odd degree, then 5, then 3. Odd-degree curves grow roughly linearly
#'     and overshoot far out, so they are not part of the default policy.
#' }
#' A smaller largest degree of the same parity is never tried: it only
#' drops candidates that a larger one has already rejected.
#'
#' \strong{Resamples.} With `bootstrap = B > 0` (the default, 200), the
#' observed items are resampled `B` times (see the section on random
#' numbers) and each resample is fitted with the same settings and the
#' steps above without odd degrees.
#'
#' \strong{Cross-checks.} The single fit is compared with its resamples at
#' multiples 2, 5, 10, 20, 50 and 100:
#' \itemize{
#'   \item \strong{outside the resamples}: the single fit lies outside the
#'     resamples' central 95% range at one of them (flag
#'     `"outside_resamples"`);
#'   \item \strong{not levelling off}: the single fit still grows, at the
#'     horizon, at more than half the rate at which it starts (flag
#'     `"not_levelling"`): a curve that has not begun to level off within
#'     the range it was checked on.
#' }
#' A flagged fit is answered by the resamples' median curve (status
#' `"bootstrap"`), which was the more accurate of the two on the samples
#' the flags pick out in the package's accuracy benchmark, and the
#' function warns (class `lumaris_warning_contradiction`). The flags are
#' kept in `fit$flags` (a character vector, empty when none).
#'
#' \strong{Rescue.} A sample without a single fit is answered by the
#' resamples' median (status `"bootstrap"`) when at least 10% of them
#' have an estimate (fewer would speak only for the resamples that happen
#' to be easy); otherwise, when the sample identifies it, by the
#' Pitman-Yor model fitted by maximum likelihood (status `"model"`, see
#' below); otherwise there is no estimate (status `"none"`).
#'
#' \strong{Pitman-Yor cross-check.} The two-parameter Pitman-Yor model
#' (Favaro, Lijoi, Mena & Prunster 2009) is fitted to every sample. Where
#' its prediction lies above the band's upper end, the upper end is raised
#' to it: the continued-fraction curves level off early on heavy-tailed
#' populations, and the model's prediction marks how far such a tail may
#' still go.
#'
#' \strong{Band.} The band is built around the reported answer \eqn{E(m)}:
#' with \eqn{L, M, U} the \eqn{(1-level)/2}, 0.5 and \eqn{(1+level)/2}
#' quantiles of the resample curves and \eqn{V} the estimated variance of
#' the observed distinct count, it is \eqn{E - \sqrt{(M-L)^2 + z^2 V}}
#' to \eqn{E + \sqrt{(U-M)^2 + z^2 V}}, the resamples' spread \eqn{M-L},
#' \eqn{U-M} widened by 1.5 and the band stretched to hold both the
#' status's curve before the model's share and the resamples' median
#' \eqn{M} (then raised by the Pitman-Yor cross-check), \eqn{z} the normal
#' quantile at \eqn{(1+level)/2}. The resamples spread around \eqn{M}, not
#' around the answer: where the answer lies off their median (a single fit
#' or the model above most resamples, the model's share on a heavy tail),
#' the band keeps the resamples' own side as well. Every
#' resample has exactly \eqn{S_{obs}} distinct items, so \eqn{V} stands
#' for how \eqn{S_{obs}} itself varies: under Poisson sampling
#' \eqn{Var(S_{obs}) = E[S(2n)] - E[S(n)]}, the answer's new items at
#' twice the sample, and never less than the part of it the observed items
#' carry, \eqn{\sum_j h_j e^{-j}(1 - e^{-j})} (so a sample without
#' singletons gets a band of positive width). An answer from the model
#' adds the model's own variance (delta method from the observed
#' information). The band is then kept to what no larger sample can fall
#' outside of (not below its value at the observed sample, not above its
#' upper end there plus \eqn{(m-1) n}: each draw adds at most one new
#' item). The
#' estimate lies inside its band at every multiple, whatever the status.
#'
#' With `fallback = FALSE` the answer is the requested settings' curve
#' alone: the cross-checks are still reported (flags and warning), but
#' nothing answers instead, and there is no rescue and no model share.
#'
#' \strong{One answer.} The estimate depends only on the data and the
#' arguments of `lumaris_fit()`, never on whether [predict()] is asked for
#' a band. With `bootstrap = 0` there are no resamples, hence no
#' cross-checks, no rescue by resamples and no band: the answer is the
#' single fit (or the model).
#'
#' @section Random numbers:
#' The resamples are drawn from a stream of their own, started from `seed`
#' with fixed generator kinds; the session's random state is left as it
#' was. With `seed = NULL` (the default) the seed is derived from the
#' histogram, so the same data always give the same answer. Pass a seed to
#' draw other resamples.
#'
#' @section Degenerate samples:
#' \itemize{
#'   \item No singletons: status `"observed"` (with `fallback = TRUE`).
#'   \item Every item seen once: no approximant and no model; status
#'     `"none"` with the reason.
#'   \item Otherwise whatever the policy above finds.
#' }
#' Whenever the status is `"none"` the function warns (class
#' `lumaris_warning_no_estimate`) with the reason, and every estimate of
#' the fit is `NA`.
#'
#' @param x The counts: anything [as_histogram()] accepts, or a
#'   `lumaris_histogram`.
#' @param type How to read `x`; see [as_histogram()]. A plain numeric
#'   vector needs `"abundances"` or `"histogram"`.
#' @param diagonal Diagonal of the Pade table searched first: 0 on it,
#'   positive above, negative below. Default -1.
#' @param max_degree Largest degree tried, at least 3. `NULL` (the default)
#'   and 100 are the same: 100, with the histogram extended by zero counts
#'   up to `h[100]` (no item was seen more often than the largest count, so
#'   those counts are zero, and the extra degrees are often what finds an
#'   acceptable curve for a sample with few distinct counts). A larger
#'   request is lowered to what the sample allows, the largest count (at
#'   most 100,000), and the degree used is in `used$max_degree`.
#' @param method `"histogram"` (the default) searches the alternating
#'   series of the histogram; `"powerseries"` gives the same series to the
#'   power-series search.
#' @param fallback Try further settings when the requested ones fail (see
#'   the policy above).
#' @param odd_degrees Also try odd largest degrees as a last single-fit
#'   step. Off by default.
#' @param bootstrap Number of bootstrap resamples `B` (0: none). Each
#'   resample draws the observed distinct items with replacement, each with
#'   its count. A number of resamples whose memory would exceed 2 GiB
#'   (option `lumaris.bootstrap_max_bytes`) is refused before anything is
#'   allocated (class `lumaris_error_memory`).
#' @param level Confidence level of the band.
#' @param seed `NULL` (derived from the data) or a whole number; see the
#'   section on random numbers.
#' @param cores Number of local workers fitting resamples (through
#'   `future`; with 1, the caller's [future::plan()] decides). The result
#'   does not depend on it.
#' @param progress Report progress through `progressr` while bootstrapping.
#' @return An object of class `lumaris_fit`, a list with `histogram`,
#'   `sample_size`, `distinct`, `approximant` (the single fit, as
#'   [cf_estimate()] returns it), `settings` (the arguments as given),
#'   `used` (`diagonal`, `max_degree`, `degree`, `method` of the single
#'   fit; degree 0 when no approximant was accepted), `status`
#'   (`"fitted"`, `"fallback"`, `"observed"`, `"bootstrap"`, `"model"` or
#'   `"none"`: where the reported answer comes from), `flags` (the
#'   cross-checks the single fit failed), `reason` (`NA` or why there is no
#'   estimate), `tried` (every setting searched, in order, with the degree
#'   found, 0 for none), `horizon` (101: the largest multiple of the
#'   observed sample the curve was checked to), `levelling` (the single
#'   fit's growth rate at the horizon over its rate at the start),
#'   `pitman_yor` (the fitted `sigma`, `theta`; `NULL` where the sample
#'   does not identify the model, or with `bootstrap = 0` when the single
#'   fit answers) and `bootstrap`
#'   (`NULL`, or a list with `B`, `seed`, `share` (of resamples with an
#'   estimate), `level`, `variance_observed`, `status` (one per resample)
#'   and `resamples` (each resample's approximant)).
#' @seealso [predict.lumaris_fit()], [plot.lumaris_fit()]
#' @examples
#' fit <- lumaris_fit(butterflies)
#' fit
#' predict(fit, multiples = c(2, 10), interval = "confidence")
#'
#' # The single fit alone: no resamples, no band
#' fit0 <- lumaris_fit(butterflies, bootstrap = 0)
#' predict(fit0, multiples = c(2, 10))
#' @export
lumaris_fit <- function(x, type = "auto", diagonal = -1L, max_degree = NULL,
                        method = c("histogram", "powerseries"), fallback = TRUE,
                        odd_degrees = FALSE, bootstrap = DEFAULT_BOOTSTRAP, level = 0.95,
                        seed = NULL, cores = 1L, progress = interactive()) {
  prep <- fit_prepare(x, type, diagonal, max_degree, method, fallback, odd_degrees, bootstrap,
                      level, seed, cores, progress, call = sys.call())
  fit_complete(prep, fit_sample(prep$h, prep$diagonal, prep$max_degree, prep$method,
                                prep$fallback, odd = prep$odd_degrees))
}

# lumaris_fit() in two parts, for callers that make the single fits' searches
# themselves (a batch searches many samples in one native call):
# fit_prepare() reads and checks everything up to the search, in the order
# lumaris_fit() documents its errors, and returns the histogram, its
# searched prefix `h` and the checked arguments; fit_complete() takes the
# single fit (fit_sample()'s result on prep$h) and makes the rest: the
# model, the resamples, the answer and its warnings (`curve`: see
# single_new_items()). Every argument is
# given: lumaris_fit()'s defaults are its own. `call` is the call errors
# of lumaris_fit()'s own checks report. `checked` may hold
# fit_check_args()' result for these arguments, made once for many samples
# (the seed is checked per sample still).
fit_prepare <- function(x, type, diagonal, max_degree, method, fallback, odd_degrees,
                        bootstrap, level, seed, cores, progress, call, checked = NULL) {
  settings <- list(type = type, diagonal = diagonal, max_degree = max_degree,
                   method = method, fallback = fallback, odd_degrees = odd_degrees,
                   bootstrap = bootstrap, level = level, seed = seed, cores = cores,
                   progress = progress)
  histogram <- as_histogram(x, type)
  if (is.null(checked)) {
    a <- fit_check_args(diagonal, max_degree, method, fallback, odd_degrees, bootstrap, level,
                        seed, cores, progress, call)
  } else {
    a <- checked
    a$seed <- if (!is.null(seed)) check_int(seed, "seed")
  }
  J <- histogram_largest(histogram)
  max_degree <- resolve_checked_max_degree(a$max_degree, J)
  settings$max_degree <- settings$max_degree %||% NA_integer_
  settings$method <- a$method

  # The search reads h_1 ... h_M: the dense prefix, zero-padded past the
  # largest count (see `max_degree`).
  M <- if (is.na(max_degree)) min(J, MIN_MAX_DEGREE) else max_degree
  h <- histogram_prefix(histogram, M)
  if (a$bootstrap > 0L) {
    check_bootstrap_memory(a$bootstrap, length(histogram_classes(histogram)$j), M)
  }
  list(histogram = histogram, settings = settings, h = h, M = M, diagonal = a$diagonal,
       max_degree = max_degree, method = a$method, fallback = a$fallback,
       odd_degrees = a$odd_degrees, bootstrap = a$bootstrap, level = a$level, seed = a$seed,
       cores = a$cores, progress = a$progress)
}

# The checks of lumaris_fit()'s arguments other than the data, in its
# order; the largest degree is checked, not yet resolved against the
# sample (resolve_checked_max_degree()).
fit_check_args <- function(diagonal, max_degree, method, fallback, odd_degrees, bootstrap,
                           level, seed, cores, progress, call) {
  diagonal <- check_int(diagonal, "diagonal")
  method <- match_choice(method, c("histogram", "powerseries"), "method")
  fallback <- check_flag(fallback, "fallback")
  odd_degrees <- check_flag(odd_degrees, "odd_degrees")
  bootstrap <- check_int(bootstrap, "bootstrap")
  if (bootstrap < 0L) {
    lumaris_abort("must be 0 or more.", "lumaris_error_value", "bootstrap", call = call)
  }
  level <- check_level(level, "level")
  if (!is.null(seed)) seed <- check_int(seed, "seed")
  cores <- check_int(cores, "cores")
  if (cores < 1L) lumaris_abort("must be 1 or more.", "lumaris_error_value", "cores", call = call)
  progress <- check_flag(progress, "progress")
  list(diagonal = diagonal, max_degree = check_max_degree(max_degree), method = method,
       fallback = fallback, odd_degrees = odd_degrees, bootstrap = bootstrap, level = level,
       seed = seed, cores = cores, progress = progress)
}

fit_complete <- function(prep, single, curve = NULL) {
  histogram <- prep$histogram
  bootstrap <- prep$bootstrap
  fit <- list(
    histogram = histogram,
    sample_size = attr(histogram, "sample_size"),
    distinct = attr(histogram, "distinct"),
    settings = prep$settings,
    horizon = HORIZON,
    flags = character(0),
    bootstrap = NULL
  )
  # Built as a plain list and classed when complete: every `$` on a classed
  # list first looks for a method of the class.
  fit <- with_policy(fit, single)
  # The model is needed for the band's cross-check and the rescue only.
  fit$pitman_yor <- if (bootstrap > 0L || fit$status == "none") {
    pitman_yor_fit(histogram_classes(histogram))
  }

  if (bootstrap > 0L) {
    seed <- prep$seed %||% data_seed(histogram)
    fit$bootstrap <- run_bootstrap(histogram, prep$M, B = bootstrap, seed = seed,
                                   level = prep$level, cores = prep$cores,
                                   progress = prep$progress, diagonal = prep$diagonal,
                                   max_degree = prep$max_degree, method = prep$method,
                                   fallback = prep$fallback)
  }
  fit <- answer_decide(fit, curve)
  class(fit) <- "lumaris_fit"
  if (length(fit$flags)) warn_contradiction(fit)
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

# fit_policy() for any validated histogram prefix, including those too
# short for any approximant (max_degree NA).
fit_sample <- function(h, diagonal, max_degree, method, fallback, odd = FALSE, settings = NULL,
                       record = TRUE) {
  if (!is.na(max_degree)) {
    settings <- settings %||% policy_settings(diagonal, max_degree, method, fallback, odd)
    return(fit_policy(h, diagonal, max_degree, method, fallback, odd, settings, record))
  }
  none <- list(is_valid = FALSE, ps_coeffs = double(0), cf_coeffs = double(0),
               offset_coeffs = double(0), diagonal = 0L, degree = 0L)
  observed <- fallback && h[1] == 0
  reason <- if (observed) NA_character_ else
    "every item was seen exactly once, so the sample says nothing about how fast new items stop appearing"
  list(approximant = none, diagonal = diagonal, max_degree = NA_integer_,
       method = method, degree = 0L, status = if (observed) "observed" else "none",
       reason = reason,
       tried = if (record) data.frame(step = character(0), diagonal = integer(0),
                                      max_degree = integer(0), method = character(0),
                                      degree = integer(0)))
}

# The requested largest degree checked: NULL or a whole number of at least
# MIN_MAX_DEGREE.
check_max_degree <- function(max_degree) {
  if (!is.null(max_degree)) {
    max_degree <- check_int(max_degree, "max_degree")
    if (max_degree < MIN_MAX_DEGREE) {
      lumaris_abort(sprintf("must be at least %d; smaller degrees give no approximant.", MIN_MAX_DEGREE),
                    "lumaris_error_value", "max_degree")
    }
  }
  max_degree
}

# The largest degree searched, from the checked request and the largest
# count J. NULL and the explicit default are the same. NA when every item
# was seen once (nothing to extend: every count above the first is zero
# and no curve levels off). A request above what the sample allows is
# lowered to it: the largest count, or the default where that is shorter
# (the zero counts above the largest one are known), and never above
# MAX_SEARCH_DEGREE.
resolve_checked_max_degree <- function(max_degree, J) {
  if (J < 2L) return(NA_integer_)
  allowed <- min(max(J, DEFAULT_MAX_DEGREE), MAX_SEARCH_DEGREE)
  if (is.null(max_degree)) return(DEFAULT_MAX_DEGREE)
  min(max_degree, as.integer(allowed))
}

# A seed derived from the histogram's classes, so that the default fit of
# the same data always draws the same resamples. A weighted sum of the
# classes reduced modulo the largest prime below 2^31 (any fixed mixing of
# the data would do; this one changes with every class and count).
data_seed <- function(histogram) {
  cl <- histogram_classes(histogram)
  p <- 2147483647
  mix <- sum((cl$j %% 104729 + 1) * (cl$n %% 1000003 + 7) * seq_along(cl$j)) %% p
  as.integer(mix)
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
  lumaris_warn(paste0("No estimate: ", reason, "."), "lumaris_warning_no_estimate")
}

`%||%` <- function(a, b) if (is.null(a)) b else a

# lumaris_fit(): counts in, one answer out. The estimator is the library's
# (src/estimator/, reached through R/estimator_native.R); R reads the data,
# checks the arguments, keeps the library's fit and reads it back. The
# estimator is documented once, in the roxygen block below ("Estimator").

# The search grid runs to t = 100 more samples of the observed size, so the
# curves are checked up to 1 + 100 times the observed sample.
SEARCH_MAX_T <- 100
HORIZON <- 1 + SEARCH_MAX_T

# Default largest degree, searched over the histogram extended by its zero
# counts when it is shorter (see `max_degree`).
DEFAULT_MAX_DEGREE <- 100L

# The smallest largest degree that yields a candidate at all.
MIN_MAX_DEGREE <- 3L

# A requested largest degree is lowered to at most this: the searches read
# a dense prefix h_1 ... h_M of the histogram (and of every resample), so M
# bounds their memory.
MAX_SEARCH_DEGREE <- 100000L

# Resamples of the default band: its 16 and 84 % quantiles rest on about 30
# resamples each.
DEFAULT_BOOTSTRAP <- 200L

#' Fit a distinct-count extrapolation curve
#'
#' Builds the count histogram of `x` (see [as_histogram()]) and returns one
#' estimator's answer for every size at and above the observed sample: the
#' expected number of distinct items, its band at any level, and the
#' coverage of the curve. Below the observed size [predict.lumaris_fit()]
#' gives the exact rarefaction.
#'
#' @section Estimator:
#' Write \eqn{n} for the observed sample size, \eqn{S} for its distinct
#' items and \eqn{E(m)} for the expected distinct count at \eqn{m \ge 1}
#' times \eqn{n}. Each \emph{candidate} is a continued-fraction
#' approximant of the histogram's series \eqn{h_1 - h_2 t + h_3 t^2 -
#' \dots}, searched on a ladder of settings (the requested diagonal and
#' largest degree; with `fallback`, diagonal -1 at it, then even largest
#' degrees 6 and 4, and odd ones with `odd_degrees`) until one gives a
#' curve \eqn{t f(t)} that is finite, non-negative, non-decreasing and
#' concave on \eqn{0 \le t \le 100}{0 <= t <= 100}; its prediction is \eqn{S + (m-1)
#' f(m-1)}.
#' \enumerate{
#'   \item \strong{Resampled fits} \eqn{R(m)}: the median of the
#'     predictions of 100 fixed Poisson resamples of the histogram (every
#'     item drawn a Poisson(1) number of times), each fitted on the ladder.
#'     The resamples are always the same ones (a counter-based stream under
#'     a fixed key), so the estimate depends on the data alone: not on
#'     `seed`, `bootstrap` or `level`. A resample without singletons that
#'     no setting fits predicts no new items.
#'   \item \strong{Model} \eqn{P(m)}: the two-parameter Pitman-Yor model
#'     fitted by maximum likelihood (\eqn{\sigma < 0}{sigma < 0} allowed: a finite
#'     number of items), where the sample identifies it.
#'   \item \strong{Estimate} \eqn{E(m) = R(m)^{1-w} P(m)^{w}} with the
#'     model's share \eqn{w(m) = 1 - (1 - 0.8\, r(\sigma)\, g(m))\, q(s)}{w(m) = 1 - (1 - 0.8 r(sigma) g(m)) q(s)}:
#'     \eqn{r} rises from 0 at \eqn{\sigma = 0.5}{sigma = 0.5} to 1 at 0.7 (on heavy tails
#'     continued fractions level off too early), \eqn{g(m) = \min(1, \log m
#'     / \log 10)}{g(m) = min(1, log m / log 10)}, and \eqn{q(s) = \min(1, s / 0.2)}{q(s) = min(1, s / 0.2)} with \eqn{s} the share
#'     of resamples with a prediction (none: the model alone, status
#'     `"model"`). Every share is continuous in the data.
#'   \item \strong{Band} at level \eqn{L}: \eqn{E(m) e^{\pm h(m)}}{E(m) exp(+/- h(m))} with
#'     \eqn{h^2 = (1.54\, z \sqrt{V}/E)^2 + t^2 x^2}{h^2 = (1.54 z sqrt(V) / E)^2 + t^2 x^2}, \eqn{z} and \eqn{t}
#'     the quantiles at \eqn{(1+L)/2} of the normal law and of Student's law
#'     with 3.8 degrees of freedom (extrapolation errors have heavier tails
#'     than the observed count's own noise), and \eqn{x^2 = (0.31\, s_b)^2
#'     + (0.31\, s_c)^2 + (0.1 (1 - s) \log m)^2}{x^2 = (0.31 s_b)^2 + (0.31 s_c)^2 +
#'     (0.1 (1 - s) log m)^2}: \eqn{V = \max(E(2) - S,
#'     \sum_j h_j e^{-j}(1 - e^{-j}))}{V = max(E(2) - S, sum_j h_j exp(-j) (1 - exp(-j)))} the variance of the observed count
#'     under Poisson sampling, \eqn{s_b} half the 16--84% range of the log
#'     predictions of `bootstrap` further Poisson resamples drawn from
#'     `seed`, \eqn{s_c} the standard deviation of the log predictions of
#'     the ladder's candidates on the sample, the model and \eqn{R(m)}, and
#'     the last part widening the band of a sample whose resamples often
#'     find no curve. The lower end is at least \eqn{S}, the upper at most
#'     \eqn{S + t\sqrt{V} + (m-1)n}{S + t sqrt(V) + (m-1) n}, and both are made non-decreasing in
#'     \eqn{m} (their running maximum from \eqn{m = 1} on a fixed grid). The
#'     constants were calibrated at 50, 80 and 95% on the tuning draws of
#'     the package's accuracy benchmark (`bench/`) and checked on its
#'     held-out draws.
#'   \item \strong{Coverage} of the curve: \eqn{1 - E'(m)/n}, the chance
#'     that the next draw at size \eqn{mn} is of an item already seen, held
#'     non-decreasing in \eqn{m} where the median of the resampled curves
#'     is not concave.
#' }
#' Status: `"combined"` (resampled fits, with the model's share),
#' `"model"`, `"observed"` (no singletons and no acceptable curve: the
#' observed count at every size) or `"none"` (no estimate: `NA`, with a
#' warning of class `lumaris_warning_no_estimate`). `print()`,
#' `summary()` and `tidy()` show every component and the model's share.
#' With `fallback = FALSE` only the requested settings are searched and
#' the model has no share. `bootstrap = 0` drops the band and nothing
#' else.
#'
#' @section Random numbers:
#' Only the band draws: `bootstrap` resamples from the library's
#' counter-based stream (Philox4x32-10) keyed by `seed`, resample \eqn{b}
#' the same whatever else is drawn. With `seed = NULL` (the default) the
#' key is derived from the histogram, so the same data always give the
#' same band. R's own random state is never touched.
#'
#' @param x The counts: anything [as_histogram()] accepts, or a
#'   `lumaris_histogram`.
#' @param type How to read `x`; see [as_histogram()]. A plain numeric
#'   vector needs `"abundances"` or `"histogram"`.
#' @param diagonal Diagonal of the Pade table searched first: 0 on it,
#'   positive above, negative below. Default -1.
#' @param max_degree Largest degree tried, at least 3. `NULL` (the default)
#'   and 100 are the same: 100, with the histogram extended by zero counts
#'   up to `h[100]`. A larger request is lowered to what the sample allows,
#'   the largest count (at most 100,000), and the degree used is in
#'   `used$max_degree`.
#' @param method `"histogram"` (the default) searches the alternating
#'   series of the histogram; `"powerseries"` gives the same series to the
#'   power-series search.
#' @param fallback Search the further settings of the ladder, and combine
#'   with the model (see "Estimator").
#' @param odd_degrees Also try odd largest degrees, last. Off by default.
#' @param bootstrap Number of resamples of the band (0: no band). A number
#'   whose memory would exceed 2 GiB (option `lumaris.bootstrap_max_bytes`)
#'   is refused before anything is allocated (class `lumaris_error_memory`).
#' @param level Default confidence level of the band shown by `print()`.
#' @param seed `NULL` (derived from the data) or a whole number: the band's
#'   stream.
#' @param cores,progress Kept for compatibility: a single fit is one call of
#'   the library (batches use both; see [lumaris_fit_batch()]).
#' @return An object of class `lumaris_fit`, a list with `histogram`,
#'   `sample_size`, `distinct`, `settings` (the arguments as given),
#'   `status`, `reason` (`NA` or why there is no estimate), `approximant`
#'   (the sample's own fit on the ladder, as [cf_estimate()] returns it),
#'   `used`
#'   (`diagonal`, `max_degree`, `degree`, `method` of the sample's own fit
#'   on the ladder; degree 0 when none), `tried` (each ladder setting
#'   searched alone on the sample, with the degree it accepts, 0 for none),
#'   `resampled` (`resamples`, `share` with a prediction), `model` (`NULL`
#'   when not identified, else `sigma`, `theta`, `log_likelihood`),
#'   `bootstrap` (`NULL`, or `B`, `seed`, `share`, `level`),
#'   `observed_variance`, `horizon` (101) and `state` (the library's fit,
#'   which [predict.lumaris_fit()] reads).
#' @seealso [predict.lumaris_fit()], [plot.lumaris_fit()]
#' @examples
#' fit <- lumaris_fit(butterflies)
#' fit
#' predict(fit, multiples = c(2, 10), interval = "confidence")
#'
#' # The same estimate without a band
#' fit0 <- lumaris_fit(butterflies, bootstrap = 0)
#' predict(fit0, multiples = c(2, 10))
#' @export
lumaris_fit <- function(x, type = "auto", diagonal = -1L, max_degree = NULL,
                        method = c("histogram", "powerseries"), fallback = TRUE,
                        odd_degrees = FALSE, bootstrap = DEFAULT_BOOTSTRAP, level = 0.95,
                        seed = NULL, cores = 1L, progress = interactive()) {
  prep <- fit_prepare(x, type, diagonal, max_degree, method, fallback, odd_degrees, bootstrap,
                      level, seed, cores, progress, call = sys.call())
  fit_native(prep)
}

# lumaris_fit() in two parts, for callers that fit many samples (a batch):
# fit_prepare() reads and checks everything, in the order lumaris_fit()
# documents its errors; fit_native() makes the fit. `checked` may hold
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
  settings$max_degree <- settings$max_degree %||% NA_integer_
  settings$method <- a$method
  M <- resolve_checked_max_degree(a$max_degree, histogram_largest(histogram))
  list(histogram = histogram, settings = settings, M = M, diagonal = a$diagonal,
       method = a$method, fallback = a$fallback, odd_degrees = a$odd_degrees,
       bootstrap = a$bootstrap, level = a$level, seed = a$seed %||% data_seed(histogram))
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

# The library's fit of a prepared sample, as the fit object R keeps.
fit_native <- function(prep) {
  histogram <- prep$histogram
  state <- estimator_fit(histogram, prep$diagonal, prep$M, prep$method, prep$fallback,
                         prep$odd_degrees, prep$bootstrap, prep$seed)
  d <- estimator_describe(state)
  method <- prep$method
  tried <- d$ladder
  # Built directly: data.frame() would cost a batch more than its fits.
  tried <- new_data_frame(list(step = ladder_step_names(tried, prep$M),
                               diagonal = tried$diagonal, max_degree = tried$max_degree,
                               method = rep(method, length(tried$degree)),
                               degree = tried$degree))
  single <- d$single_kind == 2
  fit <- list(
    histogram = histogram,
    sample_size = attr(histogram, "sample_size"),
    distinct = attr(histogram, "distinct"),
    settings = prep$settings,
    horizon = HORIZON,
    status = d$status,
    approximant = estimator_single_fit(state, prep$M),
    reason = if (d$status == "none") none_reason(histogram) else NA_character_,
    used = list(diagonal = if (single) as.integer(d$single_diagonal) else prep$diagonal,
                max_degree = if (single) tried$max_degree[d$single_step + 1] else prep$M,
                degree = if (single) as.integer(d$single_degree) else 0L, method = method),
    tried = tried,
    resampled = list(resamples = as.integer(d$design_resamples), share = d$design_share),
    model = if (d$model_identified == 1) {
      list(sigma = d$sigma, theta = d$theta, log_likelihood = d$log_likelihood)
    },
    bootstrap = if (prep$bootstrap > 0L) {
      list(B = prep$bootstrap, seed = prep$seed, share = d$band_share, level = prep$level)
    },
    observed_variance = d$observed_variance,
    state = state)
  class(fit) <- "lumaris_fit"
  if (fit$status == "none") warn_no_estimate(fit$reason)
  fit
}

# Names of the ladder's rows, as ?lumaris_fit describes them.
ladder_step_names <- function(tried, M) {
  ifelse(seq_along(tried$max_degree) == 1L, "requested",
         ifelse(tried$max_degree == M, "diagonal -1",
                ifelse(tried$max_degree %% 2L == 0L, "even degree", "odd degree")))
}

none_reason <- function(histogram) {
  if (histogram_largest(histogram) < 2) {
    "every item was seen exactly once, so the sample says nothing about how fast new items stop appearing"
  } else {
    "no approximant of any setting tried gives an acceptable curve for the sample or its resamples, and the sample does not identify the model"
  }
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
# count J. NULL and the explicit default are the same. A request above
# what the sample allows is lowered to it: the largest count, or the
# default where that is shorter (the zero counts above the largest one are
# known), and never above MAX_SEARCH_DEGREE.
resolve_checked_max_degree <- function(max_degree, J) {
  if (is.null(max_degree)) return(DEFAULT_MAX_DEGREE)
  allowed <- min(max(J, DEFAULT_MAX_DEGREE), MAX_SEARCH_DEGREE)
  as.integer(min(max_degree, allowed))
}

# A seed derived from the histogram's classes, so that the default fit of
# the same data always draws the same band. A weighted sum of the classes
# reduced modulo the largest prime below 2^31 (any fixed mixing of the
# data would do; this one changes with every class and count).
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

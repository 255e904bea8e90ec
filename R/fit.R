# lumaris_fit(): counts in, one answer out. The estimator is the core's
# (lumaris::Estimate, src/estimator/estimate.h, reached through
# R/estimator_native.R); R reads the data, checks the arguments' types,
# keeps the core's fit and reads its answers. The estimator is documented
# once, in the roxygen block below ("Estimator"). The defaults written in
# the formals are the core's (constants(); a test compares them).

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
#' items, \eqn{h_j} for the number of items seen \eqn{j} times and
#' \eqn{E(M)} for the expected distinct count at \eqn{M} draws, \eqn{m =
#' M/n}. Every number is the core's (`lumaris::Estimate`); R only reads it.
#' \enumerate{
#'   \item \strong{Below and at the sample} (\eqn{0 \le M \le n}{0 <= M <= n}): exact
#'     rarefaction, \eqn{E(M) = \sum_j h_j (1 - p_j(M))}{E(M) = sum_j h_j (1 - p_j(M))} with
#'     \eqn{p_j(M) = C(n - j, M) / C(n, M)} in its gamma-function continuation
#'     (0 from \eqn{M = n - j + 1} on): \eqn{E(0) = 0}, \eqn{E(1) = 1},
#'     \eqn{E(n) = S}, concave, with slope \eqn{h_1/n} per draw at \eqn{n}.
#'   \item \strong{Candidates}: continued-fraction approximants of the
#'     series \eqn{h_1 - h_2 t + h_3 t^2 - \dots}{h_1 - h_2 t + h_3 t^2 - ...}, searched on a ladder of
#'     settings (the requested diagonal and largest degree; with
#'     `fallback`, diagonal -1 at it, then even largest degrees 6 and 4, and
#'     odd ones with `odd_degrees`) until one gives a curve that is finite,
#'     non-negative, non-decreasing and concave on \eqn{0 \le t \le 100}{0 <= t <= 100}.
#'   \item \strong{Resampled fits} \eqn{R(m)}: the median of the
#'     predictions of 100 fixed Poisson resamples of the histogram, each
#'     fitted on the ladder, always the same ones (a counter-based stream
#'     under a fixed key): the estimate depends on the data alone, not on
#'     `seed`, `bootstrap` or `level`.
#'   \item \strong{Model} \eqn{P(m)}: the two-parameter Pitman-Yor model
#'     fitted by maximum likelihood (\eqn{\sigma < 0}{sigma < 0} allowed: a finite
#'     number of items), where the sample identifies it, with the share
#'     \eqn{w(m) = 1 - (1 - 0.8 r(\sigma) g(m)) q(s)}{w(m) = 1 - (1 - 0.8 r(sigma) g(m)) q(s)}
#'     in the combined level \eqn{R(m)^{1-w} P(m)^{w}}{R(m)^(1-w) P(m)^w}:
#'     \eqn{r} rises from 0 at \eqn{\sigma = 0.5}{sigma = 0.5} to 1 at 0.7 (on heavy tails
#'     continued fractions level off too early), \eqn{g(m) = \min(1, \log m
#'     / \log 10)}{g(m) = min(1, log m / log 10)} and \eqn{q(s) = \min(1, s / 0.2)}{q(s) = min(1, s / 0.2)},
#'     \eqn{s} the share of resamples with a prediction (none: the model
#'     alone, status `"model"`).
#'   \item \strong{Above the sample} the curve is built from its slope, so
#'     that it is non-decreasing and concave by construction: on a fixed
#'     grid \eqn{g_0 = 1 < g_1 < \dots}{g_0 = 1 < g_1 < ...} of multiples the slope per multiple
#'     is \eqn{s_0 = h_1}, \eqn{s_k = \min(s_{k-1}, \max(0, r(g_k)))}{s_k = min(s_(k-1), max(0, r(g_k)))}, with
#'     \eqn{r} the slope of the combined level; between grid points the
#'     slope is linear in \eqn{m} and \eqn{E(m)} is \eqn{S} plus its integral
#'     from 1. The slope is continuous through \eqn{n} and never rises.
#'   \item \strong{Coverage} \eqn{1 - D(M)} everywhere, \eqn{D} the
#'     reported curve's slope per draw: the chance that draw \eqn{M + 1} is
#'     of an item already seen; continuous through \eqn{n} and
#'     non-decreasing.
#'   \item \strong{Intervals} at level \eqn{L}, with \eqn{z} and \eqn{t}
#'     the quantiles at \eqn{(1+L)/2} of the normal law and of Student's
#'     law with 3.8 degrees of freedom, \eqn{V} the observed count's
#'     variance (\eqn{E(2n) - S}, at least what the observed items carry) and
#'     \eqn{x(m)} the extrapolation's log-scale spread, \eqn{x^2 = (0.31
#'     s_b)^2 + (0.31 s_c)^2 + (0.1 (1 - s) \log m)^2}{x^2 = (0.31 s_b)^2 +
#'     (0.31 s_c)^2 + (0.1 (1 - s) log m)^2} with \eqn{s_b} half the 16-84% range of the log
#'     predictions of the `bootstrap` seeded resamples and \eqn{s_c} the
#'     standard deviation of those of the ladder's candidates, the model and
#'     \eqn{R(m)} (0 at \eqn{m = 1}), and \eqn{c = 1.54}:
#'     \itemize{
#'       \item `interval = "confidence"`: for the population's expected
#'         count at \eqn{M}: log-scale half-width \eqn{h^2 = (z c \sqrt{V(M)}/E)^2 +
#'         t^2 x(m)^2}{h^2 = (z c sqrt(V(M)) / E)^2 + t^2 x(m)^2} with \eqn{V(M) = V} from \eqn{n} on; below
#'         it, with \eqn{f = M/n} and \eqn{D = E(2n) - S}, \eqn{V(M) = f (E(2M) -
#'         E(M)) \min(1, V/D) + f^2 \max(0, V - D)}{V(M) = f (E(2M) - E(M)) min(1, V/D) + f^2 max(0, V - D)}
#'         (Hoeffding's bound on the variance of an average over subsamples,
#'         met at \eqn{n}); ends \eqn{E e^{-h}}{E exp(-h)} and
#'         \eqn{\min(E e^{h}, S + t\sqrt{V} + \max(0, M - n))}{min(E exp(h), S + t sqrt(V) + max(0, M - n))}. It
#'         straddles \eqn{S} at \eqn{n}.
#'       \item `interval = "prediction"`: for the count this sample,
#'         extended to \eqn{M} by further draws (or subsampled to \eqn{M}),
#'         will show: above \eqn{n} the observed part is the further draws'
#'         own noise, \eqn{E((2m-1)n) - E(mn)}; below it the subsample's,
#'         \eqn{\sum_j h_j p_j (1 - p_j)}{sum_j h_j p_j (1 - p_j)}, with the upper end at most
#'         \eqn{S}. Exactly \eqn{[S, S]} at \eqn{n}, never below \eqn{S}
#'         above it.
#'     }
#'     Both are the running maxima of their raw ends over one fixed grid of
#'     sizes from one draw up (so a size's interval never depends on the
#'     other sizes asked for), then held within \eqn{[1, M]} around the
#'     estimate (\eqn{[1, 1]} at one draw, \eqn{[E, E]} below it). The
#'     constants (0.8, 0.5, 0.7, 10, 0.2, 1.54, 3.8 and the spread weights
#'     0.31, 0.31, 0.1) were calibrated at 50, 80 and 95% on the tuning draws
#'     of the package's accuracy benchmark (`bench/`) and checked on its
#'     held-out draws.
#' }
#' Status: `"combined"` (resampled fits, with the model's share),
#' `"model"`, `"observed"` (no singletons and no acceptable curve: the
#' observed count at every size) or `"none"` (no estimate: `NA` at and
#' above the sample, with a warning of class
#' `lumaris_warning_no_estimate`). `print()`, `summary()` and `tidy()`
#' show every component and the model's share. With `fallback = FALSE`
#' only the requested settings are searched and the model has no share.
#' `bootstrap = 0` drops the intervals and nothing else.
#'
#' @section Random numbers:
#' Only the band draws: `bootstrap` resamples from the core's
#' counter-based stream (Philox4x32-10) keyed by `seed`, resample \eqn{b}
#' the same whatever else is drawn. With `seed = NULL` (the default) the
#' key is derived from the histogram by the core, so the same data always
#' give the same band. Keys have 64 bits: R holds them as strings of
#' decimal digits (`fit$bootstrap$seed`), and `seed` may be given so, or as
#' a whole number from 0 to \eqn{2^{53}}. R's own random state is never
#' touched.
#'
#' @section Incidence data:
#' With `type = "incidence"` the sample is \eqn{T} sampling units (plots,
#' traps, days), each recording which species are present, and the
#' histogram holds \eqn{Q_k}, the species found in exactly \eqn{k} of
#' the \eqn{T} units. `x` is then
#' \itemize{
#'   \item a 0/1 (or logical) matrix or data frame of species x units or
#'     units x species. `units = "rows"` or `units = "columns"` names the
#'     axis that holds the units; `units = T` picks the axis of length
#'     \eqn{T}; without `units`, the table's names decide as in
#'     [read_samples()] (item labels such as `"Poa pratensis"` or `"sp_1"`
#'     on one axis, unit labels such as `"site_A"` on the other), and a
#'     table whose names do not say is refused (class
#'     `lumaris_error_ambiguous`, naming `units`);
#'   \item a vector of per-species incidence frequencies (or a
#'     `lumaris_histogram` of them) with `units = T`.
#' }
#' Sizes are then numbers of units: `multiples` are of \eqn{T}, `sizes` in
#' units; the coverage is the share of a further unit's incidences that are
#' of species already seen, and Chao1 is Chao2. A 0/1 table given without
#' `type` is refused (class `lumaris_error_ambiguous`), naming
#' `type = "incidence"` and `type = "abundances"`: read as abundances, it
#' would be a sample of ones.
#'
#' @param x The counts: anything [as_histogram()] accepts, or a
#'   `lumaris_histogram`; for `type = "incidence"`, see "Incidence data".
#' @param type How to read `x`; see [as_histogram()]. A plain numeric
#'   vector needs `"abundances"` or `"histogram"`. `"incidence"`: an
#'   incidence sample (see "Incidence data").
#' @param units Incidence data only: the number of sampling units \eqn{T},
#'   or `"rows"` / `"columns"` for the axis of a table that holds them.
#' @param diagonal Diagonal of the Pade table searched first: 0 on it,
#'   positive above, negative below. Default -1.
#' @param max_degree Largest degree tried, at least 3. The default, 100,
#'   searches the histogram extended by zero counts up to `h[100]` (`NULL`
#'   is the same). A larger request is lowered to what the sample allows,
#'   the largest count (at most 100,000), and the degree used is in
#'   `used$max_degree`.
#' @param method `"histogram"` (the default) searches the alternating
#'   series of the histogram; `"powerseries"` gives the same series to the
#'   power-series search.
#' @param fallback Search the further settings of the ladder, and combine
#'   with the model (see "Estimator").
#' @param odd_degrees Also try odd largest degrees, last. Off by default.
#' @param bootstrap Number of resamples of the intervals (0: none). A fit
#'   whose memory would exceed 2 GiB (option `lumaris.bootstrap_max_bytes`),
#'   counted as the core allocates it, is refused (class
#'   `lumaris_error_memory`).
#' @param level Default level of the intervals shown by `print()`.
#' @param seed `NULL` (derived from the data) or a whole number (or a string
#'   of decimal digits, up to \eqn{2^{64} - 1}): the band's stream.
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
#'   `observed_variance`, `horizon` (101), `description` (every field of
#'   the core's description, by name), `pointer` (the core's fit, which
#'   [predict.lumaris_fit()] reads) and `state` (the same fit serialized,
#'   kept for [saveRDS()]: a fit read back is rebuilt from it and the
#'   histogram by the core, which refuses another sample's state).
#' @seealso [predict.lumaris_fit()], [plot.lumaris_fit()]
#' @examples
#' fit <- lumaris_fit(butterflies)
#' fit
#' predict(fit, multiples = c(2, 10), interval = "confidence")
#' predict(fit, multiples = c(2, 10), interval = "prediction")
#'
#' # The same estimate without a band
#' fit0 <- lumaris_fit(butterflies, bootstrap = 0)
#' predict(fit0, multiples = c(2, 10))
#'
#' # Incidence data: 18 islands (units) x 50 bird species, presence/absence
#' if (requireNamespace("vegan", quietly = TRUE)) {
#'   data("sipoo", package = "vegan")
#'   birds <- lumaris_fit(sipoo, type = "incidence", units = "rows", bootstrap = 50)
#'   predict(birds, sizes = c(9, 18, 36), order = 0:2)
#' }
#' # The same from the species' incidence frequencies
#' lumaris_fit(c(1, 1, 2, 4, 6, 2), type = "incidence", units = 6, bootstrap = 0)
#' @export
lumaris_fit <- function(x, type = "auto", diagonal = -1L, max_degree = 100L,
                        method = c("histogram", "powerseries"), fallback = TRUE,
                        odd_degrees = FALSE, bootstrap = 200L, level = 0.95,
                        seed = NULL, cores = 1L, progress = interactive(), units = NULL) {
  prep <- fit_prepare(x, type, diagonal, max_degree, method, fallback, odd_degrees, bootstrap,
                      level, seed, cores, progress, call = sys.call(), units = units,
                      type_given = !missing(type))
  fit_native(prep)
}

# lumaris_fit() in two parts, for callers that fit many samples (a batch):
# fit_prepare() reads and checks everything, in the order lumaris_fit()
# documents its errors; fit_native() makes the fit. `checked` may hold
# fit_check_args()' result for these arguments, made once for many samples
# (the seed is checked per sample still).
fit_prepare <- function(x, type, diagonal, max_degree, method, fallback, odd_degrees,
                        bootstrap, level, seed, cores, progress, call, checked = NULL,
                        units = NULL, type_given = TRUE) {
  settings <- list(type = type, diagonal = diagonal, max_degree = max_degree,
                   method = method, fallback = fallback, odd_degrees = odd_degrees,
                   bootstrap = bootstrap, level = level, seed = seed, cores = cores,
                   progress = progress, units = units)
  data <- list(data = "abundance", units = 0)
  if (identical(type, "incidence")) {
    read <- as_incidence(x, units)
    histogram <- read$histogram
    data <- list(data = "incidence", units = read$units)
  } else {
    if (!is.null(units)) {
      lumaris_abort("is the number of sampling units of incidence data; give type = \"incidence\" with it.",
                    "lumaris_error_value", "units")
    }
    if (!type_given || identical(type, "auto")) refuse_unread_incidence(x)
    histogram <- as_histogram(x, type)
  }
  if (is.null(checked)) {
    a <- fit_check_args(diagonal, max_degree, method, fallback, odd_degrees, bootstrap, level,
                        seed, cores, progress, call)
  } else {
    a <- checked
    a$seed <- check_seed(seed)
  }
  settings$max_degree <- settings$max_degree %||% NA_integer_
  settings$method <- a$method
  list(histogram = histogram, settings = settings,
       core = list(diagonal = a$diagonal, max_degree = a$max_degree %||% 0, method = a$method,
                   fallback = a$fallback, odd_degrees = a$odd_degrees,
                   bootstrap = a$bootstrap, seed = a$seed, level = a$level,
                   max_bytes = getOption("lumaris.bootstrap_max_bytes",
                                         core_constant("max_fit_bytes")),
                   data = data$data, units = data$units,
                   # Internal, for the accuracy benchmark: other constants of the
                   # combination (a named list; NULL, the default, drops out).
                   tuning = getOption("lumaris.tuning")))
}

# The checks of lumaris_fit()'s arguments other than the data, in its
# order: their types here, and the ranges a batch must refuse before it
# reads any sample (the core checks every value again).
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
  seed <- check_seed(seed)
  cores <- check_int(cores, "cores")
  if (cores < 1L) lumaris_abort("must be 1 or more.", "lumaris_error_value", "cores", call = call)
  progress <- check_flag(progress, "progress")
  list(diagonal = diagonal, max_degree = check_max_degree(max_degree), method = method,
       fallback = fallback, odd_degrees = odd_degrees, bootstrap = bootstrap, level = level,
       seed = seed, cores = cores, progress = progress)
}

# The core's fit of a prepared sample, as the fit object R keeps.
fit_native <- function(prep) {
  fit <- fit_object(estimator_fit(prep$histogram, prep$core), prep$histogram, prep$settings)
  if (fit$status == "none") warn_no_estimate(fit$reason)
  fit
}

# The fit object from the core's answer `r` (estimator_fit() or
# estimator_restore()): the description's fields under the names R's
# callers read.
fit_object <- function(r, histogram, settings) {
  d <- r$description
  ladder <- r$ladder
  # Built directly: data.frame() would cost a batch more than its fits.
  tried <- new_data_frame(list(step = ladder$step, diagonal = ladder$diagonal,
                               max_degree = as.integer(ladder$max_degree),
                               method = rep(d$method, length(ladder$degree)),
                               degree = ladder$degree))
  fit <- list(
    histogram = histogram,
    data = d$data %||% "abundance",
    # Incidence data: the units T and the incidences U; NULL for draws.
    units = if (identical(d$data, "incidence")) d$sample_size,
    incidences = if (identical(d$data, "incidence")) d$weight,
    sample_size = d$sample_size,
    distinct = d$distinct,
    settings = settings,
    horizon = d$horizon,
    status = d$status,
    approximant = r$approximant,
    reason = if (d$status == "none") d$reason else NA_character_,
    used = list(diagonal = as.integer(d$used_diagonal), max_degree = as.integer(d$used_max_degree),
                degree = as.integer(d$used_degree), method = d$method),
    tried = tried,
    resampled = list(resamples = as.integer(d$design_resamples), share = d$design_share),
    model = if (d$model_identified == 1) {
      list(sigma = d$sigma, theta = d$theta, items = d$model_items,
           log_likelihood = d$log_likelihood)
    },
    bootstrap = if (d$band_resamples > 0) {
      list(B = as.integer(d$band_resamples), seed = d$seed, share = d$band_share,
           level = d$level)
    },
    observed_variance = d$observed_variance,
    description = d,
    pointer = r$pointer,
    state = r$state)
  class(fit) <- "lumaris_fit"
  fit
}

# A fit whose core object is live. A fit read back by readRDS() has a nil
# pointer, which the bindings rebuild in place from the state at its first
# use; a fit saved by the previous version has no pointer at all: it is
# rebuilt here, once, from its state (the core reads that version's too).
live_fit <- function(fit) {
  if (!inherits(fit, "lumaris_fit") || is.null(fit$state)) {
    lumaris_abort("is not a fit made by lumaris_fit().", "lumaris_error_type", "object")
  }
  if (!is.null(fit$pointer)) return(fit)
  fit_object(estimator_restore(fit$state, fit$histogram), fit$histogram, fit$settings)
}

# The requested largest degree checked: NULL (the core's default) or a
# whole number of at least the core's smallest.
check_max_degree <- function(max_degree) {
  if (!is.null(max_degree)) {
    max_degree <- check_int(max_degree, "max_degree")
    if (max_degree < core_constant("min_max_degree")) {
      lumaris_abort(sprintf("must be at least %d; smaller degrees give no approximant.",
                            as.integer(core_constant("min_max_degree"))),
                    "lumaris_error_value", "max_degree")
    }
  }
  max_degree
}

# A seed as the core reads it: NULL, or a key of 64 bits as a string of
# decimal digits (a whole number from 0 to 2^53, or such a string).
check_seed <- function(seed) {
  if (is.null(seed)) return(NULL)
  if (is.character(seed) && length(seed) == 1L && !is.na(seed) &&
      grepl("^[0-9]{1,20}$", seed)) {
    return(seed)
  }
  check_scalar(seed, "seed", finite = TRUE)
  if (seed != round(seed) || seed < 0 || seed > 2^53) {
    lumaris_abort("must be a whole number from 0 to 2^53 (or a string of decimal digits).",
                  "lumaris_error_value", "seed")
  }
  format(seed, scientific = FALSE, trim = TRUE)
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

# lumaris_fit(): counts in, one answer out. The estimator is the core's
# (lumaris::Estimate, src/estimator/estimate.h, reached through
# R/estimator_native.R); R reads the data, checks the arguments' types,
# keeps the core's fit and reads its answers. The estimator is documented
# in the roxygen block below ("Estimator") and, at more length, in section 2
# of the vignette: the two state the same formulas and constants, and change
# together. The defaults written in the formals are the core's (constants();
# a test compares them).

#' Fit a distinct-count extrapolation curve
#'
#' Builds the count histogram of `x` (see [as_histogram()]) and returns one
#' estimator's answer for every size at and above the observed sample: the
#' expected number of distinct items, its band at any level, and the
#' coverage of the curve. Below the observed size [predict.lumaris_fit()]
#' gives the exact rarefaction.
#'
#' @section Estimator:
#' Write \eqn{n} for the observed sample size in draws, \eqn{S} for its
#' distinct items, \eqn{h_j} for the number of items seen \eqn{j} times,
#' \eqn{E(M)} for the reported expected distinct count at \eqn{M} draws,
#' \eqn{m = M/n} and \eqn{t = m - 1} (further samples of size \eqn{n}).
#' Every number is the core's (`lumaris::Estimate`); R only reads it. The
#' vignette (`vignette("lumaris")`, section 2) gives the same account at
#' more length.
#'
#' ## Point estimate
#' \enumerate{
#'   \item \strong{Below and at the sample} (\eqn{0 \le M \le n}{0 <= M <= n}): exact
#'     rarefaction (Hurlbert 1971; Heck, van Belle and Simberloff 1975),
#'     \eqn{E(M) = \sum_j h_j (1 - p_j(M))}{E(M) = sum_j h_j (1 - p_j(M))} with
#'     \eqn{p_j(M) = C(n - j, M) / C(n, M)} in its gamma-function continuation
#'     (0 from \eqn{M = n - j + 1} on): \eqn{E(0) = 0}, \eqn{E(1) = 1},
#'     \eqn{E(n) = S}, concave, with slope \eqn{D(M) = \sum_j h_j p_j(M)
#'     [\psi(n - M + 1) - \psi(n - M - j + 1)]}{D(M) = sum_j h_j p_j(M) [psi(n - M + 1) - psi(n - M - j + 1)]}
#'     per draw, \eqn{h_1/n} at \eqn{n}.
#'   \item \strong{Candidates}: the new items in \eqn{t} more samples have
#'     the Good-Toulmin series \eqn{h_1 t - h_2 t^2 + h_3 t^3 - \dots}{h_1 t - h_2 t^2 + h_3 t^3 - ...}
#'     (Good and Toulmin 1956), which diverges beyond \eqn{t = 1} (Efron
#'     and Thisted 1976). A candidate is \eqn{t f(t)}, \eqn{f} a
#'     continued-fraction (Pade) approximant of the alternating series
#'     \eqn{h_1, -h_2, h_3, \dots}{h_1, -h_2, h_3, ...} on one diagonal of the Pade table
#'     (quotient-difference algorithm), cut to the degrees 8, 10, ...,
#'     \eqn{M} (7, 9, ... for an odd \eqn{M}; \eqn{M} alone up to 6). The
#'     first whose curve on \eqn{t = 0.05, 0.10, \dots, 100}{t = 0.05, 0.10, ..., 100} (2,000 points)
#'     is finite, non-negative, non-decreasing and concave is accepted;
#'     hence the horizon of 101 times the sample.
#'   \item \strong{Settings ladder}, tried in order until one accepts: the
#'     requested diagonal and largest degree (-1 and 100); with
#'     `fallback`, diagonal -1 at an even largest degree, then on diagonal
#'     -1 the largest even degree below an odd one, 6 and 4; with
#'     `odd_degrees`, the largest odd degree, 5 and 3. Repeats are dropped.
#'     A sample without singletons tries the first setting only (status
#'     `"observed"` when it fails).
#'   \item \strong{Resampled fits} \eqn{R(m)}: \eqn{K} = 100 Poisson
#'     resamples of the histogram (\eqn{h^*_j \sim}{h*_j ~} Poisson(\eqn{h_j})),
#'     drawn from a counter-based stream (Philox4x32-10, Salmon et al. 2011)
#'     under one fixed key, each fitted on the ladder; \eqn{R(m) = S} plus
#'     the median of their new items at \eqn{t} over those with an estimate
#'     (an accepted curve, or none needed: no singletons, no new items);
#'     \eqn{s} is their share. The estimate depends on the data alone, not
#'     on `seed`, `bootstrap` or `level`.
#'   \item \strong{Model} \eqn{P(m)}: \eqn{S} plus the expected new items in
#'     \eqn{(m - 1) n} more draws (Favaro, Lijoi, Mena and Pruenster 2009)
#'     under the two-parameter Pitman-Yor model (Pitman and Yor 1997;
#'     Pitman 2006), fitted by maximum likelihood over \eqn{0 \le \sigma < 1}{0 <= sigma < 1},
#'     \eqn{\theta > -\sigma}{theta > -sigma}, and \eqn{\sigma < 0}{sigma < 0} with
#'     \eqn{\theta = -\sigma N}{theta = -sigma N}, \eqn{N \ge S}{N >= S} (a finite
#'     population), with the uniform limit \eqn{\sigma \to -\infty}{sigma -> -Inf}. It is
#'     not identified when every item was seen once, or only one item.
#'   \item \strong{Combined level} \eqn{C(m) = \max(S, R(m)^{1-w} P(m)^{w})}{C(m) = max(S, R(m)^(1-w) P(m)^w)}
#'     with the model's share \eqn{w(m) = 1 - (1 - a\, r(\sigma) g(m))
#'     q(s)}{w(m) = 1 - (1 - a r(sigma) g(m)) q(s)}, \eqn{r(\sigma) = \min(1, \max(0, (\sigma - \sigma_0) /
#'     \Delta))}{r(sigma) = min(1, max(0, (sigma - sigma_0) / Delta))} (on heavy tails continued fractions level
#'     off too early), \eqn{g(m) = \min(1, \log m / \log m_1)}{g(m) = min(1, log m / log m_1)} (growing
#'     with the distance from the sample) and \eqn{q(s) = \min(1, s /
#'     s_1)}{q(s) = min(1, s / s_1)}; \eqn{w = 1} when no resample has an estimate (status
#'     `"model"`), \eqn{w = 0} without the model. Constants in the table
#'     below.
#'   \item \strong{Above the sample} the curve is built from its slope, so
#'     that it is non-decreasing and concave: on the fixed grid
#'     \eqn{\mu_0 = 1 < \mu_1 < \dots}{mu_0 = 1 < mu_1 < ...} of multiples the slope per multiple
#'     is \eqn{d_0 = h_1}, \eqn{d_k = \min(d_{k-1}, \max(0, \delta_k))}{d_k = min(d_(k-1), max(0, delta_k))}, with
#'     \eqn{\delta_k}{delta_k} the central difference of \eqn{C} at \eqn{\mu_k}{mu_k} (relative
#'     step \eqn{10^{-4}}{1e-4}); between grid points the slope is linear in
#'     \eqn{m} and \eqn{E(m)} is \eqn{S} plus its exact integral from 1. The
#'     slope is continuous through \eqn{n} and never rises.
#'   \item \strong{Coverage} \eqn{1 - D(M)}, \eqn{D} the reported curve's
#'     slope per draw (\eqn{1 - h_1/n} at \eqn{n}): the chance that draw
#'     \eqn{M + 1} is of an item already seen; non-decreasing.
#'   \item \strong{Chao1} (`summary()`, [lumaris_asymptote()]): \eqn{S +
#'     ((n-1)/n) f_1 (f_1 - 1) / (2 (f_2 + 1))}{S + ((n-1)/n) f_1 (f_1 - 1) / (2 (f_2 + 1))} (Chao 1984), with the
#'     variance and log-normal interval of Chao (1987): a lower bound of the
#'     whole population's count, not a point of the curve.
#' }
#'
#' ## Intervals
#' At level \eqn{L}, \eqn{z} and \eqn{t_\nu}{t_nu} are the quantiles at \eqn{(1+L)/2} of
#' the normal law and of Student's law with \eqn{\nu}{nu} degrees of freedom.
#' \eqn{V = \max(C(2) - S, \sum_j h_j e^{-j} (1 - e^{-j}))}{V = max(C(2) - S, sum_j h_j exp(-j) (1 - exp(-j)))} is the observed
#' count's variance under Poisson sampling (equal to the new items in one
#' more sample). Above the sample the extrapolation's log-scale spread is
#' \eqn{x(m)^2 = [(c_b s_b)^2 + (c_c s_c)^2 + (c_u (1 - s) \log m)^2] (1 + c_g \log m)^2}{x(m)^2 = [(c_b s_b)^2 + (c_c s_c)^2 + (c_u (1 - s) log m)^2] (1 + c_g log m)^2},
#' \eqn{s_b} half the 16-84% range of the log predictions of the `bootstrap`
#' seeded resamples (each fitted on the ladder), \eqn{s_c} the standard
#' deviation of those of the ladder's candidates, \eqn{P(m)} and \eqn{R(m)};
#' \eqn{x = 0} at and below \eqn{n}. Where the two components disagree,
#' the estimate's error is mostly a bias towards one of them, so each end
#' also reaches towards the component on its side: with \eqn{r_+}{r+} and
#' \eqn{r_-}{r-} the log distances from \eqn{E} to the larger and the
#' smaller of \eqn{R(m)} and \eqn{P(m)} where they lie above and below it (0
#' otherwise), the upper end reads \eqn{h_+^2 = h^2 + (z a_+ r_+)^2}{h+^2 = h^2 + (z a+ r+)^2}
#' and the lower \eqn{h_-^2 = h^2 + (z a_- r_-)^2}{h-^2 = h^2 + (z a- r-)^2} (above \eqn{n} only).
#' \itemize{
#'   \item `interval = "confidence"`, for the population's expected count
#'     \eqn{E(M)}: log-scale half-width \eqn{h^2 = (z c_o \sqrt{V(M)}/E)^2 +
#'     t_\nu^2 x(m)^2}{h^2 = (z c_o sqrt(V(M)) / E)^2 + t_nu^2 x(m)^2}, \eqn{V(M) = V} from \eqn{n} on; below it, with
#'     \eqn{f = M/n} and \eqn{G = E(2n) - S}, \eqn{V(M) = f (E(2M) - E(M))
#'     \min(1, V/G) + f^2 \max(0, V - G)}{V(M) = f (E(2M) - E(M)) min(1, V/G) + f^2 max(0, V - G)}: the rarefied count is a
#'     U-statistic, whose variance is at most \eqn{M/n} times one
#'     subsample's (Hoeffding 1948). Ends \eqn{E e^{-h}}{E exp(-h)} and
#'     \eqn{\min(E e^{h}, S + t_\nu \sqrt{V} + \max(0, M - n))}{min(E exp(h), S + t_nu sqrt(V) + max(0, M - n))}. It
#'     straddles \eqn{S} at \eqn{n}.
#'   \item `interval = "prediction"`, for the count this sample, extended
#'     to \eqn{M} by further draws (or subsampled to \eqn{M}), will show:
#'     above \eqn{n} the same half-width with \eqn{V_p = E((2m-1)n) -
#'     E(mn)}{V_p = E((2m-1)n) - E(mn)} (the further draws' own noise) for \eqn{V(M)} and
#'     \eqn{c_e} for \eqn{c_o}, ends
#'     \eqn{\max(S, E e^{-h})}{max(S, E exp(-h))} and \eqn{\min(E e^{h}, S + M - n)}{min(E exp(h), S + M - n)};
#'     below \eqn{n}, \eqn{h = z c_e \sqrt{V_s}/E}{h = z c_e sqrt(V_s) / E} with the subsample's
#'     variance \eqn{V_s = \sum_j h_j p_j (1 - p_j)}{V_s = sum_j h_j p_j (1 - p_j)}, the upper end at most
#'     \eqn{S}. Exactly \eqn{[S, S]} at \eqn{n}.
#' }
#' Both are computed on one fixed grid of sizes (log-spaced from one draw
#' to \eqn{n} at the curve grid's spacing, then \eqn{n \mu_k}{n mu_k}): each end is
#' the running maximum of its raw values from one draw up, interpolated
#' linearly in \eqn{\log M}{log M} between grid points, then held within
#' \eqn{[1, M]} around the estimate (\eqn{[1, 1]} at one draw,
#' \eqn{[E, E]} below it). So the ends never decrease, and a size's interval
#' never depends on the other sizes asked for.
#'
#' ## Constants
#' The point estimate's, chosen on the tuning split of the package's
#' accuracy benchmark (`bench/README.md`; its nine earlier families, January
#' 2027): the resampled fits level off too
#' early on tails with \eqn{\sigma}{sigma} above about 1/2, and the model
#' overshoots populations that run out below it. In January 2027 they were
#' checked against 19 alternatives by leave-one-family-out on all 23
#' families (score: the median absolute error, averaged over the multiples,
#' plus the distance of the 95% coverage from 95%): the alternative it chose
#' was worse on the held-out draws, and these values were kept.
#'
#' | constant | value | role |
#' |---|---|---|
#' | \eqn{a} | 0.8 | model's largest share on heavy tails |
#' | \eqn{\sigma_0}{sigma_0}, \eqn{\Delta}{Delta} | 0.5, 0.2 | \eqn{r(\sigma)}{r(sigma)} rises from 0 at 0.5 to 1 at 0.7 |
#' | \eqn{m_1} | 10 | multiple at which \eqn{g(m)} reaches 1 |
#' | \eqn{s_1} | 0.2 | share of fixed resamples with an estimate below which the model takes over in proportion |
#'
#' The band's nine constants were calibrated at 50, 80 and 95% on the tuning
#' draws of all 23 benchmark families together (`bench/band_calibration.R`
#' on the parts of the band that `bench/band_parts.R` records, January
#' 2027): the squared
#' distance of both intervals' pooled coverage from 50, 80 and 95% at 2 to
#' 100 times the sample (in units of the targets' half-ranges, 5, 4 and 2
#' points), plus every family's shortfall below 88% at 95%, plus a price on
#' the median half-width beyond 5.5, 15, 28, 40, 60 and 80% of the truth,
#' minimised by Nelder and Mead's simplex. Chosen again with each family
#' left out, \eqn{c_o} ranges over 0.97-1.29, \eqn{c_e} 1.20-1.46, \eqn{c_b}
#' 0.06-0.19, \eqn{a_+} 0.46-0.58, \eqn{a_-} 0.01-0.26 and \eqn{\nu}{nu}
#' 3.81-4.05 (the others by 0.04 at most); each family's held-out figures
#' under the constants chosen without it are in `bench/README.md`. The extrapolation's part has Student quantiles
#' because its errors have heavier tails than a normal law; the observed
#' count's noise, a sum of many small independent parts, and the reach
#' keep the normal quantile.
#'
#' | constant | value | role |
#' |---|---|---|
#' | \eqn{c_o} | 1.14 | weight of the observed count's noise \eqn{\sqrt{V}/E}{sqrt(V) / E} (confidence) |
#' | \eqn{c_e} | 1.36 | weight of the further draws' noise (prediction) |
#' | \eqn{c_b} | 0.19 | weight of the seeded resamples' spread \eqn{s_b} |
#' | \eqn{c_c} | 0.28 | weight of the candidates' spread \eqn{s_c} |
#' | \eqn{c_u} | 0.10 | weight of \eqn{(1 - s) \log m}{(1 - s) log m}, the resamples without a curve |
#' | \eqn{c_g} | 0.025 | growth of the spread with \eqn{\log m}{log m} |
#' | \eqn{\nu}{nu} | 3.95 | degrees of freedom of \eqn{t_\nu}{t_nu} |
#' | \eqn{a_+} | 0.48 | reach towards the component above the estimate |
#' | \eqn{a_-} | 0.12 | reach towards the component below it |
#'
#' Fixed, not tuned: \eqn{K} = 100 resamples of the estimate under the key
#' `0x6c756d6172697321` (the bytes of "lumaris!"); the grid of multiples \eqn{\mu_k = 101^{k/96}}{mu_k = 101^(k/96)} (96 points
#' per factor 101) up to \eqn{10^4}, then doubling; the slope's relative
#' step \eqn{10^{-4}}{1e-4}; the 16-84% range (one standard deviation each
#' side under a normal law); 200 band resamples and level 0.95 by default.
#'
#' ## Status
#' `"combined"` (resampled fits, with the model's share),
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
#' # Constants the core reports with the fit: the fixed resamples, the
#' # horizon, the band's resamples and level
#' unlist(fit$description[c("design_resamples", "horizon", "band_resamples", "level")])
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

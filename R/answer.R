# The answer a fit reports at multiples m >= 1 of the observed sample: which
# curve it comes from (answer_decide(), run once by lumaris_fit()), its
# point estimate and its band. predict(), the plots and the batch results
# take both from here and nowhere else. The policy is documented in one
# place, the "Answer policy" section of ?lumaris_fit; the names in quotes
# below are its steps.

# Multiples at which the single fit is held against its resamples
# ("Cross-checks").
CHECK_MULTIPLES <- c(2, 5, 10, 20, 50, 100)

# The resamples' central range the single fit must stay in: fixed, so that
# the answer does not depend on the band's `level`.
CHECK_LEVEL <- 0.95

# "Not levelling off": the single fit's growth at the horizon, N(100) -
# N(99) new items per sample, above this share of its growth at the start,
# N'(0) = h_1 (t f(t) = h_1 t - h_2 t^2 + ... near 0). A curve that levels
# off within the horizon has slowed well below half its initial rate there;
# odd-degree and other near-linear curves have not.
LEVELLING_MAX <- 0.5

# "Heavy tail": the weight of the Pitman-Yor prediction in the answer rises
# from 0 at sigma = TAIL_SIGMA[1] to TAIL_WEIGHT at sigma = TAIL_SIGMA[2]
# and above, and with the multiple from 0 at m = 1 to full at m =
# TAIL_FULL_MULTIPLE. Near the sample the continued fraction is the more
# accurate; far out, on tails with sigma above about 1/2, it levels off too
# early and the model's growth corrects it; below that the model
# overshoots populations that run out.
TAIL_SIGMA <- c(0.5, 0.7)
TAIL_WEIGHT <- 0.5
TAIL_FULL_MULTIPLE <- 10

# "Band": the resamples' spread is widened by this factor. The resamples
# vary only by the items the sample has, not by the ones it lacks, and the
# plain percentile band undercovers at every multiple.
BAND_SPREAD <- 1.5

# Decides where the reported answer comes from (status), the flags, and the
# variance of the observed count that widens the band. `curve` may hold the
# single fit's curve at some t, evaluated beforehand (see
# single_new_items()).
answer_decide <- function(fit, curve = NULL) {
  boot <- fit$bootstrap
  single <- fit$status %in% c("fitted", "fallback")
  # With fallback = FALSE the answer is the requested settings' alone: the
  # cross-checks are reported, nothing answers instead.
  rescue <- isTRUE(fit$settings$fallback)
  enough <- rescue && !is.null(boot) && boot$share >= BOOTSTRAP_MIN_SHARE
  fit$levelling <- if (single) levelling_ratio(fit, curve) else NA_real_
  flags <- character(0)
  if (single && isTRUE(fit$levelling > LEVELLING_MAX)) flags <- "not_levelling"
  if (single && enough) {
    q <- bootstrap_quantiles(boot, fit$distinct, CHECK_MULTIPLES,
                             c((1 - CHECK_LEVEL) / 2, (1 + CHECK_LEVEL) / 2))
    est <- fit$distinct + single_new_items(fit, CHECK_MULTIPLES - 1, curve)
    if (any(est < q[1, ] | est > q[2, ], na.rm = TRUE)) {
      flags <- c("outside_resamples", flags)
    }
  }
  fit$flags <- flags
  if (length(flags) && enough) fit$status <- "bootstrap"
  if (fit$status == "none") {
    if (enough) {
      fit$status <- "bootstrap"
      fit$reason <- NA_character_
    } else if (rescue && !is.null(fit$pitman_yor)) {
      fit$status <- "model"
      fit$reason <- NA_character_
    } else if (!is.null(boot)) {
      fit$reason <- sprintf("%s, and only %.0f%% of the %d bootstrap resamples gave an estimate (at least %.0f%% are needed for their median)",
                            fit$reason, 100 * boot$share, boot$B, 100 * BOOTSTRAP_MIN_SHARE)
    }
  }
  if (!is.null(boot)) fit$bootstrap$variance_observed <- observed_variance(fit)
  fit
}

# The fit's estimate at each multiple (NA where the fit has none): the
# curve the status names, combined with the Pitman-Yor prediction on heavy
# tails ("Heavy tail").
answer_estimate <- function(fit, multiples, curve = NULL) {
  base <- answer_base(fit, multiples, curve)
  w <- tail_weight(fit, multiples)
  # No model share anywhere (no model, or not a heavy tail): the curve.
  if (!anyNA(w) && !any(w > 0)) return(base)
  model <- fit$distinct + pitman_yor_new_items(fit$pitman_yor, multiples - 1)
  mix <- w > 0 & is.finite(model) & is.finite(base) & base > 0
  base[mix] <- exp((1 - w[mix]) * log(base[mix]) + w[mix] * log(model[mix]))
  base
}

# The curve the status names, before the model's share.
answer_base <- function(fit, multiples, curve = NULL) {
  switch(fit$status,
    fitted = , fallback = fit$distinct + single_new_items(fit, multiples - 1, curve),
    observed = rep(fit$distinct, length(multiples)),
    bootstrap = bootstrap_median(fit$bootstrap, fit$distinct, multiples),
    model = fit$distinct + pitman_yor_new_items(fit$pitman_yor, multiples - 1),
    rep(NA_real_, length(multiples)))
}

tail_weight <- function(fit, multiples) {
  py <- fit$pitman_yor
  if (is.null(py) || !isTRUE(fit$settings$fallback) ||
      fit$status %in% c("model", "observed", "none")) {
    return(double(length(multiples)))
  }
  sigma_part <- min(1, max(0, (py$sigma - TAIL_SIGMA[1]) / (TAIL_SIGMA[2] - TAIL_SIGMA[1])))
  TAIL_WEIGHT * sigma_part * pmin(1, log(multiples) / log(TAIL_FULL_MULTIPLE))
}

# The band at each multiple at confidence `level`: list(lower, upper),
# built around answer_estimate() ("Band" in the policy). NA without
# resamples or without an estimate.
answer_band <- function(fit, multiples, level) {
  na <- rep(NA_real_, length(multiples))
  boot <- fit$bootstrap
  if (is.null(boot) || fit$status == "none") return(list(lower = na, upper = na))
  est <- answer_estimate(fit, multiples)
  base <- answer_base(fit, multiples)
  q <- bootstrap_quantiles(boot, fit$distinct, multiples,
                           c((1 - level) / 2, 0.5, (1 + level) / 2))
  # Without resamples that have an estimate (a sample answered by the
  # model) only the spread of the observed count is known.
  below <- q[2, ] - q[1, ]
  above <- q[3, ] - q[2, ]
  below[is.na(below)] <- 0
  above[is.na(above)] <- 0
  z2 <- stats::qnorm((1 + level) / 2)^2
  spread <- z2 * boot$variance_observed
  # An answer from the model carries the model's own uncertainty (its
  # resamples, where any, are few and say little).
  if (fit$status == "model") {
    v <- pitman_yor_variance(fit$pitman_yor, multiples - 1)
    spread <- spread + z2 * ifelse(is.finite(v), v, 0)
  }
  # Around the answer, the curve it was combined from and the resamples'
  # median, so that it holds all three: the resamples' spread is measured
  # around their median, and where the answer lies off it (a single fit or
  # the model above the resamples, the model's share on a heavy tail) the
  # spread around the answer alone leaves out the resamples' own side. The
  # upper end reaches at least the model ("Pitman-Yor cross-check").
  centre <- q[2, ]
  centre[is.na(centre)] <- est[is.na(centre)]
  lower <- pmin(est, base, centre) - sqrt((BAND_SPREAD * below)^2 + spread)
  upper <- pmax(est, base, centre) + sqrt((BAND_SPREAD * above)^2 + spread)
  model <- fit$distinct + pitman_yor_new_items(fit$pitman_yor, multiples - 1)
  raise <- is.finite(model) & model > upper
  upper[raise] <- model[raise]
  # What no larger sample can fall outside of: the expected distinct count
  # does not decrease with the sample, so not below the band at the
  # observed sample, and each further draw adds at most one new item to the
  # count at the observed sample (itself within that band). The
  # answer itself stays inside whatever these cut.
  observed <- sqrt(z2 * boot$variance_observed)
  floor <- fit$distinct - observed
  ceiling <- fit$distinct + observed + (multiples - 1) * fit$sample_size
  lower <- pmin(est, pmax(lower, floor, 0))
  upper <- pmax(est, pmin(upper, ceiling))
  list(lower = lower, upper = upper)
}

# Var(S_obs) = E[S(2n)] - E[S(n)] under Poisson sampling: the answer's new
# items at twice the observed sample, and at least the observed items' own
# part sum_j h_j e^{-j} (1 - e^{-j}) (item i, seen j times, is seen in a
# sample of the same size with probability about 1 - e^{-j}).
observed_variance <- function(fit) {
  cl <- histogram_classes(fit$histogram)
  seen <- sum(cl$n * exp(-cl$j) * -expm1(-cl$j))
  new <- answer_estimate(fit, 2) - fit$distinct
  max(if (is.finite(new)) new else 0, seen)
}

# The single fit's growth at the horizon over its growth at the start.
levelling_ratio <- function(fit, curve = NULL) {
  h1 <- histogram_prefix(fit$histogram, 1L)
  if (h1 <= 0) return(NA_real_)
  n <- single_new_items(fit, c(SEARCH_MAX_T - 1, SEARCH_MAX_T), curve)
  (n[2] - n[1]) / h1
}

# t f(t) of the single fit's approximant at each t: from `curve`,
# list(t, values) of the same curve evaluated beforehand (a batch evaluates
# all its samples' curves in one native call; each value is the one a call
# for this curve alone gives), when it holds every t; otherwise evaluated
# here.
single_new_items <- function(fit, t, curve = NULL) {
  if (!is.null(curve)) {
    k <- match(t, curve$t)
    if (!anyNA(k)) return(curve$values[k])
  }
  approximant_new_items(fit$approximant, t)
}

warn_contradiction <- function(fit) {
  what <- c(outside_resamples = "lies outside the central 95% of its bootstrap resamples",
            not_levelling = "does not level off within the horizon")[fit$flags]
  answer <- if (fit$status == "bootstrap") "the answer is the resamples' median curve" else
    "nothing answers instead (bootstrap = 0, fallback = FALSE or too few resamples with an estimate): the single fit is kept"
  lumaris_warn(sprintf("The single fit (degree %d) %s; %s.", fit$used$degree,
                       paste(what, collapse = " and "), answer),
               "lumaris_warning_contradiction")
}

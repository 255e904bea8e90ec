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

# Decides where the reported answer comes from (status), the flags, and the
# variance of the observed count that widens the band.
answer_decide <- function(fit) {
  boot <- fit$bootstrap
  single <- fit$status %in% c("fitted", "fallback")
  enough <- !is.null(boot) && boot$share >= BOOTSTRAP_MIN_SHARE
  fit$levelling <- if (single) levelling_ratio(fit) else NA_real_
  flags <- character(0)
  if (single && isTRUE(fit$levelling > LEVELLING_MAX)) flags <- "not_levelling"
  if (single && enough) {
    q <- bootstrap_quantiles(boot, fit$distinct, CHECK_MULTIPLES,
                             c((1 - CHECK_LEVEL) / 2, (1 + CHECK_LEVEL) / 2))
    est <- approximant_distinct(fit$approximant, fit$distinct, CHECK_MULTIPLES)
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
    } else if (!is.null(fit$pitman_yor)) {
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

# The fit's estimate at each multiple (NA where the fit has none).
answer_estimate <- function(fit, multiples) {
  switch(fit$status,
    fitted = , fallback = approximant_distinct(fit$approximant, fit$distinct, multiples),
    observed = rep(fit$distinct, length(multiples)),
    bootstrap = bootstrap_median(fit$bootstrap, fit$distinct, multiples),
    model = fit$distinct + pitman_yor_new_items(fit$pitman_yor, multiples - 1),
    rep(NA_real_, length(multiples)))
}

# The band at each multiple at confidence `level`: list(lower, upper),
# built around answer_estimate() ("Band" in the policy). NA without
# resamples or without an estimate.
answer_band <- function(fit, multiples, level) {
  na <- rep(NA_real_, length(multiples))
  boot <- fit$bootstrap
  if (is.null(boot) || fit$status == "none") return(list(lower = na, upper = na))
  est <- answer_estimate(fit, multiples)
  q <- bootstrap_quantiles(boot, fit$distinct, multiples,
                           c((1 - level) / 2, 0.5, (1 + level) / 2))
  # Without resamples that have an estimate (a sample answered by the
  # model) only the spread of the observed count is known.
  below <- q[2, ] - q[1, ]
  above <- q[3, ] - q[2, ]
  below[is.na(below)] <- 0
  above[is.na(above)] <- 0
  spread <- stats::qnorm((1 + level) / 2)^2 * boot$variance_observed
  lower <- est - sqrt(below^2 + spread)
  upper <- est + sqrt(above^2 + spread)
  # "Pitman-Yor cross-check": the upper end reaches at least the model.
  model <- fit$distinct + pitman_yor_new_items(fit$pitman_yor, multiples - 1)
  raise <- is.finite(model) & model > upper
  upper[raise] <- model[raise]
  list(lower = pmax(lower, 0), upper = upper)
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
levelling_ratio <- function(fit) {
  h1 <- histogram_prefix(fit$histogram, 1L)
  if (h1 <= 0) return(NA_real_)
  n <- approximant_new_items(fit$approximant, c(SEARCH_MAX_T - 1, SEARCH_MAX_T))
  (n[2] - n[1]) / h1
}

warn_contradiction <- function(fit) {
  what <- c(outside_resamples = "lies outside the central 95% of its bootstrap resamples",
            not_levelling = "does not level off within the horizon")[fit$flags]
  answer <- if (fit$status == "bootstrap") "the answer is the resamples' median curve" else
    "no resamples to answer instead (bootstrap = 0 or too few with an estimate): the single fit is kept"
  lumaris_warn(sprintf("The single fit (degree %d) %s; %s.", fit$used$degree,
                       paste(what, collapse = " and "), answer),
               "lumaris_warning_contradiction")
}

# The answer a fit reports at multiples m >= 1 of the observed sample: its
# point estimate and its band. predict(), the plots and the batch results
# take both from here and nowhere else.

# The fit's estimate at each multiple (NA where the fit has none).
answer_estimate <- function(fit, multiples) {
  switch(fit$status,
    fitted = , fallback = approximant_distinct(fit$approximant, fit$distinct, multiples),
    observed = rep(fit$distinct, length(multiples)),
    bootstrap = bootstrap_median(fit$bootstrap, fit$distinct, multiples),
    rep(NA_real_, length(multiples)))
}

# The band at each multiple at confidence `level`: list(lower, upper).
answer_band <- function(fit, multiples, level) {
  band <- bootstrap_band(fit$bootstrap, fit$distinct, multiples, level)
  list(lower = band$lower, upper = band$upper)
}

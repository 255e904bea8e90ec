# Candidates of --candidates for the core's combination of the resampled
# fits and the Pitman-Yor model: each sets the package's internal option
# `lumaris.tuning` (element `.tuning`, see candidate_rows()); the first is
# the default call. tail_*: the share on heavy tails, r(sigma) from
# tail_sigma_low over tail_sigma_span, reached at tail_full_multiple (or,
# with smooth_growth, half of it there); fit_*: a share that follows how
# well the model reproduces h_1 ... h_10, exp(-D / (10 fit_scale)), from
# fit_sigma_low over fit_sigma_span. None of them beat the default held out
# (bench/README.md).
tuning <- function(...) list(.tuning = list(...))
candidates <- list(
  default = list(),
  "fit 1/3, sigma 0.1-0.3" = tuning(fit_weight = 1, fit_scale = 3, fit_sigma_low = 0.1, fit_sigma_span = 0.2),
  "fit 1/10, sigma 0.1-0.3" = tuning(fit_weight = 1, fit_scale = 10, fit_sigma_low = 0.1, fit_sigma_span = 0.2),
  "fit 1/3, sigma 0.2-0.4" = tuning(fit_weight = 1, fit_scale = 3, fit_sigma_low = 0.2, fit_sigma_span = 0.2),
  "fit 1/10, sigma 0.2-0.4" = tuning(fit_weight = 1, fit_scale = 10, fit_sigma_low = 0.2, fit_sigma_span = 0.2),
  "fit 1/10, sigma 0.2-0.4, full at 2x" = tuning(fit_weight = 1, fit_scale = 10, fit_sigma_low = 0.2,
                                                 fit_sigma_span = 0.2, tail_full_multiple = 2),
  "fit 1/3, sigma 0.1-0.3, full at 2x" = tuning(fit_weight = 1, fit_scale = 3, fit_sigma_low = 0.1,
                                                fit_sigma_span = 0.2, tail_full_multiple = 2),
  "fit 1/10, sigma 0.3-0.5" = tuning(fit_weight = 1, fit_scale = 10, fit_sigma_low = 0.3, fit_sigma_span = 0.2),
  "fit 0.6/10, sigma 0.2-0.4" = tuning(fit_weight = 0.6, fit_scale = 10, fit_sigma_low = 0.2, fit_sigma_span = 0.2),
  "sigma from 0.4" = tuning(tail_sigma_low = 0.4)
)

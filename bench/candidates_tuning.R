# Candidates of --candidates for the core's combination of the resampled
# fits and the Pitman-Yor model: each sets the package's internal option
# `lumaris.tuning` (element `.tuning`, see candidate_rows()); the first is
# the default call. tail_*: the share on heavy tails, r(sigma) from
# tail_sigma_low over tail_sigma_span, reached at tail_full_multiple (or,
# with smooth_growth, half of it there); fit_*: a share that follows how
# well the model reproduces h_1 ... h_10, exp(-D / (10 fit_scale)).
tuning <- function(...) list(.tuning = list(...))
candidates <- list(
  default = list(),
  "sigma from 0.3" = tuning(tail_sigma_low = 0.3),
  "sigma from 0.3, full at 2x" = tuning(tail_sigma_low = 0.3, tail_full_multiple = 2),
  "fit 1/3" = tuning(fit_weight = 1, fit_scale = 3),
  "fit 1/10" = tuning(fit_weight = 1, fit_scale = 10),
  "fit 1/3, full at 2x" = tuning(fit_weight = 1, fit_scale = 3, tail_full_multiple = 2),
  "fit 1/10, full at 2x" = tuning(fit_weight = 1, fit_scale = 10, tail_full_multiple = 2),
  "fit 1/3, smooth 1.5" = tuning(fit_weight = 1, fit_scale = 3, tail_full_multiple = 1.5,
                                 smooth_growth = TRUE),
  "weight 0.95, full at 2x, fit 1/3" = tuning(tail_weight = 0.95, tail_full_multiple = 2,
                                              fit_weight = 1, fit_scale = 3),
  "sigma from 0.3, full at 2x, fit 1/3" = tuning(tail_sigma_low = 0.3, tail_full_multiple = 2,
                                                 fit_weight = 1, fit_scale = 3)
)

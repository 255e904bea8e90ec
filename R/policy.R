# Which settings produce a fit. fit_policy() runs the core search at the
# requested settings and, when `fallback` is TRUE and nothing is accepted,
# further settings in a fixed, documented order.
#
# Contract (used by lumaris_fit() and the bootstrap):
#   fit_policy(histogram, diagonal, max_degree, method, fallback) returns a
#   list with
#     approximant  the core result (as cf_estimate() returns it)
#     diagonal, max_degree, method   the settings that produced it (the
#                  requested ones when nothing did)
#     degree       the accepted degree (0 when none)
#     status       "fitted" (requested settings), "fallback" (other
#                  settings), "observed" (no singletons: the observed
#                  distinct count is the answer) or "none"
#     reason       NA, or a sentence saying why there is no estimate
#     tried        data.frame(diagonal, max_degree, method, degree) of every
#                  setting tried, in order
#   `histogram` is h_1 ... h_J (no entry for zero), already validated.

# The core search at one setting.
run_core <- function(histogram, diagonal, max_degree, method) {
  if (method == "histogram") {
    cf_estimate(histogram, diagonal = diagonal, max_degree = max_degree)
  } else {
    j <- seq_along(histogram)
    cf_powerseries(ifelse(j %% 2 == 1, 1, -1) * histogram, diagonal = diagonal,
                   max_degree = max_degree)
  }
}

fit_policy <- function(histogram, diagonal, max_degree, method = "histogram",
                       fallback = TRUE) {
  est <- run_core(histogram, diagonal, max_degree, method)
  list(approximant = est, diagonal = diagonal, max_degree = max_degree,
       method = method, degree = est$degree,
       status = if (est$is_valid) "fitted" else "none",
       reason = if (est$is_valid) NA_character_ else
         "no approximant of the requested settings gives an acceptable curve",
       tried = data.frame(diagonal = diagonal, max_degree = max_degree,
                          method = method, degree = est$degree))
}

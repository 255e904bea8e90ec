# Which settings produce a fit. fit_policy() runs the core search at the
# requested settings and, when `fallback` is TRUE and nothing is accepted,
# further settings in a fixed order.
#
# Contract (used by lumaris_fit() and the bootstrap):
#   fit_policy(histogram, diagonal, max_degree, method, fallback, odd)
#   returns a
#   list with
#     approximant  the core result (as cf_estimate() returns it) that
#                  produced the answer, or the last one tried
#     diagonal, max_degree, method   the settings that produced it (the
#                  requested ones when nothing did)
#     degree       the accepted degree (0 when none)
#     status       "fitted" (requested settings), "fallback" (other
#                  settings), "observed" (no singletons: the observed
#                  distinct count is the answer) or "none"
#     reason       NA, or a sentence saying why there is no estimate
#     tried        data.frame(step, diagonal, max_degree, method, degree) of
#                  every setting tried, in order (degree 0: rejected)
#   `histogram` is h_1 ... h_J (no entry for zero), already validated;
#   max_degree is a whole number in 3 .. J.
#
# The order, and why (each step is tried only when all before it gave
# nothing; a step that repeats a setting already tried is skipped):
#   1. The requested settings. Where they succeed the answer is exactly the
#      core's at those settings.
#   2. No singletons (h_1 = 0): the observed distinct count, flat. Nothing
#      seen once means no sign of unseen items; the search cannot accept
#      (the series starts with a zero), and an acceptable curve would have
#      to be flat anyway.
#   3. Diagonal -1 at the requested largest degree (when it is even). Every diagonal gives
#      the same rational function for an even degree, but diagonal 0
#      divides by any zero count h_j and spoils every later candidate;
#      diagonal -1 does not, and answers strictly more samples.
#   4. Even degrees not tried yet, largest first, on diagonal -1: the
#      largest even max_degree below an odd request (it tries 8, 10, ...),
#      then 6 and 4 (a max_degree of 3 to 6 tries that degree alone; a
#      search from 7 up never tries them). Even degrees level off, like a
#      distinct-count curve must; 6 and 4 are often accepted where every
#      degree from 8 up is rejected, and are about as accurate.
#   5. Odd degrees, last resort, on diagonal -1: the largest odd max_degree
#      (7, 9, ...), then 5, then 3. Odd-degree curves grow roughly linearly
#      and overshoot far out (a median error of +32% at 10 times the sample
#      on simulated Zipf and lognormal samples that only odd degrees could
#      fit), so they come after every even one. With `odd = FALSE` this step
#      is left out: lumaris_fit() does so for bootstrap resamples and, when
#      it bootstraps, for the sample until the resamples' median has had its
#      chance (it was within 10% of the truth at 10x on those samples).
# A smaller largest degree of the same parity is never tried otherwise: it
# only drops candidates that a larger one has already rejected.
#
# Measured on 300 simulated samples (Zipf exponents 1 and 0.7, lognormal
# sdlog 1 and 2; 500 to 8000 draws): the requested default settings
# answered 69% (diagonal 0: 52%, and never one that diagonal -1 missed),
# the even steps another 11%, odd degrees another 14%; with 200 bootstrap
# resamples 99.7% got an answer, and on the samples the default settings
# missed the resamples' median was off by 10% at 10x against 18% for the
# policy's single fits.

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

# The search settings of steps 1, 3, 4 and 5, in order, without repeats.
# `step` names the step each row belongs to.
policy_settings <- function(diagonal, max_degree, method, fallback = TRUE, odd = TRUE) {
  diagonal <- as.integer(diagonal)
  max_degree <- as.integer(max_degree)
  if (!fallback) {
    return(list(step = "requested", diagonal = diagonal, max_degree = max_degree,
                method = method))
  }
  largest <- function(parity) max_degree - ((max_degree - parity) %% 2L)
  even <- unique(c(largest(0L), 6L, 4L))
  even <- even[even >= 4L & even <= max_degree]
  odd <- if (odd) unique(c(largest(1L), 5L, 3L)) else integer(0)
  odd <- odd[odd >= 3L & odd <= max_degree]
  # At an odd max_degree, diagonal -1 searches odd degrees: it is the
  # first of the odd-degree rows then.
  minus_one <- if (max_degree %% 2L == 0L) max_degree
  step <- c("requested", rep("diagonal -1", length(minus_one)),
            rep("even degree", length(even)), rep("odd degree", length(odd)))
  diag <- c(diagonal, rep(-1L, length(step) - 1L))
  degree <- c(max_degree, minus_one, even, odd)
  keep <- !duplicated(paste(diag, degree))
  list(step = step[keep], diagonal = diag[keep], max_degree = degree[keep],
       method = rep(method, sum(keep)))
}

# `settings` may be given to skip recomputing them, and `record = FALSE`
# leaves `tried` NULL: the bootstrap fits every resample at the same
# settings and keeps only the answer.
fit_policy <- function(histogram, diagonal, max_degree, method = "histogram",
                       fallback = TRUE, odd = TRUE,
                       settings = policy_settings(diagonal, max_degree, method, fallback, odd),
                       record = TRUE) {
  degrees <- integer(0)
  result <- function(est, k, status, reason = NA_character_) {
    n <- length(degrees)
    list(approximant = est, diagonal = settings$diagonal[k],
         max_degree = settings$max_degree[k], method = settings$method[k],
         degree = est$degree, status = status, reason = reason,
         tried = if (record) data.frame(step = settings$step[seq_len(n)], diagonal = settings$diagonal[seq_len(n)],
                            max_degree = settings$max_degree[seq_len(n)],
                            method = settings$method[seq_len(n)], degree = degrees))
  }
  first <- NULL
  for (k in seq_along(settings$step)) {
    est <- run_core(histogram, settings$diagonal[k], settings$max_degree[k],
                    settings$method[k])
    degrees[k] <- est$degree
    if (is.null(first)) first <- est
    if (est$is_valid) return(result(est, k, if (k == 1L) "fitted" else "fallback"))
    # Step 2 comes right after the requested settings.
    if (k == 1L && fallback && histogram[1] == 0) {
      return(result(est, 1L, "observed"))
    }
  }
  result(first, 1L, "none", if (fallback) {
    "no approximant of any setting tried gives an acceptable curve"
  } else if (histogram[1] == 0) {
    "the sample has no singletons, and no approximant of the requested settings gives an acceptable curve (fallback = TRUE answers with the observed count)"
  } else {
    "no approximant of the requested settings gives an acceptable curve"
  })
}

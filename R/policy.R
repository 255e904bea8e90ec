# Which settings produce a single fit. fit_policy() runs the core search at
# the requested settings and, when `fallback` is TRUE and nothing is
# accepted, further settings in a fixed order. The order and the reasons
# for it are documented in one place, the "Answer policy" section of
# ?lumaris_fit (R/fit.R); the steps below are named as there.
#
# Contract (used by lumaris_fit() and the bootstrap):
#   fit_policy(histogram, diagonal, max_degree, method, fallback, odd)
#   returns a list with
#     approximant  the core result (as cf_estimate() returns it) that
#                  produced the answer, or the first one tried
#     diagonal, max_degree, method   the settings that produced it (the
#                  requested ones when nothing did)
#     degree       the accepted degree (0 when none)
#     status       "fitted" (requested settings), "fallback" (other
#                  settings), "observed" (no singletons) or "none"
#     reason       NA, or a sentence saying why there is no estimate
#     tried        data.frame(step, diagonal, max_degree, method, degree) of
#                  every setting tried, in order (degree 0: rejected)
#   `histogram` is the dense prefix h_1 ... h_M (M >= max_degree), already
#   validated; max_degree is a whole number of at least 3.
# A smaller largest degree of the same parity is never tried: it only drops
# candidates that a larger one has already rejected.

# The core search at one setting, on arguments lumaris_fit() has checked.
# (Histogram searches of a fit, its resamples and a batch go through
# search_columns(), many at a time; this serves one setting at a time.)
run_core <- function(histogram, diagonal, max_degree, method) {
  if (method == "histogram") {
    search_histogram(histogram, diagonal, max_degree)
  } else {
    j <- seq_along(histogram)
    cf_powerseries(ifelse(j %% 2 == 1, 1, -1) * histogram, diagonal = diagonal,
                   max_degree = max_degree)
  }
}

# The search settings of the requested, "diagonal -1", "even degree" and
# (with `odd`) "odd degree" steps, in order, without repeats.
# `step` names the step each row belongs to.
policy_settings <- function(diagonal, max_degree, method, fallback = TRUE, odd = FALSE) {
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
                       fallback = TRUE, odd = FALSE,
                       settings = policy_settings(diagonal, max_degree, method, fallback, odd),
                       record = TRUE) {
  if (method == "histogram") {
    return(fit_policy_histogram(histogram, settings, fallback, record))
  }
  degrees <- integer(0)
  result <- function(est, k, status, reason = NA_character_) {
    n <- length(degrees)
    list(approximant = est, diagonal = settings$diagonal[k],
         max_degree = settings$max_degree[k], method = settings$method[k],
         degree = est$degree, status = status, reason = reason,
         tried = if (record) tried_table(settings, seq_len(n), degrees))
  }
  first <- NULL
  for (k in seq_along(settings$step)) {
    est <- run_core(histogram, settings$diagonal[k], settings$max_degree[k],
                    settings$method[k])
    degrees[k] <- est$degree
    if (is.null(first)) first <- est
    if (est$is_valid) return(result(est, k, if (k == 1L) "fitted" else "fallback"))
    # "No singletons" comes right after the requested settings.
    if (k == 1L && fallback && histogram[1] == 0) {
      return(result(est, 1L, "observed"))
    }
  }
  result(first, 1L, "none", none_reason(fallback, histogram[1] == 0))
}

# fit_policy() for the histogram search: every setting in one native call
# (search_columns()), which stops at the first accepted one as the loop
# above does.
fit_policy_histogram <- function(histogram, settings, fallback, record) {
  none_once <- fallback && histogram[1] == 0
  tries <- if (none_once) 1L else length(settings$step)
  found <- search_columns(matrix(c(0, histogram)), settings$diagonal, settings$max_degree,
                          tries, keep_ps = TRUE)
  policy_result(found, 1L, settings, tries, none_once, fallback, histogram[1] == 0, record)
}

# fit_policy()'s result for column b of search_columns()' results, which
# tried the first `tries` settings. A rejected setting has degree 0.
policy_result <- function(found, b, settings, tries, none_once, fallback, no_singletons,
                          record = TRUE) {
  a <- found$accepted[b]
  n <- if (a > 0L) a else tries
  k <- if (a > 0L) a else 1L
  est <- if (a > 0L) {
    d <- found$diagonal[b]
    list(is_valid = TRUE, ps_coeffs = found$ps[found$ps_start[b] + seq_len(found$ps_sizes[b])],
         cf_coeffs = found$cf[found$cf_start[b] + seq_len(found$cf_sizes[b])],
         offset_coeffs = if (d == 0L) double(0) else found$offsets[found$offsets_start[b] + seq_len(abs(d))],
         diagonal = d, degree = found$degree[b])
  } else {
    NO_APPROXIMANT
  }
  status <- if (a == 1L) "fitted" else if (a > 1L) "fallback" else if (none_once) "observed" else "none"
  list(approximant = est, diagonal = settings$diagonal[k],
       max_degree = settings$max_degree[k], method = settings$method[k],
       degree = est$degree, status = status,
       reason = if (status == "none") none_reason(fallback, no_singletons) else NA_character_,
       tried = if (record) tried_table(settings, seq_len(n), c(integer(n - 1L), est$degree)))
}

# Why a fit of status "none" has no estimate.
none_reason <- function(fallback, no_singletons) {
  if (fallback) {
    "no approximant of any setting tried gives an acceptable curve"
  } else if (no_singletons) {
    "the sample has no singletons, and no approximant of the requested settings gives an acceptable curve (fallback = TRUE answers with the observed count)"
  } else {
    "no approximant of the requested settings gives an acceptable curve"
  }
}

# The settings tried, as a data frame (built directly: data.frame() would
# cost more than the search it records).
tried_table <- function(settings, k, degrees) {
  out <- list(step = settings$step[k], diagonal = settings$diagonal[k],
              max_degree = settings$max_degree[k], method = settings$method[k],
              degree = as.integer(degrees))
  class(out) <- "data.frame"
  attr(out, "row.names") <- .set_row_names(length(k))
  out
}

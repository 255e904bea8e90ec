# Bootstrap resamples of a sample and what the answer reads from them. The
# resamples come from resample_histograms() (R/resample.R): all B are drawn
# up front, in the calling process, from the seed's own stream, so that
# fitting them afterwards, on any backend and any number of workers, gives
# the same result. Each resample is fitted with the sample's settings and
# the single-fit steps without odd degrees ("Resamples" in the answer
# policy, ?lumaris_fit): one core search per setting tried.
#
# For a multiple m of the observed sample, each resample b with an estimate
# gives est_b(m) = S_obs + (m - 1) f_b(m - 1) (S_obs itself for an
# "observed" one); resamples without one are left out and their share is
# reported. R/answer.R takes the median and quantiles of est_b(m).

# Below this share of resamples with an estimate their median is no answer
# for a sample the single fit could not answer ("Rescue" in the policy).
BOOTSTRAP_MIN_SHARE <- 0.1

# Progress is reported in at most this many steps (each a block of
# resamples handed to a worker); without progress, one block per worker.
BOOTSTRAP_BLOCKS <- 50L

run_bootstrap <- function(histogram, M, B, seed, level, cores, progress, diagonal,
                          max_degree, method, fallback) {
  draws <- resample_matrix(histogram, B, seed, M)
  settings <- if (!is.na(max_degree)) {
    policy_settings(diagonal, max_degree, method, fallback, odd = FALSE)
  }
  fit_one <- function(b) {
    hb <- draws[, b]
    if (is.null(settings)) {
      p <- fit_sample(hb, diagonal, max_degree, method, fallback, record = FALSE)
      return(resample_fit(p$status, p$approximant))
    }
    fit_resample(hb, settings, fallback)
  }
  # The histogram searches of a block of resamples in native calls of at
  # most RESAMPLE_CHUNK_VALUES histogram values each; the other cases one
  # resample at a time.
  fit_block <- if (!is.null(settings) && method == "histogram") {
    function(idx) fit_resamples(draws, idx, settings, fallback)
  } else {
    function(idx) list(fits = lapply(idx, fit_one), set = NULL)
  }
  workers <- max(cores, future::nbrOfWorkers())
  blocks <- if (progress) min(B, BOOTSTRAP_BLOCKS) else min(B, workers)
  index <- if (blocks == 1L) list(seq_len(B)) else split(seq_len(B), ceiling(seq_len(B) * blocks / B))
  done <- map_parallel(index, fit_block, cores, progress)
  fits <- unlist(lapply(done, `[[`, "fits"), recursive = FALSE, use.names = FALSE)
  status <- vapply(fits, `[[`, "", "status")
  boot <- list(B = B, seed = seed, share = mean(status != "none"), level = level,
               status = status, resamples = fits, variance_observed = NA_real_)
  # The curves at the multiples the answer checks (and predict() shows by
  # default), evaluated once, from the blocks' packed curve sets where
  # they made them.
  sets <- lapply(done, `[[`, "set")
  set <- if (!any(vapply(sets, is.null, NA))) bind_curve_sets(sets)
  boot$curves <- bootstrap_estimates(boot, attr(histogram, "distinct"), CHECK_MULTIPLES, set)
  boot
}

# Histogram values searched per native call of the bootstrap: 8 MB of
# resample histograms (and as much for their coefficients), so that the
# copies the call makes stay small beside the resamples themselves.
RESAMPLE_CHUNK_VALUES <- 2^20

# fit_resample() for the resamples draws[, idx], the searches of each chunk
# of them in one native call (search_columns()): the same searches in the
# same order, so the same fits.
fit_resamples <- function(draws, idx, settings, fallback) {
  M <- nrow(draws)
  per_call <- max(1L, RESAMPLE_CHUNK_VALUES %/% (M + 1))
  K <- length(settings$diagonal)
  out <- vector("list", length(idx))
  sets <- list()
  for (start in seq(1L, length(idx), by = per_call)) {
    k <- start:min(length(idx), start + per_call - 1L)
    hb <- draws[, idx[k], drop = FALSE]
    # No singletons: only the requested settings are searched, and without
    # an approximant the resample is "observed".
    none_once <- fallback & hb[1L, ] == 0
    found <- search_columns(rbind(0, hb), settings$diagonal, settings$max_degree,
                            ifelse(none_once, 1L, K), keep_ps = FALSE)
    out[k] <- resample_fits(found, none_once)
    sets[[length(sets) + 1L]] <- found_curve_set(found, none_once)
  }
  list(fits = out, set = bind_curve_sets(sets))
}

# The curve set (see curve_set()) of the resamples of search_columns()'
# results that have an estimate, as curve_set() packs their fits: the
# accepted approximants' coefficients one after another, as the search
# wrote them, an "observed" resample invalid.
found_curve_set <- function(found, none_once) {
  valid <- found$accepted > 0L
  structure(list(valid = valid[valid | none_once], cf_coeffs = found$cf,
                 cf_sizes = found$cf_sizes[valid], offset_coeffs = found$offsets,
                 diagonals = found$diagonal[valid], degrees = found$degree[valid]),
            class = "lumaris_curve_set")
}

# Curve sets one after another, as one.
bind_curve_sets <- function(sets) {
  field <- function(name) unlist(lapply(sets, `[[`, name), use.names = FALSE)
  structure(list(valid = as.logical(field("valid")), cf_coeffs = as.double(field("cf_coeffs")),
                 cf_sizes = as.integer(field("cf_sizes")),
                 offset_coeffs = as.double(field("offset_coeffs")),
                 diagonals = as.integer(field("diagonals")), degrees = as.integer(field("degrees"))),
            class = "lumaris_curve_set")
}

# The fits of search_columns()' results, as fit_resample() makes them.
resample_fits <- function(found, none_once) {
  accepted <- found$accepted
  cf_sizes <- found$cf_sizes
  cf_start <- found$cf_start
  offsets_start <- found$offsets_start
  diagonal <- found$diagonal
  degree <- found$degree
  cf <- found$cf
  offsets <- found$offsets
  observed <- list(status = "observed", cf_coeffs = double(0), offset_coeffs = double(0),
                   diagonal = 0L, degree = 0L, is_valid = FALSE)
  none <- observed
  none$status <- "none"
  lapply(seq_along(accepted), function(b) {
    a <- accepted[b]
    if (a == 0L) return(if (none_once[b]) observed else none)
    d <- diagonal[b]
    list(status = if (a == 1L) "fitted" else "fallback",
         cf_coeffs = cf[cf_start[b] + seq_len(cf_sizes[b])],
         offset_coeffs = if (d == 0L) double(0) else offsets[offsets_start[b] + seq_len(abs(d))],
         diagonal = d, degree = degree[b], is_valid = TRUE)
  })
}

# The single-fit steps for one resample, as fit_policy() takes them but
# with nothing recorded: the loop runs B times per fit.
fit_resample <- function(hb, settings, fallback) {
  d <- settings$diagonal
  m <- settings$max_degree
  for (k in seq_along(d)) {
    est <- run_core(hb, d[k], m[k], settings$method[1L])
    if (est$is_valid) return(resample_fit(if (k == 1L) "fitted" else "fallback", est))
    if (k == 1L && fallback && hb[1L] == 0) return(resample_fit("observed", est))
  }
  resample_fit("none", est)
}

# What a resample keeps: its status and its approximant (without the power
# series, which nothing reads again).
resample_fit <- function(status, a) {
  list(status = status, cf_coeffs = a$cf_coeffs, offset_coeffs = a$offset_coeffs,
       diagonal = a$diagonal, degree = a$degree, is_valid = a$is_valid)
}

# Distinct-count estimates of every resample with an estimate, one row per
# resample, one column per multiple.
bootstrap_estimates <- function(boot, distinct, multiples, set = NULL) {
  if (!is.null(boot$curves) && all(multiples %in% CHECK_MULTIPLES)) {
    return(boot$curves[, match(multiples, CHECK_MULTIPLES), drop = FALSE])
  }
  ok <- if (is.null(boot)) logical(0) else boot$status != "none"
  if (!any(ok)) return(matrix(numeric(0), nrow = 0L, ncol = length(multiples)))
  resamples <- boot$resamples[ok]
  # Every resample's curve in one native call (from `set`, these
  # resamples' curve set, when given); an "observed" resample is flat at
  # the observed count.
  new_items <- approximants_new_items(set %||% resamples, multiples - 1)
  observed <- boot$status[ok] == "observed"
  new_items[observed, ] <- 0
  distinct + new_items
}

# The resamples' quantiles at `probs` at each multiple: a matrix with one
# row per probability (NA where no resample has an estimate). Quantiles of
# type 7, computed over the sorted columns at once.
bootstrap_quantiles <- function(boot, distinct, multiples, probs) {
  est <- bootstrap_estimates(boot, distinct, multiples)
  B <- nrow(est)
  if (B == 0L) return(matrix(NA_real_, nrow = length(probs), ncol = length(multiples)))
  # A curve that is not finite at some multiple (beyond the horizon) leaves
  # that column's quantiles to the curves that are.
  if (!all(is.finite(est))) {
    est[!is.finite(est)] <- NA_real_
    return(matrix(apply(est, 2L, stats::quantile, probs = probs, na.rm = TRUE,
                        names = FALSE, type = 7), nrow = length(probs)))
  }
  # Every column sorted by one stable radix order over (column, value),
  # the order sort() takes within each column, instead of a sort() each.
  est <- matrix(est[order(col(est), est, method = "radix")], nrow = B)
  h <- (B - 1) * probs + 1
  lo <- floor(h)
  hi <- pmin(lo + 1, B)
  w <- h - lo
  est[lo, , drop = FALSE] * (1 - w) + est[hi, , drop = FALSE] * w
}

bootstrap_median <- function(boot, distinct, multiples) {
  bootstrap_quantiles(boot, distinct, multiples, 0.5)[1, ]
}

# The estimator's three native calls (src/host_interface/lumaris.h): fit a
# histogram into a state, predict from a state, describe a state. The
# estimator itself, its formulas and its constants live in the library
# (src/estimator/); R keeps the state in the fit object and reads it back.

# Bytes the library's fit of one sample may hold before it is refused
# (before anything is allocated): 2 GiB leaves room on any machine that runs
# R comfortably; option lumaris.bootstrap_max_bytes changes it.
BOOTSTRAP_MAX_BYTES <- 2^31

# The fields of the library's description of a fit, in its order, and its
# status codes (lumaris.h, c_estimator_describe).
ESTIMATOR_SUMMARY_FIELDS <- c("status", "distinct", "sample_size", "observed_variance",
                              "design_share", "design_resamples", "band_share",
                              "band_resamples", "single_kind", "single_step",
                              "single_diagonal", "single_degree", "model_identified",
                              "sigma", "theta", "log_likelihood", "ladder_length")
ESTIMATE_STATUS <- c("none", "combined", "model", "observed")
BAND_PARTS <- c("resamples", "candidates", "observed", "unanswered")

estimator_fit <- function(histogram, diagonal, max_degree, method, fallback, odd_degrees,
                          bootstrap, seed) {
  cl <- histogram_classes(histogram)
  diagonal <- as.integer(diagonal)
  max_degree <- as.integer(max_degree)
  bootstrap <- as.integer(bootstrap)
  capacity <- .C(C_c_estimator_state_capacity, max_degree, diagonal, bootstrap,
                 capacity = double(1), NAOK = TRUE)$capacity
  check_state_memory(capacity, bootstrap, max_degree)
  seed <- if (is.null(seed) || is.na(seed)) 0L else as.integer(seed)
  out <- .C(C_c_estimator_fit, as.double(cl$j), as.double(cl$n), length(cl$j), diagonal,
            max_degree, as.integer(identical(method, "powerseries")), as.integer(isTRUE(fallback)), as.integer(isTRUE(odd_degrees)),
            bootstrap, c(seed, 0L), state = double(capacity), capacity,
            state_size = double(1), status = integer(1), NAOK = TRUE)
  switch(as.character(out$status),
    "0" = out$state[seq_len(out$state_size)],
    "2" = lumaris_abort("ran out of memory while fitting.", "lumaris_error_memory"),
    "3" = raise_interrupt(),
    lumaris_abort("the library could not fit the histogram.", "lumaris_error_native"))
}

# Bytes a state of `capacity` values needs, against the same limit as the
# resamples (option lumaris.bootstrap_max_bytes).
check_state_memory <- function(capacity, bootstrap, max_degree) {
  limit <- getOption("lumaris.bootstrap_max_bytes", BOOTSTRAP_MAX_BYTES)
  need <- 8 * capacity
  if (need > limit) {
    lumaris_abort(sprintf("asks for %s resamples, which would need about %s MB (largest degree %d); the limit is %s MB (option lumaris.bootstrap_max_bytes).",
                          format(bootstrap, big.mark = ","), format(ceiling(need / 2^20), big.mark = ","),
                          max_degree, format(floor(limit / 2^20), big.mark = ",")),
                  "lumaris_error_memory", "bootstrap")
  }
  invisible(need)
}

estimator_predict <- function(state, multiples, levels = double(0)) {
  k <- length(multiples)
  L <- length(levels)
  out <- .C(C_c_estimator_predict, state, as.double(length(state)), as.double(multiples), k,
            as.double(levels), L, estimate = double(k), lower = double(k * L),
            upper = double(k * L), coverage = double(k), resampled = double(k),
            model = double(k), model_weight = double(k), band_parts = double(4 * k),
            is_valid = integer(1), NAOK = TRUE)
  if (out$is_valid != 1L) lumaris_abort("the library could not read the fit.", "lumaris_error_native")
  list(estimate = out$estimate, lower = matrix(out$lower, nrow = k, ncol = L),
       upper = matrix(out$upper, nrow = k, ncol = L), coverage = out$coverage,
       resampled = out$resampled, model = out$model, model_weight = out$model_weight,
       band_parts = matrix(out$band_parts, ncol = 4L, byrow = TRUE,
                           dimnames = list(NULL, BAND_PARTS)))
}

estimator_describe <- function(state) {
  out <- .C(C_c_estimator_describe, state, as.double(length(state)),
            summary = double(length(ESTIMATOR_SUMMARY_FIELDS)), ladder = integer(24),
            is_valid = integer(1), NAOK = TRUE)
  if (out$is_valid != 1L) lumaris_abort("the library could not read the fit.", "lumaris_error_native")
  s <- as.list(stats::setNames(out$summary, ESTIMATOR_SUMMARY_FIELDS))
  s$status <- ESTIMATE_STATUS[s$status + 1L]
  L <- s$ladder_length
  lad <- matrix(out$ladder[seq_len(3L * L)], ncol = 3L, byrow = TRUE)
  s$ladder <- list(diagonal = lad[, 1], max_degree = lad[, 2], degree = lad[, 3])
  s
}

# The sample's own fit on the ladder, as cf_estimate() returns an
# approximant (NO_APPROXIMANT when it has none). `M` is the fit's largest
# degree: no array of it is longer.
estimator_single_fit <- function(state, M) {
  out <- .C(C_c_estimator_single_fit, state, as.double(length(state)), as.integer(M),
            ps = double(M), ps_size = integer(1), cf = double(M), cf_size = integer(1),
            offsets = double(M), diagonal = integer(1), degree = integer(1),
            is_valid = integer(1), NAOK = TRUE)
  if (out$is_valid != 1L) return(NO_APPROXIMANT)
  list(is_valid = TRUE, ps_coeffs = out$ps[seq_len(out$ps_size)],
       cf_coeffs = out$cf[seq_len(out$cf_size)],
       offset_coeffs = out$offsets[seq_len(abs(out$diagonal))],
       diagonal = out$diagonal, degree = out$degree)
}

# The extrapolated curve of a chosen approximant, in the quantities users
# think in. With f the approximant, t f(t) is the expected number of new
# distinct items in t more samples of the observed size, so the expected
# distinct count at m times the observed sample is S_obs + (m - 1) f(m - 1).

# t f_k(t) of every approximant in `approximants` (lists as cf_estimate()
# returns them) at each t, in one native call: a matrix with one row per
# approximant. 0 at t = 0 exactly (where f is not evaluated); a row of NaN
# for an invalid approximant.
approximants_new_items <- function(approximants, t) {
  t <- as.double(t)
  out <- matrix(NaN, nrow = length(approximants), ncol = length(t))
  valid <- vapply(approximants, function(a) isTRUE(a$is_valid), NA)
  if (any(valid) && length(t) > 0L) {
    a <- approximants[valid]
    diagonals <- vapply(a, function(x) as.integer(x$diagonal), 1L)
    res <- .C(C_c_evaluate_curves,
              length(a),
              as.double(unlist(lapply(a, `[[`, "cf_coeffs"), use.names = FALSE)),
              vapply(a, function(x) length(x$cf_coeffs), 1L),
              as.double(unlist(lapply(a, function(x) x$offset_coeffs[seq_len(abs(x$diagonal))]),
                               use.names = FALSE)),
              diagonals,
              vapply(a, function(x) as.integer(x$degree), 1L),
              t, length(t),
              values = double(length(a) * length(t)),
              is_valid = integer(1), NAOK = TRUE)
    if (res$is_valid != 1L) {
      lumaris_abort("the library could not evaluate the curves.", "lumaris_error_native")
    }
    out[valid, ] <- matrix(res$values, nrow = length(a), byrow = TRUE)
    out[valid, t == 0] <- 0
  }
  out
}

# t f(t) for each t of one approximant.
approximant_new_items <- function(approximant, t) {
  approximants_new_items(list(approximant), t)[1L, ]
}

# Expected distinct count at each multiple m >= 1 of the observed sample.
approximant_distinct <- function(approximant, distinct, multiples) {
  distinct + approximant_new_items(approximant, multiples - 1)
}

# The extrapolated curve of a chosen approximant, in the quantities users
# think in. With f the approximant, t f(t) is the expected number of new
# distinct items in t more samples of the observed size, so the expected
# distinct count at m times the observed sample is S_obs + (m - 1) f(m - 1).

# t f_k(t) of every approximant in `approximants` (lists as cf_estimate()
# returns them) at each t, in one native call: a matrix with one row per
# approximant. 0 at t = 0 exactly (where f is not evaluated); a row of NaN
# for an invalid approximant. `approximants` may also be a curve set made
# once by curve_set(), for sets evaluated many times (a bootstrap band).
approximants_new_items <- function(approximants, t) {
  set <- if (inherits(approximants, "lumaris_curve_set")) approximants else curve_set(approximants)
  t <- as.double(t)
  out <- matrix(NaN, nrow = length(set$valid), ncol = length(t))
  k <- sum(set$valid)
  if (k == 0L || length(t) == 0L) return(out)
  res <- .C(C_c_evaluate_curves,
            k, set$cf_coeffs, set$cf_sizes, set$offset_coeffs, set$diagonals, set$degrees,
            t, length(t),
            values = double(k * length(t)),
            is_valid = integer(1), NAOK = TRUE)
  if (res$is_valid != 1L) {
    lumaris_abort("the library could not evaluate the curves.", "lumaris_error_native")
  }
  out[set$valid, ] <- matrix(res$values, nrow = k, byrow = TRUE)
  out[set$valid, t == 0] <- 0
  out
}

# The arrays c_evaluate_curves() reads, for every valid approximant of a
# list, one after another: what the library evaluates, packed once.
curve_set <- function(approximants) {
  if (length(approximants) == 1L) {
    # One approximant (a fit's own curve): its fields as they are.
    a <- approximants[[1L]]
    if (!isTRUE(a$is_valid)) {
      return(structure(list(valid = FALSE, cf_coeffs = double(0), cf_sizes = integer(0),
                            offset_coeffs = double(0), diagonals = integer(0),
                            degrees = integer(0)), class = "lumaris_curve_set"))
    }
    d <- a$diagonal
    if (length(d) == 1L && length(a$degree) == 1L && !is.na(d) && !is.na(a$degree) &&
        length(a$offset_coeffs) == abs(d)) {
      return(structure(list(valid = TRUE, cf_coeffs = as.double(a$cf_coeffs),
                            cf_sizes = length(a$cf_coeffs),
                            offset_coeffs = as.double(a$offset_coeffs),
                            diagonals = as.integer(d), degrees = as.integer(a$degree)),
                       class = "lumaris_curve_set"))
    }
  }
  # The fields are gathered with lapply() over the primitive `[[`: no R
  # function call per approximant (a band has hundreds).
  field <- function(a, name) lapply(a, `[[`, name)
  valid <- field(approximants, "is_valid")
  valid <- if (all(lengths(valid) == 1L)) unlist(valid) %in% TRUE else vapply(valid, isTRUE, NA)
  a <- approximants[valid]
  cf <- field(a, "cf_coeffs")
  diagonals <- as.integer(unlist(field(a, "diagonal")))
  degrees <- as.integer(unlist(field(a, "degree")))
  # The library reads one diagonal and one degree per approximant, and as
  # many offsets as each diagonal says.
  if (length(diagonals) != length(a) || length(degrees) != length(a) ||
      anyNA(diagonals) || anyNA(degrees)) {
    lumaris_abort("must each have one diagonal and one degree.", "lumaris_error_value",
                  "approximants")
  }
  offsets <- field(a, "offset_coeffs")
  # A search result has exactly |diagonal| offsets; anything longer is cut.
  if (any(lengths(offsets) != abs(diagonals))) {
    offsets <- Map(function(o, d) o[seq_len(abs(d))], offsets, diagonals)
  }
  structure(list(valid = valid,
                 cf_coeffs = as.double(unlist(cf, use.names = FALSE)),
                 cf_sizes = lengths(cf, use.names = FALSE),
                 offset_coeffs = as.double(unlist(offsets, use.names = FALSE)),
                 diagonals = diagonals, degrees = degrees),
            class = "lumaris_curve_set")
}

# t f(t) for each t of one approximant. A search result (a fit's own curve,
# evaluated a few times per fit) goes to the library directly, without the
# matrix of a curve set; anything else through approximants_new_items().
approximant_new_items <- function(approximant, t) {
  a <- approximant
  d <- a$diagonal
  if (length(t) && isTRUE(a$is_valid) && is.integer(d) && length(d) == 1L && !is.na(d) &&
      is.integer(a$degree) && length(a$degree) == 1L && !is.na(a$degree) &&
      is.double(a$cf_coeffs) && is.double(a$offset_coeffs) &&
      length(a$offset_coeffs) == abs(d)) {
    t <- as.double(t)
    res <- .C(C_c_evaluate_curves,
              1L, a$cf_coeffs, length(a$cf_coeffs), a$offset_coeffs, d, a$degree,
              t, length(t), values = double(length(t)), is_valid = integer(1), NAOK = TRUE)
    if (res$is_valid != 1L) {
      lumaris_abort("the library could not evaluate the curves.", "lumaris_error_native")
    }
    v <- res$values
    v[t == 0] <- 0
    return(v)
  }
  approximants_new_items(list(approximant), t)[1L, ]
}

# Expected distinct count at each multiple m >= 1 of the observed sample.
approximant_distinct <- function(approximant, distinct, multiples) {
  distinct + approximant_new_items(approximant, multiples - 1)
}

# Argument checks shared by the package's functions. Every failure is a
# classed condition (see R/conditions.R) whose message names the argument,
# so callers can catch it with tryCatch().

check_numeric <- function(x, arg, allow_empty = FALSE, finite = FALSE) {
  # The common case, a plain double vector, costs two tests.
  if (is.double(x) && !is.object(x) && (allow_empty || length(x) > 0L) &&
      (!finite || all(is.finite(x)))) {
    return(invisible(x))
  }
  if (is.null(x) || !(is.numeric(x) || is.logical(x) && all(is.na(x))) || is.object(x) && !is.numeric(x)) {
    lumaris_abort(sprintf("must be a numeric vector, not %s.", describe(x)),
                  "lumaris_error_type", arg)
  }
  if (!allow_empty && length(x) == 0L) {
    lumaris_abort("must not be empty.", "lumaris_error_empty", arg)
  }
  if (finite && any(!is.finite(x))) {
    lumaris_abort("must not contain NA, NaN or infinite values.",
                  "lumaris_error_missing", arg)
  }
  invisible(x)
}

check_scalar <- function(x, arg, finite = FALSE) {
  check_numeric(x, arg)
  if (length(x) != 1L) {
    lumaris_abort(sprintf("must be a single number, not a vector of length %d.", length(x)),
                  "lumaris_error_type", arg)
  }
  if (finite && !is.finite(x)) {
    lumaris_abort("must be a finite number.", "lumaris_error_missing", arg)
  }
  invisible(x)
}

# A whole number that fits R's (and the library's) 32-bit integers.
check_int <- function(x, arg) {
  # A plain whole number in range passes without the checks below, which
  # word the errors.
  if ((is.integer(x) || is.double(x)) && length(x) == 1L && !is.object(x) && is.finite(x) &&
      x == trunc(x) && abs(x) <= .Machine$integer.max) {
    return(as.integer(x))
  }
  check_scalar(x, arg, finite = TRUE)
  if (x != round(x) || abs(x) > .Machine$integer.max) {
    lumaris_abort("must be a whole number between -2147483647 and 2147483647.",
                  "lumaris_error_value", arg)
  }
  as.integer(x)
}

check_approximant <- function(cf_coeffs, offset_coeffs, diagonal, degree) {
  check_numeric(cf_coeffs, "cf_coeffs", allow_empty = TRUE)
  check_numeric(offset_coeffs, "offset_coeffs", allow_empty = TRUE)
  diagonal <- check_int(diagonal, "diagonal")
  degree <- check_int(degree, "degree")
  if (length(offset_coeffs) < abs(diagonal)) {
    lumaris_abort(sprintf("needs %d values for diagonal %d, has %d.",
                          abs(diagonal), diagonal, length(offset_coeffs)),
                  "lumaris_error_value", "offset_coeffs")
  }
  list(cf_coeffs = as.double(cf_coeffs),
       offset_coeffs = as.double(offset_coeffs)[seq_len(abs(diagonal))],
       diagonal = diagonal, degree = degree)
}

describe <- function(x) {
  if (is.null(x)) "NULL" else sprintf("a %s vector", class(x)[1])
}

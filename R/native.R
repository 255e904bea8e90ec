# Low-level wrappers that map one to one onto the library's four C entry
# points. Each validates its arguments in R, sizes the output arrays the
# entry point fills, and passes NAOK = TRUE: the library lets NaN and Inf
# flow through its arithmetic, and which inputs to refuse is decided here.
#
# Every native call can be interrupted (Ctrl-C): the package's glue asks R
# for a pending interrupt while the library works and raises it once the
# library has returned (src/r_interrupt.h). The two searches run through
# the glue's status variants of their entry points, which also say why
# nothing was found, so that an exhausted memory is an error of its own
# and not "no acceptable curve".

#' Evaluate a continued-fraction approximant at points
#'
#' Calls the library's single-point evaluation for each element of `point`.
#' (The curves of fits are evaluated many points and approximants per call;
#' see [predict.lumaris_fit()].)
#' The approximant is given as the arrays that [cf_estimate()] returns.
#'
#' @param cf_coeffs Numeric vector of continued-fraction coefficients
#'   \eqn{b_0, a_1, a_2, \dots}.
#' @param offset_coeffs Numeric vector of offset coefficients; exactly
#'   `abs(diagonal)` of them are used.
#' @param diagonal Integer scalar: 0 on the diagonal of the Pade table,
#'   positive above it, negative below it.
#' @param degree Integer scalar: the number of terms in use (offset and
#'   fraction coefficients together). A negative degree means no limit.
#' @param point Numeric vector of points \eqn{t}.
#' @return Numeric vector of \eqn{f(t)}, one per point. Fewer than two
#'   fraction terms in use give `NaN`.
#' @examples
#' # 2 / (1 + x) at x = 1
#' cf_evaluate(c(2, 1), numeric(0), 0L, 2L, 1)
#' @export
cf_evaluate <- function(cf_coeffs, offset_coeffs = numeric(0), diagonal = 0L,
                        degree = length(cf_coeffs) + abs(diagonal), point) {
  args <- check_approximant(cf_coeffs, offset_coeffs, diagonal, degree)
  check_numeric(point, "point", allow_empty = TRUE)
  # One call per point: the library's many-point evaluation returns
  # t f(t), and f(t) cannot be recovered from it bit for bit (t f(t) may
  # round, overflow or underflow where f(t) does not).
  point <- as.double(point)
  cf <- args$cf_coeffs
  size <- length(cf)
  offset <- args$offset_coeffs
  diagonal <- args$diagonal
  degree <- args$degree
  out <- double(length(point))
  for (i in seq_along(point)) {
    out[i] <- .C(C_c_calculate_continued_fraction, cf, size, offset, diagonal, degree,
                 point[i], result = double(1), NAOK = TRUE)$result
  }
  out
}

#' Extrapolate the curve t f(t) of an approximant on a grid
#'
#' Evaluates \eqn{t f(t)} at \eqn{t = start, start + step, \dots}, the grid
#' accumulated by repeated addition (with its rounding), while
#' \eqn{t \le max\_value}{t <= max_value}. Unlike the search grid there is no leading value
#' for \eqn{t = 0}.
#'
#' @inheritParams cf_evaluate
#' @param start First grid point.
#' @param step Distance between grid points; must be positive and large
#'   enough to advance every grid point.
#' @param max_value Largest admissible grid point.
#' @param max_points Largest grid accepted; a longer grid is an error.
#' @return A data frame with columns `t` and `estimate` (\eqn{t f(t)}).
#' @examples
#' cf_extrapolate(c(2, 1), numeric(0), 0L, 2L, start = 0.5, step = 0.5,
#'                max_value = 2)
#' @export
cf_extrapolate <- function(cf_coeffs, offset_coeffs = numeric(0), diagonal = 0L,
                           degree = length(cf_coeffs) + abs(diagonal),
                           start, step, max_value, max_points = 1e7) {
  args <- check_approximant(cf_coeffs, offset_coeffs, diagonal, degree)
  check_scalar(start, "start", finite = TRUE)
  check_scalar(step, "step", finite = TRUE)
  check_scalar(max_value, "max_value", finite = TRUE)
  check_scalar(max_points, "max_points", finite = TRUE)
  if (max_points < 1 || max_points != floor(max_points)) {
    lumaris_abort("must be a whole number of at least 1.", "lumaris_error_value", "max_points")
  }
  if (max_points > .Machine$integer.max) {
    lumaris_abort(sprintf("is above %s, the most points one call can return.",
                          format(.Machine$integer.max, big.mark = ",")),
                  "lumaris_error_value", "max_points")
  }
  if (step <= 0) {
    lumaris_abort("`step` must be positive.", "lumaris_error_value", "step")
  }
  t <- grid_points(as.double(start), as.double(step), as.double(max_value),
                   max_points)
  n <- length(t)
  if (n == 0L) return(data.frame(t = double(0), estimate = double(0)))
  out <- .C(C_c_extrapolate_distinct,
            args$cf_coeffs, length(args$cf_coeffs), args$offset_coeffs,
            args$diagonal, args$degree, as.double(start), as.double(step),
            as.double(max_value), estimates = double(n),
            estimates_size = integer(1), NAOK = TRUE)
  if (out$estimates_size != n) {
    lumaris_abort("the library refused the grid.", "lumaris_error_value", "step")
  }
  data.frame(t = t, estimate = out$estimates)
}

#' Search for the first acceptable approximant
#'
#' `cf_estimate()` runs the histogram search: the alternating series
#' \eqn{h_1, -h_2, h_3, \dots} of `max_degree` terms is turned into a
#' continued fraction, cut to the trial degrees and the first candidate
#' whose curve on \eqn{t = 0, 0.05, \dots, 100} is finite, non-negative,
#' non-decreasing and concave is returned. `cf_powerseries()` runs the same
#' search on power-series coefficients used as they are.
#'
#' @param histogram Numeric vector: `histogram[j]` is the number of items
#'   seen exactly `j` times, `j = 1, 2, ...` (there is no entry for zero).
#' @param diagonal Integer scalar: the diagonal of the Pade table.
#' @param max_degree Integer scalar: the largest degree tried; the histogram
#'   needs at least `max_degree` entries, a power series at least
#'   `max_degree` coefficients.
#' @return A list with `is_valid`, `ps_coeffs`, `cf_coeffs`,
#'   `offset_coeffs`, `diagonal` and `degree`. When nothing is accepted,
#'   `is_valid` is `FALSE`, the coefficient vectors are empty and
#'   `diagonal` and `degree` are 0.
#' @examples
#' # The first 20 classes of the butterfly counts: degree 16 is accepted.
#' h <- c(118, 74, 44, 24, 29, 22, 20, 19, 20, 15, 12, 14, 6, 12, 6, 9, 9, 6, 10, 10)
#' est <- cf_estimate(h, diagonal = -1L, max_degree = 16L)
#' est$degree
#' # A search can fail: no approximant up to degree 10 passes the test, and
#' # the result says so with is_valid = FALSE and degree 0.
#' cf_estimate(h, diagonal = -1L, max_degree = 10L)$is_valid
#' @export
cf_estimate <- function(histogram, diagonal = 0L, max_degree) {
  check_numeric(histogram, "histogram", allow_empty = TRUE)
  diagonal <- check_int(diagonal, "diagonal")
  max_degree <- check_int(max_degree, "max_degree")
  search_histogram(histogram, diagonal, max_degree)
}

# cf_estimate() on arguments already checked: a numeric vector and two
# integer scalars. For callers that validated them once for many searches.
search_histogram <- function(histogram, diagonal, max_degree) {
  # The library reads histogram[0 .. max_degree], entry 0 unused, and no
  # entry past max_degree: R's vector gets that unused slot in front, and
  # only the entries the search reads are copied (a shorter histogram is
  # passed whole; it gives no candidate either way).
  used <- min(length(histogram), max(max_degree, 0L))
  h <- c(0, as.double(if (used < length(histogram)) histogram[seq_len(used)] else histogram))
  # A valid result has at most max_degree < length(h) coefficients and
  # |diagonal| < max_degree offsets: size the outputs by what can be
  # written, not by a huge setting.
  size <- min(max(max_degree, 0L), length(h))
  out <- .C(C_c_estimate_histogram_status,
            h, length(h), diagonal, max_degree,
            ps_coeffs = double(size), ps_size = integer(1),
            cf_coeffs = double(size), cf_size = integer(1),
            offset_coeffs = double(min(abs(diagonal), size)),
            diagonal = integer(1), degree = integer(1), is_valid = integer(1),
            status = integer(1), NAOK = TRUE)
  native_search_result(out, "histogram", max_degree, terms = max_degree, diagonal = diagonal)
}

#' @rdname cf_estimate
#' @param ps_coeffs Numeric vector of power-series coefficients, constant
#'   term first.
#' @export
cf_powerseries <- function(ps_coeffs, diagonal = 0L, max_degree) {
  check_numeric(ps_coeffs, "ps_coeffs", allow_empty = TRUE)
  diagonal <- check_int(diagonal, "diagonal")
  max_degree <- check_int(max_degree, "max_degree")
  size <- length(ps_coeffs)
  out <- .C(C_c_estimate_powerseries_status,
            diagonal, max_degree, as.double(ps_coeffs), size,
            ps_coeffs = double(size), ps_size = integer(1),
            cf_coeffs = double(size), cf_size = integer(1),
            offset_coeffs = double(min(abs(diagonal), size)),
            diagonal = integer(1), degree = integer(1), is_valid = integer(1),
            status = integer(1), NAOK = TRUE)
  # With largest degree 3 to 6 the one candidate is built from every
  # coefficient; otherwise from the first max_degree.
  terms <- if (max_degree >= 3L && max_degree <= 6L) size else min(size, max(max_degree, 0L))
  native_search_result(out, "power series", max_degree, terms = terms, diagonal = diagonal)
}

# The status codes of the glue's search routines (src/host_interface/
# estimation_status.h: change both together).
NATIVE_FOUND <- 0L
NATIVE_NOT_FOUND <- 1L
NATIVE_OUT_OF_MEMORY <- 2L
NATIVE_INTERRUPTED <- 3L

# The result of a search from its status: the arrays when it ended (with
# or without an approximant), a classed error when memory ran out or the
# library failed, the user's interrupt when it was interrupted.
native_search_result <- function(out, input, max_degree, terms, diagonal) {
  status <- out$status
  if (status == NATIVE_FOUND || status == NATIVE_NOT_FOUND) return(native_result(out))
  if (status == NATIVE_OUT_OF_MEMORY) {
    lumaris_abort(sprintf(paste("the %s needs about %s MB of working memory at max_degree = %d",
                                "(diagonal %d), more than this R process could allocate; lower",
                                "`max_degree` or free memory."),
                          input, format(search_memory_mb(terms, diagonal), big.mark = ","),
                          max_degree, diagonal),
                  "lumaris_error_memory", "max_degree")
  }
  if (status == NATIVE_INTERRUPTED) raise_interrupt()
  lumaris_abort(sprintf("the library failed while searching the %s (status %d).", input, status),
                "lumaris_error_native")
}

# Working memory of a search over `terms` series terms, in whole MB: the
# copied input, the series, the two rows and the coefficients of the
# quotient-difference table, the candidates' bookkeeping and the result,
# about ten doubles a term, and one more below the diagonal (the
# reciprocal series).
search_memory_mb <- function(terms, diagonal) {
  doubles_per_term <- if (diagonal < 0L) 11 else 10
  ceiling(8 * doubles_per_term * max(terms, 1) / 2^20)
}

# Raises the interrupt that stopped a search, as R raises its own: handlers
# for "interrupt" conditions see it, and without one R returns to the top
# level. Returns only if a handler resumes, and the search did not finish.
raise_interrupt <- function() {
  .C(C_c_raise_interrupt)
  lumaris_abort("the search was interrupted before it finished.", "lumaris_error_interrupted")
}

# What a search returns; nothing found is one constant value.
NO_APPROXIMANT <- list(is_valid = FALSE, ps_coeffs = double(0), cf_coeffs = double(0),
                       offset_coeffs = double(0), diagonal = 0L, degree = 0L)

native_result <- function(out) {
  if (out$is_valid != 1L) {
    # The library writes diagonal and degree 0 with no result.
    none <- NO_APPROXIMANT
    none$diagonal <- out$diagonal
    none$degree <- out$degree
    return(none)
  }
  first <- function(x, n) if (length(x) == n) x else x[seq_len(n)]
  list(is_valid = TRUE,
       ps_coeffs = first(out$ps_coeffs, out$ps_size),
       cf_coeffs = first(out$cf_coeffs, out$cf_size),
       offset_coeffs = first(out$offset_coeffs, abs(out$diagonal)),
       diagonal = out$diagonal,
       degree = out$degree)
}

# The grid start, start + step, ... as the library walks it (one double
# addition per point, counted and written by the library), refused at once
# when it would never end or holds more than `max_points` points: the
# library stops counting there.
grid_points <- function(start, step, max_value, max_points) {
  if (!(start <= max_value)) return(double(0))
  ask <- function(fill, n) {
    .C(C_c_grid_points, start, step, max_value, as.double(max_points), as.integer(fill),
       points = double(n), count = double(1), status = integer(1), NAOK = TRUE)
  }
  counted <- ask(0L, 0)
  if (counted$status == GRID_TOO_LONG) {
    lumaris_abort(sprintf("the grid holds more than %s points; raise `max_points` or `step`.",
                          format(max_points, big.mark = ",", scientific = FALSE)),
                  "lumaris_error_value", "max_points")
  }
  if (counted$status == GRID_STALLED) {
    lumaris_abort("is lost in the rounding of t: the grid would never end.",
                  "lumaris_error_value", "step")
  }
  ask(1L, counted$count)$points
}

# c_grid_points()' statuses (lumaris.h).
GRID_STALLED <- 1L
GRID_TOO_LONG <- 2L

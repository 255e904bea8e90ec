# Bootstrap resamples of a count histogram.
#
# The sample's S distinct items are drawn S times with replacement; each
# draw brings the count its item had in the sample, and the resample's
# histogram counts the draws by that count. An item drawn twice stands for
# two distinct items of the resample, so every resample has exactly S
# distinct items, while its sample size sum(j * h*_j) varies.
#
# Which item a draw hits matters only through its count class j, and a
# uniform draw falls in class j with probability h_j / S. So the resampled
# histogram is one multinomial vector
#
#   (h*_1, ..., h*_J) ~ Multinomial(S; h_1 / S, ..., h_J / S),
#
# drawn by rmultinom() without ever listing the individual items: the cost
# is O(J) per resample, whatever S and the sample size are. Empty classes
# (h_j = 0) stay empty.

#' Bootstrap resamples of a count histogram
#'
#' Resamples the observed distinct items with replacement, each drawn item
#' carrying its observed count, and returns the histograms of the
#' resamples. All resamples are drawn here, up front, so that fitting them
#' afterwards (in any order, on any number of cores) gives the same result.
#'
#' Random numbers: with `seed = NULL` the draws come from the session's
#' random-number stream, which advances as with any random function. With a
#' `seed`, the draws come from a stream of their own, started by
#' `set.seed(seed, kind = "Mersenne-Twister", normal.kind = "Inversion",
#' sample.kind = "Rejection")` (so the result does not depend on the
#' session's `RNGkind()`); the session's `.Random.seed` and `RNGkind()` are
#' saved before and restored afterwards, as if no random numbers had been
#' used.
#'
#' @param histogram Numeric vector `h_1, ..., h_J`: `histogram[j]` is the
#'   number of distinct items seen exactly `j` times. Whole, non-negative,
#'   finite numbers; at most `.Machine$integer.max` distinct items in all.
#' @param B Number of resamples, a whole number `>= 0`.
#' @param seed `NULL`, or a single whole number for a stream of its own.
#' @return A list of `B` numeric vectors of length `J` (the length of
#'   `histogram`, trailing zeros kept), each the histogram of one resample
#'   with `sum(h) == sum(histogram)`.
#' @noRd
resample_histograms <- function(histogram, B, seed = NULL) {
  check_numeric(histogram, "histogram", allow_empty = TRUE, finite = TRUE)
  h <- as.double(histogram)
  if (any(h < 0 | h != round(h))) {
    lumaris_abort("must hold whole, non-negative counts.", "lumaris_error_value",
                  "histogram")
  }
  B <- check_int(B, "B")
  if (B < 0L) {
    lumaris_abort("must be 0 or more.", "lumaris_error_value", "B")
  }
  if (!is.null(seed)) seed <- check_int(seed, "seed")
  distinct <- sum(h)
  if (distinct > .Machine$integer.max) {
    lumaris_abort(sprintf("holds %s distinct items; resampling handles at most %s.",
                          format(distinct, big.mark = ","),
                          format(.Machine$integer.max, big.mark = ",")),
                  "lumaris_error_value", "histogram")
  }
  # Nothing to draw from: every resample is the sample itself. rmultinom()
  # refuses probabilities that are all zero.
  if (distinct == 0 || B == 0L) {
    return(rep(list(h), B))
  }
  if (!is.null(seed)) {
    restore <- local_rng_stream(seed)
    on.exit(restore(), add = TRUE)
  }
  draws <- stats::rmultinom(B, size = as.integer(distinct), prob = h)
  # rmultinom() returns integers; the library takes doubles. Converted a
  # column at a time, so that no second J x B matrix is made.
  lapply(seq_len(B), function(b) as.double(draws[, b]))
}

# Starts a Mersenne-Twister stream from `seed` and returns a function that
# puts the session's generator back: its kinds and its .Random.seed (or the
# absence of one, which R fills from the clock on first use).
local_rng_stream <- function(seed) {
  env <- globalenv()
  had_seed <- exists(".Random.seed", envir = env, inherits = FALSE)
  old_seed <- if (had_seed) get(".Random.seed", envir = env, inherits = FALSE)
  old_kind <- RNGkind()
  set.seed(seed, kind = "Mersenne-Twister", normal.kind = "Inversion",
           sample.kind = "Rejection")
  function() {
    # RNGkind() itself reseeds and writes .Random.seed; the saved state is
    # put back after it.
    suppressWarnings(RNGkind(old_kind[1], old_kind[2], old_kind[3]))
    if (had_seed) {
      assign(".Random.seed", old_seed, envir = env)
    } else if (exists(".Random.seed", envir = env, inherits = FALSE)) {
      rm(".Random.seed", envir = env)
    }
  }
}

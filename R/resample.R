# Bootstrap resamples of a count histogram, drawn over its count classes.
#
# The sample's S distinct items are drawn S times with replacement; each
# draw brings the count its item had in the sample, and the resample's
# histogram counts the draws by that count. An item drawn twice stands for
# two distinct items of the resample, so every resample has exactly S
# distinct items, while its sample size sum(j * h*_j) varies.
#
# Which item a draw hits matters only through its count class j, and a
# uniform draw falls in class j with probability n_j / S. Over the K
# non-empty classes j_1 < ... < j_K (n_k items each) a resample is one
# multinomial vector
#
#   (n*_1, ..., n*_K) ~ Multinomial(S; n_1 / S, ..., n_K / S),
#
# drawn by rmultinom() without listing the items: O(K) per resample,
# whatever S, the sample size and the largest count are. rmultinom() draws
# nothing for a class of probability zero, so these draws are identical,
# number for number, to the draws over the dense h_1 ... h_J with its empty
# classes, for the same seed.
#
# The search reads only h_1 ... h_M of a resample, so only that prefix is
# built (classes above M are counted in S and nowhere else): memory is
# B (K + M) numbers, independent of the largest count.

# Bytes a bootstrap of B resamples may hold at once before it is refused
# (before anything is allocated). The default, 2 GiB, leaves room on any
# machine that runs R comfortably; option lumaris.bootstrap_max_bytes
# changes it.
BOOTSTRAP_MAX_BYTES <- 2^31

# Bytes held per resample: the multinomial draw (K integers), the dense
# prefix (M doubles) and the fitted approximant (at most about 2 M + 2
# doubles of coefficients, plus a list's overhead).
bootstrap_bytes <- function(B, K, M) {
  as.double(B) * (4 * K + 8 * M + 8 * (2 * M + 2) + 1024)
}

check_bootstrap_memory <- function(B, K, M) {
  limit <- getOption("lumaris.bootstrap_max_bytes", BOOTSTRAP_MAX_BYTES)
  need <- bootstrap_bytes(B, K, M)
  if (need > limit) {
    lumaris_abort(sprintf("asks for %s resamples, which would need about %s MB (%d count classes, largest degree %d); the limit is %s MB (option lumaris.bootstrap_max_bytes).",
                          format(B, big.mark = ","), format(ceiling(need / 2^20), big.mark = ","),
                          K, M, format(floor(limit / 2^20), big.mark = ",")),
                  "lumaris_error_memory", "bootstrap")
  }
  invisible(need)
}

#' Bootstrap resamples of a count histogram
#'
#' Resamples the observed distinct items with replacement, each drawn item
#' carrying its observed count, and returns the first `M` entries of each
#' resample's histogram. All resamples are drawn here, up front, so that
#' fitting them afterwards (in any order, on any number of cores) gives the
#' same result.
#'
#' Random numbers: with `seed = NULL` the draws come from the session's
#' random-number stream, which advances as with any random function. With a
#' `seed`, they come from a stream of their own (see with_seed_stream()),
#' and the session's generator is left as it was.
#'
#' @param histogram A `lumaris_histogram` (read through its accessors).
#' @param B Number of resamples, a whole number `>= 0`.
#' @param seed `NULL`, or a single whole number for a stream of its own.
#' @param M Length of the prefix returned: h*_1 ... h*_M (zero-padded past
#'   the largest count). Default: the largest count.
#' @return A list of `B` numeric vectors of length `M`.
#' @noRd
resample_histograms <- function(histogram, B, seed = NULL, M = histogram_largest(histogram)) {
  draws <- resample_matrix(histogram, B, seed, M)
  lapply(seq_len(ncol(draws)), function(b) draws[, b])
}

# The same resamples as the columns of an M x B matrix, the form the
# bootstrap fits them from.
resample_matrix <- function(histogram, B, seed = NULL, M = histogram_largest(histogram)) {
  B <- check_int(B, "B")
  if (B < 0L) lumaris_abort("must be 0 or more.", "lumaris_error_value", "B")
  if (!is.null(seed)) seed <- check_int(seed, "seed")
  M <- check_int(M, "M")
  classes <- histogram_classes(histogram)
  K <- length(classes$j)
  check_bootstrap_memory(B, K, M)
  distinct <- sum(classes$n)
  if (distinct > .Machine$integer.max) {
    lumaris_abort(sprintf("holds %s distinct items; resampling handles at most %s.",
                          format(distinct, big.mark = ","),
                          format(.Machine$integer.max, big.mark = ",")),
                  "lumaris_error_value", "histogram")
  }
  out <- matrix(0, nrow = M, ncol = B)
  if (B == 0L) return(out)
  # Classes up to M are the prefix; those above it only enter S.
  inside <- classes$j <= M
  if (K <= 1L) {
    # A single class: every draw falls in it (rmultinom() would consume no
    # random number for it either).
    out[classes$j[inside], ] <- classes$n[inside]
    return(out)
  }
  draws <- with_seed_stream(seed, stats::rmultinom(B, size = as.integer(distinct),
                                                   prob = classes$n))
  out[classes$j[inside], ] <- draws[inside, , drop = FALSE]
  out
}

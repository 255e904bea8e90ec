# The count histogram every fit starts from: h_j, the number of distinct
# items seen exactly j times, for j = 1, 2, ...
#
# Storage is sparse: only the classes with at least one item are kept, as
# two vectors of the same length,
#
#   j  the counts seen (whole doubles, strictly increasing, >= 1)
#   n  the number of items seen exactly j times (whole doubles, > 0)
#
# so memory and time grow with the number of distinct count values, not
# with the largest count: one item seen 10^9 times is one class. The
# object is list(j, n) with class "lumaris_histogram" and the attributes
# `sample_size` (sum of j * n_j, the number of observations) and
# `distinct` (sum of n_j). Code outside this file and the readers (R/read_*.R) reads
# a histogram only through the accessors at the end of this file.
#
# Histograms saved by earlier versions are a dense numeric vector
# h_1 .. h_J with the same class and attributes; the accessors read both.

# Whole numbers are exact in a double up to 2^53: above it not every whole
# number has a double, so a count or a total beyond it cannot be held
# exactly and is refused.
MAX_EXACT <- 2^53

new_histogram <- function(j, n) {
  j <- as.double(j)
  n <- as.double(n)
  sample_size <- exact_sample_size(j, n)
  if (is.na(sample_size)) {
    lumaris_abort(sprintf("holds more than 2^53 = %s observations in all (the sum of j times h_j); a double holds every whole number only up to there, so the sample size would not be exact.",
                          format_count(MAX_EXACT)),
                  "lumaris_error_value", "x")
  }
  # Attributes set one by one (structure() costs more than the rest of a
  # small histogram), in structure()'s order.
  out <- list(j = j, n = n)
  attr(out, "sample_size") <- sample_size
  attr(out, "distinct") <- sum(n)
  class(out) <- "lumaris_histogram"
  out
}

# sum(j * n) for whole j, n from 0 to 2^53, or NA when the exact sum is
# above 2^53. A sum or product of whole numbers that rounds to 2^53 may
# really be 2^53 + 1 (sum(c(1, 2^53)) is 2^53 in double precision), so the
# total is not checked after rounding:
#   - a product t = j * n below 2^53 is exact; one that rounds to 2^53 is
#     exact only when j divides 2^53 and n = 2^53 / j (both powers of two);
#   - each t is split exactly as t = hi * 2^26 + lo, lo < 2^26, hi <= 2^27.
#     A total within 2^53 has fewer than 2^27 classes (each has its own
#     j >= 1), so the sum L of lo is below 2^53 and exact, and so is the sum
#     H of hi wherever H <= 2^27 (a rounded H lies far above). The test
#     H * 2^26 + L <= 2^53 is then made without rounding, as
#     L <= 2^53 - H * 2^26.
SIZE_SPLIT <- 2^26
exact_sample_size <- function(j, n) {
  t <- j * n
  at_top <- t >= MAX_EXACT
  if (any(at_top) && (any(t[at_top] > MAX_EXACT) || any(MAX_EXACT %% j[at_top] != 0) ||
                      any(MAX_EXACT / j[at_top] != n[at_top]))) {
    return(NA_real_)
  }
  hi <- floor(t / SIZE_SPLIT)
  H <- sum(hi)
  L <- sum(t - hi * SIZE_SPLIT)
  if (H > MAX_EXACT / SIZE_SPLIT || L > MAX_EXACT - H * SIZE_SPLIT) return(NA_real_)
  H * SIZE_SPLIT + L
}

# list(j, n) of either storage (see the top of this file).
histogram_parts <- function(histogram) {
  # .subset2(): no lookup of a `$` method for the class, on every access.
  if (is.list(histogram)) return(list(j = .subset2(histogram, "j"), n = .subset2(histogram, "n")))
  h <- as.double(unclass(histogram))
  j <- which(h > 0)
  list(j = as.double(j), n = h[j])
}

# A whole number in full, with thousands separators.
format_count <- function(x) format(x, big.mark = ",", scientific = FALSE, trim = TRUE)

#' @export
print.lumaris_histogram <- function(x, ...) {
  p <- histogram_parts(x)
  units <- attr(x, "units")
  if (is.null(units)) {
    cat(sprintf("Count histogram: %s distinct items in a sample of %s (counts 1 to %s)\n",
                format_count(attr(x, "distinct")), format_count(attr(x, "sample_size")),
                format_count(max(p$j))))
  } else {
    # Incidence data (read_samples(type = "incidence")): each species'
    # count is the number of units it was found in.
    cat(sprintf("Incidence histogram: %s species in %s sampling units, %s incidences (found in 1 to %s units)\n",
                format_count(attr(x, "distinct")), format_count(units),
                format_count(attr(x, "sample_size")), format_count(max(p$j))))
  }
  shown <- utils::head(seq_along(p$j), 12L)
  print(stats::setNames(p$n[shown], paste0("h", format(p$j[shown], scientific = FALSE, trim = TRUE))))
  if (length(p$j) > 12L) cat(sprintf("... and %d more non-zero classes\n", length(p$j) - 12L))
  invisible(x)
}

#' @export
as.data.frame.lumaris_histogram <- function(x, row.names = NULL, optional = FALSE, ...) {
  p <- histogram_parts(x)
  data.frame(j = p$j, items = p$n, row.names = row.names)
}

# match.arg() with a classed error.
match_choice <- function(x, choices, arg) {
  if (identical(x, choices)) return(choices[1])
  if (!is.character(x) || length(x) != 1L || is.na(x) || !x %in% choices) {
    lumaris_abort(sprintf("must be one of %s.", paste0("\"", choices, "\"", collapse = ", ")),
                  "lumaris_error_value", arg)
  }
  x
}

# Accessors: the only code outside this file and the readers (R/read_*.R) that
# reads a histogram's entries goes through these.

# The count classes with at least one item: j (increasing) and the number
# of items n_j seen exactly j times.
histogram_classes <- function(histogram) histogram_parts(histogram)

# The dense prefix h_1, ..., h_M, zero for every j without items. Costs
# O(M) whatever the largest count is.
histogram_prefix <- function(histogram, M) {
  p <- histogram_parts(histogram)
  h <- double(M)
  k <- p$j <= M
  h[p$j[k]] <- p$n[k]
  h
}

# The largest count J (h_J > 0).
histogram_largest <- function(histogram) max(histogram_parts(histogram)$j)

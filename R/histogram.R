# The count histogram every fit starts from, built from the forms users
# hold: per-item counts (abundances), a histogram h_1 ... h_J, or a table of
# (j, number of items seen j times). The library's unused entry h[0] is
# added by cf_estimate() and never appears here.

# The histogram is dense, one entry per count up to the largest: a larger
# count would cost more than 80 MB for one vector (and any number of
# copies), so it is refused with an error instead of exhausting memory.
MAX_COUNT <- 1e7

#' Turn counts into a count histogram
#'
#' Builds the count histogram \eqn{h_1, \dots, h_J} that the fitting
#' functions use: `h[j]` is the number of distinct items seen exactly `j`
#' times. There is no entry for items seen zero times, and trailing zeros
#' are dropped (so `h[J] > 0`).
#'
#' @section Input forms:
#' \describe{
#'   \item{`"abundances"`}{A numeric vector of per-item counts: how often
#'     each distinct item was seen. Zeros (items not seen in this sample)
#'     are ignored.}
#'   \item{`"histogram"`}{A numeric vector \eqn{h_1, h_2, \dots}: the number
#'     of items seen exactly once, twice, and so on.}
#'   \item{`"table"`}{A two-column data frame or matrix: the first column is
#'     `j`, the second the number of items seen `j` times, as read from a
#'     file. Each `j` must be a whole number of at least 1 and appear once,
#'     in increasing order; missing `j` count as zero. A one-dimensional
#'     [table()] of per-item counts (`table(abundances)`) is the same
#'     thing, with `j` in its names.}
#' }
#'
#' @section How "auto" decides:
#' A plain numeric vector may be either per-item counts or a histogram, and
#' nothing in the numbers tells them apart reliably, so `type = "auto"`
#' does not guess: for a plain vector it stops with an error of class
#' `lumaris_error_ambiguous` asking for `type`. It resolves only inputs
#' whose form shows what they are: an object of class `lumaris_histogram`
#' (returned as it is), a two-column data frame or matrix and a
#' one-dimensional `table` (both `"table"`).
#'
#' @param x The counts, in one of the forms above.
#' @param type `"auto"`, `"abundances"`, `"histogram"` or `"table"`.
#' @return An object of class `lumaris_histogram`: a numeric vector
#'   \eqn{h_1, \dots, h_J} with attributes `sample_size`
#'   (\eqn{\sum_j j h_j}, the number of observations) and `distinct`
#'   (\eqn{\sum_j h_j}, the number of distinct items).
#' @section Errors:
#' Bad input stops with a condition of class `lumaris_error` and one of
#' `lumaris_error_type` (not numbers, or not the expected shape),
#' `lumaris_error_missing` (`NA`, `NaN` or infinite values),
#' `lumaris_error_empty` (no counts, or no item seen),
#' `lumaris_error_value` (negative or non-whole counts, `j` below 1, a
#' count above 10 million),
#' `lumaris_error_order` (duplicated or unordered `j` in a table) or
#' `lumaris_error_ambiguous` (see above).
#' @examples
#' as_histogram(c(1, 1, 2, 5, 1, 2), type = "abundances")
#' as_histogram(c(3, 2, 0, 0, 1), type = "histogram")
#' as_histogram(data.frame(j = c(1, 2, 5), items = c(3, 2, 1)))
#' as_histogram(table(c(1, 1, 2, 5, 1, 2)))
#' @export
as_histogram <- function(x, type = c("auto", "abundances", "histogram", "table")) {
  type <- match_choice(type, c("auto", "abundances", "histogram", "table"), "type")
  if (type == "auto") type <- detect_input_type(x)
  if (inherits(x, "lumaris_histogram") && type == "histogram") {
    return(new_histogram(validate_histogram_vector(unclass_counts(x), "x")))
  }
  h <- switch(type,
    abundances = histogram_from_abundances(x),
    histogram = validate_histogram_vector(x, "x"),
    table = histogram_from_table(x)
  )
  new_histogram(h)
}

detect_input_type <- function(x) {
  if (inherits(x, "lumaris_histogram")) return("histogram")
  if (is_one_way_table(x) || is.data.frame(x) || is.matrix(x)) return("table")
  if (is.numeric(x)) {
    lumaris_abort(paste0("a plain numeric vector can be per-item counts or a histogram; ",
                         "say which with type = \"abundances\" or type = \"histogram\"."),
                  "lumaris_error_ambiguous", "x")
  }
  lumaris_abort(sprintf("must be a numeric vector, a two-column data frame or matrix, or a table, not %s.",
                        describe(x)), "lumaris_error_type", "x")
}

is_one_way_table <- function(x) inherits(x, "table") && length(dim(x)) == 1L

# The vector without its attributes (a lumaris_histogram keeps h only).
unclass_counts <- function(x) as.double(unclass(x))

# Counts must be finite, whole and not negative.
check_counts <- function(x, arg) {
  check_numeric(x, arg, allow_empty = TRUE, finite = TRUE)
  x <- as.double(x)
  if (any(x < 0)) {
    lumaris_abort(sprintf("must not contain negative counts (entry %d is %s).",
                          which(x < 0)[1], format(x[x < 0][1])),
                  "lumaris_error_value", arg)
  }
  if (any(x != round(x))) {
    lumaris_abort(sprintf("must contain whole counts (entry %d is %s).",
                          which(x != round(x))[1], format(x[x != round(x)][1])),
                  "lumaris_error_value", arg)
  }
  x
}

# Drops trailing zeros; a histogram without any item is refused.
validate_histogram_vector <- function(x, arg) {
  if (is.data.frame(x) || is.matrix(x) || is.list(x)) {
    lumaris_abort(sprintf("must be a numeric vector for type \"histogram\", not %s.", describe(x)),
                  "lumaris_error_type", arg)
  }
  h <- check_counts(x, arg)
  if (length(h) == 0L) lumaris_abort("must not be empty.", "lumaris_error_empty", arg)
  if (all(h == 0)) lumaris_abort("holds no item: every count is zero.", "lumaris_error_empty", arg)
  h[seq_len(max(which(h > 0)))]
}

histogram_from_abundances <- function(x) {
  if (is.data.frame(x) || is.matrix(x) || is.list(x)) {
    lumaris_abort(sprintf("must be a numeric vector for type \"abundances\", not %s.", describe(x)),
                  "lumaris_error_type", "x")
  }
  a <- check_counts(x, "x")
  if (length(a) == 0L) lumaris_abort("must not be empty.", "lumaris_error_empty", "x")
  a <- a[a > 0]
  if (length(a) == 0L) lumaris_abort("holds no item: every count is zero.", "lumaris_error_empty", "x")
  if (max(a) > MAX_COUNT) {
    lumaris_abort(sprintf("holds a count of %s; counts above %s are refused (the histogram has an entry for every count up to the largest).",
                          format(max(a), big.mark = ",", scientific = FALSE),
                          format(MAX_COUNT, big.mark = ",", scientific = FALSE)),
                  "lumaris_error_value", "x")
  }
  as.double(tabulate(as.integer(a)))
}

histogram_from_table <- function(x) {
  if (is_one_way_table(x)) {
    j <- suppressWarnings(as.numeric(names(x)))
    if (is.null(names(x)) || anyNA(j)) {
      lumaris_abort("is a table whose names are not counts j = 1, 2, ...; pass the counts instead.",
                    "lumaris_error_type", "x")
    }
    j_items <- list(j = j, n = as.double(unclass(x)))
    # table(abundances) also counts the items seen zero times.
    keep <- j_items$j != 0
    j_items <- list(j = j_items$j[keep], n = j_items$n[keep])
  } else if (is.data.frame(x) || is.matrix(x)) {
    if (ncol(x) != 2L) {
      lumaris_abort(sprintf("must have two columns (j, number of items seen j times), not %d.", ncol(x)),
                    "lumaris_error_type", "x")
    }
    j_items <- list(j = x[, 1, drop = TRUE], n = x[, 2, drop = TRUE])
  } else {
    lumaris_abort(sprintf("must be a two-column data frame or matrix for type \"table\", not %s.",
                          describe(x)), "lumaris_error_type", "x")
  }
  j <- check_counts(j_items$j, "x[, 1]")
  n <- check_counts(j_items$n, "x[, 2]")
  if (length(j) == 0L) lumaris_abort("has no rows.", "lumaris_error_empty", "x")
  if (any(j < 1)) {
    lumaris_abort("must have j of at least 1 in its first column (items seen zero times are not counted).",
                  "lumaris_error_value", "x[, 1]")
  }
  if (anyDuplicated(j)) {
    lumaris_abort(sprintf("lists j = %s more than once.", format(j[anyDuplicated(j)])),
                  "lumaris_error_order", "x[, 1]")
  }
  if (is.unsorted(j)) {
    lumaris_abort("must list j in increasing order.", "lumaris_error_order", "x[, 1]")
  }
  if (max(j) > MAX_COUNT) {
    lumaris_abort(sprintf("lists j = %s; counts above %s are refused (the histogram has an entry for every count up to the largest).",
                          format(max(j), big.mark = ",", scientific = FALSE),
                          format(MAX_COUNT, big.mark = ",", scientific = FALSE)),
                  "lumaris_error_value", "x[, 1]")
  }
  h <- double(max(j))
  h[j] <- n
  validate_histogram_vector(h, "x")
}

new_histogram <- function(h) {
  structure(as.double(h), sample_size = sum(seq_along(h) * h), distinct = sum(h),
            class = "lumaris_histogram")
}

#' @export
print.lumaris_histogram <- function(x, ...) {
  h <- unclass_counts(x)
  cat(sprintf("Count histogram: %s distinct items in a sample of %s (counts 1 to %d)\n",
              format(attr(x, "distinct"), big.mark = ","),
              format(attr(x, "sample_size"), big.mark = ","), length(h)))
  shown <- which(h > 0)
  more <- length(shown) > 12L
  shown <- utils::head(shown, 12L)
  tab <- stats::setNames(h[shown], paste0("h", shown))
  print(tab)
  if (more) cat(sprintf("... and %d more non-zero classes\n", sum(h > 0) - 12L))
  invisible(x)
}

#' @export
as.data.frame.lumaris_histogram <- function(x, row.names = NULL, optional = FALSE, ...) {
  h <- unclass_counts(x)
  j <- which(h > 0)
  data.frame(j = j, items = h[j], row.names = row.names)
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

# Accessors: the only code outside this file that reads a histogram's
# entries goes through these, so that its storage can change.

# The count classes with at least one item: j (increasing) and the number
# of items n_j seen exactly j times.
histogram_classes <- function(histogram) {
  h <- unclass_counts(histogram)
  j <- which(h > 0)
  list(j = as.double(j), n = h[j])
}

# The dense prefix h_1, ..., h_M, zero beyond the largest count.
histogram_prefix <- function(histogram, M) {
  h <- unclass_counts(histogram)
  if (length(h) >= M) h[seq_len(M)] else c(h, double(M - length(h)))
}

# The largest count J (h_J > 0).
histogram_largest <- function(histogram) length(unclass(histogram))

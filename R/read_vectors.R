# Counts held as vectors in R, read into count histograms: per-item counts,
# a histogram h_1, h_2, ..., raw observations and one-way table()s, and the
# check of whole counts that every reader uses. as_histogram() is the entry
# point for one sample; tables go to R/read_tables.R. Where the type and
# names of a vector do not say which reading is meant, the reader stops
# with an error of class lumaris_error_ambiguous that names the readings
# and the argument that picks one; it never picks silently.

# Long vectors are checked and tabulated a piece at a time, so that the
# temporaries (a logical mask, a rounded copy) cost a few megabytes however
# long the input is. Counts up to DENSE_COUNTS are tabulated in bins; the
# few above it are sorted, so that one huge count costs nothing extra.
CHUNK <- 2^20
DENSE_COUNTS <- 2^20

INPUT_TYPES <- c("auto", "abundances", "histogram", "observations", "table")

#' Turn counts into a count histogram
#'
#' Builds the count histogram \eqn{h_1, h_2, \dots} that the fitting
#' functions use: \eqn{h_j} is the number of distinct items seen exactly
#' \eqn{j} times. Only the counts seen are stored, so a sample with an item
#' seen \eqn{10^9} times costs no more than any other.
#'
#' @section Input forms and their readings:
#' \describe{
#'   \item{Per-item counts (`type = "abundances"`)}{A numeric vector: how
#'     often each distinct item was seen. Zeros (items not seen in this
#'     sample) are ignored. Names, when present, are item labels and must
#'     not repeat. With `type = "auto"` a vector whose names are item labels
#'     (not numbers) is read this way.}
#'   \item{A count histogram (`type = "histogram"`)}{A numeric vector
#'     \eqn{h_1, h_2, \dots}. With names, the names are the counts \eqn{j}
#'     and are honoured (`c("1" = 30, "2" = 9, "10" = 1)` has
#'     \eqn{h_{10} = 1}); then every entry must have a name, and the names
#'     must be whole numbers of at least 1, each once, in increasing order.}
#'   \item{Raw observations (`type = "observations"`)}{A character, factor
#'     or numeric vector with one entry per observed item: the package
#'     counts how often each value occurs. With `type = "auto"` a factor,
#'     and a character vector that is not made of numbers, are read this
#'     way.}
#'   \item{A two-column table}{A data frame or matrix, identified by its
#'     column names, compared case-insensitively word by word: a column of
#'     item labels (holding text, or named by an item word such as `item`,
#'     `species`, `taxon`, `otu`, `asv`, `word`, `token`, `gene`,
#'     `feature` or `sp`, alone or with `id`, `code`, `name` or `label` as
#'     in `species_id`, `SpeciesID` or `OTU ID`, or named `id`, `code`,
#'     `name`, `label`) and a column of counts is per-item counts; a
#'     column named `j` or `times` and a column of the number of items seen
#'     that many times (a column of numbers, even when it is named like
#'     items, as `species` in [butterflies]) is a histogram (`j` each
#'     once, increasing).
#'     Anything else needs `type`, which then takes the first column as the
#'     labels or `j`. `type = "table"` is the older name of a histogram
#'     given as a (j, items) table.}
#'   \item{A one-way [table()]}{Names that are not numbers make it the
#'     counts of raw observations (`table(species_seen)`): per-item counts.
#'     Names that are numbers can be either `table(abundances)` (a
#'     histogram with `j` as names; `type = "histogram"`, the class `j = 0`
#'     of items seen zero times is dropped) or `table()` of numeric item
#'     codes (per-item counts; `type = "abundances"`), so `type` must say
#'     which.}
#'   \item{A `lumaris_histogram`}{Returned as it is.}
#' }
#' A plain numeric vector without names, or with numbers as names, can be
#' per-item counts, a histogram or observations of numeric codes, so
#' `type = "auto"` stops there with an error of class
#' `lumaris_error_ambiguous` that names the readings.
#'
#' Counts must be whole numbers from 0 to \eqn{2^{53}}, the largest range in
#' which a double holds every whole number, and so must the number of
#' observations in all; the total is checked exactly, so `c(1, 2^53)`
#' (one observation more than \eqn{2^{53}}) is refused although its sum
#' rounds to \eqn{2^{53}} in double precision.
#'
#' @param x The counts, in one of the forms above.
#' @param type `"auto"`, `"abundances"`, `"histogram"`, `"observations"` or
#'   `"table"`.
#' @return An object of class `lumaris_histogram`: the classes with at least
#'   one item (`as.data.frame()` gives them as columns `j` and `items`),
#'   with attributes `sample_size` (\eqn{\sum_j j h_j}, the number of
#'   observations) and `distinct` (\eqn{\sum_j h_j}, the number of distinct
#'   items).
#' @section Errors:
#' Bad input stops with a condition of class `lumaris_error` and one of
#' `lumaris_error_type` (not numbers, or not the expected shape),
#' `lumaris_error_missing` (`NA`, `NaN` or infinite values),
#' `lumaris_error_empty` (no counts, or no item seen),
#' `lumaris_error_value` (negative or non-whole counts, `j` below 1, a
#' count or total above \eqn{2^{53}}),
#' `lumaris_error_order` (repeated or unordered `j`),
#' `lumaris_error_duplicate` (the same item twice) or
#' `lumaris_error_ambiguous` (see above).
#' @seealso [read_samples()] for many samples at once.
#' @examples
#' as_histogram(c(1, 1, 2, 5, 1, 2), type = "abundances")
#' as_histogram(c(3, 2, 0, 0, 1), type = "histogram")
#' as_histogram(c("1" = 3, "2" = 2, "10" = 1), type = "histogram")
#' as_histogram(c("oak", "ash", "oak", "elm", "oak"))  # observations
#' as_histogram(data.frame(j = c(1, 2, 5), items = c(3, 2, 1)))
#' as_histogram(data.frame(species = c("oak", "ash"), count = c(12, 1)))
#' as_histogram(table(c(1, 1, 2, 5, 1, 2)), type = "histogram")
#' @export
as_histogram <- function(x, type = c("auto", "abundances", "histogram", "observations", "table")) {
  type <- match_choice(type, INPUT_TYPES, "type")
  if (inherits(x, "lumaris_histogram")) {
    if (!type %in% c("auto", "histogram", "table")) {
      lumaris_abort(sprintf("is already a count histogram; %s does not apply to it.", arg_hint("type", type)),
                    "lumaris_error_type", "x")
    }
    p <- histogram_parts(x)
    return(new_histogram(p$j, p$n))
  }
  if (is_one_way_table(x)) return(histogram_from_table(x, type))
  if (is.data.frame(x) || is.matrix(x)) return(histogram_from_columns(x, type))
  histogram_from_vector(x, type, "x")
}

is_one_way_table <- function(x) inherits(x, "table") && length(dim(x)) == 1L

is_text <- function(x) is.character(x) || is.factor(x)

# TRUE when every entry that is not NA reads as a number.
all_numbers <- function(x) {
  x <- as.character(x)
  ok <- !is.na(x)
  !anyNA(suppressWarnings(as.numeric(x[ok])))
}

ambiguous <- function(what, readings, arg = "x") {
  lumaris_abort(paste0(what, " It can be read as ", readings, "; say which with ",
                       arg_ref("type"), "."),
                "lumaris_error_ambiguous", arg)
}

# ---------------------------------------------------------------------------
# Vectors
# ---------------------------------------------------------------------------

histogram_from_vector <- function(x, type, arg) {
  if (is.null(x) || is.list(x) || !is.atomic(x) || is.complex(x) ||
      is.logical(x) && !all(is.na(x)) || is.raw(x)) {
    lumaris_abort(sprintf("must be a vector of counts or observations, a two-column table or a table(), not %s.",
                          describe(x)), "lumaris_error_type", arg)
  }
  nm <- names(x)
  if (type == "auto") type <- vector_reading(x, nm)
  switch(type,
    abundances = {
      check_not_text(x, arg, "abundances")
      if (!is.null(nm) && anyDuplicated(nm)) {
        k <- anyDuplicated(nm)
        lumaris_abort(sprintf("names the item '%s' twice (entries %d and %d): one entry per item.",
                              nm[k], match(nm[k], nm), k), "lumaris_error_duplicate", arg)
      }
      histogram_from_abundances(x, arg)
    },
    histogram = {
      check_not_text(x, arg, "histogram")
      histogram_from_values(x, if (is.null(nm)) NULL else histogram_names(nm, arg), arg)
    },
    observations = histogram_from_observations(x, arg),
    table = lumaris_abort(sprintf("needs a two-column (j, items) table or a table() for %s; a vector is %s.",
                                  arg_hint("type", "table"), arg_hint("type", "histogram")),
                          "lumaris_error_type", arg))
}

# The reading of a vector with type = "auto", or an error naming the
# readings it allows.
vector_reading <- function(x, nm) {
  if (is.factor(x)) return("observations")
  if (is.character(x)) {
    if (length(x) && all_numbers(x)) {
      ambiguous("is text made of numbers.",
                sprintf("observations of numeric item codes (%s) or counts stored as text (convert them with as.numeric() and say %s)",
                        arg_hint("type", "observations"), arg_hint("type", c("abundances", "histogram"))))
    }
    return("observations")
  }
  if (!is.null(nm) && !all_numbers(nm)) return("abundances")
  what <- if (is.null(nm)) "is a plain numeric vector." else "is a numeric vector whose names are numbers."
  ambiguous(what, sprintf("per-item counts (%s), a count histogram h_1, h_2, ...%s (%s) or observations of numeric item codes (%s)",
                          arg_hint("type", "abundances"), if (!is.null(nm)) " with the counts j as names" else "",
                          arg_hint("type", "histogram"), arg_hint("type", "observations")))
}

check_not_text <- function(x, arg, type) {
  if (is_text(x)) {
    lumaris_abort(sprintf("must be numeric for %s, not %s; convert counts stored as text with as.numeric(), or use %s when each entry is one observed item.",
                          arg_hint("type", type), describe(x), arg_hint("type", "observations")),
                  "lumaris_error_type", arg)
  }
}

# Whole counts from 0 to 2^53, checked a piece at a time. `what` names an
# entry in messages ("entry", "row").
check_counts <- function(x, arg, what = "entry", lower = 0) {
  if (!is.numeric(x) && !(is.logical(x) && all(is.na(x)))) {
    lumaris_abort(sprintf("must hold numbers, not %s.", describe(x)), "lumaris_error_type", arg)
  }
  bad <- function(k, problem, class) {
    lumaris_abort(sprintf("%s %s is %s: %s.", what, format_count(k), format(x[k], digits = 17),
                          problem), class, arg, row = if (what == "row") k)
  }
  if (anyNA(x)) bad(which(is.na(x))[1], "counts must not be NA or NaN", "lumaris_error_missing")
  if (length(x) == 0L) return(invisible(x))
  # min() and max() read x in place; range() would copy it first.
  r <- c(min(x), max(x))
  if (!all(is.finite(r))) bad(which(!is.finite(x))[1], "counts must be finite", "lumaris_error_missing")
  if (r[1] < lower) {
    bad(which(x < lower)[1], if (lower == 0) "counts must not be negative" else
      sprintf("must be at least %s", format(lower)), "lumaris_error_value")
  }
  if (r[2] > MAX_EXACT) {
    bad(which(x > MAX_EXACT)[1], sprintf("counts above 2^53 = %s are refused (a double holds every whole number only up to there)",
                                         format_count(MAX_EXACT)), "lumaris_error_value")
  }
  if (is.double(x)) {
    n <- length(x)
    for (start in seq.int(1, n, by = CHUNK)) {
      v <- if (n <= CHUNK) x else x[start:min(n, start + CHUNK - 1)]
      if (any(v != trunc(v))) {
        bad(start - 1 + which(v != trunc(v))[1], "counts must be whole numbers", "lumaris_error_value")
      }
    }
  }
  invisible(x)
}

# Per-item counts -> histogram. Zeros are items not seen.
histogram_from_abundances <- function(a, arg) {
  check_counts(a, arg)
  if (length(a) == 0L) lumaris_abort("must not be empty.", "lumaris_error_empty", arg)
  n <- length(a)
  bins <- double(0)
  large <- list()
  for (start in seq.int(1, n, by = CHUNK)) {
    v <- if (n <= CHUNK) a else a[start:min(n, start + CHUNK - 1)]
    # With every count dense, tabulate() skips the zeros itself.
    top <- max(v)
    small <- if (top <= DENSE_COUNTS) {
      if (top >= 1) v
    } else {
      v[v >= 1 & v <= DENSE_COUNTS]
    }
    if (length(small)) {
      m <- max(small)
      if (m > length(bins)) bins <- c(bins, double(m - length(bins)))
      k <- seq_len(m)
      bins[k] <- bins[k] + tabulate(small, m)
    }
    if (top > DENSE_COUNTS) {
      big <- v[v > DENSE_COUNTS]
      r <- rle(sort(as.double(big)))
      large[[length(large) + 1L]] <- list(j = r$values, n = as.double(r$lengths))
    }
  }
  j <- which(bins > 0)
  dense <- list(j = as.double(j), n = bins[j])
  parts <- if (length(large)) merge_classes(c(list(dense), large)) else dense
  if (length(parts$j) == 0L) {
    lumaris_abort("holds no item: every count is zero.", "lumaris_error_empty", arg)
  }
  new_histogram(parts$j, parts$n)
}

# Classes (j, n) from several pieces, summed by j and sorted.
merge_classes <- function(pieces) {
  j <- unlist(lapply(pieces, `[[`, "j"), use.names = FALSE)
  n <- unlist(lapply(pieces, `[[`, "n"), use.names = FALSE)
  if (length(j) == 0L) return(list(j = double(0), n = double(0)))
  if (length(pieces) > 1L) {
    o <- order(j)
    j <- j[o]
    n <- n[o]
    last <- c(j[-1L] != j[-length(j)], TRUE)
    n <- diff(c(0, cumsum(n)[last]))
    j <- j[last]
  }
  list(j = j, n = n)
}

# The names of a histogram vector as the counts j.
histogram_names <- function(nm, arg) {
  missing <- is.na(nm) | trimws(nm) == ""
  if (any(missing)) {
    lumaris_abort(sprintf("has entry %d without a name; with names, every entry is named by its count j.",
                          which(missing)[1]), "lumaris_error_value", arg)
  }
  j <- suppressWarnings(as.numeric(nm))
  if (anyNA(j)) {
    lumaris_abort(sprintf("has the name '%s'; the names of a histogram are its counts j = 1, 2, ...",
                          nm[is.na(j)][1]), "lumaris_error_value", arg)
  }
  j
}

# A histogram from its values n_j at counts j (NULL: 1, 2, ...). j must
# be whole, at least 1, each once and increasing; zero classes and
# trailing zeros are dropped.
histogram_from_values <- function(n, j, arg, j_arg = arg) {
  check_counts(n, arg)
  if (length(n) == 0L) lumaris_abort("must not be empty.", "lumaris_error_empty", arg)
  if (is.null(j)) {
    j <- seq_along(n)
  } else {
    check_counts(j, j_arg, lower = 1)
    if (anyDuplicated(j)) {
      lumaris_abort(sprintf("lists j = %s more than once.", format_count(j[anyDuplicated(j)])),
                    "lumaris_error_order", j_arg)
    }
    if (is.unsorted(j)) {
      k <- which(diff(j) < 0)[1]
      lumaris_abort(sprintf("must list j in increasing order (j = %s comes after j = %s).",
                            format_count(j[k + 1L]), format_count(j[k])),
                    "lumaris_error_order", j_arg)
    }
  }
  keep <- n > 0
  if (!any(keep)) lumaris_abort("holds no item: every count is zero.", "lumaris_error_empty", arg)
  new_histogram(j[keep], n[keep])
}

# Raw observations: one entry per observed item.
histogram_from_observations <- function(x, arg) {
  if (length(x) == 0L) lumaris_abort("must not be empty.", "lumaris_error_empty", arg)
  if (anyNA(x)) {
    lumaris_abort(sprintf("has a missing observation (entry %d is NA).", which(is.na(x))[1]),
                  "lumaris_error_missing", arg)
  }
  counts <- if (is.factor(x)) {
    tabulate(as.integer(x), nlevels(x))
  } else {
    codes <- if (is.character(x)) data.table::chmatch(x, unique(x)) else match(x, unique(x))
    tabulate(codes, max(codes))
  }
  histogram_from_abundances(counts, arg)
}

# ---------------------------------------------------------------------------
# Tables
# ---------------------------------------------------------------------------

histogram_from_table <- function(x, type) {
  nm <- names(x)
  values <- as.vector(unclass(x))
  numeric_names <- !is.null(nm) && all_numbers(nm)
  if (type == "auto") {
    if (numeric_names) {
      ambiguous("is a table() whose names are numbers.",
                sprintf("a count histogram, table(abundances), with the counts j as names (%s) or the counts of numeric item codes, table(observations) (%s)",
                        arg_hint("type", "histogram"), arg_hint("type", "abundances")))
    }
    type <- "abundances"
  }
  switch(type,
    abundances = histogram_from_abundances(values, "x"),
    histogram = , table = {
      if (!numeric_names) {
        lumaris_abort(sprintf("is a table() whose names are not counts j = 1, 2, ...; for counts of observed items use %s.",
                              arg_hint("type", "abundances")),
                      "lumaris_error_value", "x")
      }
      j <- as.numeric(nm)
      # table(abundances) also counts the items seen zero times.
      keep <- j != 0
      histogram_from_values(values[keep], j[keep], "x")
    },
    observations = lumaris_abort(sprintf("is a table(), already counted: %s reads it as the counts of each item.",
                                         arg_hint("type", "abundances")),
                                 "lumaris_error_type", "x"))
}


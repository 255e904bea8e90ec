# Every input form users hold, read into count histograms: one reader for
# as_histogram() (one sample), lumaris_fit_batch() and the command line
# (many samples). Where the type, shape and names of the input do not say
# which reading is meant, the reader stops with an error of class
# lumaris_error_ambiguous that names the readings and the argument that
# picks one; it never picks silently.

# Column names that mark a column of item labels (compared in lower case).
# "species" is not one of them: in a histogram table it is as often the
# number of species seen j times (as in the bundled butterflies); species
# names are text, and text marks labels anyway.
ITEM_COLUMNS <- c("item", "taxon", "otu", "asv", "id", "label", "name", "word", "token",
                  "gene", "feature")

# Column names that mark the counts j of a histogram table.
J_COLUMNS <- c("j", "times")

# Long vectors are checked and tabulated a piece at a time, so that the
# temporaries (a logical mask, a rounded copy) cost a few megabytes however
# long the input is. Counts up to DENSE_COUNTS are tabulated in bins; the
# few above it are sorted, so that one huge count costs nothing extra.
CHUNK <- 2^20
DENSE_COUNTS <- 2^20

# A wide table with more sample columns than item rows suggests the other
# orientation; with fewer columns than this it is just a small table.
ORIENTATION_MIN_SAMPLES <- 10L

# Names of a column of sample names: as the label column of a wide table
# read by columns they suggest that each row is a sample.
SAMPLE_NAME_COLUMNS <- c("sample", "site", "plot", "station", "quadrat")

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
#'     column names: a column of item labels (named one of `item`,
#'     `taxon`, `otu`, `asv`, `id`, `label`, `name`, `word`, `token`,
#'     `gene`, `feature`, or holding text) and a column of counts is
#'     per-item counts; a column named `j` or `times` and a column of the
#'     number of items seen that many times is a histogram (`j` each once,
#'     increasing).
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
#' observations in all.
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
      lumaris_abort(sprintf("is already a count histogram; type = \"%s\" does not apply to it.", type),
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
  lumaris_abort(paste0(what, " It can be read as ", readings,
                       "; say which with `type`."),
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
    table = lumaris_abort("needs a two-column (j, items) table or a table() for type \"table\"; a vector is type \"histogram\".",
                          "lumaris_error_type", arg))
}

# The reading of a vector with type = "auto", or an error naming the
# readings it allows.
vector_reading <- function(x, nm) {
  if (is.factor(x)) return("observations")
  if (is.character(x)) {
    if (length(x) && all_numbers(x)) {
      ambiguous("is text made of numbers.",
                "observations of numeric item codes (type = \"observations\") or counts stored as text (convert them with as.numeric() and say type = \"abundances\" or \"histogram\")")
    }
    return("observations")
  }
  if (!is.null(nm) && !all_numbers(nm)) return("abundances")
  what <- if (is.null(nm)) "is a plain numeric vector." else "is a numeric vector whose names are numbers."
  ambiguous(what, paste0("per-item counts (type = \"abundances\"), a count histogram h_1, h_2, ...",
                         if (!is.null(nm)) " with the counts j as names",
                         " (type = \"histogram\") or observations of numeric item codes (type = \"observations\")"))
}

check_not_text <- function(x, arg, type) {
  if (is_text(x)) {
    lumaris_abort(sprintf("must be numeric for type \"%s\", not %s; convert counts stored as text with as.numeric(), or use type = \"observations\" when each entry is one observed item.",
                          type, describe(x)), "lumaris_error_type", arg)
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
                "a count histogram, table(abundances), with the counts j as names (type = \"histogram\") or the counts of numeric item codes, table(observations) (type = \"abundances\")")
    }
    type <- "abundances"
  }
  switch(type,
    abundances = histogram_from_abundances(values, "x"),
    histogram = , table = {
      if (!numeric_names) {
        lumaris_abort("is a table() whose names are not counts j = 1, 2, ...; for counts of observed items use type = \"abundances\".",
                      "lumaris_error_value", "x")
      }
      j <- as.numeric(nm)
      # table(abundances) also counts the items seen zero times.
      keep <- j != 0
      histogram_from_values(values[keep], j[keep], "x")
    },
    observations = lumaris_abort("is a table(), already counted: type = \"abundances\" reads it as the counts of each item.",
                                 "lumaris_error_type", "x"))
}

# A one- or two-column data frame or matrix.
histogram_from_columns <- function(x, type) {
  cols <- if (is.matrix(x)) lapply(seq_len(ncol(x)), function(k) x[, k]) else as.list(x)
  nm <- if (is.null(colnames(x))) rep("", length(cols)) else colnames(x)
  if (length(cols) == 1L) return(histogram_from_vector(cols[[1]], type, column_arg(nm[1])))
  if (length(cols) != 2L) {
    lumaris_abort(sprintf("has %d columns; one sample is a vector or a two-column table, (item, count) or (j, items). For several samples use read_samples() or lumaris_fit_batch().",
                          length(cols)), "lumaris_error_type", "x")
  }
  lower <- tolower(trimws(nm))
  text <- vapply(cols, is_text, NA)
  is_j <- lower %in% J_COLUMNS
  is_item <- lower %in% ITEM_COLUMNS | text
  if (type == "auto") {
    type <- if (sum(is_j) == 1L && !any(is_item)) "histogram" else
      if (sum(is_item) == 1L && !any(is_j)) "abundances" else
      ambiguous(sprintf("is a two-column table (columns %s) whose names do not say what it holds.",
                        paste0("'", nm, "'", collapse = " and ")),
                sprintf("(j, items seen j times) (type = \"histogram\", or name the first column 'j') or (item, count) (type = \"abundances\", or name the first column 'item')"))
  }
  if (type == "observations") {
    k <- which(is_item)
    if (length(k) != 1L) {
      lumaris_abort("has two columns; type \"observations\" reads one column with one row per observed item (named 'item', or the only text column).",
                    "lumaris_error_type", "x")
    }
    return(histogram_from_observations(cols[[k]], column_arg(nm[k])))
  }
  key <- if (type == "abundances") which(is_item) else which(is_j)
  key <- if (length(key) == 1L) key else 1L
  other <- 3L - key
  value_arg <- column_arg(nm[other], other)
  check_not_text(cols[[other]], value_arg, type)
  if (type == "abundances") {
    labels <- cols[[key]]
    if (anyDuplicated(labels)) {
      k <- anyDuplicated(labels)
      lumaris_abort(sprintf("lists the item '%s' twice (rows %d and %d): one row per item.",
                            as.character(labels[k]), match(labels[k], labels), k),
                    "lumaris_error_duplicate", column_arg(nm[key], key))
    }
    return(histogram_from_abundances(cols[[other]], value_arg))
  }
  j <- cols[[key]]
  check_not_text(j, column_arg(nm[key], key), "histogram")
  if (length(j) == 0L) lumaris_abort("has no rows.", "lumaris_error_empty", "x")
  histogram_from_values(cols[[other]], j, value_arg, column_arg(nm[key], key))
}

column_arg <- function(name, k = 1L) {
  if (is.na(name) || name == "") sprintf("x[, %d]", k) else paste0("x$", name)
}

# ---------------------------------------------------------------------------
# Many samples
# ---------------------------------------------------------------------------

#' Read many samples into count histograms
#'
#' Reads a table or a list holding several samples, the way
#' [lumaris_fit_batch()] and the command line read them, and returns one
#' count histogram per sample.
#'
#' @section Input formats:
#' \describe{
#'   \item{`"wide"`}{A matrix or data frame with one column per sample and
#'     one row per item (`samples = "columns"`, the default), or one row
#'     per sample and one column per item (`samples = "rows"`, the layout
#'     of vegan's community matrices: one row per site). With
#'     `type = "histogram"` the items are the counts `j`. In the default
#'     orientation a column of item labels (for histograms: of `j`) is
#'     found by its name (`item`, `taxon`, `otu`, `asv`, `id`, `label`,
#'     `name`, `word`, `token`, `gene`, `feature`, or `j`, `times`) or as a
#'     first column of text; `item` names it, `item = NA` says there is
#'     none. It is never fitted as a sample. A first column of numbers
#'     stored as text, or of the numbers 1, 2, ..., n (item codes or
#'     counts?), must be named with `item` (or `item = NA`). In rows, the
#'     sample names are a first column of text or else the row names, and
#'     the column names are the item labels (for histograms: `j`).
#'     `sample` selects samples by name.}
#'   \item{`"long"`}{A data frame with one row per sample and item:
#'     columns `sample` (default `"sample"`), `item` (default `"item"`, or
#'     `"j"`, `"times"` for histograms, where it holds `j`) and `count`
#'     (default `"count"`). Without a
#'     count column each row is one observation of its item (`type =
#'     "observations"`). An item appears at most once per sample (except
#'     for observations). Samples keep the order of their first row.}
#'   \item{`"list"`}{A list with one element per sample, each anything
#'     [as_histogram()] reads.}
#' }
#' `"auto"` takes a list that is not a data frame as `"list"`, a data frame
#' with a `sample` column and a `count` column, or with only a `sample` and
#' an `item` column (by default named so), as `"long"`, and anything else as
#' `"wide"`.
#'
#' In a table, every value that is a count must be a whole number from 0
#' to \eqn{2^{53}}; a column that cannot be read as counts (text that is
#' not numbers, `NA`, negative or fractional values) is an error naming the
#' column and the row. Numbers stored as text are read as numbers.
#'
#' @section Orientation:
#' A wide table is read with one column per sample unless
#' `samples = "rows"`. When `samples` is not given and the table has more
#' sample columns than item rows, and at least 10 of them (as a community
#' matrix read the wrong way round has), or when its column of labels is
#' named like sample names (`sample`, `site`, `plot`, `station`, `quadrat`),
#' the reader warns with class `lumaris_warning_orientation`;
#' giving `samples` explicitly says which is meant and silences it.
#'
#' @param x The samples: a matrix, a data frame or a list.
#' @param format `"auto"`, `"wide"`, `"long"` or `"list"`.
#' @param samples `"columns"` or `"rows"`: the orientation of a wide table.
#' @param type What the numbers of each sample are. For tables
#'   `"abundances"` (per-item counts), `"histogram"` (numbers of items
#'   seen `j` times) or, in long tables, `"observations"`; by default
#'   `"histogram"` when the item column is named `j` or `times`, `"observations"` for
#'   a long table without a count column, else `"abundances"`. For a
#'   list, any `type` of [as_histogram()] (default `"auto"`).
#' @param sample,item,count Column names (see "Input formats").
#' @return A named list of `lumaris_histogram` objects, one per sample.
#' @seealso [as_histogram()] for one sample.
#' @examples
#' counts <- read.delim(system.file("extdata", "counts.tsv", package = "lumaris"))
#' h <- read_samples(counts)
#' h$site_A
#'
#' # a site x species matrix, one row per site
#' m <- matrix(c(5, 0, 2, 1, 1, 3, 0, 7), nrow = 2,
#'             dimnames = list(c("north", "south"), c("oak", "ash", "elm", "yew")))
#' read_samples(m, samples = "rows")
#' @export
read_samples <- function(x, format = c("auto", "wide", "long", "list"),
                         samples = c("columns", "rows"), type = NULL,
                         sample = NULL, item = NULL, count = NULL) {
  read <- read_sample_inputs(x, format, samples, type, sample, item, count,
                             samples_given = !missing(samples))
  out <- lapply(names(read$inputs), function(s) {
    input <- read$inputs[[s]]
    withCallingHandlers(as_histogram(input$x, input$type), lumaris_error = function(e) {
      e$message <- sprintf("sample '%s': %s", s, conditionMessage(e))
      stop(e)
    })
  })
  stats::setNames(out, names(read$inputs))
}

# The reading of many samples: list(format, type, inputs), `inputs` a
# named list with one list(x, type) per sample, which as_histogram() (and
# lumaris_fit()) reads. Problems of the whole table (a missing or
# unreadable column, a repeated item) are errors of the call; problems of
# one sample's counts (all zero, say) surface when it is read.
read_sample_inputs <- function(x, format = "auto", samples = "columns", type = NULL,
                               sample = NULL, item = NULL, count = NULL,
                               samples_given = FALSE) {
  format <- match_choice(format, c("auto", "wide", "long", "list"), "format")
  samples <- match_choice(samples, c("columns", "rows"), "samples")
  format <- batch_format(x, format, sample, item, count)
  if (samples_given && format != "wide") {
    lumaris_abort(sprintf("applies to wide tables only; this input is read as format \"%s\".", format),
                  "lumaris_error_value", "samples")
  }
  inputs <- switch(format,
    list = batch_inputs_list(x, batch_type(type, "list")),
    wide = batch_inputs_wide(x, samples, type, sample, item, samples_given),
    long = batch_inputs_long(x, type, sample %||% "sample", item, count))
  if (length(inputs$inputs) == 0L) lumaris_abort("holds no samples.", "lumaris_error_empty", "x")
  list(format = format, type = inputs$type, inputs = inputs$inputs)
}

# What lumaris_fit() gets for one sample: the reader's input as it is.
batch_sample_input <- function(input, type) input

batch_format <- function(x, format, sample, item, count) {
  if (format != "auto") return(format)
  if (is.list(x) && !is.data.frame(x)) return("list")
  if (!is.data.frame(x)) return("wide")
  sample <- sample %||% "sample"
  if (length(sample) != 1L || !sample %in% names(x)) return("wide")
  # Counts in a column of their own, or nothing but samples and items (one
  # row per observation).
  if ((count %||% "count") %in% names(x) || setequal(names(x), c(sample, item %||% "item"))) {
    return("long")
  }
  "wide"
}

# The type of the samples of a list, or the one given for a table.
batch_type <- function(type, format) {
  allowed <- switch(format,
    list = INPUT_TYPES,
    wide = c("abundances", "histogram"),
    long = c("abundances", "histogram", "observations"))
  if (is.null(type)) return(if (format == "list") "auto" else NULL)
  match_choice(type, allowed, "type")
}

batch_names <- function(nm, n) {
  if (is.null(nm)) nm <- rep("", n)
  nm[is.na(nm) | nm == ""] <- paste0("sample_", seq_len(n))[is.na(nm) | nm == ""]
  if (anyDuplicated(nm)) {
    lumaris_abort(sprintf("has the sample name '%s' more than once.", nm[anyDuplicated(nm)]),
                  "lumaris_error_value", "x")
  }
  nm
}

batch_inputs_list <- function(x, type) {
  if (!is.list(x) || is.data.frame(x)) {
    lumaris_abort(sprintf("must be a list of samples for format \"list\", not %s.", describe(x)),
                  "lumaris_error_type", "x")
  }
  names(x) <- batch_names(names(x), length(x))
  list(type = type, inputs = lapply(x, function(v) list(x = v, type = type)))
}

batch_check_columns <- function(x, cols, arg, single = FALSE) {
  if (!is.character(cols) || (single && length(cols) != 1L) || anyNA(cols)) {
    lumaris_abort(sprintf("must be %s.", if (single) "one column name" else "column names"),
                  "lumaris_error_type", arg)
  }
  missing <- setdiff(cols, names(x))
  if (length(missing)) {
    lumaris_abort(sprintf("names no column of `x`: '%s' (the columns are %s).", missing[1],
                          paste0("'", names(x), "'", collapse = ", ")),
                  "lumaris_error_value", arg)
  }
}

# One column of a table as counts: numbers, or text made of numbers. The
# first entry that is not a whole count names its column and row.
column_counts <- function(v, name, lower = 0) {
  arg <- paste0("x$", name)
  if (is_text(v)) {
    text <- trimws(as.character(v))
    num <- suppressWarnings(as.numeric(text))
    bad <- which(is.na(num) & !is.na(text))
    if (length(bad)) {
      lumaris_abort(sprintf("cannot be read as counts: row %d is '%s'.", bad[1], text[bad[1]]),
                    "lumaris_error_type", arg, row = bad[1])
    }
    v <- num
  } else if (!is.numeric(v) && !(is.logical(v) && all(is.na(v)))) {
    lumaris_abort(sprintf("cannot be read as counts: it is %s.", describe(v)),
                  "lumaris_error_type", arg)
  }
  check_counts(v, arg, what = "row", lower = lower)
  as.double(v)
}

# The item column of a wide table: the one `item` names, none for
# item = NA, else the one its name or its text shows.
wide_item_column <- function(x, item) {
  if (length(item) == 1L && is.na(item)) return(NULL)
  if (!is.null(item)) {
    batch_check_columns(x, item, "item", single = TRUE)
    return(item)
  }
  nm <- names(x)
  named <- nm[tolower(nm) %in% c(ITEM_COLUMNS, J_COLUMNS)]
  if (length(named) > 1L) {
    lumaris_abort(sprintf("has several columns that may hold item labels (%s); say which with `item`.",
                          paste0("'", named, "'", collapse = ", ")),
                  "lumaris_error_ambiguous", "x")
  }
  if (length(named) == 1L) return(named)
  if (ncol(x) < 2L) return(NULL)
  first <- x[[1]]
  if (is_text(first)) {
    if (!all_numbers(first)) return(nm[1])
    lumaris_abort(sprintf("has a first column '%s' of numbers stored as text. It can be read as item labels (item = \"%s\") or as the counts of a sample (item = NA); say which with `item`.",
                          nm[1], nm[1]), "lumaris_error_ambiguous", "item")
  }
  if (is.numeric(first) && length(first) >= 3L && !anyNA(first) &&
      isTRUE(all(first == seq_along(first)))) {
    lumaris_abort(sprintf("has a first column '%s' holding 1, 2, ..., %d. It can be read as numeric item codes (item = \"%s\") or as the counts of a sample (item = NA); say which with `item`.",
                          nm[1], length(first), nm[1]), "lumaris_error_ambiguous", "item")
  }
  NULL
}

batch_inputs_wide <- function(x, samples, type, sample, item, samples_given) {
  if (is.matrix(x)) x <- as.data.frame(x, stringsAsFactors = FALSE, optional = TRUE)
  if (!is.data.frame(x)) {
    lumaris_abort(sprintf("must be a matrix or data frame for format \"wide\", not %s.", describe(x)),
                  "lumaris_error_type", "x")
  }
  if (samples == "rows") return(batch_inputs_rows(x, type, sample))
  names(x) <- batch_names(names(x), ncol(x))
  item <- wide_item_column(x, item)
  type <- batch_type(type, "wide") %||%
    if (!is.null(item) && tolower(item) %in% J_COLUMNS) "histogram" else "abundances"
  if (is.null(sample)) {
    sample <- setdiff(names(x), item)
  } else {
    batch_check_columns(x, sample, "sample")
    if (!is.null(item) && item %in% sample) {
      lumaris_abort(sprintf("names the item column '%s'.", item), "lumaris_error_value", "sample")
    }
  }
  if (!samples_given && type == "abundances" && length(sample) > nrow(x) &&
      length(sample) >= ORIENTATION_MIN_SAMPLES) {
    lumaris_warn(sprintf("The table has %d sample columns but only %d item rows. If each row is a sample (as in vegan's community matrices, one row per site), use samples = \"rows\"; say samples = \"columns\" to keep this reading.",
                         length(sample), nrow(x)), "lumaris_warning_orientation")
  }
  if (!samples_given && !is.null(item) && tolower(item) %in% SAMPLE_NAME_COLUMNS) {
    lumaris_warn(sprintf("The column of item labels is named '%s', like a column of sample names. If each row is a sample (as in vegan's community matrices, one row per site), use samples = \"rows\"; say samples = \"columns\" to keep this reading.",
                         item), "lumaris_warning_orientation")
  }
  values <- lapply(stats::setNames(sample, sample), function(s) column_counts(x[[s]], s))
  if (is.null(item)) {
    return(list(type = type, inputs = lapply(values, function(v) list(x = v, type = type))))
  }
  labels <- x[[item]]
  if (type == "histogram") {
    j <- column_counts(labels, item, lower = 1)
    check_unique(j, item)
    o <- order(j)
    return(list(type = type, inputs = lapply(values, function(v)
      list(x = data.frame(j = j[o], items = v[o]), type = "histogram"))))
  }
  check_unique(labels, item)
  list(type = type, inputs = lapply(values, function(v) list(x = v, type = type)))
}

check_unique <- function(labels, column) {
  k <- anyDuplicated(labels)
  if (k) {
    lumaris_abort(sprintf("lists '%s' twice (rows %d and %d): one row per item.",
                          as.character(labels[k]), match(labels[k], labels), k),
                  "lumaris_error_duplicate", paste0("x$", column), row = k)
  }
}

# One row per sample: the sample names are a first column of text or the
# row names; the other columns are the items (for histograms: j).
batch_inputs_rows <- function(x, type, sample) {
  type <- batch_type(type, "wide") %||% "abundances"
  names_col <- if (ncol(x) > 1L && is_text(x[[1]])) 1L else 0L
  rn <- if (names_col) as.character(x[[1]]) else {
    r <- attr(x, "row.names")
    if (is.character(r)) r else NULL
  }
  items <- if (names_col) x[-1] else x
  names(items) <- batch_names(names(items), ncol(items))
  if (anyDuplicated(names(items))) check_unique(names(items), "columns")
  rn <- batch_names(rn, nrow(x))
  if (length(rn) == 0L || ncol(items) == 0L) return(list(type = type, inputs = list()))
  m <- vapply(names(items), function(s) column_counts(items[[s]], s), double(nrow(x)))
  m <- matrix(m, nrow = nrow(x))
  keep <- seq_along(rn)
  if (!is.null(sample)) {
    if (!is.character(sample) || anyNA(sample)) {
      lumaris_abort("must be sample names.", "lumaris_error_type", "sample")
    }
    missing <- setdiff(sample, rn)
    if (length(missing)) {
      lumaris_abort(sprintf("names no sample (row) of `x`: '%s'.", missing[1]),
                    "lumaris_error_value", "sample")
    }
    keep <- match(sample, rn)
  }
  j <- if (type == "histogram") {
    j <- suppressWarnings(as.numeric(names(items)))
    if (anyNA(j)) {
      lumaris_abort(sprintf("has the item column '%s'; with type = \"histogram\" the columns are the counts j.",
                            names(items)[is.na(j)][1]), "lumaris_error_value", "x")
    }
    check_counts(j, "x", what = "column name", lower = 1)
    j
  }
  inputs <- lapply(keep, function(k) {
    v <- m[k, ]
    if (is.null(j)) list(x = v, type = type) else {
      o <- order(j)
      list(x = data.frame(j = j[o], items = v[o]), type = "histogram")
    }
  })
  list(type = type, inputs = stats::setNames(inputs, rn[keep]))
}

# The rows of each sample (samples in the order of their codes), from one
# radix sort of the integer codes of sample and item. With item codes, an
# item twice in one sample is an error naming both rows: two equal
# neighbours in the sorted order.
sample_rows <- function(sc, ic, labels = NULL, names_s = NULL) {
  n <- length(sc)
  o <- if (is.null(ic)) order(sc, method = "radix") else order(sc, ic, method = "radix")
  s_sorted <- sc[o]
  if (!is.null(ic) && n > 1L) {
    i_sorted <- ic[o]
    same <- which(s_sorted[-1L] == s_sorted[-n] & i_sorted[-1L] == i_sorted[-n])
    if (length(same)) {
      # the first repeat in file order, and the row it repeats
      dup <- min(pmax(o[same], o[same + 1L]))
      first <- which(sc == sc[dup] & ic == ic[dup])[1]
      lumaris_abort(sprintf("lists item '%s' of sample '%s' twice (rows %d and %d).",
                            as.character(labels[dup]), names_s[sc[dup]], first, dup),
                    "lumaris_error_duplicate", "x", row = dup)
    }
  }
  ends <- c(which(s_sorted[-1L] != s_sorted[-n]), n)
  starts <- c(1L, ends[-length(ends)] + 1L)
  lapply(seq_along(ends), function(k) o[starts[k]:ends[k]])
}

# Integer codes of a column, in the order of first appearance.
first_codes <- function(v) {
  if (is.factor(v)) v <- as.integer(v)
  if (is.character(v)) data.table::chmatch(v, unique(v)) else match(v, unique(v))
}

batch_inputs_long <- function(x, type, sample, item, count) {
  if (!is.data.frame(x)) {
    lumaris_abort(sprintf("must be a data frame for format \"long\", not %s.", describe(x)),
                  "lumaris_error_type", "x")
  }
  batch_check_columns(x, sample, "sample", single = TRUE)
  if (!is.null(item)) batch_check_columns(x, item, "item", single = TRUE) else
    item <- intersect(c("item", J_COLUMNS), names(x))[1]
  if (identical(item, NA_character_)) item <- NULL
  if (!is.null(count)) batch_check_columns(x, count, "count", single = TRUE) else
    if ("count" %in% names(x)) count <- "count"
  if (is.null(count) && (is.null(item) || !setequal(names(x), c(sample, item)))) {
    lumaris_abort(sprintf("must name the column of counts: `x` has no column 'count' (the columns are %s). A long table of observations has only a sample and an item column.",
                          paste0("'", names(x), "'", collapse = ", ")),
                  "lumaris_error_value", "count")
  }
  type <- batch_type(type, "long") %||%
    if (is.null(count)) "observations" else
    if (!is.null(item) && tolower(item) %in% J_COLUMNS) "histogram" else "abundances"
  if (type == "observations") {
    if (is.null(item)) {
      lumaris_abort("must name the column of observed items for a long table of observations (one row per observation).",
                    "lumaris_error_value", "item")
    }
  } else {
    if (is.null(count)) {
      lumaris_abort(sprintf("must name the column of counts: `x` has no column 'count' (the columns are %s). Without counts, each row is one observation: type = \"observations\".",
                            paste0("'", names(x), "'", collapse = ", ")),
                    "lumaris_error_value", "count")
    }
    if (is.null(item) && type == "histogram") {
      lumaris_abort("must name the column of j (times seen) for a long histogram.",
                    "lumaris_error_value", "item")
    }
  }
  s <- x[[sample]]
  if (anyNA(s)) {
    lumaris_abort(sprintf("column '%s' has a missing sample name in row %d.", sample,
                          which(is.na(s))[1]), "lumaris_error_missing", "x")
  }
  sc <- first_codes(s)
  names_s <- as.character(if (is.factor(s)) levels(s)[unique(as.integer(s))] else unique(s))
  labels <- if (!is.null(item)) x[[item]]
  if (type == "observations") {
    rows <- sample_rows(sc, NULL)
    inputs <- lapply(rows, function(r) list(x = labels[r], type = "observations"))
    return(list(type = type, inputs = stats::setNames(inputs, names_s)))
  }
  counts <- column_counts(x[[count]], count)
  ic <- NULL
  if (!is.null(item)) {
    if (anyNA(labels)) {
      lumaris_abort(sprintf("column '%s' has a missing item in row %d.", item,
                            which(is.na(labels))[1]), "lumaris_error_missing", "x")
    }
    # Each item's code is the row of its first appearance: one hash pass
    # (strings are compared by their cached pointers), no sort of strings.
    ic <- if (is.factor(labels)) as.integer(labels) else if (is.character(labels))
      data.table::chmatch(labels, labels) else match(labels, labels)
  }
  rows <- sample_rows(sc, ic, labels, names_s)
  inputs <- if (type == "histogram") {
    j <- column_counts(labels, item, lower = 1)
    lapply(rows, function(r) {
      o <- r[order(j[r])]
      list(x = data.frame(j = j[o], items = counts[o]), type = "histogram")
    })
  } else {
    lapply(rows, function(r) list(x = counts[r], type = "abundances"))
  }
  list(type = type, inputs = stats::setNames(inputs, names_s))
}

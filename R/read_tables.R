# Counts held in tables: a two-column table of one sample (item, count) or
# (j, items) for as_histogram(), and the wide and long tables of many
# samples for read_samples(), lumaris_fit_batch() and the command line. The
# layout of a table (long or wide, its label column, which way it runs) is
# decided in R/read_layout.R; here each reading is carried out.

# A one- or two-column data frame or matrix: one sample.
histogram_from_columns <- function(x, type) {
  cols <- if (is.matrix(x)) lapply(seq_len(ncol(x)), function(k) x[, k]) else as.list(x)
  nm <- if (is.null(colnames(x))) rep("", length(cols)) else colnames(x)
  if (length(cols) == 1L) return(histogram_from_vector(cols[[1]], type, column_arg(nm[1])))
  if (length(cols) != 2L) {
    lumaris_abort(sprintf("has %d columns; one sample is a vector or a two-column table, (item, count) or (j, items). For several samples use read_samples() or lumaris_fit_batch().",
                          length(cols)), "lumaris_error_type", "x")
  }
  roles <- column_roles(trimws(nm))
  text <- vapply(cols, is_text, NA)
  is_j <- roles %in% "j"
  # Beside a column of j, a column of numbers is the number of items seen
  # j times, even when named like items (the `species` of butterflies).
  is_item <- text | roles %in% "item" & !any(is_j)
  if (type == "auto") {
    type <- if (sum(is_j) == 1L && !any(is_item)) "histogram" else
      if (sum(is_item) == 1L && !any(is_j)) "abundances" else
      ambiguous(sprintf("is a two-column table (columns %s) whose names do not say what it holds.",
                        paste0("'", nm, "'", collapse = " and ")),
                sprintf("(j, items seen j times) (%s, or name the first column 'j') or (item, count) (%s, or name the first column 'item')",
                        arg_hint("type", "histogram"), arg_hint("type", "abundances")))
  }
  if (type == "observations") {
    k <- which(is_item)
    if (length(k) != 1L) {
      lumaris_abort(sprintf("has two columns; %s reads one column with one row per observed item (named 'item', or the only text column).",
                            arg_hint("type", "observations")),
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
# Many samples: columns, counts and labels
# ---------------------------------------------------------------------------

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
column_counts <- function(v, name, lower = 0, double = TRUE) {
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
  if (double) as.double(v) else v
}

check_unique <- function(labels, column) {
  k <- anyDuplicated(labels)
  if (k) {
    lumaris_abort(sprintf("lists '%s' twice (rows %d and %d): one row per item.",
                          as.character(labels[k]), match(labels[k], labels), k),
                  "lumaris_error_duplicate", paste0("x$", column), row = k)
  }
}

# ---------------------------------------------------------------------------
# Wide tables
# ---------------------------------------------------------------------------

# One column per sample or one row per sample, as `samples` says or, when
# it is not given, as the table's names and shape decide (R/read_layout.R).
batch_inputs_wide <- function(x, samples, type, sample, item, samples_given, format_given = FALSE) {
  if (is.matrix(x)) x <- as.data.frame(x, stringsAsFactors = FALSE, optional = TRUE)
  if (!is.data.frame(x)) {
    lumaris_abort(sprintf("must be a matrix or data frame for %s, not %s.",
                          arg_hint("format", "wide"), describe(x)),
                  "lumaris_error_type", "x")
  }
  if (ncol(x) == 0L) return(list(type = batch_type(type, "wide") %||% "abundances", inputs = list()))
  if (is.null(names(x))) names(x) <- rep("", ncol(x))
  # Given explicitly, `samples` decides. Read by rows, a first column of
  # key-like numbers holds the sample names; read by columns it may still be
  # item codes or a sample, and is refused unless `item` says which.
  label <- wide_label_column(x, item, sample, refuse = !(samples_given && samples == "rows"),
                             samples = if (samples_given) samples, format_given = format_given)
  if (!samples_given) samples <- wide_orientation(x, label, sample, item, type)
  if (samples == "rows") return(batch_inputs_rows(x, type, sample, label$index))
  batch_inputs_columns(x, type, sample, label)
}

# One column per sample; the label column, if any, holds the item labels
# (for histograms: j).
batch_inputs_columns <- function(x, type, sample, label) {
  item <- label$name
  type <- batch_type(type, "wide") %||% if (identical(label$role, "j")) "histogram" else "abundances"
  if (!is.null(item) && item == "") {
    # row names written out as a column without a name: keep them apart
    # from the samples, which batch_names() names
    names(x)[label$index] <- item <- "row names"
  }
  names(x) <- batch_names(names(x), ncol(x))
  if (is.null(sample)) {
    sample <- setdiff(names(x), item)
  } else {
    batch_check_columns(x, sample, "sample")
    if (!is.null(item) && item %in% sample) {
      lumaris_abort(sprintf("names the item column '%s'.", item), "lumaris_error_value", "sample")
    }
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

# One row per sample: the sample names are the label column (at `names_at`),
# else a first column of text, else the row names; the other columns are
# the items (for histograms: j).
batch_inputs_rows <- function(x, type, sample, names_at = NULL) {
  type <- batch_type(type, "wide") %||% "abundances"
  k <- if (!is.null(names_at)) names_at else if (ncol(x) > 1L && is_text(x[[1]])) 1L else 0L
  rn <- if (k) as.character(x[[k]]) else given_row_names(x)
  items <- if (k) x[-k] else x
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
      lumaris_abort(sprintf("has the item column '%s'; with %s the columns are the counts j.",
                            names(items)[is.na(j)][1], arg_hint("type", "histogram")),
                    "lumaris_error_value", "x")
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

# ---------------------------------------------------------------------------
# Long tables
# ---------------------------------------------------------------------------

# The rows of each sample (samples in the order of their codes), from one
# radix sort of the integer codes of sample and item. With item codes, an
# item twice in one sample is an error naming both rows: two equal
# neighbours in the sorted order, so that a sample's item codes, in its
# rows' order, do not strictly increase.
sample_rows <- function(sc, ic, labels = NULL, names_s = NULL) {
  n <- length(sc)
  o <- if (is.null(ic)) order(sc, method = "radix") else order(sc, ic, method = "radix")
  # Sample k's rows are the k-th run of the sorted order (codes 1, 2, ...).
  ends <- cumsum(tabulate(sc, if (n) max(sc) else 0L))
  starts <- c(1L, ends[-length(ends)] + 1L)
  rows <- lapply(seq_along(ends), function(k) o[starts[k]:ends[k]])
  if (!is.null(ic) && any(vapply(rows, function(r) is.unsorted(ic[r], strictly = TRUE), NA))) {
    ic_sorted <- ic[o]
    same <- which(ic_sorted[-1L] == ic_sorted[-n])
    same <- same[!same %in% ends]
    # the first repeat in file order, and the row it repeats
    dup <- min(pmax(o[same], o[same + 1L]))
    first <- which(sc == sc[dup] & ic == ic[dup])[1]
    lumaris_abort(sprintf("lists item '%s' of sample '%s' twice (rows %d and %d).",
                          as.character(labels[dup]), names_s[sc[dup]], first, dup),
                  "lumaris_error_duplicate", "x", row = dup)
  }
  rows
}

# Integer codes of a column, 1, 2, ... in the order of first appearance,
# with the distinct values in that order (attribute "values"; a factor's
# level numbers). One hash pass over the values (chmatch() compares
# strings by their cached pointers) gives each row its value's first row,
# and a row's code is the rank of that row among the first rows.
first_codes <- function(v) {
  if (is.factor(v)) v <- as.integer(v)
  at <- if (is.character(v)) data.table::chmatch(v, v) else match(v, v)
  first <- which(at == seq_along(at))
  structure(match(at, first), values = v[first])
}

batch_inputs_long <- function(x, type, sample, item, count) {
  if (!is.data.frame(x)) {
    lumaris_abort(sprintf("must be a data frame for %s, not %s.", arg_hint("format", "long"),
                          describe(x)), "lumaris_error_type", "x")
  }
  cols <- long_candidates(x, sample, item, count)
  columns <- quote_names(names(x), 8L)
  sample <- long_column(x, cols$sample, "sample", sample)
  if (is.null(sample)) {
    lumaris_abort(sprintf("must name the column of sample names: none of the columns (%s) is known by its name (sample, site, plot, station, quadrat, library, document, ...); say which with %s.",
                          columns, arg_hint("sample", "COLUMN")),
                  "lumaris_error_value", "sample")
  }
  item <- long_column(x, setdiff(cols$item, sample), "item", item)
  count <- long_column(x, setdiff(cols$count, c(sample, item)), "count", count)
  if (is.null(count) && (is.null(item) || !setequal(names(x), c(sample, item)))) {
    lumaris_abort(sprintf("must name the column of counts: none of the columns (%s) is known by its name (count, abundance, n, freq, reads, ...); say which with %s. A long table of observations has only a sample and an item column.",
                          columns, count_hint(names(x), c(sample, item))),
                  "lumaris_error_value", "count")
  }
  type <- batch_type(type, "long") %||%
    if (is.null(count)) "observations" else
    if (!is.null(item) && column_roles(item) %in% "j") "histogram" else "abundances"
  if (type == "observations") {
    if (is.null(item)) {
      lumaris_abort(sprintf("must name the column of observed items for a long table of observations (one row per observation): %s.",
                            arg_hint("item", "COLUMN")),
                    "lumaris_error_value", "item")
    }
  } else {
    if (is.null(count)) {
      lumaris_abort(sprintf("must name the column of counts: none of the columns (%s) is known by its name (count, abundance, n, freq, reads, ...); say which with %s. Without counts, each row is one observation: %s.",
                            columns, count_hint(names(x), c(sample, item)), arg_hint("type", "observations")),
                    "lumaris_error_value", "count")
    }
    if (is.null(item) && type == "histogram") {
      lumaris_abort(sprintf("must name the column of j (times seen) for a long histogram: %s.",
                            arg_hint("item", "COLUMN")),
                    "lumaris_error_value", "item")
    }
  }
  s <- x[[sample]]
  if (anyNA(s)) {
    lumaris_abort(sprintf("column '%s' has a missing sample name in row %d.", sample,
                          which(is.na(s))[1]), "lumaris_error_missing", "x")
  }
  sc <- first_codes(s)
  values <- attr(sc, "values")
  attr(sc, "values") <- NULL
  names_s <- as.character(if (is.factor(s)) levels(s)[values] else values)
  labels <- if (!is.null(item)) x[[item]]
  if (type == "observations") {
    rows <- sample_rows(sc, NULL)
    inputs <- lapply(rows, function(r) list(x = labels[r], type = "observations"))
    return(list(type = type, inputs = stats::setNames(inputs, names_s)))
  }
  # Read and checked whole; each sample's counts become doubles as they are
  # cut out, so that the whole column is not held twice.
  counts <- column_counts(x[[count]], count, double = FALSE)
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
  rm(sc, ic)  # whole-column codes, not needed while the samples are cut out
  inputs <- if (type == "histogram") {
    j <- column_counts(labels, item, lower = 1)
    lapply(rows, function(r) {
      o <- r[order(j[r])]
      list(x = data.frame(j = j[o], items = as.double(counts[o])), type = "histogram")
    })
  } else {
    lapply(rows, function(r) list(x = as.double(counts[r]), type = "abundances"))
  }
  list(type = type, inputs = stats::setNames(inputs, names_s))
}

# Incidence samples read for lumaris_fit(type = "incidence"), the batch and
# the command line. An incidence sample is T sampling units, each recording
# which species are present. It arrives as each species' incidence
# frequency (the number of units it was found in) with `units = T`, or as
# the 0/1 (or logical) table itself, species x units or units x species.
# The table's orientation is `units = "rows"` or `"columns"` (the axis that
# holds the units), or `units = T` when exactly one axis has T entries, or
# what the table's names say (item labels such as "Poa pratensis" or
# "sp_12" on one axis, unit labels such as "site_A" on the other, as
# read_samples() reads them); otherwise it is refused with both readings
# named. Reading a table is counting: each species' frequency is the number
# of its 1s, exact in integers.

INCIDENCE_AXES <- c("rows", "columns")

# list(histogram, units): the incidence-frequency histogram (k, Q_k) of one
# sample and its units T.
as_incidence <- function(x, units = NULL) {
  if (is.data.frame(x) || is.matrix(x)) {
    x <- labels_as_row_names(x)
    values <- incidence_values(x)
    axis <- incidence_axis(x, dim(values), units)
    T <- if (axis == "rows") nrow(values) else ncol(values)
    frequencies <- if (axis == "rows") colSums(values) else rowSums(values)
    return(list(histogram = histogram_from_abundances(as.double(frequencies), "x"), units = T))
  }
  if (is.character(units)) {
    lumaris_abort(sprintf("'%s' reads a table; `x` is one value per species (its incidence frequency): give units = T, the number of sampling units.",
                          units[1]), "lumaris_error_value", "units")
  }
  if (is.null(units)) {
    lumaris_abort("is needed: `x` holds each species' incidence frequency (the number of units it was found in), and the number of sampling units T says how many units there were; give units = T.",
                  "lumaris_error_value", "units")
  }
  T <- whole_units(units)
  histogram <- if (inherits(x, "lumaris_histogram")) as_histogram(x) else
    histogram_from_vector(x, "abundances", "x")
  list(histogram = histogram, units = T)
}

# The number of sampling units: one whole number of at least 1 (the core
# checks it against the largest frequency).
whole_units <- function(units) {
  if (!is.numeric(units) || length(units) != 1L) {
    lumaris_abort("must be the number of sampling units (one whole number), or \"rows\" or \"columns\" for a table.",
                  "lumaris_error_type", "units")
  }
  if (!is.finite(units)) lumaris_abort("must be a finite number.", "lumaris_error_missing", "units")
  if (units != round(units) || units < 1) {
    lumaris_abort("must be a whole number of at least 1.", "lumaris_error_value", "units")
  }
  as.double(units)
}

# The table's entries as a 0/1 integer matrix: logical, or numbers (or
# numbers stored as text) that are each 0 or 1.
incidence_values <- function(x) {
  cols <- if (is.matrix(x)) lapply(seq_len(ncol(x)), function(k) x[, k]) else as.list(x)
  if (length(cols) == 0L || length(cols[[1]]) == 0L) {
    lumaris_abort("is an empty table.", "lumaris_error_empty", "x")
  }
  nm <- colnames(x) %||% rep("", length(cols))
  m <- vapply(seq_along(cols), function(k) {
    v <- cols[[k]]
    arg <- column_arg(nm[k], k)
    if (is_text(v)) {
      lumaris_abort("holds text: an incidence table holds 0/1 or TRUE/FALSE only (the presence of a species in a unit); give the labels as row or column names.",
                    "lumaris_error_type", arg)
    }
    if (!is.numeric(v) && !is.logical(v)) {
      lumaris_abort(sprintf("must hold 0/1 or TRUE/FALSE, not %s.", describe(v)),
                    "lumaris_error_type", arg)
    }
    if (anyNA(v)) {
      lumaris_abort(sprintf("row %d is missing: an incidence table says for every unit whether each species is present.",
                            which(is.na(v))[1]), "lumaris_error_missing", arg, row = which(is.na(v))[1])
    }
    bad <- which(v != 0 & v != 1)
    if (length(bad)) {
      lumaris_abort(sprintf("row %d is %s: an incidence table holds 0/1 or TRUE/FALSE only; counts of individuals are abundances (type = \"abundances\").",
                            bad[1], format(v[bad[1]], digits = 17)),
                    "lumaris_error_value", arg, row = bad[1])
    }
    as.integer(v)
  }, integer(length(cols[[1]])))
  matrix(m, ncol = length(cols))
}

# A data frame whose one text column labels the rows (species or units, as
# a file holds them): that column as its row names. Other tables as they are.
labels_as_row_names <- function(x) {
  if (!is.data.frame(x)) return(x)
  text <- which(vapply(x, is_text, NA))
  if (length(text) != 1L) return(x)
  labels <- as.character(x[[text]])
  if (anyNA(labels) || anyDuplicated(labels)) return(x)
  out <- x[-text]
  rownames(out) <- labels
  out
}

# TRUE for a table of two or more columns and rows whose every entry is
# 0/1 or TRUE/FALSE (beside one column of labels), with both values present:
# presence and absence, which read as abundances would be samples of ones.
is_incidence_table <- function(x) {
  x <- labels_as_row_names(x)
  if (!(is.data.frame(x) || is.matrix(x)) || NROW(x) < 2L || NCOL(x) < 2L) return(FALSE)
  cols <- if (is.matrix(x)) list(as.vector(x)) else as.list(x)
  binary <- all(vapply(cols, function(v) {
    (is.logical(v) || is.numeric(v)) && !anyNA(v) && all(v == 0 | v == 1)
  }, NA))
  # Presence and absence both: a table of ones alone has no absences to
  # tell it from abundances of items each seen once.
  binary && any(vapply(cols, function(v) any(v == 0), NA)) &&
    any(vapply(cols, function(v) any(v == 1), NA))
}

# A 0/1 table given without `type`: refused, naming both readings.
refuse_unread_incidence <- function(x, arg = "type") {
  if (!is_incidence_table(x)) return(invisible())
  lumaris_abort(sprintf("is not given, and the table holds only 0/1 (presence and absence). It can be read as incidence data, each row or column a sampling unit (%s), or as abundances, every count 0 or 1 (%s); say which.",
                        arg_hint("type", "incidence"), arg_hint("type", "abundances")),
                "lumaris_error_ambiguous", arg)
}

# The axis of the table that holds the units: "rows" or "columns".
incidence_axis <- function(x, shape, units) {
  if (is.character(units)) return(match_choice(units, INCIDENCE_AXES, "units"))
  rows <- shape[1]
  cols <- shape[2]
  if (!is.null(units)) {
    T <- whole_units(units)
    fits <- INCIDENCE_AXES[c(rows, cols) == T]
    if (length(fits) == 0L) {
      lumaris_abort(sprintf("is %s, which matches neither axis of the %d x %d table `x`.",
                            format_count(T), rows, cols), "lumaris_error_value", "units")
    }
    if (length(fits) == 1L) return(fits)
  }
  # What the labels of each axis say, as read_samples() reads them: units
  # are its samples, species its items.
  says <- unique(stats::na.omit(c(
    c(sample = "columns", item = "rows")[label_kind(colnames(x) %||% character(0))],
    c(sample = "rows", item = "columns")[label_kind(rownames_given(x))])))
  if (length(says) == 1L) return(says)
  lumaris_abort(sprintf("is needed: `x` is a %d x %d table of incidences that reads two ways, species in rows and units in columns (T = %d, %s), or units in rows and species in columns (T = %d, %s), and its names do not say which.",
                        rows, cols, cols, arg_hint("units", "columns"), rows,
                        arg_hint("units", "rows")),
                "lumaris_error_ambiguous", "units")
}

# Row names that were given (not 1, 2, ...).
rownames_given <- function(x) {
  if (is.matrix(x)) return(rownames(x))
  given_row_names(x)
}

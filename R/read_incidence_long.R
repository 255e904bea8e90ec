# Long tables of incidence: one row per occurrence of a species in a
# sampling unit (plot, trap, night, document...), with a column naming the
# unit (`unit_column`), one naming the species (`item`) and, optionally, one
# naming the sample (`sample`; without it the table is one sample). A
# species found twice in one unit is one incidence; with a column of counts
# (`count`) a row of count 0 records an absence, and a unit whose rows are
# all absences is still one of the sample's units. Each sample's T is the
# number of its distinct units, and each species' incidence frequency the
# number of distinct units it was found in: the numbers a wide 0/1 table of
# the same data gives, counted exactly in integers.

# list(type = "incidence", inputs): one list(x = frequencies, type, units)
# per sample, in the order of the samples' first rows.
incidence_inputs_long <- function(x, sample, item, count, unit_column) {
  if (!is.data.frame(x)) {
    lumaris_abort(sprintf("must be a data frame for a long table of incidence (%s), not %s.",
                          arg_hint("format", "long"), describe(x)),
                  "lumaris_error_type", "x")
  }
  if (is.null(unit_column)) refuse_long_incidence_without_units(x, sample, item, count)
  batch_check_columns(x, unit_column, "unit_column", single = TRUE)
  unit <- unit_column
  no_count <- length(count) == 1L && is.na(count)
  cols <- long_candidates(x, sample, item, count)
  if (identical(sample, unit) || identical(item, unit) || identical(count, unit)) {
    lumaris_abort(sprintf("names the column '%s', which holds the sampling units (%s).", unit,
                          arg_ref("unit_column")), "lumaris_error_value",
                  if (identical(sample, unit)) "sample" else if (identical(item, unit)) "item" else "count")
  }
  sample <- long_column(x, setdiff(cols$sample, unit), "sample", sample)
  item <- long_column(x, setdiff(cols$item, c(sample, unit)), "item", item)
  if (is.null(item)) {
    lumaris_abort(sprintf("must name the column of species (the items found in each unit): none of the columns (%s) is known by its name (species, taxon, otu, item, ...); say which with %s.",
                          quote_names(names(x), 8L), arg_hint("item", "COLUMN")),
                  "lumaris_error_value", "item")
  }
  count <- long_column(x, setdiff(cols$count, c(sample, item, unit)), "count", count)
  rest <- setdiff(names(x), c(sample, unit, item, count))
  if (is.null(count) && !no_count && length(rest)) {
    lumaris_abort(sprintf("cannot be told: besides the units ('%s') and the species ('%s') the table has the column '%s'. Each row is one occurrence of its species in its unit, or '%s' says whether the species was present (a count, 0 for absent); say which with %s or remove the column.",
                          unit, item, rest[1], rest[1], arg_hint("count", rest[1])),
                  "lumaris_error_ambiguous", "count")
  }
  for (col in c(sample, unit, item)) {
    v <- x[[col]]
    if (anyNA(v)) {
      lumaris_abort(sprintf("column '%s' is missing in row %d: every row of a long table of incidence names its %s.",
                            col, which(is.na(v))[1],
                            if (col == unit) "sampling unit" else if (col == item) "species" else "sample"),
                    "lumaris_error_missing", "x", row = which(is.na(v))[1])
    }
  }
  present <- if (is.null(count)) rep(TRUE, nrow(x)) else column_counts(x[[count]], count) > 0
  if (is.null(sample)) {
    sc <- rep(1L, nrow(x))
    names_s <- "sample_1"
  } else {
    s <- x[[sample]]
    sc <- first_codes(s)
    values <- attr(sc, "values")
    attr(sc, "values") <- NULL
    names_s <- as.character(if (is.factor(s)) levels(s)[values] else values)
  }
  if (nrow(x) == 0L) lumaris_abort("holds no rows.", "lumaris_error_empty", "x")
  uc <- as.vector(first_codes(x[[unit]]))
  ic <- as.vector(first_codes(x[[item]]))
  rows <- sample_rows(sc, NULL)
  inputs <- lapply(rows, function(r) {
    T <- length(unique(uc[r]))
    # The sample's occurrences sorted by species, then unit: a (species,
    # unit) pair repeated is one incidence, and each species' run of
    # distinct pairs is its incidence frequency.
    found <- r[present[r]]
    o <- found[order(ic[found], uc[found], method = "radix")]
    m <- length(o)
    first <- c(m > 0L, ic[o][-1L] != ic[o][-m] | uc[o][-1L] != uc[o][-m])
    frequencies <- rle(ic[o[first]])$lengths
    list(x = as.double(frequencies), type = "incidence", units = T)
  })
  list(type = "incidence", inputs = stats::setNames(inputs, names_s))
}

# A long table of incidence without `unit_column`: its rows do not say which
# unit each occurrence belongs to. Refused, naming both readings: the
# sample column may be the units of one community, or the samples, whose
# units are another column.
refuse_long_incidence_without_units <- function(x, sample, item, count) {
  cols <- long_candidates(x, sample, item, count)
  named <- if (!is.null(sample) && !is.na(sample[1])) sample[1] else cols$sample[1]
  readings <- if (!is.na(named %||% NA)) {
    sprintf("its column '%s' names the sampling units of one community (%s), or the samples, each with its units in another column (%s)",
            named, arg_hint("unit_column", named), arg_hint("unit_column", "COLUMN"))
  } else {
    sprintf("one row per occurrence of a species in a sampling unit, the units in a column that %s names",
            arg_hint("unit_column", "COLUMN"))
  }
  lumaris_abort(sprintf("is needed: a long table of incidence says in which sampling unit (plot, trap, night, ...) each species was found, and nothing names that column. It reads as %s; or give the table wide, one 0/1 column per unit (%s).",
                        readings, arg_hint("format", "wide")),
                "lumaris_error_ambiguous", "unit_column")
}

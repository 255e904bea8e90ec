# Many samples at once: read_samples() and the reading it shares with
# lumaris_fit_batch() and the command line (read_sample_inputs()). The
# layout of a table is decided in R/read_layout.R, wide and long tables are
# read in R/read_tables.R, each sample's counts by as_histogram().

#' Read many samples into count histograms
#'
#' Reads a table or a list holding several samples, the way
#' [lumaris_fit_batch()] and the command line read them, and returns one
#' count histogram per sample.
#'
#' @section Input formats:
#' \describe{
#'   \item{`"wide"`}{A matrix or data frame with one column per sample and
#'     one row per item (`samples = "columns"`), or one row per sample and
#'     one column per item (`samples = "rows"`, the layout of vegan's
#'     community matrices: one row per site). With `type = "histogram"`
#'     the items are the counts `j`. One column may label the rows: a
#'     column of item labels (for histograms: of `j`), a column of sample
#'     names, or row names written out as a column. It is never fitted as
#'     a sample. `item` names a column of item labels, `item = NA` says
#'     that every column is a sample. In rows, the sample names are that
#'     column or else the row names, and the column names are the item
#'     labels (for histograms: `j`). `sample` selects samples by name.}
#'   \item{`"long"`}{A data frame with one row per sample and item: a
#'     column naming the sample, one naming the item (for histograms: `j`)
#'     and one of counts, found by their names (see "Column names") or
#'     given with `sample`, `item` and `count`. Without a count column each
#'     row is one observation of its item (`type = "observations"`). An item
#'     appears at most once per sample (except for observations). Samples
#'     keep the order of their first row.}
#'   \item{`"list"`}{A list with one element per sample, each anything
#'     [as_histogram()] reads.}
#' }
#' `"auto"` takes a list that is not a data frame as `"list"`, a data frame
#' with a column of sample names and a column of counts, or with only a
#' column of sample names and one of items, as `"long"`, and anything else
#' as `"wide"`.
#'
#' In a table, every value that is a count must be a whole number from 0
#' to \eqn{2^{53}}; a column that cannot be read as counts (text that is
#' not numbers, `NA`, negative or fractional values) is an error naming the
#' column and the row. Numbers stored as text are read as numbers.
#'
#' @section Column names:
#' Names are compared case-insensitively, word by word (`SpeciesID`,
#' `species_id` and `#OTU ID` are an item word and a key word):
#' \describe{
#'   \item{samples}{`sample`, `site`, `plot`, `station`, `quadrat`,
#'     `transect`, `trap`, `library`, `document`, `subject`, `replicate`,
#'     `locality`, alone or followed by `id`, `code`, `name`, `label`
#'     (`site_id`, `SampleName`).}
#'   \item{items}{`item`, `species`, `taxon`, `otu`, `asv`, `word`, `token`,
#'     `term`, `gene`, `feature`, `sp`, alone or followed by `id`, `code`,
#'     `name`, `label`, `symbol`; or `id`, `code`, `name`, `label`, `key`
#'     alone.}
#'   \item{counts}{`count`, `abundance`, `n`, `freq`, `frequency`, `reads`,
#'     `value`, `total`, `individuals`, `number` (and `num_reads`, ...).}
#'   \item{`j`}{`j` or `times`: the counts of a histogram.}
#' }
#'
#' @section Orientation:
#' A wide table is read as `samples` says. When `samples` is not given,
#' the table must say which way it runs, or the reader stops with an error
#' of class `lumaris_error_ambiguous` naming `samples = "rows"` and
#' `samples = "columns"`; it never guesses. It is read by columns when it
#' has a column of item labels or of `j`, when `item` or `sample` names its
#' columns, when it has one column of counts, or when every column name is
#' a sample label (`site_A`, `Plot 3`) or every label of its rows an item
#' (`OTU_1`, `sp0001`, a Latin binomial such as `Abarema.macradenia`). It
#' is read by rows when it has a column of sample names (`site`), when it
#' has one row, or when every column name is an item (as in vegan's `BCI`)
#' or every label of its rows a sample label. Labels that say both are a
#' contradiction, also refused. A first column of distinct whole numbers
#' running like a key (`1001, 1002, ...`), or each above every count of
#' the other columns (taxon codes `9606, 10090, ...`), or of numbers
#' stored as text, is no count sample: unless its name says it holds items
#' (`species_id`, `code`), the reader asks for `item = "<column>"` or
#' `item = NA`. Names never decide alone where the values contradict them:
#' a column named like sample names (`sample`, `site`) that holds counts
#' is a sample, and one that holds distinct numbers is refused unless
#' `samples` says which way the table runs.
#' Row names written out by `write.csv()` (a first column named `""`,
#' `"X"` or `"V1"` holding distinct labels) label the rows.
#'
#' @param x The samples: a matrix, a data frame or a list.
#' @param format `"auto"`, `"wide"`, `"long"` or `"list"`.
#' @param samples `"columns"` or `"rows"`: the orientation of a wide table.
#'   By default it is decided from the table's names, and a table that
#'   does not say which way it runs is refused (see "Orientation" in
#'   [read_samples()]).
#' @param type What the numbers of each sample are. For tables
#'   `"abundances"` (per-item counts), `"histogram"` (numbers of items
#'   seen `j` times) or, in long tables, `"observations"`; by default
#'   `"histogram"` when the item column is named `j` or `times`, `"observations"` for
#'   a long table without a count column, else `"abundances"`. For a
#'   list, any `type` of [as_histogram()] (default `"auto"`).
#'   `"incidence"`: presence in sampling units (see "Incidence data").
#' @param sample,item,count Column names (see "Input formats").
#' @param units Incidence data only: `"rows"` or `"columns"` (the axis of a
#'   wide 0/1 table that holds the units), or the number of units \eqn{T}
#'   of every sample of a list of frequencies.
#' @param unit_column Incidence data only: the column of a long table that
#'   names each row's sampling unit (see "Incidence data").
#' @section Incidence data:
#' With `type = "incidence"` each sample is one community observed in
#' \eqn{T} sampling units (plots, traps, nights, documents...), and its
#' histogram holds the species' incidence frequencies (the number of units
#' each was found in), with \eqn{T} as its attribute `"units"`. A wide 0/1
#' table is one sample, its units its rows or columns (`units`). A long
#' table has one row per occurrence of a species in a unit: a column naming
#' the unit (`unit_column`, which must be given), one naming the species
#' (`item`, found by its name as in other long tables) and, optionally, one
#' naming the sample (`sample`; without one the table is one sample). A
#' species listed twice in one unit is one incidence; with a column of
#' counts (`count`), a row of count 0 is an absence. \eqn{T} is the number
#' of distinct units of the sample, so a long table reads as the wide 0/1
#' table of the same data does. A long table of incidence without
#' `unit_column`, or a `unit_column` with any other type, is refused (class
#' `lumaris_error_ambiguous` and `lumaris_error_value`, naming
#' `unit_column`); a column beside the unit, species and sample columns
#' that is not known as counts is refused naming `count`.
#' @return A named list of `lumaris_histogram` objects, one per sample.
#' @seealso [as_histogram()] for one sample.
#' @examples
#' counts <- read.delim(system.file("extdata", "counts.tsv", package = "lumaris"))
#' h <- read_samples(counts)
#' h$site_A
#'
#' # a site x species matrix, one row per site: its names do not say so
#' m <- matrix(c(5, 0, 2, 1, 1, 3, 0, 7), nrow = 2,
#'             dimnames = list(c("north", "south"), c("oak", "ash", "elm", "yew")))
#' try(read_samples(m))
#' read_samples(m, samples = "rows")
#'
#' # a long table with its own column names
#' read_samples(data.frame(site = c("a", "a", "b"), species = c("oak", "ash", "oak"),
#'                         abundance = c(3, 1, 2)))
#'
#' # a long table of incidence: the plot of each occurrence
#' read_samples(data.frame(plot = c(1, 1, 2, 3, 3), species = c("oak", "ash", "oak", "oak", "elm")),
#'              type = "incidence", unit_column = "plot")
#' @export
read_samples <- function(x, format = c("auto", "wide", "long", "list"),
                         samples = c("columns", "rows"), type = NULL,
                         sample = NULL, item = NULL, count = NULL, units = NULL,
                         unit_column = NULL) {
  read <- read_sample_inputs(x, format, samples, type, sample, item, count,
                             samples_given = !missing(samples), units = units,
                             unit_column = unit_column)
  out <- lapply(names(read$inputs), function(s) {
    input <- read$inputs[[s]]
    withCallingHandlers(sample_histogram(input), lumaris_error = function(e) {
      e$message <- sprintf("sample '%s': %s", s, conditionMessage(e))
      stop(e)
    })
  })
  stats::setNames(out, names(read$inputs))
}

# One sample's histogram; for incidence data the incidence frequencies'
# histogram, with its number of units T as the attribute "units".
sample_histogram <- function(input) {
  if (!identical(input$type, "incidence")) return(as_histogram(input$x, input$type))
  read <- as_incidence(input$x, input$units)
  structure(read$histogram, units = read$units)
}

# The reading of many samples: list(format, type, inputs), `inputs` a
# named list with one list(x, type) per sample, which as_histogram() (and
# lumaris_fit()) reads. Problems of the whole table (a missing or
# unreadable column, a repeated item, a table that does not say which way
# it runs) are errors of the call; problems of one sample's counts (all
# zero, say) surface when it is read.
read_sample_inputs <- function(x, format = "auto", samples = "columns", type = NULL,
                               sample = NULL, item = NULL, count = NULL,
                               samples_given = FALSE, units = NULL, unit_column = NULL) {
  format <- match_choice(format, c("auto", "wide", "long", "list"), "format")
  samples <- match_choice(samples, c("columns", "rows"), "samples")
  format_given <- format != "auto"
  # A column of units makes a data frame a long table of incidence.
  format <- if (!is.null(unit_column) && is.data.frame(x) && !format_given) "long" else
    if (identical(type, "incidence") && !format_given && is_long_incidence(x)) "long" else
    batch_format(x, format, sample, item, count)
  if (!is.null(unit_column)) check_unit_column(unit_column, type, format)
  if (identical(type, "incidence")) {
    return(incidence_inputs(x, format, units, sample, item, count, unit_column, samples_given))
  }
  if (!is.null(units)) {
    lumaris_abort("is the number of sampling units (or their axis) of incidence data; give type = \"incidence\" with it.",
                  "lumaris_error_value", "units")
  }
  if (is.null(type) && format == "wide") refuse_unread_incidence(x)
  if (samples_given && format != "wide") {
    lumaris_abort(sprintf("applies to wide tables only; this input is read as %s.",
                          arg_hint("format", format)),
                  "lumaris_error_value", "samples")
  }
  inputs <- switch(format,
    list = batch_inputs_list(x, batch_type(type, "list")),
    wide = batch_inputs_wide(x, samples, type, sample, item, samples_given, format_given),
    long = batch_inputs_long(x, type, sample, item, count))
  if (length(inputs$inputs) == 0L) lumaris_abort("holds no samples.", "lumaris_error_empty", "x")
  list(format = format, type = inputs$type, inputs = inputs$inputs)
}

# A data frame that no wide 0/1 table can be: two columns of text, or one
# whose labels repeat (a wide table labels each row once).
is_long_incidence <- function(x) {
  if (!is.data.frame(x)) return(FALSE)
  text <- Filter(is_text, as.list(x))
  length(text) >= 2L || length(text) == 1L && anyDuplicated(text[[1]]) > 0L
}

# `unit_column` names the units of a long table of incidence: one column
# name, with type = "incidence", for a table read long. With any other type
# the rows are counts of individuals, whose units a fit does not use.
check_unit_column <- function(unit_column, type, format) {
  if (!is.character(unit_column) || length(unit_column) != 1L || is.na(unit_column)) {
    lumaris_abort("must be one column name: the column naming each row's sampling unit.",
                  "lumaris_error_type", "unit_column")
  }
  if (!identical(type, "incidence")) {
    lumaris_abort(sprintf("names the sampling units of a long table of incidence, but the table is read as %s. Read it as incidence, each species counted once per unit it was found in (%s), or as counts of individuals without %s.",
                          if (is.null(type)) "counts (type is not given)" else arg_hint("type", type),
                          arg_hint("type", "incidence"), arg_ref("unit_column")),
                  "lumaris_error_value", "unit_column")
  }
  if (format %in% c("wide", "list")) {
    lumaris_abort(sprintf("names a column of a long table, one row per occurrence; with %s the units are the rows or columns of a 0/1 table (%s).",
                          arg_hint("format", format), arg_ref("units")),
                  "lumaris_error_value", "unit_column")
  }
}

# Incidence samples of a batch: a wide 0/1 table is one community, one
# incidence sample whose units are its rows or columns (`units`, or what its
# names say); a list holds one incidence sample per element (a table, or
# frequencies with `units = T`); a long table has a column naming each
# row's unit (`unit_column`, R/read_incidence_long.R), its T counted from it.
incidence_inputs <- function(x, format, units, sample = NULL, item = NULL, count = NULL,
                             unit_column = NULL, samples_given = FALSE) {
  if (samples_given && format != "wide") {
    lumaris_abort(sprintf("applies to wide tables only; this input is read as %s.",
                          arg_hint("format", format)),
                  "lumaris_error_value", "samples")
  }
  # A wide table of incidence is one sample: `samples` has no reading there,
  # and is refused rather than ignored where `units` may have been meant.
  if (samples_given) {
    lumaris_abort(sprintf("orients a table of many samples; with %s a wide 0/1 table is one sample, whose units are its rows or its columns (%s or %s).",
                          arg_hint("type", "incidence"), arg_hint("units", "rows"),
                          arg_hint("units", "columns")),
                  "lumaris_error_value", "samples")
  }
  if (format == "long") {
    if (!is.null(units)) {
      lumaris_abort(sprintf("is the axis or number of the units of a wide table or a list; a long table's units are counted from its column of units (%s).",
                            arg_ref("unit_column")), "lumaris_error_value", "units")
    }
    return(incidence_inputs_long(x, sample, item, count, unit_column))
  }
  if (format == "list") {
    if (!is.list(x) || is.data.frame(x)) {
      lumaris_abort(sprintf("must be a list of samples for %s, not %s.", arg_hint("format", "list"),
                            describe(x)), "lumaris_error_type", "x")
    }
    names(x) <- batch_names(names(x), length(x))
    return(list(type = "incidence",
                inputs = lapply(x, function(v) list(x = v, type = "incidence", units = units))))
  }
  if (!is.data.frame(x) && !is.matrix(x)) {
    lumaris_abort(sprintf("must be a 0/1 table of species and units, not %s.", describe(x)),
                  "lumaris_error_type", "x")
  }
  # The table is read here, so that one that does not say which way it runs
  # is refused by the call, not recorded as its one sample's failure.
  read <- as_incidence(x, units)
  list(type = "incidence",
       inputs = list(sample_1 = list(x = read$histogram, type = "incidence", units = read$units)))
}

# What lumaris_fit() gets for one sample: the reader's input as it is.
batch_sample_input <- function(input, type) input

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
    lumaris_abort(sprintf("must be a list of samples for %s, not %s.", arg_hint("format", "list"),
                          describe(x)), "lumaris_error_type", "x")
  }
  names(x) <- batch_names(names(x), length(x))
  list(type = type, inputs = lapply(x, function(v) list(x = v, type = type)))
}

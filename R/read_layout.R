# The layout of a table of many samples, decided from its names and its
# content, for read_samples(), lumaris_fit_batch() and the command line:
#
#   - long or wide: a long table has a column naming the sample of each row
#     and a column of counts (or only a sample and an item column, one row
#     per observation);
#   - in a wide table, the column that labels the rows (item labels, the
#     counts j, sample names, or row names written out as a column) and
#     which way the table runs: one column per sample or one row per sample.
#
# Names decide by their words, compared case-insensitively on the tokens of
# a name ("SpeciesID", "species_id" and "#OTU ID" are an item word and a
# key word). Where neither the names nor the shape decide, the reader stops
# with an error of class lumaris_error_ambiguous naming the readings and
# the argument that picks one: a guess is never taken for a reading.

# Words whose column names the samples of a long table or the sample names
# of a wide one ("site", "SiteID", "sample_name").
SAMPLE_WORDS <- c("sample", "samples", "site", "sites", "plot", "plots", "station", "quadrat",
                  "transect", "trap", "library", "document", "doc", "subject", "replicate",
                  "locality")

# Words whose column holds item labels ("species", "OTU_ID", "gene_symbol").
ITEM_WORDS <- c("item", "items", "species", "taxon", "taxa", "otu", "asv", "word", "token",
                "term", "gene", "feature", "sp", "spp")

# Words that follow a sample or item word in the name of a label column, or
# (the first five) make one alone ("id", "code").
KEY_WORDS <- c("id", "code", "name", "label", "key", "symbol", "no", "nr", "names", "labels")
KEY_ALONE <- KEY_WORDS[1:5]

# Words of a column of counts ("count", "abundance", "num_reads").
COUNT_WORDS <- c("count", "counts", "abundance", "abundances", "abund", "n", "freq",
                 "frequency", "reads", "value", "values", "total", "individuals", "num", "number")

# Names of the column of the counts j of a histogram.
J_WORDS <- c("j", "times")

# The single names of label columns, for code that compares one name as it
# is (the file reader's header check); the readers here use column_roles().
ITEM_COLUMNS <- c(ITEM_WORDS, KEY_ALONE)
J_COLUMNS <- J_WORDS
SAMPLE_NAME_COLUMNS <- SAMPLE_WORDS

# Names that readers give a first column whose header cell was empty, as
# write.csv() writes row names: read.csv() "X", fread() "V1", readr
# "...1", pandas "Unnamed: 0".
ROW_NAME_COLUMNS <- c("", "X", "V1", "...1", "Unnamed: 0", "row.names", "rownames")

# A first column of distinct whole numbers that increase runs like a key,
# no count sample: a run without gaps of at least KEY_MIN_ROWS numbers
# (1, 2, 3; 1001, 1002, ...), or any increasing run of at least
# KEY_MIN_SPARSE (counts sorted by size repeat; keys do not).
KEY_MIN_ROWS <- 3L
KEY_MIN_SPARSE <- 20L

# The lower-case words of each name: split at case changes
# ("SpeciesID"), between letters and digits ("OTU12") and at anything else.
name_tokens <- function(name) {
  s <- gsub("([a-z])([A-Z])", "\\1 \\2", name)
  s <- gsub("([A-Za-z])([0-9])", "\\1 \\2", s)
  s <- gsub("([0-9])([A-Za-z])", "\\1 \\2", s)
  lapply(strsplit(tolower(s), "[^a-z0-9]+"), function(t) t[nzchar(t)])
}

# The role each column name says: "j", "item", "sample", "count" or NA.
column_roles <- function(nm) {
  if (length(nm) == 0L) return(character(0))
  nm[is.na(nm)] <- ""
  vapply(name_tokens(nm), function(t) {
    if (length(t) == 0L) return(NA_character_)
    rest_keys <- all(t[-1] %in% KEY_WORDS)
    if (length(t) == 1L && t %in% J_WORDS) return("j")
    if (t[1] %in% ITEM_WORDS && rest_keys || length(t) == 1L && t %in% KEY_ALONE) return("item")
    if (t[1] %in% SAMPLE_WORDS && rest_keys) return("sample")
    if (all(t %in% COUNT_WORDS)) return("count")
    NA_character_
  }, "")
}

# What a set of labels (column names, row names, a label column) looks like:
# "sample" when every one is a sample word with a label ("site_A", "Plot 3"),
# "item" when every one is an item word with a label ("OTU_12", "sp0001")
# or a Latin binomial ("Abarema.macradenia", "Poa pratensis"), else NA.
label_kind <- function(labels) {
  labels <- as.character(labels)
  if (length(labels) < 2L || anyNA(labels)) return(NA_character_)
  is_kind <- list(
    sample = function(l) tagged_with(l, SAMPLE_WORDS),
    item = function(l) tagged_with(l, ITEM_WORDS) | grepl(BINOMIAL, l))
  for (kind in names(is_kind)) {
    # the first labels settle most tables before all are split into words
    if (all(is_kind[[kind]](utils::head(labels, 100L))) && all(is_kind[[kind]](labels))) return(kind)
  }
  NA_character_
}

# A Latin binomial as species names are written in column names:
# "Abarema.macradenia", "Poa_pratensis", "Carex flava var. alpina".
BINOMIAL <- "^[A-Z][a-z]+[._ ][a-z]+([._ -][A-Za-z0-9.]+)*$"

# Labels made of one of `words` and a label of their own ("site_A").
tagged_with <- function(labels, words) {
  t <- name_tokens(labels)
  lengths(t) >= 2L & vapply(t, function(v) v[1] %in% words, NA)
}

# Whole numbers that run like a key (see KEY_MIN_ROWS).
is_key_like <- function(v) {
  if (!is.numeric(v) || length(v) < KEY_MIN_ROWS || anyNA(v) || any(!is.finite(v))) return(FALSE)
  if (any(v != trunc(v)) || is.unsorted(v, strictly = TRUE)) return(FALSE)
  length(v) >= KEY_MIN_SPARSE || v[length(v)] - v[1] + 1 == length(v)
}

# Whole numbers that label the rows as codes do, in any order: a key run
# (is_key_like()), or distinct whole numbers each above every count of the
# other columns (taxon codes 9606, 10090, ... beside counts of a few
# hundred). Counts of a sample are neither: they repeat (singletons) and
# share the range of the other samples' counts.
is_code_like <- function(v, others) {
  if (is_key_like(v)) return(TRUE)
  if (!is.numeric(v) || length(v) < KEY_MIN_ROWS || anyNA(v) || any(!is.finite(v))) return(FALSE)
  if (any(v != trunc(v)) || anyDuplicated(v)) return(FALSE)
  counts <- Filter(function(o) is.numeric(o) && !all(is.na(o)), others)
  if (length(counts) == 0L) return(FALSE)
  top <- max(vapply(counts, function(o) max(o, na.rm = TRUE), 0))
  min(v) > top
}

# A column named like sample names holds them when it holds text or codes;
# a column of counts named "sample" or "site_total" is a sample.
holds_sample_names <- function(v, others) is_text(v) || is_code_like(v, others)

quote_names <- function(x, max = 4L) {
  shown <- paste0("'", utils::head(x, max), "'", collapse = ", ")
  if (length(x) > max) paste0(shown, ", ...") else shown
}

# ---------------------------------------------------------------------------
# Long or wide
# ---------------------------------------------------------------------------

# The columns of a long table: the given ones, else those whose names say
# their role (each a character vector, empty when none).
long_candidates <- function(x, sample = NULL, item = NULL, count = NULL) {
  nm <- names(x)
  roles <- column_roles(nm)
  given <- function(value, found) {
    if (!is.null(value)) return(if (length(value) == 1L && !is.na(value)) value else character(0))
    found
  }
  # Beside a column of j, a column of numbers named like items holds the
  # number of items seen j times: (sample, j, items) is a long histogram.
  j <- nm[roles %in% "j"]
  numeric_items <- nm[roles %in% "item" & vapply(x, is.numeric, NA)]
  list(sample = given(sample, nm[roles %in% "sample"]),
       item = given(item, if (length(j)) j else nm[roles %in% "item"]),
       count = given(count, c(nm[roles %in% "count"], if (length(j)) numeric_items)))
}

# The format of `x` for format = "auto": "list" for a list, "long" for a
# data frame with a sample column and a count column (or only a sample and
# an item column), else "wide".
batch_format <- function(x, format, sample, item, count) {
  if (format != "auto") return(format)
  if (is.list(x) && !is.data.frame(x)) return("list")
  if (!is.data.frame(x)) return("wide")
  if (length(sample) > 1L) return("wide")
  cols <- long_candidates(x, sample, item, count)
  s <- intersect(cols$sample, names(x))
  if (length(s) != 1L) return("wide")
  if (length(intersect(cols$count, names(x))) ||
      length(cols$item) == 1L && setequal(names(x), c(s, cols$item))) {
    return("long")
  }
  "wide"
}

# One column of a long table for its role: the one given or the only one
# whose name says the role; NULL when there is none.
long_column <- function(x, candidates, arg, given) {
  if (!is.null(given)) {
    if (length(given) == 1L && is.na(given)) return(NULL)
    batch_check_columns(x, given, arg, single = TRUE)
    return(given)
  }
  if (length(candidates) > 1L) {
    lumaris_abort(sprintf("cannot be told: the columns %s all may hold it; say which with %s.",
                          quote_names(candidates), arg_hint(arg, candidates)),
                  "lumaris_error_ambiguous", arg)
  }
  if (length(candidates)) candidates else NULL
}

# The advice that names the count column of a long table: the column that
# is neither the sample's nor the item's when there is one, else a stand-in.
count_hint <- function(nm, taken) {
  rest <- setdiff(nm, taken)
  arg_hint("count", if (length(rest) == 1L) rest else "COLUMN")
}

# ---------------------------------------------------------------------------
# Wide tables: the label column and the orientation
# ---------------------------------------------------------------------------

# The column that labels the rows of a wide table: list(name, role) with
# role "item", "j", "sample" (sample names: one row per sample),
# "rownames" (row names written as a column) or "unknown" (a first column of
# text that does not say what it labels); NULL when no column labels the
# rows (item = NA, or every column holds counts).
wide_label_column <- function(x, item, sample = NULL, refuse = TRUE, samples = NULL,
                              format_given = FALSE) {
  if (length(item) == 1L && is.na(item)) return(NULL)
  nm <- names(x)
  nm[is.na(nm)] <- ""
  found <- function(name, role) list(name = name, role = role, index = match(name, nm))
  if (!is.null(item)) {
    batch_check_columns(x, item, "item", single = TRUE)
    return(found(item, if (column_roles(item) %in% "j") "j" else "item"))
  }
  roles <- column_roles(nm)
  j <- nm[roles %in% "j"]
  items <- nm[roles %in% "item"]
  if (length(j) == 1L) return(found(j, "j"))
  keys <- c(j, items)
  if (length(keys) > 1L) {
    lumaris_abort(sprintf("has several columns that may hold item labels (%s); say which with %s.",
                          quote_names(keys), arg_hint("item", keys)),
                  "lumaris_error_ambiguous", "item")
  }
  # A column named like sample names is one only when its values can be
  # names: a column of counts named "sample" is a sample, whatever its name.
  samples_named <- nm[roles %in% "sample"]
  others <- function(name) x[setdiff(seq_along(x), match(name, nm))]
  names_like <- vapply(samples_named, function(s) holds_sample_names(x[[s]], others(s)), NA)
  if (length(items)) {
    # Beside an item column, one row per item: sample-named columns of
    # counts are samples. Sample names beside it make a long table, whose
    # count column is not known by its name; with format = "wide" given,
    # every other column is a sample (and must hold counts).
    labels_repeat <- anyDuplicated(x[[items]]) > 0L
    long_like <- samples_named[names_like | labels_repeat]
    if (!format_given && length(long_like)) {
      lumaris_abort(sprintf("has a column of sample names ('%s') and one of item labels ('%s'), as a long table has, but no column of counts is known by its name (count, abundance, n, freq, reads, ...); say which it is with %s.",
                            long_like[1], items, count_hint(nm, c(long_like[1], items))),
                    "lumaris_error_ambiguous", "count")
    }
    return(found(items, "item"))
  }
  if (identical(samples, "columns")) {
    # Read by columns, a sample-named column of numbers is a sample; one of
    # text labels the rows.
    samples_named <- samples_named[vapply(samples_named, function(s) is_text(x[[s]]), NA)]
  } else if (!identical(samples, "rows")) {
    counts_named <- samples_named[!names_like]
    distinct <- vapply(counts_named, function(s) {
      v <- x[[s]]
      !anyNA(v) && !anyDuplicated(v)
    }, NA)
    if (any(distinct)) {
      s <- counts_named[distinct][1]
      lumaris_abort(sprintf("has a column '%s' named like sample names but holding distinct numbers: they are the names of its rows, one row per sample (%s), or the counts of a sample, one column per sample (%s).",
                            s, arg_hint("samples", "rows"), arg_hint("samples", "columns")),
                    "lumaris_error_ambiguous", "samples")
    }
    samples_named <- samples_named[names_like]
  }
  if (length(samples_named) > 1L) {
    lumaris_abort(sprintf("has several columns that may hold sample names (%s); with one row per sample the sample names are one column, and %s reads the table the other way.",
                          quote_names(samples_named), arg_hint("samples", "columns")),
                  "lumaris_error_ambiguous", "samples")
  }
  if (length(samples_named)) return(found(samples_named, "sample"))
  if (ncol(x) < 2L) return(NULL)
  first <- x[[1]]
  first_name <- nm[1]
  if (first_name %in% ROW_NAME_COLUMNS &&
      !nm[2] %in% c(ROW_NAME_COLUMNS, "V2", "X.1", "...2", "Unnamed: 1") &&
      (is_text(first) || is.numeric(first)) && !anyNA(first) && !anyDuplicated(first)) {
    return(found(first_name, "rownames"))
  }
  if (is_text(first)) {
    if (!all_numbers(first) || !refuse) return(found(first_name, "unknown"))
    lumaris_abort(sprintf("has a first column '%s' of numbers stored as text. It can be read as item labels (%s) or as the counts of a sample (%s).",
                          first_name, arg_hint("item", first_name), arg_hint("item", NA)),
                  "lumaris_error_ambiguous", "item")
  }
  # A column named as counts or as a sample ("site_A"), or selected as a
  # sample, is a sample whatever its numbers.
  if (is_code_like(first, x[-1]) && is.na(column_roles(first_name)) &&
      !tagged_with(first_name, SAMPLE_WORDS) && !first_name %in% sample) {
    if (!refuse) return(found(first_name, "rownames"))
    lumaris_abort(sprintf("has a first column %s of distinct whole numbers that look like codes (%s to %s), not like the counts of a sample. Say which it is: item codes (%s) or a sample (%s).",
                          if (nzchar(first_name)) sprintf("'%s'", first_name) else "without a name",
                          format_count(min(first)), format_count(max(first)),
                          if (nzchar(first_name)) arg_hint("item", first_name) else "name the column",
                          arg_hint("item", NA)),
                  "lumaris_error_ambiguous", "item")
  }
  NULL
}

# The labels of the rows of a wide table other than a label column: its
# row names, when they were given (not 1, 2, ...).
given_row_names <- function(x) {
  r <- attr(x, "row.names")
  if (is.character(r)) r else NULL
}

# Which way a wide table runs when `samples` is not given: "columns" or
# "rows", decided by the label column, the arguments, the names of the
# columns and rows, or the shape; else an error naming `samples`.
wide_orientation <- function(x, label, sample, item, type) {
  if (!is.null(label) && label$role %in% c("item", "j")) return("columns")
  if (!is.null(label) && label$role == "sample") return("rows")
  if (length(item) == 1L && is.na(item)) return("columns")
  at <- setdiff(seq_along(x), label$index)
  values <- names(x)[at]
  if (!is.null(sample) && is.character(sample)) {
    return(if (all(sample %in% values)) "columns" else "rows")
  }
  if (length(values) <= 1L) return("columns")
  if (nrow(x) == 1L) return("rows")
  # Read by rows, the column names of a histogram are its counts j: names
  # that are not whole numbers leave only the reading by columns.
  if (identical(type, "histogram") && !all(grepl("^[0-9]+$", trimws(values)))) return("columns")
  # What the labels of the columns and of the rows say, each on its own.
  row_labels <- if (!is.null(label)) x[[label$index]] else given_row_names(x)
  columns_are <- c(sample = "columns", item = "rows")
  rows_are <- c(sample = "rows", item = "columns")
  votes <- unique(stats::na.omit(c(
    columns_are[label_kind(values)],
    if (!is.null(row_labels)) rows_are[label_kind(row_labels)],
    if (all(column_roles(values) %in% "count")) "columns")))
  if (length(votes) == 1L) return(votes[[1]])
  # Nothing decides: the counts are checked first, so that a bad value is
  # reported as such rather than as a question of orientation.
  for (k in at) column_counts(x[[k]], names(x)[k])
  what <- if (length(votes) == 2L) {
    sprintf("its column names (%s) and the labels of its rows (%s) contradict each other",
            quote_names(values, 3L), quote_names(row_labels, 3L))
  } else if (!is.null(label)) {
    sprintf("its first column '%s' labels the rows, but neither its name nor its values say whether they are items (%s) or samples",
            label$name, arg_hint("item", label$name))
  } else {
    "nothing in its names says whether the samples are its rows or its columns"
  }
  lumaris_abort(sprintf("the table does not say which way it runs: it has %d rows and %d columns of counts, and %s. Read it with one column per sample and one row per item (%s), or with one row per sample and one column per item, as a community matrix has one row per site (%s).",
                        nrow(x), length(values), what, arg_hint("samples", "columns"),
                        arg_hint("samples", "rows")),
                "lumaris_error_ambiguous", "samples")
}

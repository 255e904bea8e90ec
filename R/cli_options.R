# The command line's options, parsed by optparse, and their conversion to
# typed settings. Every problem here is a usage error (exit status 2).

cli_usage_error <- function(message) cli_output_error(message, status = 2L)

# Exit status when some or all samples have no estimate.
EXIT_NO_ESTIMATE <- 3L
# Exit status when interrupted (SIGINT, Ctrl-C): 128 + the signal's number,
# as a shell reports a process that the signal ended (SIGTERM: 143).
EXIT_INTERRUPTED <- 130L

# Built once per session: each optparse option is an S4 object, whose
# construction and validation cost more than parsing the arguments.
cli_option_list <- function() {
  if (is.null(cli_state$option_list)) cli_state$option_list <- cli_make_option_list()
  cli_state$option_list
}

cli_make_option_list <- function() {
  opt <- function(flags, default = NULL, help, metavar = NULL, flag = FALSE) {
    if (flag) {
      optparse::make_option(flags, action = "store_true", default = FALSE, help = help)
    } else {
      optparse::make_option(flags, type = "character", default = default, metavar = metavar,
                            help = paste0(help, if (!is.null(default) && nzchar(default))
                              sprintf(" Default: %s.", default)))
    }
  }
  list(
    opt(c("-f", "--format"), "auto", metavar = "FORMAT",
        "Layout of FILE: 'wide' (one column per sample, or one row per sample with --samples rows), 'long' (one row per sample and item: sample, item and count columns, or sample and item columns with one row per observation) or 'auto' (long when it has a sample column (sample, site, plot, station, ...) and a count column (count, abundance, n, freq, reads, ...), or only sample and item columns)."),
    opt("--samples", "", metavar = "WHERE",
        "Wide format: 'columns' (one column per sample, one row per item) or 'rows' (one row per sample, as in a site x species community matrix; sample names in a first text column). Default: the way the table's names say it runs; a table whose names do not say is refused."),
    opt(c("-t", "--type"), "", metavar = "TYPE",
        "What the numbers are: 'abundances' (how often each item was seen), 'histogram' (the item column holds j; the value is the number of items seen exactly j times), 'observations' (long format without counts: one row per observed item) or 'incidence' (a wide 0/1 table of one community, each row or column a sampling unit, see --units; or a long table, one row per occurrence of a species in a sampling unit, see --unit-column; sizes and multiples are then numbers of units). A table of 0/1 alone needs --type incidence or --type abundances. Default: 'histogram' when the item column is named j or times, 'observations' for a long file without a count column, else 'abundances'."),
    opt("--units", "", metavar = "WHERE",
        "--type incidence only: 'rows' (each row a sampling unit, species in columns) or 'columns' (each column a unit, species in rows). Default: the way the table's names say it runs; a table whose names do not say is refused."),
    opt("--unit-column", "", metavar = "COLUMN",
        "--type incidence, long format: the column naming each row's sampling unit (plot, trap, night, document, ...). Each row is one occurrence of the species (--item) in that unit, in the sample that --sample names (without a sample column the file is one sample); a species listed twice in one unit is one incidence, a row whose --count is 0 an absence, and T is the number of distinct units of each sample. Required for a long file with --type incidence."),
    opt("--order", "0", metavar = "LIST",
        "Comma-separated orders of diversity, each 0 (distinct count), 1 (exp Shannon) or 2 (inverse Simpson); other than 0 alone, the predictions (or comparisons) gain an 'order' column, one row per sample, order and target, and the compare --png figure one row of panels per order."),
    opt(c("-s", "--sample"), "", metavar = "COLUMN",
        "Long format: the column naming the sample (default: the one named sample, site, plot, station, ...). Wide format: comma-separated names of the samples to fit (default: all)."),
    opt(c("-i", "--item"), "", metavar = "COLUMN",
        "The item column (for --type histogram it holds j). By default the one named item, species, taxon, otu, word, id, species_id, j, ..., or a first column of text."),
    opt("--no-item", flag = TRUE, help = "Wide format: there is no item column; every column is a sample."),
    opt(c("-c", "--count"), "", metavar = "COLUMN", "Long format: the column holding the counts (default: the one named count, abundance, n, freq, reads, ...)."),
    opt("--sep", "auto", metavar = "CHAR",
        "Field separator: any single character, or 'tab', 'comma', 'semicolon', 'space', or 'auto' (the first of tab, comma, semicolon and '|' in the header line)."),
    opt("--comment", "", metavar = "CHAR", "Skip lines that begin with this character (e.g. '#'). The last such line before the first other line is the header when that line reads as data (numbers, after a first field naming no label column) and the comment line has as many fields, as in a table exported from a BIOM file ('#OTU ID<tab>S1<tab>S2')."),
    opt("--encoding", "UTF-8", metavar = "ENC",
        "Encoding of FILE, e.g. latin1 or windows-1252 (any encoding iconv knows that keeps ASCII as it is); the text is converted to UTF-8."),
    opt("--max-line-length", "1048576", metavar = "BYTES",
        "Refuse lines longer than this, so that memory stays bounded whatever the file holds. A raised limit costs up to about 4 bytes per byte of the longest line, and a line of many fields about 330 bytes per field, each a column (a 20 MB header naming 2.3 million columns: 0.8 GB)."),
    opt("--max-input-size", format(MAX_INPUT_BYTES, scientific = FALSE), metavar = "BYTES",
        "Refuse input of more text than this (gzip data counted as it expands, so a small file that expands to gigabytes is refused as it streams); the table takes about as much memory again."),
    opt(c("-m", "--multiples"), "2,5,10,20,50,100", metavar = "LIST",
        "Comma-separated multiples of each sample's observed size to predict at (each at least 0; below 1 a subsample, whose distinct count is the exact rarefaction)."),
    opt(c("-n", "--sizes"), "", metavar = "LIST",
        "Comma-separated target sample sizes, used instead of --multiples. A size below a sample's own gives the exact rarefaction (the expected distinct count of a random subsample of that size). With compare: the common sizes (default: the smallest of the doubled sample sizes)."),
    opt("--coverage", flag = TRUE,
        help = "Add a 'coverage' column: the estimated sample coverage at each target size (exact below the sample's size, Chao and Jost's estimate at it, the coverage of the fitted curve above it)."),
    opt("--at", "both", metavar = "BASE",
        "compare only: 'size' (at equal sample sizes), 'coverage' (at equal sample coverages) or 'both'."),
    opt("--coverages", "", metavar = "LIST",
        "compare only: comma-separated common coverages, each strictly between 0 and 1 (default: the smallest of the samples' coverages at twice their sizes)."),
    opt(c("-b", "--bootstrap"), "200", metavar = "N",
        "Bootstrap resamples per sample, which check each fit and give the 'lower' and 'upper' columns; 0 for the single fits alone, without a band."),
    opt("--level", "0.95", metavar = "X", "Level of the interval, between 0 and 1."),
    opt("--interval", "confidence", metavar = "KIND",
        "The interval in 'lower' and 'upper': 'confidence' (for the population's expected distinct count at each size) or 'prediction' (for the count the sample, extended to each size, will show)."),
    opt("--seed", "", metavar = "N", "Random seed (default: one derived from each sample's data); the result does not depend on --cores."),
    opt(c("-j", "--cores"), "1", metavar = "N", "Fit this many samples at a time."),
    opt("--diagonal", "-1", metavar = "N",
        "Diagonal of the Pade table searched first (0 on it, positive above, negative below)."),
    opt("--max-degree", "", metavar = "N",
        "Largest degree tried (default: 100, each histogram extended with zero counts above its largest one)."),
    opt("--method", "histogram", metavar = "METHOD", "Series to search: 'histogram' or 'powerseries'."),
    opt("--no-fallback", flag = TRUE, help = "Do not try further settings when the requested ones give no acceptable curve."),
    opt(c("-F", "--output-format"), "tsv", metavar = "FORMAT",
        "Format of the predictions (or comparisons) and of the --status table: 'tsv', 'csv' or 'json' (see JSON below)."),
    opt(c("-o", "--output"), "", metavar = "FILE",
        "Write the predictions (or comparisons) to FILE instead of standard output ('-': standard output). See OUTPUT FILES below."),
    opt(c("-p", "--png"), "", metavar = "FILE", "Also draw the curves of all samples into this PNG file; with compare, the comparison: each sample's curve against sample size and against coverage, the compared values marked. A batch too large for one readable page is drawn on several, FILE-1.png, FILE-2.png, ..."),
    opt("--width", "", metavar = "PX", "Width of each --png page in pixels, at least 200. Default: chosen from the number of samples (compare: 1400)."),
    opt("--height", "", metavar = "PX", "Height of each --png page in pixels, at least 200. Default: chosen from the number of samples (compare: 700)."),
    opt("--layout", "auto", metavar = "LAYOUT", "How --png draws the samples (not with compare): 'facets' (a panel each, each on its own scale), 'labels' (one panel, each curve named at its end) or 'auto' (labels up to 8 samples)."),
    opt("--status", "", metavar = "FILE", "Also write the per-sample status table to this file, in --output-format."),
    opt(c("-q", "--quiet"), flag = TRUE, help = "Do not print notes about samples without an estimate on standard error."),
    opt("--version", flag = TRUE, help = "Print the version and exit."),
    opt(c("-h", "--help"), flag = TRUE, help = "Print this help and exit.")
  )
}

cli_parser <- function() {
  optparse::OptionParser(
    usage = "%prog [OPTIONS] FILE\n       %prog compare [OPTIONS] FILE", prog = "lumaris",
    add_help_option = FALSE, option_list = cli_option_list(),
    description = paste(
      "Predicts how many distinct items smaller and larger samples would show, for every sample",
      "in FILE, and writes the predictions, one row per sample and target: sample, sample_size,",
      "observed_distinct, multiple, target_size, estimate, lower, upper (without the band when",
      "--bootstrap is 0), coverage (with --coverage).",
      "\n\n'lumaris compare' puts the samples on a common footing instead: each at the same sample",
      "size (--sizes) and at the same sample coverage (--coverages), one row per sample and",
      "standard: sample, base ('size' or 'coverage'), level (the common size or coverage),",
      "sample_size (the size the sample is read at), coverage, method ('interpolated',",
      "'observed' or 'extrapolated'), estimate, lower, upper (when every sample has bootstrap",
      "resamples).",
      "\n\nFILE is a delimited text file with a header line naming its columns, plain or",
      "gzip-compressed (detected from its content), or '-' for standard input. (A file named",
      "'compare' is given as ./compare.)"),
    epilogue = paste0(paste(
      "JSON (--output-format json): an array with one record per sample, one record per line.",
      "A record holds the sample's status-table columns (sample, status, sample_size,",
      "observed_distinct, diagonal, max_degree, degree, method, resampled_share, seed, message, warning)",
      "and 'predictions', an array of objects with the columns of its rows (multiple,",
      "target_size, estimate, lower, upper, coverage, as asked for); with compare,",
      "'comparisons' instead, with base, level, sample_size, coverage, method, estimate, lower,",
      "upper. A missing value is null, and so is a number that is not finite (an infinite",
      "target size, as --multiples 1e308 gives; TSV and CSV write Inf). The numbers are those of the TSV, digit for digit; the",
      "--status file in JSON is the same array without 'predictions'.",
      "\n\nOUTPUT FILES (--output, --status, --png) are made once the run has succeeded",
      "(status 0 or 3), so a failing run leaves existing files as they were. A regular file (or",
      "a path where nothing is) is written to a hidden temporary file beside it, which then",
      "replaces it; a symbolic link is followed, and the file it points to is replaced (or",
      "created) while the link is kept. A FIFO or character device (/dev/null, a terminal) is",
      "written as it is, and /dev/stdout, /dev/stderr or /dev/fd/N write to that open",
      "descriptor. A directory, block device or socket is refused, and so are two outputs that",
      "would land in the same file, an output that is the input file (by any path, symbolic or",
      "hard link), and a file with other hard links, which replacing would split (status 2, before",
      "anything is read). A replaced file keeps its permissions. Every write, and the final flush and close, is",
      "checked: an output that cannot be written in full (a full disk, a closed pipe) is an",
      "error, status 1.",
      "\n\nExit status: 0 when every sample has an estimate; 3 when some or all samples have none",
      "(each is noted on standard error and in --status); 1 for unreadable or malformed input,",
      "or an output that could not be written; 2 for bad options; 130 when interrupted",
      "(SIGINT, Ctrl-C) and 143 when terminated (SIGTERM): output files are then left as they",
      "were and the temporary files are removed."),
      "\n\nExamples:",
      "\n  lumaris --bootstrap 100 --seed 1 --png curves.png counts.tsv > predictions.tsv",
      "\n  lumaris --sizes 100,1000 --coverage --output-format json counts.tsv",
      "\n  lumaris compare --at coverage --coverages 0.9,0.95 counts.tsv\n"))
}

cli_help <- function() utils::capture.output(optparse::print_help(cli_parser()))

# The names of the options that take a value, as written on the command line.
cli_value_flags <- function() {
  o <- cli_option_list()
  takes <- vapply(o, function(x) x@action == "store", NA)
  unlist(lapply(o[takes], function(x) c(x@long_flag, x@short_flag)))
}

# Parses the arguments into list(options, file). Before optparse sees
# them: "--" ends the options, and a value that begins with "-" (as in
# --diagonal -2) is joined to its option.
cli_parse <- function(args) {
  if (!is.character(args)) cli_usage_error("the arguments must be text")
  args <- as.character(args)
  mode <- "predict"
  if (length(args) && identical(args[1], "compare")) {
    mode <- "compare"
    args <- args[-1]
  }
  files <- character(0)
  end <- match("--", args)
  if (!is.na(end)) {
    files <- args[seq_along(args) > end]
    args <- args[seq_len(end - 1L)]
  }
  takes <- setdiff(cli_value_flags(), NA)
  k <- 1L
  joined <- character(0)
  while (k <= length(args)) {
    a <- args[k]
    if (a %in% takes && k < length(args) && grepl("^-", args[k + 1L]) && args[k + 1L] != "-") {
      joined <- c(joined, paste0(if (startsWith(a, "--")) a else long_of(a), "=",
                                 args[k + 1L]))
      k <- k + 2L
    } else {
      joined <- c(joined, a)
      k <- k + 1L
    }
  }
  parsed <- tryCatch(
    optparse::parse_args(cli_parser(), joined, positional_arguments = TRUE,
                           print_help_and_exit = FALSE),
    error = function(e) {
      msg <- sub("^Error in [^:]*: *", "", one_line(conditionMessage(e)))
      cli_usage_error(sprintf("%s (see lumaris --help)", msg))
    })
  opts <- parsed$options
  files <- c(parsed$args, files)
  if (!opts$help && !opts$version) {
    if (length(files) == 0L) cli_usage_error("no input FILE given (use '-' for standard input; see lumaris --help)")
    if (length(files) > 1L) {
      cli_usage_error(sprintf("one input FILE expected, got %d: %s", length(files),
                              paste(files, collapse = " ")))
    }
  }
  opts$file <- if (length(files)) files else NA_character_
  opts$mode <- mode
  opts$given <- cli_given_flags(args)
  opts
}

# The long names of the options written in `args` (short ones mapped).
cli_given_flags <- function(args) {
  long <- sub("=.*$", "", args[startsWith(args, "--")])
  short <- args[grepl("^-[^-]$", args)]
  unique(c(long, vapply(short, long_of, "", USE.NAMES = FALSE)))
}

long_of <- function(short) {
  for (o in cli_option_list()) if (identical(o@short_flag, short)) return(o@long_flag)
  short
}

cli_choice <- function(value, option, choices) {
  if (!value %in% choices) {
    cli_usage_error(sprintf("--%s must be one of %s, not '%s'", option,
                            paste0("'", choices, "'", collapse = ", "), value))
  }
  value
}

# A comma-separated list of numbers (empty string: NULL).
cli_numbers <- function(value, option, whole = FALSE, lower = -Inf, single = FALSE,
                        largest = .Machine$integer.max) {
  if (value == "") return(NULL)
  parts <- trimws(strsplit(value, ",", fixed = TRUE)[[1]])
  x <- suppressWarnings(as.numeric(parts))
  bad <- is.na(x) | !is.finite(x) | (whole & x != round(x)) | x < lower |
    (whole & abs(x) > largest)
  what <- paste0(if (whole) "whole number" else "number",
                 if (lower > -Inf) sprintf(" of at least %s", format(lower)))
  if (length(parts) == 0L || any(bad)) {
    cli_usage_error(sprintf("--%s: '%s' is not a %s", option,
                            if (length(parts)) parts[which(bad)[1]] else value, what))
  }
  if (single && length(x) != 1L) cli_usage_error(sprintf("--%s takes one value, not '%s'", option, value))
  x
}

# A page size in pixels ("": chosen from the number of samples).
cli_pixels <- function(value, option) {
  if (value == "") return(NULL)
  x <- cli_numbers(value, option, whole = TRUE, lower = PNG_SMALLEST, single = TRUE)
  as.integer(x)
}

cli_char <- function(value, option, names = character(0)) {
  if (value %in% names(names)) return(names[[value]])
  if (nchar(value, type = "chars") != 1L) {
    cli_usage_error(sprintf("--%s must be a single character%s, not '%s'", option,
                            if (length(names)) paste0(" or one of ", paste0("'", names(names), "'", collapse = ", ")) else "",
                            value))
  }
  value
}

# Option strings -> typed settings; every problem is a usage error.
cli_settings <- function(opts, args) {
  level <- cli_numbers(opts$level, "level", single = TRUE)
  if (level <= 0 || level >= 1) cli_usage_error(sprintf("--level must lie between 0 and 1, not '%s'", opts$level))
  type <- opts$type
  if (type == "counts") type <- "abundances"  # the older name on the command line
  if (type != "") cli_choice(type, "type", c("abundances", "histogram", "observations", "incidence"))
  if (opts$units != "" && type != "incidence") cli_usage_error("--units applies to --type incidence only")
  if (opts$`unit-column` != "" && opts$units != "") {
    cli_usage_error("--units (the axis of a wide 0/1 table) and --unit-column (the units column of a long table) exclude each other")
  }
  order <- cli_numbers(opts$order, "order", whole = TRUE, lower = 0)
  if (any(order > 2) || anyDuplicated(order) || !length(order)) {
    cli_usage_error(sprintf("--order: '%s' is not a list of distinct orders 0, 1, 2", opts$order))
  }
  if (opts$`no-item` && opts$item != "") cli_usage_error("--item and --no-item exclude each other")
  encoding <- opts$encoding
  if (!toupper(encoding) %in% c("UTF-8", "UTF8") &&
      is.na(tryCatch(iconv("a", encoding, "UTF-8"), error = function(e) NA))) {
    cli_usage_error(sprintf("--encoding: '%s' is not an encoding this system knows", encoding))
  }
  s <- list(
    format = cli_choice(opts$format, "format", c("auto", "wide", "long")),
    samples = if (opts$samples == "") "columns" else cli_choice(opts$samples, "samples", c("columns", "rows")),
    samples_given = "--samples" %in% opts$given,
    units = if (opts$units == "") NULL else cli_choice(opts$units, "units", c("rows", "columns")),
    unit_column = if (opts$`unit-column` == "") NULL else opts$`unit-column`,
    order = as.integer(order),
    type = if (type == "") NULL else type,
    sample = if (opts$sample == "") NULL else opts$sample,
    item = if (opts$`no-item`) NA_character_ else if (opts$item == "") NULL else opts$item,
    count = if (opts$count == "") NULL else opts$count,
    sep = if (opts$sep == "auto") "auto" else
      cli_char(opts$sep, "sep", c(tab = "\t", comma = ",", semicolon = ";", space = " ")),
    comment = if (opts$comment == "") "" else cli_char(opts$comment, "comment"),
    encoding = encoding,
    max_line = cli_numbers(opts$`max-line-length`, "max-line-length", whole = TRUE, lower = 1,
                           single = TRUE),
    max_input = cli_numbers(opts$`max-input-size`, "max-input-size", whole = TRUE, lower = 1,
                            single = TRUE, largest = 2^53),
    multiples = cli_numbers(opts$multiples, "multiples", lower = 0),
    sizes = cli_numbers(opts$sizes, "sizes", lower = 0),
    bootstrap = as.integer(cli_numbers(opts$bootstrap, "bootstrap", whole = TRUE, lower = 0, single = TRUE)),
    level = level,
    interval = cli_choice(opts$interval, "interval", c("confidence", "prediction")),
    seed = if (opts$seed == "") NULL else as.integer(cli_numbers(opts$seed, "seed", whole = TRUE, single = TRUE)),
    cores = as.integer(cli_numbers(opts$cores, "cores", whole = TRUE, lower = 1, single = TRUE)),
    diagonal = as.integer(cli_numbers(opts$diagonal, "diagonal", whole = TRUE, single = TRUE)),
    max_degree = if (opts$`max-degree` == "") NULL else
      as.integer(cli_numbers(opts$`max-degree`, "max-degree", whole = TRUE, lower = 1, single = TRUE)),
    method = cli_choice(opts$method, "method", c("histogram", "powerseries")),
    fallback = !opts$`no-fallback`,
    output = opts$output, png = opts$png, status = opts$status, quiet = opts$quiet,
    width = cli_pixels(opts$width, "width"), height = cli_pixels(opts$height, "height"),
    layout = cli_choice(opts$layout, "layout", c("auto", "facets", "labels")),
    output_format = cli_choice(opts$`output-format`, "output-format", CLI_FORMATS),
    coverage = opts$coverage, mode = opts$mode,
    at = cli_choice(opts$at, "at", c("both", "size", "coverage")),
    coverages = cli_coverages(opts$coverages)
  )
  cli_check_mode(s, opts$given)
  s
}

# Options that belong to the other mode are refused, not ignored.
cli_check_mode <- function(s, given) {
  misplaced <- if (s$mode == "compare") {
    intersect(given, c("--multiples", "--coverage", "--layout"))
  } else {
    intersect(given, c("--at", "--coverages"))
  }
  if (length(misplaced)) {
    cli_usage_error(if (s$mode == "compare") {
      sprintf("%s does not apply to 'lumaris compare' (it compares at --sizes and --coverages)",
              misplaced[1])
    } else {
      sprintf("%s applies to 'lumaris compare' only (see lumaris --help)", misplaced[1])
    })
  }
  if (s$mode == "compare") {
    if (s$at == "coverage" && "--sizes" %in% given) {
      cli_usage_error("--sizes gives common sizes, but --at coverage compares at coverages only")
    }
    if (s$at == "size" && "--coverages" %in% given) {
      cli_usage_error("--coverages gives common coverages, but --at size compares at sizes only")
    }
  }
  invisible()
}

cli_coverages <- function(value) {
  x <- cli_numbers(value, "coverages")
  bad <- which(x <= 0 | x >= 1)
  if (length(bad)) {
    cli_usage_error(sprintf("--coverages: '%s' is not a coverage strictly between 0 and 1",
                            trimws(strsplit(value, ",", fixed = TRUE)[[1]])[bad[1]]))
  }
  x
}

# The command-line tool. inst/cli/lumaris is a thin Rscript shell around
# lumaris_cli(); everything it does lives here so that it can be tested
# from R:
#
#   cli_parse()        the option parser (hand-written: no dependencies)
#   cli_read_table()   reads a TSV/CSV file, plain or gzip-compressed, or
#                      standard input, into header + fields + line numbers
#   cli_prepare()      checks the columns and numbers the options name and
#                      builds the data frame handed to lumaris_fit_batch()
#   lumaris_cli()      runs the whole command and returns the exit status
#
# User errors (bad options, unreadable or malformed input) are conditions of
# class "lumaris_cli_error" carrying the file and line they concern; the
# tool prints each as ONE line on standard error and exits with status 1
# (input) or 2 (usage). Nothing ever reaches the user as a traceback.

cli_abort <- function(message, file = NULL, line = NULL, status = 1L) {
  stop(structure(
    class = c("lumaris_cli_error", "error", "condition"),
    list(message = message, call = NULL, file = file, line = line,
         status = as.integer(status))))
}

cli_usage_error <- function(message) cli_abort(message, status = 2L)

# "lumaris: counts.tsv:4: column "B": ..." -- the file and line first, as
# compilers and grep do, so editors can jump to it.
cli_format_error <- function(e) {
  where <- if (is.null(e$file)) "" else
    paste0(e$file, if (!is.null(e$line)) paste0(":", e$line), ": ")
  one_line(paste0("lumaris: ", where, conditionMessage(e)))
}

one_line <- function(x) gsub("[[:space:]]*\n[[:space:]]*", " ", trimws(x))

# ---------------------------------------------------------------------------
# Options
# ---------------------------------------------------------------------------

# One row per option: long name, short letter, metavariable (NA for a
# flag), default (as the string a user would type) and help text. --help
# is printed from this table, so every option is explained.
cli_option_table <- function() {
  rows <- list(
    c("format", "f", "FORMAT", "wide",
      "Layout of FILE: 'wide' (one column per sample, one row per item) or 'long' (one row per sample and item, with sample, item and count columns)."),
    c("type", "t", "TYPE", "counts",
      "What the numbers are: 'counts' (how often each item was seen) or 'histogram' (row j, or the item column, is j; the value is the number of items seen exactly j times)."),
    c("sample", "s", "COLUMN", "",
      "Long format: the column naming the sample (default 'sample'). Wide format: comma-separated sample columns to fit (default: every column except the item column)."),
    c("item", "i", "COLUMN", "",
      "The item column (long format: default 'item', optional for counts). Wide format: by default a first column without any number in it is taken as item labels. For --type histogram this column holds j."),
    c("count", "c", "COLUMN", "count",
      "Long format: the column holding the counts."),
    c("sep", NA, "SEP", "auto",
      "Field separator: 'tab', 'comma' or 'auto' (.csv files and headers without a tab use commas, everything else tabs)."),
    c("multiples", "m", "LIST", "2,5,10,20,50,100",
      "Comma-separated multiples of each sample's observed size to predict at (each at least 1)."),
    c("sizes", "n", "LIST", "",
      "Comma-separated target sample sizes, used instead of --multiples."),
    c("bootstrap", "b", "N", "0",
      "Bootstrap replicates per sample; with N > 0 the output has 'lower' and 'upper' columns."),
    c("level", NA, "X", "0.95",
      "Confidence level of the bootstrap interval, between 0 and 1."),
    c("seed", NA, "N", "",
      "Random seed: the same seed gives the same intervals whatever --cores is."),
    c("cores", "j", "N", "1",
      "Fit this many samples at a time (forked processes; one at a time on Windows)."),
    c("diagonal", NA, "N", "-1",
      "Diagonal of the Pade table searched first (0 on it, positive above, negative below)."),
    c("max-degree", NA, "N", "",
      "Largest degree tried (default: 100, each histogram extended with zero counts above its largest one)."),
    c("method", NA, "METHOD", "histogram",
      "Series to search: 'histogram' or 'powerseries'."),
    c("no-fallback", NA, NA, "",
      "Do not try further settings when the requested ones give no acceptable curve."),
    c("png", "p", "FILE", "",
      "Also draw the curves of all samples into this PNG file."),
    c("status", NA, "FILE", "",
      "Also write the per-sample status table (TSV) to this file."),
    c("quiet", "q", NA, "",
      "Do not print notes about samples without an estimate on standard error."),
    c("version", NA, NA, "", "Print the version and exit."),
    c("help", "h", NA, "", "Print this help and exit.")
  )
  m <- do.call(rbind, rows)
  data.frame(name = m[, 1], short = m[, 2], meta = m[, 3], default = m[, 4],
             help = m[, 5], stringsAsFactors = FALSE)
}

cli_help <- function() {
  tab <- cli_option_table()
  flag <- ifelse(is.na(tab$short), "    ", paste0("-", tab$short, ", "))
  flag <- paste0("  ", flag, "--", tab$name, ifelse(is.na(tab$meta), "", paste0(" ", tab$meta)))
  help <- ifelse(tab$default == "" | is.na(tab$meta), tab$help,
                 paste0(tab$help, " Default: ", tab$default, "."))
  width <- max(nchar(flag)) + 2L
  body <- vapply(seq_along(flag), function(k) {
    lines <- strwrap(help[k], width = 78L - width)
    paste0(formatC(flag[k], width = -width), lines[1],
           if (length(lines) > 1L) paste0("\n", strrep(" ", width), lines[-1], collapse = ""))
  }, character(1))
  c("Usage: lumaris [OPTIONS] FILE",
    "",
    "Predicts how many distinct items larger samples would show, for every sample",
    "in FILE, and writes the predictions as tab-separated values to standard",
    "output: sample, sample_size, observed_distinct, multiple, target_size,",
    "estimate (and lower, upper with --bootstrap).",
    "",
    "FILE is a TSV or CSV file with a header line, plain or gzip-compressed",
    "(detected from its content), or '-' for standard input.",
    "",
    "Options:",
    body,
    "",
    "Exit status: 0 on success (samples without an estimate are noted on standard",
    "error and in --status), 1 for unreadable or malformed input, 2 for bad options.",
    "",
    "Example:",
    "  lumaris --bootstrap 100 --seed 1 --png curves.png counts.tsv > predictions.tsv")
}

# Parses the arguments into a named list of strings (flags are TRUE/FALSE)
# plus `file`. Accepts --name value, --name=value, -x value, and "--" to end
# the options; "-" alone is standard input.
cli_parse <- function(args) {
  tab <- cli_option_table()
  opts <- as.list(stats::setNames(tab$default, tab$name))
  is_flag <- is.na(tab$meta)
  opts[tab$name[is_flag]] <- FALSE
  files <- character(0)
  k <- 1L
  n <- length(args)
  while (k <= n) {
    a <- args[k]
    if (a == "--") {
      files <- c(files, args[seq_len(n - k) + k])
      break
    }
    if (startsWith(a, "--")) {
      name <- sub("=.*$", "", substring(a, 3L))
      value <- if (grepl("=", a, fixed = TRUE)) sub("^[^=]*=", "", a) else NULL
      row <- match(name, tab$name)
      label <- paste0("--", name)
    } else if (startsWith(a, "-") && nchar(a) > 1L) {
      row <- match(substring(a, 2L, 2L), tab$short)
      value <- if (nchar(a) > 2L) substring(a, 3L) else NULL
      label <- substring(a, 1L, 2L)
      name <- tab$name[row]
    } else {
      files <- c(files, a)
      k <- k + 1L
      next
    }
    if (is.na(row)) {
      cli_usage_error(sprintf("unknown option '%s' (see lumaris --help)", a))
    }
    if (is_flag[row]) {
      if (!is.null(value)) cli_usage_error(sprintf("option '%s' takes no value", label))
      opts[[name]] <- TRUE
    } else {
      if (is.null(value)) {
        if (k == n) cli_usage_error(sprintf("option '%s' needs a value (%s)", label, tab$meta[row]))
        k <- k + 1L
        value <- args[k]
      }
      opts[[name]] <- value
    }
    k <- k + 1L
  }
  if (!opts$help && !opts$version) {
    if (length(files) == 0L) cli_usage_error("no input FILE given (use '-' for standard input; see lumaris --help)")
    if (length(files) > 1L) cli_usage_error(sprintf("one input FILE expected, got %d: %s", length(files),
                                                    paste(files, collapse = " ")))
  }
  opts$file <- if (length(files)) files else NA_character_
  opts
}

cli_choice <- function(value, option, choices) {
  if (!value %in% choices) {
    cli_usage_error(sprintf("--%s must be one of %s, not '%s'", option,
                            paste0("'", choices, "'", collapse = ", "), value))
  }
  value
}

# A comma-separated list of numbers (empty string: NULL).
cli_numbers <- function(value, option, whole = FALSE, lower = -Inf, single = FALSE) {
  if (value == "") return(NULL)
  parts <- trimws(strsplit(value, ",", fixed = TRUE)[[1]])
  x <- suppressWarnings(as.numeric(parts))
  bad <- is.na(x) | !is.finite(x) | (whole & x != round(x)) | x < lower |
    (whole & abs(x) > .Machine$integer.max)
  what <- paste0(if (whole) "whole number" else "number",
                 if (lower > -Inf) sprintf(" of at least %s", format(lower)))
  if (length(parts) == 0L || any(bad)) {
    cli_usage_error(sprintf("--%s: '%s' is not a %s", option,
                            if (length(parts)) parts[which(bad)[1]] else value, what))
  }
  if (single && length(x) != 1L) cli_usage_error(sprintf("--%s takes one value, not '%s'", option, value))
  x
}

# Option strings -> typed settings; every problem is a usage error.
cli_settings <- function(opts) {
  level <- cli_numbers(opts$level, "level", single = TRUE)
  if (level <= 0 || level >= 1) cli_usage_error(sprintf("--level must lie between 0 and 1, not '%s'", opts$level))
  list(
    format = cli_choice(opts$format, "format", c("wide", "long")),
    type = c(counts = "abundances", histogram = "histogram")[[
      cli_choice(opts$type, "type", c("counts", "histogram"))]],
    sep = cli_choice(opts$sep, "sep", c("auto", "tab", "comma")),
    sample = opts$sample, item = opts$item, count = opts$count,
    multiples = cli_numbers(opts$multiples, "multiples", lower = 1),
    sizes = cli_numbers(opts$sizes, "sizes", lower = 0),
    bootstrap = as.integer(cli_numbers(opts$bootstrap, "bootstrap", whole = TRUE, lower = 0, single = TRUE)),
    level = level,
    seed = if (opts$seed == "") NULL else as.integer(cli_numbers(opts$seed, "seed", whole = TRUE, single = TRUE)),
    cores = as.integer(cli_numbers(opts$cores, "cores", whole = TRUE, lower = 1, single = TRUE)),
    diagonal = as.integer(cli_numbers(opts$diagonal, "diagonal", whole = TRUE, single = TRUE)),
    max_degree = if (opts$`max-degree` == "") NULL else
      as.integer(cli_numbers(opts$`max-degree`, "max-degree", whole = TRUE, lower = 1, single = TRUE)),
    method = cli_choice(opts$method, "method", c("histogram", "powerseries")),
    fallback = !opts$`no-fallback`,
    png = opts$png, status = opts$status, quiet = opts$quiet
  )
}

# ---------------------------------------------------------------------------
# Reading the file
# ---------------------------------------------------------------------------

# Reads FILE ("-": standard input) into
#   list(file = name shown in messages, header = column names,
#        fields = character matrix, one row per data line,
#        lines = the line number of each row in the file)
# Blank lines are skipped; every other line must have as many fields as the
# header. Compression is recognised from the content, not the name.
cli_read_table <- function(path, sep = "auto", stdin = NULL) {
  shown <- if (path == "-") "<stdin>" else path
  if (path != "-") {
    if (!file.exists(path)) cli_abort("no such file", file = shown)
    if (dir.exists(path)) cli_abort("is a directory, not a file", file = shown)
  }
  lines <- tryCatch(read_all_lines(path, stdin, shown),
    error = function(e) {
      if (inherits(e, "lumaris_cli_error")) stop(e)
      cli_abort(conditionMessage(e), file = shown)
    },
    # file() warns before it fails ("cannot open file ...: Permission
    # denied"); that warning is the one line worth showing.
    warning = function(w) cli_abort(conditionMessage(w), file = shown))
  lines <- sub("\r$", "", lines)
  if (length(lines)) lines[1] <- sub("^\ufeff", "", lines[1])
  number <- which(grepl("[^[:space:]]", lines))
  if (length(number) == 0L) cli_abort("the file is empty (a header line is needed)", file = shown, line = 1L)
  lines <- lines[number]
  if (!all(validUTF8(lines))) {
    cli_abort("not text (invalid UTF-8); only plain and gzip-compressed files are read",
              file = shown, line = number[which(!validUTF8(lines))[1]])
  }
  if (sep == "auto") {
    sep <- if (grepl("\\.csv(\\.gz)?$", path, ignore.case = TRUE) ||
               !grepl("\t", lines[1], fixed = TRUE) && grepl(",", lines[1], fixed = TRUE)) "comma" else "tab"
  }
  char <- c(tab = "\t", comma = ",")[[sep]]
  split <- split_fields(lines, char)
  width <- split$width
  header <- split$fields[seq_len(width[1])]
  if (any(header == "")) {
    cli_abort(sprintf("column %d has no name in the header", which(header == "")[1]),
              file = shown, line = number[1])
  }
  if (anyDuplicated(header)) {
    cli_abort(sprintf("column name '%s' appears twice in the header", header[anyDuplicated(header)]),
              file = shown, line = number[1])
  }
  ragged <- which(width != length(header))
  if (length(ragged)) {
    r <- ragged[1]
    cli_abort(sprintf("%d fields, but the header has %d (fields separated by %s)",
                      width[r], length(header), sep),
              file = shown, line = number[r])
  }
  if (length(lines) == 1L) cli_abort("no data lines after the header", file = shown, line = number[1] + 1L)
  list(file = shown, header = header, header_line = number[1],
       fields = matrix(split$fields[-seq_len(width[1])], ncol = length(header), byrow = TRUE,
                       dimnames = list(NULL, header)),
       lines = number[-1])
}

# The whole input as lines. gzip is recognised by its magic bytes 1f 8b,
# whatever the name, and read with gzfile(), which also takes several
# concatenated members (as bgzip writes). Standard input is read whole
# first, and decompressed from a temporary copy when it is gzip. Plain
# files are opened with raw = TRUE: file() would otherwise decompress by
# itself, and give nothing for what it takes for compressed and cannot
# read.
read_all_lines <- function(path, stdin, shown) {
  bytes <- if (path == "-") read_all_bytes(if (is.null(stdin)) file("stdin") else stdin) else
    read_all_bytes(file(path, raw = TRUE), 2L)
  if (length(bytes) >= 2L && bytes[1] == as.raw(0x1f) && bytes[2] == as.raw(0x8b)) {
    if (path == "-") {
      path <- tempfile(fileext = ".gz")
      on.exit(unlink(path))
      writeBin(bytes, path)
    }
    bytes <- read_all_bytes(gzfile(path))
    # An empty gzip member takes 20 bytes: anything longer that yields
    # nothing is not gzip data.
    if (length(bytes) == 0L && file.size(path) > 20) {
      cli_abort("the gzip data is damaged", file = shown)
    }
  } else if (path != "-") {
    bytes <- read_all_bytes(file(path, raw = TRUE))
  }
  if (length(bytes) == 0L) return(character(0))
  nul <- which(bytes == as.raw(0))
  if (length(nul)) {
    cli_abort("not text: it contains NUL bytes; only plain and gzip-compressed files are read",
              file = shown, line = 1L + sum(bytes[seq_len(nul[1])] == as.raw(0x0a)))
  }
  lines <- strsplit(rawToChar(bytes), "\n", fixed = TRUE)[[1]]
  Encoding(lines) <- "UTF-8"
  lines
}

# The bytes of a connection, all of them or the first `n`.
read_all_bytes <- function(con, n = Inf) {
  open(con, "rb")
  on.exit(close(con))
  chunks <- list()
  got <- 0
  while (got < n) {
    r <- readBin(con, "raw", min(n - got, 1048576))
    if (length(r) == 0L) break
    chunks[[length(chunks) + 1L]] <- r
    got <- got + length(r)
  }
  unlist(chunks)
}

# Splits lines at `sep`, keeping empty trailing fields: list(fields, the
# fields of all lines one after the other, width, the number per line). A
# field in double quotes loses them ("" inside stands for one quote); the
# rare line with a separator inside quotes is split again by scan(). All
# of it vectorised over the whole file: a loop over lines is what makes a
# reader slow.
split_fields <- function(lines, sep) {
  pieces <- strsplit(paste0(lines, sep), sep, fixed = TRUE)
  width <- lengths(pieces)
  flat <- unlist(pieces, use.names = FALSE)
  line_of <- rep.int(seq_along(lines), width)
  padded <- startsWith(flat, " ") | endsWith(flat, " ") | startsWith(flat, "\t") |
    endsWith(flat, "\t")
  flat[padded] <- trimws(flat[padded])
  closed <- endsWith(flat, "\"") & nchar(flat) >= 2L
  opened <- startsWith(flat, "\"")
  broken <- unique(line_of[opened & !closed])
  strip <- opened & closed & !line_of %in% broken
  flat[strip] <- gsub("\"\"", "\"", substring(flat[strip], 2L, nchar(flat[strip]) - 1L),
                      fixed = TRUE)
  if (length(broken)) {
    pieces <- split(flat, factor(line_of, levels = seq_along(lines)))
    plain <- function(l) strsplit(paste0(l, sep), sep, fixed = TRUE)[[1]]
    pieces[broken] <- lapply(lines[broken], function(l) {
      trimws(tryCatch(
        scan(text = l, what = "", sep = sep, quote = "\"", quiet = TRUE,
             na.strings = character(0), strip.white = FALSE, blank.lines.skip = FALSE),
        error = function(e) plain(l), warning = function(w) plain(l)))
    })
    width <- lengths(pieces, use.names = FALSE)
    flat <- unlist(pieces, use.names = FALSE)
  }
  list(fields = flat, width = width)
}

# ---------------------------------------------------------------------------
# From fields to a data frame
# ---------------------------------------------------------------------------

# Converts one column of fields to counts; the first field that is not a
# whole number >= `lower` stops the tool, naming its line.
cli_counts <- function(tab, column, lower = 0) {
  f <- tab$fields[, column]
  x <- suppressWarnings(as.numeric(f))
  bad <- which(!(is.finite(x) & x >= lower & x == round(x)))
  if (length(bad)) {
    k <- bad[1]
    problem <- if (f[k] == "") "empty field" else
      if (is.na(x[k])) sprintf("'%s' is not a number", f[k]) else
      if (!is.finite(x[k])) sprintf("'%s' is not a finite number", f[k]) else
      if (x[k] < 0) sprintf("negative count %s", f[k]) else
      if (x[k] != round(x[k])) sprintf("'%s' is not a whole number", f[k]) else
      sprintf("'%s' is less than %s", f[k], format(lower))
    cli_abort(sprintf("column '%s': %s", column, problem), file = tab$file, line = tab$lines[k])
  }
  x
}

cli_column <- function(tab, name, option) {
  if (!name %in% tab$header) {
    cli_abort(sprintf("no column '%s' (%s) in the header; the columns are: %s", name, option,
                      paste(tab$header, collapse = ", ")), file = tab$file, line = tab$header_line)
  }
  name
}

# The arguments of lumaris_fit_batch() for the table: list(x, format,
# sample, item, count). Every number is checked here, so a bad field is
# reported with its line; what is left to fail is per sample (too short a
# histogram, say) and is reported in the status table.
cli_prepare <- function(tab, settings) {
  histogram <- settings$type == "histogram"
  if (settings$format == "long") {
    sample <- cli_column(tab, if (settings$sample == "") "sample" else settings$sample, "--sample")
    count <- cli_column(tab, settings$count, "--count")
    item <- if (settings$item != "") cli_column(tab, settings$item, "--item") else
      if (histogram) cli_column(tab, "item", "--item") else
      if ("item" %in% tab$header) "item" else NULL
    if (sample == count) cli_usage_error("--sample and --count name the same column")
    df <- data.frame(sample = tab$fields[, sample], stringsAsFactors = FALSE)
    names(df) <- sample
    if (!is.null(item)) {
      df[[item]] <- if (histogram) cli_counts(tab, item, lower = 1) else tab$fields[, item]
    }
    df[[count]] <- cli_counts(tab, count)
    if (!is.null(item)) {
      dup <- which(duplicated(df[c(sample, item)]))
      if (length(dup)) {
        cli_abort(sprintf("item '%s' of sample '%s' appears a second time", df[[item]][dup[1]],
                          df[[sample]][dup[1]]), file = tab$file, line = tab$lines[dup[1]])
      }
    }
    return(list(x = df, format = "long", sample = sample, item = item, count = count))
  }
  item <- if (settings$item != "") cli_column(tab, settings$item, "--item") else {
    first <- suppressWarnings(as.numeric(tab$fields[, 1]))
    if (length(tab$header) > 1L && all(is.na(first))) tab$header[1] else NULL
  }
  samples <- if (settings$sample != "") {
    s <- trimws(strsplit(settings$sample, ",", fixed = TRUE)[[1]])
    vapply(s, function(n) cli_column(tab, n, "--sample"), "")
  } else setdiff(tab$header, item)
  if (length(samples) == 0L) cli_abort("no sample columns besides the item column", file = tab$file,
                                       line = tab$header_line)
  if (!is.null(item) && item %in% samples) cli_usage_error(sprintf("column '%s' is both --item and --sample", item))
  df <- as.data.frame(lapply(stats::setNames(samples, samples), function(s) cli_counts(tab, s)),
                      check.names = FALSE, optional = TRUE)
  if (!is.null(item)) {
    labels <- if (histogram) cli_counts(tab, item, lower = 1) else tab$fields[, item]
    dup <- which(duplicated(labels))
    if (length(dup)) {
      cli_abort(sprintf("item '%s' appears a second time in column '%s'", labels[dup[1]], item),
                file = tab$file, line = tab$lines[dup[1]])
    }
    df <- cbind(stats::setNames(data.frame(labels, stringsAsFactors = FALSE), item), df)
  }
  list(x = df, format = "wide", sample = NULL, item = item, count = NULL)
}

# ---------------------------------------------------------------------------
# The command
# ---------------------------------------------------------------------------

#' Run the lumaris command-line tool from R
#'
#' The executable `lumaris` shipped in the package's `cli` directory (see
#' `system.file("cli", "lumaris", package = "lumaris")`) is a thin shell
#' around this function: it reads a counts file, fits every sample with
#' [lumaris_fit_batch()] and writes the predictions as tab-separated values.
#' Run `lumaris_cli("--help")` for every option.
#'
#' User errors (bad options, a missing, empty or malformed file) are printed
#' as one line on `stderr` naming the file, the line and the problem, and
#' give a non-zero status; samples that could be read but give no estimate
#' are noted on `stderr` and in the `--status` table.
#'
#' @param args Character vector of command-line arguments.
#' @param stdout,stderr Connections for the predictions and the messages.
#' @param stdin Connection read for the file name `-` (default: the
#'   process's standard input).
#' @return The exit status, invisibly: 0 on success, 1 for unreadable or
#'   malformed input, 2 for bad options.
#' @examples
#' counts <- system.file("extdata", "counts.tsv", package = "lumaris")
#' lumaris_cli(c("--multiples", "2,10", counts))
#' lumaris_cli(c("--format", "long", counts)) # no 'sample' column: status 1
#' @export
lumaris_cli <- function(args = commandArgs(trailingOnly = TRUE), stdout = base::stdout(),
                        stderr = base::stderr(), stdin = NULL) {
  say <- function(...) cat(..., "\n", sep = "", file = stderr)
  status <- tryCatch(
    withCallingHandlers(cli_run(args, stdout, stdin, say),
      warning = function(w) {
        say(one_line(paste0("lumaris: warning: ", conditionMessage(w))))
        invokeRestart("muffleWarning")
      }),
    lumaris_cli_error = function(e) {
      say(cli_format_error(e))
      e$status
    },
    lumaris_error = function(e) {
      say(one_line(paste0("lumaris: ", conditionMessage(e))))
      2L
    },
    error = function(e) {
      say(one_line(paste0("lumaris: error: ", conditionMessage(e))))
      1L
    })
  invisible(as.integer(status))
}

cli_run <- function(args, stdout, stdin, say) {
  opts <- cli_parse(args)
  if (opts$help) {
    writeLines(cli_help(), stdout)
    return(0L)
  }
  if (opts$version) {
    writeLines(paste("lumaris", utils::packageVersion("lumaris")), stdout)
    return(0L)
  }
  s <- cli_settings(opts)
  tab <- cli_read_table(opts$file, s$sep, stdin = stdin)
  input <- cli_prepare(tab, s)
  fit_args <- list(x = input$x, format = input$format, type = s$type,
                   sample = input$sample, item = input$item, count = input$count,
                   multiples = if (is.null(s$sizes)) s$multiples else NULL, sizes = s$sizes,
                   diagonal = s$diagonal, max_degree = s$max_degree, method = s$method,
                   fallback = s$fallback, bootstrap = s$bootstrap, level = s$level,
                   seed = s$seed, cores = s$cores, progress = FALSE)
  batch <- do.call(lumaris_fit_batch, fit_args)
  if (!s$quiet) {
    st <- batch$status
    for (k in which(!st$status %in% c("fitted", "fallback", "observed", "bootstrap"))) {
      say(one_line(sprintf("lumaris: %s: sample '%s': %s: %s", tab$file, st$sample[k],
                           if (st$status[k] == "error") "not fitted" else "no estimate",
                           st$message[k])))
    }
  }
  if (s$status != "") cli_write_file(s$status, function(con) write_tsv(batch$status, con))
  if (s$png != "") {
    cli_write_file(s$png, function(path) {
      grDevices::png(path, width = 960, height = 640, res = 110)
      on.exit(grDevices::dev.off())
      plot(batch)
    }, connection = FALSE)
  }
  write_tsv(batch$predictions, stdout)
  0L
}

cli_write_file <- function(path, write, connection = TRUE) {
  tryCatch({
    if (connection) {
      con <- file(path, "w")
      on.exit(close(con))
      write(con)
    } else {
      write(path)
    }
  }, error = function(e) cli_abort(paste("cannot write:", conditionMessage(e)), file = path),
  warning = function(w) cli_abort(paste("cannot write:", conditionMessage(w)), file = path))
  if (!file.exists(path)) cli_abort("cannot write the file", file = path)
}

# Unquoted TSV: a tab or line break inside a name (possible in a quoted
# CSV field) would shift every column after it, so it becomes a space.
write_tsv <- function(df, con) {
  text <- vapply(df, is.character, TRUE)
  df[text] <- lapply(df[text], function(x) gsub("[\t\r\n]", " ", x))
  utils::write.table(df, con, sep = "\t", quote = FALSE, row.names = FALSE, na = "NA")
}

# Reading a counts file (a delimited text table with a header line, plain
# or gzip-compressed, or standard input) into a data.table, for the
# command line and for R callers that give a path. Two stages:
#
#   1. The line pass (R/read_file_lines.R, done by the package's scanner)
#      over the file's bytes (R/read_file_source.R): every line within the
#      line limit, no NUL byte, the text valid in its encoding; blank and
#      comment lines are dropped, a UTF-8 byte order mark is removed and
#      other encodings are converted to UTF-8. It writes a cleaned copy only when something had
#      to change (or the input was compressed); a plain file read as it is
#      goes to fread() unchanged.
#   2. data.table::fread() reads the table. Every warning it gives (a
#      ragged row, a discarded footer) is an error: a partial read is never
#      taken for the whole.
#
# The header is the first line that is neither blank nor a comment, with
# one exception: when --comment is given and that line reads as data (all
# numbers, or numbers after a first field that names no label column) while
# the last comment line before it has as many fields, that comment line
# is the header, as written (a table exported from a BIOM file begins
# "# Constructed from biom file", then "#OTU ID<tab>S1<tab>S2").
#
# The header line is checked on its own: every column named, once, and not
# by numbers alone unless its first column is named as a column of labels
# (a header of numbers is a data line: the file lacks its header). An
# empty first header cell is the column of row names that write.csv()
# writes: it is passed on as a column of text named "".
#
# Every problem is an error naming the file and, where there is one, the
# line of the original file: of class "lumaris_cli_error" on the command
# line, a lumaris_error in R, with hints in the caller's syntax.

cli_abort <- function(message, file = NULL, line = NULL, status = 1L, class = NULL) {
  stop(errorCondition(message, class = c("lumaris_cli_error", class, "lumaris_error"), call = NULL,
                      file = file, line = line, status = as.integer(status)))
}

# `where`: list(file = name shown, syntax = "cli" or "r").
file_abort <- function(where, message, line = NULL, class = "lumaris_error_value") {
  if (identical(where$syntax, "r")) {
    at <- paste0(where$file, if (!is.null(line)) paste0(":", format_line(line)))
    stop(errorCondition(sprintf("Invalid `x`: %s: %s", at, message), class = c(class, "lumaris_error"),
                        call = NULL, arg = "x", file = where$file, line = line))
  }
  cli_abort(message, file = where$file, line = if (!is.null(line)) format_line(line), class = class)
}

format_line <- function(line) format(line, scientific = FALSE, trim = TRUE)

# An option of the command line, or the same setting as an R argument, by
# the caller's syntax (which follows the one setting of R/read_hints.R
# unless the caller names it).
file_hint <- function(where, option, argument) if (identical(where$syntax, "r")) argument else option

# A value as it is typed on a command line: quoted unless plain.
shell_word <- function(x) if (grepl("^[A-Za-z0-9_.,:/+-]+$", x)) x else shQuote(x)

# Reads `path` ("-": `stdin`, a connection) into
#   list(data = data.table, file = name shown in messages,
#        line_of = function(row) the file line of data row `row`).
# `names`: the column names the caller gave (item, sample, count
# columns); a header naming one of them is taken as a header.
read_counts_file <- function(path, sep = "auto", comment = "", encoding = "UTF-8",
                             max_line = MAX_LINE_BYTES, stdin = NULL, names = character(0),
                             syntax = if (hints_for_cli()) "cli" else "r",
                             max_input = MAX_INPUT_BYTES) {
  where <- list(file = if (path == "-") "<stdin>" else path,
                syntax = match.arg(syntax, c("cli", "r")))
  if (path != "-") {
    if (!file.exists(path)) file_abort(where, "no such file")
    if (dir.exists(path)) file_abort(where, "is a directory, not a file")
    # A plain file too large is refused before it is read (gzip data is
    # counted as it expands).
    if (isTRUE(file.size(path) > max_input) && !is_gzip(path)) input_too_large(where, max_input)
  }
  tmp <- tempfile("lumaris", fileext = ".txt")
  on.exit(unlink(c(tmp, paste0(tmp, ".in"))), add = TRUE)
  if (path == "-") {
    path <- paste0(tmp, ".in")
    copy_stream(if (is.null(stdin)) file("stdin") else stdin, path, where, max_input)
  }
  opts <- list(comment = comment, encoding = encoding, max_line = max_line, max_input = max_input)
  scan <- scan_source(path, tmp, where, opts)
  if (is.null(scan$header)) {
    file_abort(where, "the file is empty (a header line is needed)", line = 1, class = "lumaris_error_empty")
  }
  head <- choose_header(scan, sep, names, where)
  sep <- head$sep
  header <- head$fields
  header_line <- head$line
  # Kept lines before the first data line: the header, unless it was a
  # comment line (dropped from the kept lines).
  before <- if (head$from_comment) 0 else 1
  check_header(header, names, where, header_line)
  # Row names are labels, whatever they look like (write.csv() writes the
  # numbers 1, 2, ... for a table without names of its own).
  data <- fread_strict(scan$target, sep, where, scan, text_first = header[1] == "",
                       header = !head$from_comment)
  fields <- function(problem) {
    first <- scan$line_of(before + 1)
    file_abort(where, sprintf("the lines after the header %s", problem),
               line = if (is.na(first)) header_line + 1 else first)
  }
  if (ncol(data) == length(header) + 1L) {
    fields(sprintf("do not have its %d fields but %d: if the first is row names without a name in the header (as write.table() writes them), add a name for it at the start of the header line",
                   length(header), ncol(data)))
  }
  if (nrow(data) == 0L) {
    if (scan$kept > before) fields(sprintf("do not have its %d fields", length(header)))
    file_abort(where, "no data lines after the header", line = header_line + 1,
               class = "lumaris_error_empty")
  }
  if (ncol(data) != length(header)) fields(sprintf("do not have its %d fields", length(header)))
  data.table::setnames(data, header)
  if (scan$quotes) undouble_quotes(data)
  line_of <- scan$line_of
  row_line <- function(row) line_of(row + before)
  check_exact_counts(data, scan$target, sep, names, where, row_line, header = !head$from_comment)
  list(data = data, file = where$file, line_of = row_line)
}

# The header line, its fields, its file line and the separator, by the rule
# above (list(fields, line, sep, from_comment)).
choose_header <- function(scan, sep, names, where) {
  first_sep <- choose_sep(sep, scan$header)
  first <- header_fields(scan$header, first_sep, where, scan$header_line)
  plain <- list(fields = first, line = scan$header_line, sep = first_sep, from_comment = FALSE)
  candidate <- scan$comment_header
  if (is.null(candidate) || !reads_as_data(first, names)) return(plain)
  comment_sep <- choose_sep(sep, candidate$text)
  fields <- tryCatch(header_fields(candidate$text, comment_sep, where, candidate$line),
                     lumaris_error = function(e) NULL)
  if (length(fields) < 2L || comment_sep != first_sep || length(fields) != length(first)) return(plain)
  list(fields = fields, line = candidate$line, sep = comment_sep, from_comment = TRUE)
}

# Fields that read as a line of data, not names: all numbers, or numbers
# after a first field that names no label column (and none the caller named).
reads_as_data <- function(fields, names) {
  number <- !is.na(suppressWarnings(as.numeric(fields)))
  if (any(fields %in% names)) return(FALSE)
  all(number) || (length(fields) > 1L && all(number[-1]) && !header_label_name(fields[1]))
}

# fread() keeps a quote doubled inside a quoted field ("He said ""hi""" is
# read as He said ""hi""); RFC 4180 reads it as one quote. Only text
# columns can hold one; the line pass says whether any line has two quotes
# in a row, so that other files cost nothing here.
undouble_quotes <- function(data) {
  for (j in which(vapply(data, is.character, NA))) {
    v <- data[[j]]
    if (any(grepl("\"\"", v, fixed = TRUE))) {
      data.table::set(data, j = j, value = gsub("\"\"", "\"", v, fixed = TRUE))
    }
  }
  invisible(data)
}

# The line pass over `path`, with `target`, the file fread() reads: the
# file itself, or the cleaned copy `tmp`. A plain UTF-8 file is scanned
# first without a copy, and copied only when something had to change.
scan_source <- function(path, tmp, where, opts) {
  gzip <- is_gzip(path)
  if (!gzip && is_utf8(opts$encoding)) {
    scan <- scan_lines(path, where, opts)
    if (!scan$changed) return(c(scan, target = path))
  }
  c(scan_lines(path, where, opts, gzip = gzip, output = tmp), target = tmp)
}

# The column names the command line's settings give (--item, --sample,
# --count; a wide file's --sample lists samples).
settings_columns <- function(s) {
  given <- c(s$item, s$count, s$unit_column, if (!is.null(s$sample)) strsplit(s$sample, ",", fixed = TRUE)[[1]])
  trimws(given[!is.na(given)])
}

# "auto": tab, comma, semicolon or pipe, the first of them in the header.
choose_sep <- function(sep, header) {
  if (sep != "auto") return(sep)
  for (s in c("\t", ",", ";", "|")) if (grepl(s, header, fixed = TRUE)) return(s)
  "\t"
}

# The names in the header line: fields split at `sep`, quotes (with ""
# for a quote inside) removed, white space around them trimmed.
header_fields <- function(header, sep, where, line) {
  fail <- function(e) {
    file_abort(where, paste("the header line cannot be read:", one_line(conditionMessage(e))), line = line)
  }
  tryCatch(scan(text = header, what = "", sep = sep, quote = "\"", strip.white = TRUE, quiet = TRUE,
                na.strings = character(0), comment.char = "", blank.lines.skip = FALSE),
           error = fail, warning = fail)
}

# Names of a first column of labels (items, their counts j, or samples).
# Samples or years named by numbers are common, so a header whose other
# names are all numbers is still taken as one when its first column is
# named so (or empty: row names). "species" names labels here, unlike in
# a histogram table's count columns.
header_label_name <- function(name) {
  name == "" || tolower(name) %in% c(ITEM_COLUMNS, J_COLUMNS, SAMPLE_NAME_COLUMNS, "species")
}

# A header line names every column (the first may be empty: row names),
# each once, and is no line of numbers: all numbers, or numbers after a
# first name that is no label column's, are a data line at the top of a
# file that lacks its header, unless the caller named one of its columns.
check_header <- function(header, names, where, line) {
  number <- !is.na(suppressWarnings(as.numeric(header)))
  shown <- paste0(paste(utils::head(header, 4), collapse = ", "), if (length(header) > 4) ", ...")
  add_header <- sprintf("add a header line at its top naming the columns (e.g. item, %s)",
                        paste(c(paste0("sample_", seq_len(min(length(header) - 1L, 2L))),
                                if (length(header) > 3) "..."), collapse = ", "))
  if (all(number) && !any(header %in% names)) {
    file_abort(where, sprintf("the first line (%s) is all numbers: the file seems to lack a header line naming its columns; %s",
                              shown, add_header), line = line)
  }
  if (length(header) > 1L && all(number[-1]) && !header_label_name(header[1]) &&
      !any(header %in% names)) {
    file_abort(where, sprintf("the first line (%s) names its columns by numbers alone, like a line of counts: the file seems to lack a header line. If so, %s; if this line is the header, say that its first column holds the items with %s",
                              shown, add_header,
                              file_hint(where, paste("--item", shell_word(header[1])),
                                        paste("item =", encodeString(header[1], quote = "\"")))),
               line = line, class = "lumaris_error_ambiguous")
  }
  unnamed <- which(header == "")
  unnamed <- unnamed[unnamed > 1L]
  if (length(unnamed)) file_abort(where, sprintf("column %d has no name in the header", unnamed[1]), line = line)
  if (anyDuplicated(header)) {
    file_abort(where, sprintf("column name '%s' appears twice in the header", header[anyDuplicated(header)]),
               line = line)
  }
}

# fread() with every warning an error. fread()'s line numbers count the
# lines it was given, the kept lines; scan$line_of() maps them back to the
# original file.
fread_strict <- function(path, sep, where, scan, text_first = FALSE, header = TRUE) {
  warnings <- character(0)
  data <- tryCatch(withCallingHandlers(
    data.table::fread(file = path, sep = sep, header = header, quote = "\"", na.strings = "",
                      strip.white = TRUE, blank.lines.skip = TRUE, fill = FALSE,
                      integer64 = "character", encoding = "UTF-8", check.names = FALSE,
                      colClasses = if (text_first) list(character = 1L), showProgress = FALSE,
                      data.table = TRUE),
    warning = function(w) {
      warnings <<- c(warnings, conditionMessage(w))
      invokeRestart("muffleWarning")
    }),
    error = function(e) file_abort(where, map_lines(one_line(conditionMessage(e)), scan$line_of)))
  if (length(warnings)) {
    # fread() drops a short last line as a "footer" without saying where.
    line <- if (grepl("footer", warnings[1])) scan$line_of(scan$kept)
    file_abort(where, map_lines(one_line(warnings[1]), scan$line_of), line = line)
  }
  data
}

map_lines <- function(message, line_of) {
  m <- regmatches(message, regexec("line ([0-9]+)", message))[[1]]
  if (length(m) < 2L) return(message)
  line <- line_of(as.numeric(m[2]))
  if (is.na(line)) return(message)
  sub("line [0-9]+", paste("line", format_line(line)), message)
}

one_line <- function(x) gsub("[[:space:]]*\n[[:space:]]*", " ", trimws(x))

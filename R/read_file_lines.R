# The line pass of the file reader, done by the package's scanner
# (src/cli_scanner/line_scanner.h) over the bytes of a plain file or of
# gzip data as it decompresses (zlib, in this process). The bytes are read
# a block at a time and cut into lines; every line is checked (within the
# line limit, no NUL byte), blank lines (no byte above the space) and
# comment lines (those beginning with the comment character as the file
# writes it) are dropped, and the kept lines are checked as UTF-8 or
# converted to it from the file's encoding and, where a copy is made,
# written out. Every byte read counts against the input limit, and the
# scan stops as soon as it is passed. (fread() itself neither bounds the
# length of a line nor, in data.table 1.14, drops comment lines, and
# readLines() holds any line whole, however long.)
#
# Memory stays bounded whatever the file holds: a block and the bytes of
# one unfinished line, which are refused once they exceed the line limit.
# What is kept across blocks is the header, the last comment line before
# it, and one pair of numbers per run of kept lines (to name a data row's
# line in the file), so a file of a billion blank or comment lines costs
# no more than a file without them. Line numbers are doubles: a file may
# hold more than 2^31 lines. A long scan stops on an interrupt (Ctrl-C),
# its files closed.

# Longest line accepted by default (bytes, without the line break).
MAX_LINE_BYTES <- 1048576

# Bytes read at a time.
READ_BLOCK <- 1048576

# Most bytes of text read by default (after decompression): the table that
# fread() makes of them takes about as much memory again, so a small gzip
# file that expands to gigabytes is refused as it streams, not after it
# has filled the disk and memory.
MAX_INPUT_BYTES <- 2^31

# One pass over the file `path` (gzip data when `gzip`), writing the kept
# lines to `output` when it is a path. Returns the header (the first kept
# line), its line, the number of kept lines, whether anything differs from
# the bytes read, and line_of(k), the file line of kept line k; also the
# last comment line before the header (list(text, line), or NULL), which
# may name the columns (see read_counts_file()), and whether any kept line
# holds two quotes in a row (a quote inside a quoted field, or an empty
# one). `block`: bytes read at a time.
scan_lines <- function(path, where, opts, gzip = FALSE, output = NULL, block = READ_BLOCK) {
  utf8 <- is_utf8(opts$encoding)
  max_line <- as.double(opts$max_line %||% MAX_LINE_BYTES)
  max_input <- as.double(opts$max_input %||% MAX_INPUT_BYTES)
  res <- .Call(C_c_scan_text, path.expand(path), as.character(output), isTRUE(gzip),
               comment_bytes(opts$comment %||% "", opts$encoding),
               if (utf8) "UTF-8" else opts$encoding, c(max_line, max_input, as.double(block)))
  if (res$status != "ok") scan_refused(res, where, opts$encoding, max_line, max_input)
  comment_header <- if (!is.null(res$comment_header)) {
    list(text = res$comment_header, line = res$comment_line)
  }
  list(header = res$header, header_line = res$header_line, kept = res$kept,
       line_of = line_map(res$run_line, res$run_kept, res$kept),
       comment_header = comment_header, quotes = res$quotes,
       changed = res$dropped || res$bom || !utf8)
}

is_utf8 <- function(encoding) toupper(encoding) %in% c("UTF-8", "UTF8")

# The scanner's problem (res$status) as the user's error.
scan_refused <- function(res, where, encoding, max_line, max_input) {
  line <- if (res$line > 0) res$line
  switch(res$status,
    line_too_long = line_too_long(where, max_line, line),
    nul_byte = not_text(where, line),
    utf16 = file_abort(where, paste("the text is UTF-16; only UTF-8 and encodings that keep ASCII as it is",
                                    sprintf("(%s) are read", file_hint(where, "--encoding", "`encoding`"))),
                       line = 1),
    invalid_utf8 = file_abort(where, sprintf("not valid UTF-8 text; give the file's encoding with %s",
                                             file_hint(where, "--encoding (e.g. --encoding latin1)",
                                                       "`encoding` (e.g. encoding = \"latin1\")")),
                              line = line),
    invalid_encoding = file_abort(where, sprintf("the text is not valid %s (%s)", encoding,
                                                 file_hint(where, "--encoding", "`encoding`")), line = line),
    unknown_encoding = file_abort(where, sprintf("'%s' is not an encoding this system knows (%s)", encoding,
                                                 file_hint(where, "--encoding", "`encoding`"))),
    too_large = input_too_large(where, max_input),
    unreadable = file_abort(where, sprintf("the data cannot be read (%s); nothing was read", res$detail)),
    gzip_damaged = file_abort(where, sprintf("the gzip data is cut short or damaged (gzip: %s); nothing was read",
                                             res$detail)),
    unwritable = file_abort(where, sprintf("the text cannot be copied to a temporary file in %s (%s); nothing was read",
                                           tempdir(), res$detail)),
    interrupted = {
      .C(C_c_raise_interrupt)
      file_abort(where, "the reading was interrupted before it finished", class = "lumaris_error_interrupted")
    },
    out_of_memory = file_abort(where, "not enough memory to read the file's lines; nothing was read",
                               class = "lumaris_error_memory"),
    file_abort(where, sprintf("the file could not be read (scanner status %s)", res$status)))
}

read_block <- function(con, where) {
  tryCatch(readBin(con, "raw", READ_BLOCK), error = function(e) {
    file_abort(where, sprintf("the data cannot be read (%s); nothing was read", conditionMessage(e)))
  })
}

line_too_long <- function(where, max_line, line) {
  file_abort(where, sprintf("line longer than %s bytes (the limit; %s raises it)", format_count(max_line),
                            file_hint(where, "--max-line-length", "`max_line`")), line = line)
}

input_too_large <- function(where, max_input) {
  file_abort(where, sprintf("more than %s bytes of text (the limit, counted after decompression; %s raises it)",
                            format_count(max_input), file_hint(where, "--max-input-size", "`max_input`")),
             class = "lumaris_error_memory")
}

not_text <- function(where, line) {
  file_abort(where, "not text: it holds NUL bytes; only plain and gzip-compressed text files are read",
             line = line)
}

# The comment character's bytes in the file's encoding (none when the
# encoding cannot write it: then no line begins with it).
comment_bytes <- function(comment, encoding) {
  if (!nzchar(comment)) return(raw(0))
  in_file <- iconv(comment, "UTF-8", encoding)
  if (is.na(in_file)) raw(0) else charToRaw(in_file)
}

# The file line of kept line k, from the runs of kept lines (first file
# line, first kept number of each run) and the number kept; NA outside.
line_map <- function(run_line, run_kept, kept) {
  force(run_line)
  force(run_kept)
  force(kept)
  function(k) {
    i <- findInterval(k, run_kept)
    line <- run_line[pmax(i, 1L)] + (k - run_kept[pmax(i, 1L)])
    line[i == 0L | k > kept] <- NA
    line
  }
}

# The line pass of the file reader: the bytes of a source, a block at a
# time, cut into whole lines, each batch of lines checked, cleaned and,
# where a copy is made, written out. A batch stays one raw vector with the
# positions of its line breaks; every check is one vectorised operation
# over it (grepRaw(), comparisons, validUTF8(), iconv()), never a loop
# over its bytes or lines in R. (fread() itself neither bounds the length
# of a line nor, in data.table 1.14, drops comment lines, and
# readLines() holds any line whole, however long.)
#
# Memory stays bounded whatever the file holds: a block, the lines it
# holds, and the bytes of one unfinished line, which are refused once they
# exceed the line limit. What is kept across batches is the header and one
# pair of numbers per run of kept lines (to name a data row's line in the
# file), so a file of a billion blank or comment lines costs no more than
# a file without them. Line numbers are doubles: a file may hold more than
# 2^31 lines.

# Longest line accepted by default (bytes, without the line break).
MAX_LINE_BYTES <- 1048576

# Bytes read at a time.
READ_BLOCK <- 1048576

# Most bytes of text read by default (after decompression): the table that
# fread() makes of them takes about as much memory again, so a small gzip
# file that expands to gigabytes is refused as it streams, not after it
# has filled the disk and memory.
MAX_INPUT_BYTES <- 2^31

NEWLINE <- as.raw(0x0a)
UTF8_BOM <- as.raw(c(0xef, 0xbb, 0xbf))

# Reads `con` (opened) to its end, at most `max_input` bytes of it, and calls visit(lines, before) for each
# batch of whole lines: `lines` is list(bytes, starts, ends), the bytes of
# the lines, each with its line break (a last line without one gets one),
# and where each line starts and where its line break is; `before` is the
# number of lines before the batch. Returns list(lines = number of lines,
# bom = whether a UTF-8 byte order mark was removed).
each_line_batch <- function(con, where, max_line, visit, max_input = MAX_INPUT_BYTES) {
  first <- first_block(con, where)
  block <- first$block
  total <- as.numeric(length(block)) + 3 * first$bom
  if (total > max_input) input_too_large(where, max_input)
  before <- 0
  pending <- list()  # the blocks of a line that has not ended yet
  held <- 0
  repeat {
    if (length(block) == 0L) {
      if (held == 0) break
      block <- NEWLINE
    }
    ends <- grepRaw(NEWLINE, block, fixed = TRUE, all = TRUE)
    if (length(ends) == 0L) {
      pending[[length(pending) + 1L]] <- block
      held <- held + length(block)
      if (held > max_line) line_too_long(where, max_line, before + 1)
      block <- read_block(con, where)
      total <- total + length(block)
      if (total > max_input) input_too_large(where, max_input)
      next
    }
    last <- ends[length(ends)]
    rest <- if (last < length(block)) block[(last + 1L):length(block)]  # the next line's start
    if (length(rest)) length(block) <- last
    bytes <- if (held) unlist(c(pending, list(block)), use.names = FALSE) else block
    if (held) ends <- ends + held
    starts <- c(1L, ends[-length(ends)] + 1L)
    long <- which(ends - starts > max_line)
    if (length(long)) line_too_long(where, max_line, before + long[1])
    nul <- grepRaw(as.raw(0), bytes, fixed = TRUE)
    if (length(nul)) not_text(where, before + findInterval(nul, starts))
    pending <- if (length(rest)) list(rest) else list()
    held <- as.numeric(length(rest))
    if (held > max_line) line_too_long(where, max_line, before + length(ends) + 1)
    visit(list(bytes = bytes, starts = starts, ends = ends), before)
    before <- before + length(ends)
    block <- read_block(con, where)
    total <- total + length(block)
    if (total > max_input) input_too_large(where, max_input)
  }
  list(lines = before, bom = first$bom)
}

# The first block, without a UTF-8 byte order mark; UTF-16 is refused
# (its NUL bytes would otherwise be reported as binary data).
first_block <- function(con, where) {
  block <- read_block(con, where)
  if (length(block) >= 2L && (identical(block[1:2], as.raw(c(0xff, 0xfe))) ||
                              identical(block[1:2], as.raw(c(0xfe, 0xff))))) {
    file_abort(where, paste("the text is UTF-16; only UTF-8 and encodings that keep ASCII as it is",
                            sprintf("(%s) are read", file_hint(where, "--encoding", "`encoding`"))),
               line = 1)
  }
  bom <- length(block) >= 3L && identical(block[1:3], UTF8_BOM)
  list(block = if (bom) block[-(1:3)] else block, bom = bom)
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

# Lines that hold no data: only bytes up to the space (empty, white space,
# a carriage return), or lines that begin with the bytes `comment` (the
# comment character as the file writes it; these are marked in the
# attribute "comment_line"). Only where some line starts with such a byte are
# the bytes looked at whole.
dropped_lines <- function(lines, comment) {
  lead <- lines$bytes[lines$starts]
  drop <- lead <= as.raw(0x20)
  if (any(drop)) {
    solid <- findInterval(which(lines$bytes > as.raw(0x20)), lines$starts)
    drop[solid] <- FALSE
  }
  if (length(comment)) {
    opens <- lines$ends - lines$starts >= length(comment)
    for (i in seq_along(comment)) {
      at <- pmin(lines$starts + (i - 1L), length(lines$bytes))
      opens <- opens & lines$bytes[at] == comment[i]
    }
    drop <- drop | opens
    attr(drop, "comment_line") <- opens
  }
  drop
}

# The comment character's bytes in the file's encoding (none when the
# encoding cannot write it: then no line begins with it).
comment_bytes <- function(comment, encoding) {
  if (!nzchar(comment)) return(raw(0))
  in_file <- iconv(comment, "UTF-8", encoding)
  if (is.na(in_file)) raw(0) else charToRaw(in_file)
}

# The kept lines' bytes as UTF-8 text (one string, with line breaks):
# checked, or converted from `encoding`. `at`: their file lines.
utf8_text <- function(bytes, at, where, encoding) {
  utf8 <- toupper(encoding) %in% c("UTF-8", "UTF8")
  text <- rawToChar(bytes)
  if (!utf8) text <- iconv(text, encoding, "UTF-8")
  if (!is.na(text) && (!utf8 || validUTF8(text))) return(text)
  # Which line: only now are the lines taken one by one.
  each <- strsplit(rawToChar(bytes), "\n", fixed = TRUE, useBytes = TRUE)[[1]]
  bad <- if (utf8) which(!validUTF8(each)) else which(is.na(iconv(each, encoding, "UTF-8")))
  line <- at[bad[1]]
  if (utf8) {
    file_abort(where, sprintf("not valid UTF-8 text; give the file's encoding with %s",
                              file_hint(where, "--encoding (e.g. --encoding latin1)",
                                        "`encoding` (e.g. encoding = \"latin1\")")), line = line)
  }
  file_abort(where, sprintf("the text is not valid %s (%s)", encoding,
                            file_hint(where, "--encoding", "`encoding`")), line = line)
}

# One pass over `con`: every line checked, blank and comment lines dropped,
# the kept lines checked as UTF-8 (or converted to it) and, when `out` is a
# connection, written to it. Returns the header (the first kept line), its
# line, the number of kept lines, whether anything differs from the bytes
# read, and line_of(k), the file line of kept line k; also the last
# comment line before the header (list(text, line), or NULL), which may
# name the columns (see read_counts_file()), and whether any line holds
# two quotes in a row (a quote inside a quoted field, or an empty one).
scan_lines <- function(con, where, opts, out = NULL) {
  header <- NULL
  header_line <- NA_real_
  comment_header <- NULL
  quotes <- FALSE
  kept <- 0
  dropped <- 0
  # Each run of consecutive kept lines: its first line in the file and its
  # first line's number among the kept lines.
  run_line <- list()
  run_kept <- list()
  comment <- comment_bytes(opts$comment, opts$encoding)
  visit <- function(lines, before) {
    drop <- dropped_lines(lines, comment)
    k <- which(!drop)
    dropped <<- dropped + (length(drop) - length(k))
    if (is.null(header) && any(attr(drop, "comment_line"))) {
      last <- max(which(attr(drop, "comment_line") & seq_along(drop) < (if (length(k)) k[1] else Inf)), 0L)
      if (last > 0L) {
        line <- lines$bytes[lines$starts[last]:lines$ends[last]]
        text <- utf8_text(line, before + last, where, opts$encoding)
        comment_header <<- list(text = sub("\r?\n$", "", text), line = before + last)
      }
    }
    if (length(k) == 0L) return()
    bytes <- if (length(k) == length(drop)) lines$bytes else
      lines$bytes[rep.int(!drop, lines$ends - lines$starts + 1)]
    text <- utf8_text(bytes, before + k, where, opts$encoding)
    if (!quotes) quotes <<- length(grepRaw("\"\"", bytes, fixed = TRUE)) > 0L
    if (is.null(header)) {
      header <<- sub("\r$", "", substr(text, 1L, regexpr("\n", text, fixed = TRUE) - 1L))
      header_line <<- before + k[1]
    }
    starts <- which(c(TRUE, diff(k) > 1L))
    run_line[[length(run_line) + 1L]] <<- before + k[starts]
    run_kept[[length(run_kept) + 1L]] <<- kept + starts
    kept <<- kept + length(k)
    if (!is.null(out)) writeChar(text, out, eos = NULL, useBytes = TRUE)
  }
  pass <- each_line_batch(con, where, opts$max_line, visit, opts$max_input %||% MAX_INPUT_BYTES)
  line_of <- line_map(as.numeric(unlist(run_line)), as.numeric(unlist(run_kept)), kept)
  list(header = header, header_line = header_line, kept = kept, line_of = line_of,
       comment_header = comment_header, quotes = quotes,
       changed = dropped > 0 || pass$bom || !toupper(opts$encoding) %in% c("UTF-8", "UTF8"))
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

# Reading a counts file (a delimited text table with a header line, plain
# or gzip-compressed, or standard input) into a data.table, for the
# command line. Two stages:
#
#   1. One streaming pass over the bytes, a block at a time, so memory
#      stays bounded whatever the file holds: every line is at most
#      `max_line` bytes (a longer one is refused before it is held whole),
#      there is no NUL byte, the text is valid in its encoding; blank lines
#      and comment lines are dropped, a UTF-8 byte order mark is removed,
#      and other encodings are converted to UTF-8. gzip data is
#      decompressed on the way, and checked to end where its trailer says.
#      The pass writes a cleaned copy only when something had to change (or
#      the input was compressed or a stream); a plain file read as it is
#      goes to fread() unchanged.
#   2. data.table::fread() reads the table. Every warning it gives (a
#      ragged row, a discarded footer) is an error: a partial read is never
#      taken for the whole.
#
# Every problem is a condition of class "lumaris_cli_error" naming the file
# and, where there is one, the line of the original file.

# Longest line accepted by default (bytes, without the line break).
MAX_LINE_BYTES <- 1048576

# Bytes read at a time.
READ_BLOCK <- 4194304

# The 28-byte empty gzip member that bgzip writes at the end of a file.
BGZF_EOF <- as.raw(c(0x1f, 0x8b, 0x08, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0xff, 0x06, 0x00,
                     0x42, 0x43, 0x02, 0x00, 0x1b, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00,
                     0x00, 0x00, 0x00, 0x00))

cli_abort <- function(message, file = NULL, line = NULL, status = 1L) {
  stop(errorCondition(message, class = c("lumaris_cli_error", "lumaris_error"), call = NULL,
                      file = file, line = line, status = as.integer(status)))
}

# Reads `path` ("-": `stdin`, a connection) into
#   list(data = data.table, file = name shown in messages,
#        line_of = function(row) the file line of data row `row`)
read_counts_file <- function(path, sep = "auto", comment = "", encoding = "UTF-8",
                             max_line = MAX_LINE_BYTES, stdin = NULL) {
  shown <- if (path == "-") "<stdin>" else path
  if (path != "-") {
    if (!file.exists(path)) cli_abort("no such file", file = shown)
    if (dir.exists(path)) cli_abort("is a directory, not a file", file = shown)
  }
  opts <- list(comment = comment, encoding = encoding, max_line = max_line, shown = shown)
  tmp <- tempfile("lumaris", fileext = ".txt")
  on.exit(unlink(c(tmp, paste0(tmp, ".gz"))), add = TRUE)
  scan <- if (path == "-") {
    raw <- paste0(tmp, ".gz")
    copy_stream(if (is.null(stdin)) file("stdin") else stdin, raw, shown)
    scan_source(raw, tmp, opts, stream = TRUE)
  } else {
    scan_source(path, tmp, opts, stream = FALSE)
  }
  if (is.null(scan$header)) cli_abort("the file is empty (a header line is needed)", file = shown, line = 1L)
  target <- if (scan$written) tmp else path
  sep <- choose_sep(sep, scan$header)
  header <- header_fields(scan$header, sep)
  hl <- scan$header_line
  if (any(header == "")) {
    cli_abort(sprintf("column %d has no name in the header", which(header == "")[1]),
              file = shown, line = hl)
  }
  if (anyDuplicated(header)) {
    cli_abort(sprintf("column name '%s' appears twice in the header", header[anyDuplicated(header)]),
              file = shown, line = hl)
  }
  if (all(!is.na(suppressWarnings(as.numeric(header))))) {
    cli_abort(sprintf("the first line (%s) is all numbers: the file seems to lack a header line naming its columns",
                      paste(utils::head(header, 4), collapse = sep)), file = shown, line = hl)
  }
  kept <- function() setdiff(seq_len(scan$lines), scan$dropped)
  data <- fread_strict(target, sep, shown, kept)
  if (nrow(data) == 0L) {
    if (length(kept()) > 1L) {
      cli_abort(sprintf("the lines after the header do not have its %d fields", length(header)),
                file = shown, line = hl + 1L)
    }
    cli_abort("no data lines after the header", file = shown, line = hl + 1L)
  }
  if (ncol(data) != length(header)) {
    cli_abort(sprintf("the lines after the header do not have its %d fields", length(header)),
              file = shown, line = hl + 1L)
  }
  data.table::setnames(data, header)
  list(data = data, file = shown, line_of = function(row) kept()[row + 1L])
}

# Standard input copied to a file as it comes.
copy_stream <- function(con, to, shown) {
  open(con, "rb")
  on.exit(close(con))
  out <- file(to, "wb")
  on.exit(close(out), add = TRUE)
  repeat {
    b <- readBin(con, "raw", READ_BLOCK)
    if (length(b) == 0L) break
    writeBin(b, out)
  }
}

is_gzip <- function(path) {
  con <- file(path, "rb", raw = TRUE)
  on.exit(close(con))
  identical(readBin(con, "raw", 2L), as.raw(c(0x1f, 0x8b)))
}

# The streaming pass over a file, plain or gzip. A cleaned copy goes to
# `tmp` when the input is compressed or a stream, or when something had to
# change; list(header, header_line, lines, dropped, written).
scan_source <- function(path, tmp, opts, stream) {
  gz <- is_gzip(path)
  if (gz) {
    res <- scan_connection(gzfile(path), tmp, opts)
    check_gzip_end(path, res$bytes, opts$shown)
    return(res)
  }
  res <- scan_connection(file(path, raw = TRUE), if (stream) tmp, opts)
  if (!stream && res$changed) res <- scan_connection(file(path, raw = TRUE), tmp, opts)
  res
}

# A gzip file ends with the size of its last member's data, modulo 2^32.
# R's decompression stops quietly at a cut, so a file whose data does not
# end at that size was cut short (the chance that the last four bytes of a
# cut file match by accident is 2^-32). A file of several members (cat a.gz
# b.gz) is checked by gzip -t instead; bgzip's files end with an empty
# member of known bytes.
check_gzip_end <- function(path, bytes, shown) {
  size <- file.size(path)
  con <- file(path, "rb", raw = TRUE)
  on.exit(close(con))
  if (size < 18) cli_abort("the gzip data is damaged or cut short", file = shown)
  seek(con, size - 28)
  tail <- readBin(con, "raw", 28L)
  last4 <- as.integer(utils::tail(tail, 4L))
  isize <- sum(last4 * 256^(0:3))
  if (isize == bytes %% 2^32) return(invisible())
  if (length(tail) == 28L && identical(tail, BGZF_EOF)) return(invisible())
  gzip <- Sys.which("gzip")
  if (nzchar(gzip)) {
    status <- suppressWarnings(system2(gzip, c("-t", shQuote(path)), stdout = FALSE, stderr = FALSE))
    if (identical(as.integer(status), 0L)) return(invisible())
  }
  cli_abort("the gzip data is cut short or damaged (it ends before its own end mark); nothing was read",
            file = shown)
}

# Reads `con` a block at a time (see the top of this file). The bytes of
# a line that runs over a block wait for the next one (`carry`); a line
# longer than max_line is refused as soon as that many bytes are held.
# Each block is looked at only with vectorised comparisons: a pass in R
# over the bytes one by one would cost more than reading the table.
scan_connection <- function(con, out_path, opts) {
  open(con, "rb")
  on.exit(close(con))
  out <- if (!is.null(out_path)) file(out_path, "wb")
  if (!is.null(out)) on.exit(close(out), add = TRUE)
  shown <- opts$shown
  cc <- if (nzchar(opts$comment)) charToRaw(opts$comment)[1]
  convert <- !toupper(opts$encoding) %in% c("UTF-8", "UTF8")
  newline <- as.raw(0x0a)
  too_long <- function(line) {
    cli_abort(sprintf("line longer than %s bytes (the limit; --max-line-length raises it)",
                      format_count(opts$max_line)), file = shown, line = line)
  }
  carry <- raw(0)
  lines <- 0L
  dropped <- integer(0)
  header <- NULL
  header_line <- NA_integer_
  changed <- FALSE
  bytes <- 0
  first <- TRUE
  warned <- NULL
  repeat {
    block <- tryCatch(withCallingHandlers(readBin(con, "raw", READ_BLOCK), warning = function(w) {
      warned <<- conditionMessage(w)
      invokeRestart("muffleWarning")
    }), error = function(e) {
      cli_abort(sprintf("the data cannot be read (%s); nothing was read", conditionMessage(e)),
                file = shown)
    })
    if (!is.null(warned)) {
      cli_abort(sprintf("the gzip data is damaged (%s); nothing was read", warned), file = shown)
    }
    bytes <- bytes + length(block)
    at_end <- length(block) == 0L
    if (first && length(block)) {
      first <- FALSE
      if (length(block) >= 2L && (identical(block[1:2], as.raw(c(0xff, 0xfe))) ||
                                  identical(block[1:2], as.raw(c(0xfe, 0xff))))) {
        cli_abort("the text is UTF-16; only UTF-8 and encodings that keep ASCII as it is (--encoding) are read",
                  file = shown, line = 1L)
      }
      if (length(block) >= 3L && identical(block[1:3], as.raw(c(0xef, 0xbb, 0xbf)))) {
        block <- block[-(1:3)]
        changed <- TRUE
      }
    }
    if (at_end) {
      if (length(carry) == 0L) break
      block <- newline  # the last line had no line break
    }
    nl <- grepRaw(newline, block, all = TRUE, fixed = TRUE)
    if (length(nl) == 0L) {
      carry <- c(carry, block)
      if (length(carry) > opts$max_line) too_long(lines + 1L)
      next
    }
    # The first line of the block began in the carry; it is handled as a
    # piece of its own, the rest of the block in place.
    head_line <- c(carry, block[seq_len(nl[1])])
    last <- nl[length(nl)]
    starts <- c(1L, nl[-length(nl)] + 1L)
    len <- nl - starts
    len[1] <- length(head_line) - 1L
    tail_len <- length(block) - last
    if (any(len > opts$max_line)) too_long(lines + which(len > opts$max_line)[1])
    if (tail_len > opts$max_line) too_long(lines + length(nl) + 1L)
    # First bytes of each line, and the lines that may be blank (empty, or
    # starting with a space, tab or carriage return): only those are looked
    # at byte by byte.
    lead <- block[starts]
    lead[1] <- head_line[1]
    drop <- len == 0L
    maybe <- which(!drop & lead <= as.raw(0x20))
    for (k in maybe) {
      piece <- if (k == 1L) head_line else block[starts[k]:nl[k]]
      drop[k] <- all(piece <= as.raw(0x20))
    }
    if (!is.null(cc)) drop <- drop | (len > 0L & lead == cc)
    if (is.null(header) && !all(drop)) {
      h <- which(!drop)[1]
      piece <- if (h == 1L) head_line else block[starts[h]:nl[h]]
      header <- sub("\r?\n$", "", rawToChar(piece[piece != as.raw(0)]))
      header_line <- lines + h
      if (convert) header <- iconv(header, opts$encoding, "UTF-8")
    }
    at <- grepRaw(as.raw(0), block, fixed = TRUE)
    if (length(at)) {
      cli_abort("not text: it holds NUL bytes; only plain and gzip-compressed text files are read",
                file = shown, line = lines + findInterval(at, starts))
    }
    # A block may end inside a character: only a block that fails the
    # quick check is checked line by line.
    if (!convert && !(validUTF8(rawToChar(head_line)) && validUTF8(rawToChar(block)))) {
      text <- strsplit(rawToChar(c(head_line, block[-seq_len(nl[1])])), "\n", fixed = TRUE,
                       useBytes = TRUE)[[1]]
      bad <- which(!validUTF8(text))
      if (length(bad) && bad[1] <= length(nl)) {
        cli_abort("not valid UTF-8 text; give the file's encoding with --encoding (e.g. latin1)",
                  file = shown, line = lines + bad[1])
      }
    }
    if (any(drop)) {
      dropped <- c(dropped, lines + which(drop))
      changed <- TRUE
    }
    if (!is.null(out) || convert) {
      # The kept text of the block: the first line whole, then the rest.
      keep <- rep.int(!drop, c(length(head_line), len[-1] + 1L))
      text <- c(head_line, if (length(nl) > 1L) block[(nl[1] + 1L):last])[keep]
      if (convert) {
        conv <- iconv(rawToChar(text), opts$encoding, "UTF-8")
        if (is.na(conv)) cli_abort(sprintf("the text is not valid %s (--encoding)", opts$encoding),
                                   file = shown, line = lines + 1L)
        text <- charToRaw(enc2utf8(conv))
        changed <- TRUE
      }
      if (!is.null(out)) writeBin(text, out)
    }
    carry <- if (tail_len) block[(last + 1L):length(block)] else raw(0)
    lines <- lines + length(nl)
    if (at_end) break
  }
  list(header = header, header_line = header_line, lines = lines, dropped = dropped,
       changed = changed, written = !is.null(out), bytes = bytes)
}

# "auto": tab, comma, semicolon or pipe, the first of them in the header.
choose_sep <- function(sep, header) {
  if (sep != "auto") return(sep)
  for (s in c("\t", ",", ";", "|")) if (grepl(s, header, fixed = TRUE)) return(s)
  "\t"
}

header_fields <- function(header, sep) {
  f <- data.table::fread(text = paste0(header, "\n"), sep = sep, header = FALSE,
                         colClasses = "character", na.strings = NULL, strip.white = TRUE,
                         showProgress = FALSE, data.table = FALSE, fill = TRUE)
  trimws(unlist(f[1, ], use.names = FALSE))
}

# fread() with every warning an error. fread()'s line numbers count the
# lines it was given; `kept()` maps them back to the original file.
fread_strict <- function(path, sep, shown, kept) {
  warnings <- character(0)
  data <- tryCatch(withCallingHandlers(
    data.table::fread(file = path, sep = sep, header = TRUE, quote = "\"", na.strings = "",
                      strip.white = TRUE, blank.lines.skip = TRUE, fill = FALSE,
                      integer64 = "character", encoding = "UTF-8", check.names = FALSE,
                      showProgress = FALSE, data.table = TRUE),
    warning = function(w) {
      warnings <<- c(warnings, conditionMessage(w))
      invokeRestart("muffleWarning")
    }),
    error = function(e) cli_abort(map_lines(one_line(conditionMessage(e)), kept), file = shown))
  if (length(warnings)) {
    # fread() drops a short last line as a "footer" without saying where.
    line <- if (grepl("footer", warnings[1])) utils::tail(kept(), 1L)
    cli_abort(map_lines(one_line(warnings[1]), kept), file = shown, line = line)
  }
  data
}

map_lines <- function(message, kept) {
  m <- regmatches(message, regexec("line ([0-9]+)", message))[[1]]
  if (length(m) < 2L) return(message)
  k <- kept()
  line <- k[as.integer(m[2])]
  if (is.na(line)) return(message)
  sub("line [0-9]+", paste("line", line), message)
}

one_line <- function(x) gsub("[[:space:]]*\n[[:space:]]*", " ", trimws(x))

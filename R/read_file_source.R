# Where the file reader's bytes come from: a plain file as it is, standard
# input copied to a temporary file as it arrives, and gzip data
# decompressed by the gzip program.
#
# gzip, not R's own readers: gzfile() and gzcon() both return the data up
# to the point where a file was cut short, without a warning (and gzcon()
# reads only the first member of a file of several, as bgzip and
# `cat a.gz b.gz` write), so a cut file would read as a shorter table.
# gzip checks every member's length and checksum and fails, with a
# message, on data cut short, damaged or followed by garbage; its exit
# status is checked once the data has been read.

is_gzip <- function(path) {
  con <- file(path, "rb", raw = TRUE)
  on.exit(close(con))
  identical(readBin(con, "raw", 2L), as.raw(c(0x1f, 0x8b)))
}

# Standard input copied to a file as it comes, at most `max_input` bytes.
copy_stream <- function(con, to, where, max_input = MAX_INPUT_BYTES) {
  open(con, "rb")
  on.exit(close(con))
  out <- file(to, "wb")
  on.exit(close(out), add = TRUE)
  total <- 0
  repeat {
    b <- read_block(con, where)
    if (length(b) == 0L) break
    total <- total + length(b)
    if (total > max_input) input_too_large(where, max_input)
    writeBin(b, out)
  }
}

# read(con) on the plain bytes of file `path`.
with_plain <- function(path, read) {
  con <- file(path, "rb", raw = TRUE)
  on.exit(close(con))
  read(con)
}

# read(con) on the decompressed bytes of gzip file `path`. A problem gzip
# reports wins over one found in the data it wrote before failing (a cut
# or damaged stream may end in anything).
with_gzip <- function(path, where, read) {
  gzip <- Sys.which("gzip")
  if (!nzchar(gzip)) {
    file_abort(where, "the file is gzip-compressed, and the gzip program that reads it is not on the PATH; decompress the file first")
  }
  err <- tempfile("lumaris-gzip")
  on.exit(unlink(err), add = TRUE)
  con <- pipe(sprintf("%s -dc -- %s 2>%s", shQuote(gzip), shQuote(normalizePath(path)), shQuote(err)),
              "rb")
  reading <- TRUE
  on.exit(if (reading) close(con), add = TRUE, after = FALSE)
  result <- tryCatch(read(con), error = function(e) e)
  reading <- FALSE
  status <- close(con)
  said <- gzip_said(err)
  # Stopped early on a problem of its data, gzip may find its output closed.
  if (inherits(result, "error")) said <- said[!grepl("Broken pipe", said, fixed = TRUE)]
  if (length(said) || (!inherits(result, "error") && !identical(as.integer(status %||% 0L), 0L))) {
    file_abort(where, sprintf("the gzip data is cut short or damaged (gzip: %s); nothing was read",
                              if (length(said)) paste(said, collapse = "; ") else sprintf("exit status %s", status)))
  }
  if (inherits(result, "error")) stop(result)
  result
}

# gzip's complaint, without its program and file name.
gzip_said <- function(err) {
  said <- trimws(readLines(err, warn = FALSE))
  said <- said[nzchar(said)]
  if (!length(said)) return(character(0))
  sub("^[^:]*gzip: [^:]*: ", "", said)
}

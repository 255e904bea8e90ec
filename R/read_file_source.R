# Where the file reader's bytes come from: a plain file as it is, standard
# input copied to a temporary file as it arrives, and gzip data, which the
# scanner decompresses with zlib as it reads (src/cli_scanner/
# byte_source.h). Not R's own readers: gzfile() and gzcon() both return
# the data up to the point where a file was cut short, without a warning
# (and gzcon() reads only the first member of a file of several, as bgzip
# and `cat a.gz b.gz` write), so a cut file would read as a shorter table.
# The scanner checks every member's length and checksum and refuses data
# cut short, damaged or followed by garbage, and such a problem wins over
# one found in the data decompressed before it.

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

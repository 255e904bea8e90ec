# Peak memory of the file reader (the command line's, read_counts_file())
# on files that are mostly lines it drops, and on one very long line under
# a raised line limit. Each case is written to a temporary directory, read
# in a fresh R process whose peak resident memory (VmHWM in
# /proc/self/status, Linux) is reported, and deleted again.
#
#   R_LIBS=.rlib Rscript bench/R/reader_memory.R [CASE ...]
#
# Cases (default: all): small (R and the package alone), table and
# table_gz (an ordinary 65 MB table, plain and gzip-compressed), blank100 and
# blank300 (100 and 300 MB of empty lines), hash2g (2 GB of lines "#", a
# billion comment lines), comment2g (2 GB of 32-byte comment lines),
# longfield20 and longfield100 (one line holding a 20 or 100 MB field, the
# line limit raised), wideheader20 (a 20 MB header naming 2.3 million
# columns). LUMARIS_BENCH_LIB=DIR reads with the package
# installed in DIR (e.g. an older build, to compare); LUMARIS_BENCH_TMP=DIR
# writes the files there (default: tempdir()); the largest case needs 2 GB
# of free space.
#
# Peaks measured on the 15-core build machine (R 4.2.2, data.table 1.14.8;
# "before": the reader that kept one integer per dropped line, grown by
# c(); "small" is R with the package loaded, 63 MB, in both):
#
#   case          file      before               after
#   table          65 MB    467-479 MB, 2.8 s    470-502 MB, 3.1-3.6 s
#   table_gz       19 MB    530-538 MB, 4.2 s    482-510 MB, 3.6-4.1 s
#   blank100      100 MB    2,169 MB,  23 s      142 MB,  10 s
#   blank300      300 MB    5,692 MB, 122 s      142 MB,  28 s
#   hash2g      2,048 MB    > 10,700 MB (stopped after 17 min)   135 MB, 160 s
#   comment2g   2,048 MB    1,604 MB, 185 s      120 MB,  28 s
#   longfield20    20 MB    163 MB               124 MB
#   longfield100  100 MB    473 MB               465 MB
#   wideheader20   24 MB    1,320 MB             784 MB (fread() alone: 789 MB)
#
# The table's times are from three interleaved rounds (plain: after/before
# 1.2; gzip: 0.9). A long field costs about 4 bytes per byte of its line; a
# wide line costs what fread() needs for its columns, about 330 bytes each.

MB <- 2^20

# Lines after a header and one data row: "blank" lines are empty, "hash"
# lines are comments.
write_case <- function(path, name) {
  con <- file(path, "wb")
  on.exit(close(con))
  fill <- function(total, unit) {
    block <- rep(charToRaw(unit), 4 * MB / nchar(unit))
    for (k in seq_len(total %/% length(block))) writeBin(block, con)
  }
  head <- function() writeBin(charToRaw("item\ta\tb\nx\t1\t2\n"), con)
  tail <- function() writeBin(charToRaw("y\t3\t4\n"), con)
  switch(name,
    small = head(),
    blank100 = { head(); fill(100 * MB, "\n"); tail() },
    blank300 = { head(); fill(300 * MB, "\n"); tail() },
    hash2g = { head(); fill(2048 * MB, "#\n"); tail() },
    comment2g = { head(); fill(2048 * MB, paste0("# ", strrep("-", 29), "\n")); tail() },
    # an ordinary table: 4 million items, 3 samples (65 MB), plain or gzip
    table = , table_gz = {
      n <- 4e6
      lines <- sprintf("sp%07d\t%d\t%d\t%d", seq_len(n), seq_len(n) %% 97, seq_len(n) %% 13, seq_len(n) %% 5)
      writeBin(charToRaw("item\ta\tb\tc\n"), con)
      writeBin(charToRaw(paste0(paste(lines, collapse = "\n"), "\n")), con)
      if (name == "table_gz") {
        close(con)
        on.exit()
        system2("gzip", c("-f", shQuote(path)))
        file.rename(paste0(path, ".gz"), path)
      }
    },
    # one data line holding a 20 or 100 MB item label
    longfield20 = { head(); writeBin(c(rep(charToRaw("z"), 20 * MB), charToRaw("\t5\t6\n")), con) },
    longfield100 = { head(); writeBin(c(rep(charToRaw("z"), 100 * MB), charToRaw("\t5\t6\n")), con) },
    # a header line of 20 MB: 2.3 million sample columns
    wideheader20 = {
      n <- 20 * MB %/% 9
      writeBin(charToRaw(paste0("item\t", paste(sprintf("s%07d", seq_len(n)), collapse = "\t"), "\n")), con)
      writeBin(charToRaw(paste0("x\t", paste(rep("1", n), collapse = "\t"), "\n")), con)
    })
  invisible(path)
}

CASES <- list(
  small = list(comment = "", max_line = 2^20),
  table = list(comment = "", max_line = 2^20),
  table_gz = list(comment = "", max_line = 2^20),
  blank100 = list(comment = "", max_line = 2^20),
  blank300 = list(comment = "", max_line = 2^20),
  hash2g = list(comment = "#", max_line = 2^20),
  comment2g = list(comment = "#", max_line = 2^20),
  longfield20 = list(comment = "", max_line = 2^28),
  longfield100 = list(comment = "", max_line = 2^28),
  wideheader20 = list(comment = "", max_line = 2^28)
)

# The child: reads the file, reports rows, columns, seconds and VmHWM.
child_code <- function(path, case) {
  sprintf(paste(
    "%s",
    "suppressPackageStartupMessages(library(lumaris))",
    "t <- system.time(r <- lumaris:::read_counts_file(%s, comment = %s, max_line = %.0f))[['elapsed']]",
    "hwm <- grep('^VmHWM', readLines('/proc/self/status'), value = TRUE)",
    "cat(nrow(r$data), ncol(r$data), t, as.numeric(gsub('[^0-9]', '', hwm)) / 1024, r$line_of(nrow(r$data)), '\\n')",
    sep = "\n"),
    if (nzchar(Sys.getenv("LUMARIS_BENCH_LIB")))
      sprintf(".libPaths(c(%s, .libPaths()))", deparse(Sys.getenv("LUMARIS_BENCH_LIB"))) else "",
    deparse(path), deparse(case$comment), case$max_line)
}

run_case <- function(name, dir) {
  path <- file.path(dir, paste0("reader-", name, ".tsv"))
  on.exit(unlink(path))
  write_case(path, name)
  size <- file.size(path)
  code <- tempfile(fileext = ".R")
  on.exit(unlink(code), add = TRUE)
  writeLines(child_code(path, CASES[[name]]), code)
  out <- system2(file.path(R.home("bin"), "Rscript"), c("--vanilla", code), stdout = TRUE, stderr = TRUE)
  f <- strsplit(trimws(utils::tail(out, 1)), " +")[[1]]
  if (length(f) != 5L || anyNA(suppressWarnings(as.numeric(f)))) {
    cat(sprintf("%-13s %8.0f MB  failed: %s\n", name, size / MB, paste(out, collapse = " | ")))
    return(invisible())
  }
  cat(sprintf("%-13s %8.0f MB  rows %s  cols %s  last row at line %s  %6.1f s  peak %7.0f MB\n",
              name, size / MB, f[1], f[2], f[5], as.numeric(f[3]), as.numeric(f[4])))
}

args <- commandArgs(trailingOnly = TRUE)
cases <- if (length(args)) args else names(CASES)
stopifnot(all(cases %in% names(CASES)))
dir <- Sys.getenv("LUMARIS_BENCH_TMP", tempdir())
cat(sprintf("reader: %s; files in %s\n",
            if (nzchar(Sys.getenv("LUMARIS_BENCH_LIB"))) Sys.getenv("LUMARIS_BENCH_LIB") else "installed lumaris",
            dir))
for (name in cases) run_case(name, dir)

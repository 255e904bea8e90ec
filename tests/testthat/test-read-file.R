# The file reader behind the command line: files as users hold them, read
# as meant or refused with one line naming the file, the line and the fix.
# The command line runs in this process through lumaris_cli().

run_reader_cli <- function(args, stdin = NULL) {
  out <- tempfile()
  err <- tempfile()
  on.exit(unlink(c(out, err)))
  oc <- file(out, "w")
  ec <- file(err, "w")
  status <- lumaris_cli(args, stdout = oc, stderr = ec, stdin = stdin)
  close(oc)
  close(ec)
  list(status = status, out = readLines(out, warn = FALSE), err = readLines(err, warn = FALSE))
}

gzip_bytes <- function(bytes) {
  path <- tempfile(fileext = ".gz")
  on.exit(unlink(path))
  con <- gzfile(path, "wb")
  writeBin(bytes, con)
  close(con)
  readBin(path, "raw", file.size(path))
}

as_bytes <- function(lines) charToRaw(paste0(paste(lines, collapse = "\n"), "\n"))

# Dropped lines by the million (blank, white space, carriage returns,
# comments), over several of the reader's blocks, then a bad count: the
# line named is the file's.
many_dropped <- c(as_bytes(c("item\ta\tb", "x\t1\t2")), rep(as.raw(0x0a), 3e6),
                  as_bytes(c("# a note", "  \t", "\r", "z\t4\t5")), rep(charToRaw("#\n"), 5e5),
                  as_bytes("y\t-3\t2"))
bad_line <- 2 + 3e6 + 4 + 5e5 + 1

test_that("malformed files are refused naming the file's own line and the fix", {
  dir <- withr::local_tempdir("reader")
  long <- c(as_bytes("item\ta"), rep(charToRaw("x"), 1.5 * 2^20), as_bytes("\t1"))
  gz_ok <- gzip_bytes(as_bytes(c("item\ta", "x\t1", "y\t2")))
  gz_big <- gzip_bytes(as_bytes(c("item\ta", sprintf("sp%06d\t%d", 1:3e5, 1:3e5))))
  cases <- list(
    list(name = "headerless: an item and its counts", args = character(0),
         content = c("Alseis.blackiana\t25\t14\t7", "Beilschmiedia.pendula\t3\t1\t2"),
         err = ":1: the first line \\(Alseis.blackiana, 25, 14, 7\\) names its columns by numbers alone.*add a header line.*--item Alseis.blackiana"),
    list(name = "headerless, zeros in the first line", args = character(0),
         content = c("Alseis.blackiana\t0\t0\t7", "Beilschmiedia.pendula\t3\t1\t2"),
         err = ":1: the first line \\(Alseis.blackiana, 0, 0, 7\\) names its columns by numbers alone"),
    list(name = "headerless, all numbers with zeros", args = character(0),
         content = c("0\t0\t1", "2\t0\t3"), err = ":1: the first line \\(0, 0, 1\\) is all numbers.*add a header line"),
    list(name = "millions of dropped lines", args = c("--comment", "#"), content = many_dropped,
         err = sprintf(":%d: column 'a': row 3 is -3", bad_line)),
    list(name = "the same, gzip-compressed", args = c("--comment", "#"),
         content = gzip_bytes(many_dropped),
         err = sprintf(":%d: column 'a': row 3 is -3", bad_line)),
    list(name = "a line over the limit across blocks", args = character(0), content = long,
         err = ":2: line longer than 1,048,576 bytes \\(the limit; --max-line-length raises it\\)"),
    list(name = "UTF-16", args = character(0),
         content = c(as.raw(c(0xff, 0xfe)), as.vector(rbind(charToRaw("item\ta\n"), as.raw(0)))),
         err = ":1: the text is UTF-16.*--encoding"),
    list(name = "row names without a header cell", args = character(0),
         content = c("a\tb", "r1\t1\t2", "r2\t3\t4"),
         err = ":2: the lines after the header do not have its 2 fields but 3: if the first is row names"),
    list(name = "gzip with trailing garbage", args = character(0),
         content = c(gz_ok, charToRaw("garbage")), err = ": the gzip data is cut short or damaged \\(gzip: .*\\); nothing was read"),
    list(name = "gzip of many blocks cut short", args = character(0),
         content = gz_big[seq_len(length(gz_big) %/% 4 * 3)],
         err = ": the gzip data is cut short or damaged \\(gzip: .*unexpected end of file\\); nothing was read")
  )
  for (k in seq_along(cases)) {
    case <- cases[[k]]
    path <- file.path(dir, sprintf("case%02d.txt", k))
    if (is.raw(case$content)) writeBin(case$content, path) else writeLines(case$content, path)
    res <- run_reader_cli(c(case$args, path))
    expect_identical(res$status, 1L, label = case$name)
    expect_length(res$err, 1L)
    expect_match(res$err[1], paste0("^lumaris: ", gsub(".", "\\.", path, fixed = TRUE), case$err),
                 label = case$name)
    expect_identical(res$out, character(0), label = case$name)
  }
})

test_that("standard input with dropped lines names the same lines", {
  path <- withr::local_tempfile(fileext = ".tsv")
  writeBin(many_dropped, path)
  con <- file(path)
  res <- run_reader_cli(c("--comment", "#", "-"), stdin = con)
  expect_identical(res$status, 1L)
  expect_match(res$err, sprintf("^lumaris: <stdin>:%d: column 'a'", bad_line))
})

test_that("headers named by numbers are read when their first column says what it holds", {
  dir <- withr::local_tempdir("numbered")
  body <- readLines(system.file("extdata", "counts.tsv", package = "lumaris"))[-1]
  body <- sub("^([^\t]*\t[^\t]*\t[^\t]*)\t.*$", "\\1", body)  # items and two samples
  cases <- list(
    list(header = "species\t2019\t2020", args = character(0)),
    list(header = "item\t1\t2", args = character(0)),
    list(header = "taxon_name\t2019\t2020", args = c("--item", "taxon_name")),
    list(header = "taxon_name\t2019\t2020", args = c("--sample", "2019,2020")),
    list(header = "2019\t2020", args = c("--no-item", "--sample", "2019,2020"), counts_only = TRUE)
  )
  for (case in cases) {
    path <- file.path(dir, "numbered.tsv")
    writeLines(c(case$header, if (isTRUE(case$counts_only)) sub("^[^\t]*\t", "", body) else body), path)
    res <- run_reader_cli(c(case$args, "-b", "0", "-m", "2", path))
    label <- paste(case$header, paste(case$args, collapse = " "))
    expect_true(res$status %in% c(0L, 3L), label = paste(label, res$err))
    fields <- strsplit(case$header, "\t")[[1]]
    expect_identical(unique(utils::read.delim(text = res$out, colClasses = "character")$sample),
                     fields[grepl("^[0-9]+$", fields)], label = label)
  }
})

test_that("files written with row names pass on their unnamed first column", {
  dir <- withr::local_tempdir("rownames")
  sites <- data.frame(Alseis.blackiana = c(25, 0, 3), Beilschmiedia.pendula = c(14, 2, 0),
                      row.names = c("1", "2", "3"))
  cases <- list(sites = sites, species = as.data.frame(t(sites)))
  for (name in names(cases)) {
    path <- file.path(dir, paste0(name, ".csv"))
    utils::write.csv(cases[[name]], path)
    got <- lumaris:::read_counts_file(path)$data
    expect_identical(names(got), c("", names(cases[[name]])), label = name)
    # row names are text, even the numbers write.csv() writes for a table
    # without names
    expect_identical(got[[1]], rownames(cases[[name]]), label = name)
    expect_equal(as.data.frame(got)[-1], cases[[name]], ignore_attr = TRUE, label = name)
  }
})

test_that("a site x species matrix written with row names gives its sites as samples", {
  skip_if_not_installed("vegan")
  utils::data("BCI", package = "vegan", envir = environment())
  path <- withr::local_tempfile(fileext = ".csv")
  utils::write.csv(BCI[1:5, ], path)
  res <- run_reader_cli(c("--samples", "rows", "-b", "0", "-m", "2", path))
  expect_true(res$status %in% c(0L, 3L))
  got <- utils::read.delim(text = res$out, colClasses = c(sample = "character"))
  expect_identical(got$sample, rownames(BCI)[1:5])
  expect_equal(got$sample_size, unname(rowSums(BCI[1:5, ])))
})

test_that("in R the reader's errors are classed and name the arguments", {
  dir <- withr::local_tempdir("r-syntax")
  headerless <- file.path(dir, "headerless.tsv")
  writeLines(c("Alseis.blackiana\t25\t14\t7", "Beilschmiedia.pendula\t3\t1\t2"), headerless)
  expect_error(lumaris:::read_counts_file(headerless, syntax = "r"),
               "headerless.tsv:1: the first line .*item = \"Alseis.blackiana\"",
               class = "lumaris_error_ambiguous")
  long <- file.path(dir, "long.tsv")
  writeLines(c("item\ta", paste0(strrep("x", 500), "\t1")), long)
  expect_error(lumaris:::read_counts_file(long, max_line = 100, syntax = "r"),
               "long.tsv:2: line longer than 100 bytes \\(the limit; `max_line` raises it\\)",
               class = "lumaris_error_value")
})

test_that("line numbers past 2^31 lines stay exact", {
  # kept lines 1-4 are file lines 1-4; kept lines 5 on begin at line 3e9
  line_of <- lumaris:::line_map(c(1, 3e9), c(1, 5), 10)
  expect_identical(line_of(c(1, 4, 5, 10, 11)), c(1, 4, 3e9, 3e9 + 5, NA))
  e <- tryCatch(lumaris:::file_abort(list(file = "f.tsv", syntax = "cli"), "bad", line = 3e9),
                lumaris_cli_error = function(e) e)
  expect_identical(lumaris:::cli_format_error(e), "lumaris: f.tsv:3000000000: bad")
})

test_that("a comment character beyond ASCII drops its lines alone, in the file's encoding", {
  dir <- withr::local_tempdir("comment")
  utf8 <- file.path(dir, "utf8.tsv")
  # "\u00a9" shares its first byte with the comment character "\u00a7"
  writeLines(enc2utf8(c("\u00a7 made by hand", "item\ta", "\u00a9x\t1", "y\t2")), utf8, useBytes = TRUE)
  got <- lumaris:::read_counts_file(utf8, comment = "\u00a7")$data
  expect_identical(got$item, c("\u00a9x", "y"))
  latin1 <- file.path(dir, "latin1.tsv")
  writeBin(c(as.raw(0xa7), charToRaw(" note\nitem\ta\n"), as.raw(0xe9), charToRaw("t\t3\n")), latin1)
  got <- lumaris:::read_counts_file(latin1, comment = "\u00a7", encoding = "latin1")$data
  expect_identical(got$item, "\u00e9t")
  expect_identical(got$a, 3L)
})

test_that("a header written as a comment line is kept when it names the columns", {
  dir <- withr::local_tempdir("comment-header")
  biom <- c("# Constructed from biom file", "#OTU ID\tS1\tS2", "OTU1\t1\t2", "OTU2\t3\t0", "OTU3\t5\t1")
  cases <- list(
    list(name = "a BIOM export", lines = biom, names = c("#OTU ID", "S1", "S2"), first = 3),
    # A comment of other fields before a header of its own is only a comment.
    list(name = "a comment before the header", lines = c("# made by hand", "item\tS1\tS2", biom[3:5]),
         names = c("item", "S1", "S2"), first = 3),
    list(name = "a comment of as many fields before the header",
         lines = c("#a\tb\tc", "item\tS1\tS2", biom[3:5]), names = c("item", "S1", "S2"), first = 3),
    list(name = "blank and comment lines between", lines = c(biom[1:2], "", "# note", "#OTU ID\tS1\tS2", biom[3:5]),
         names = c("#OTU ID", "S1", "S2"), first = 6))
  for (case in cases) {
    path <- file.path(dir, "t.tsv")
    writeLines(case$lines, path)
    got <- lumaris:::read_counts_file(path, comment = "#", syntax = "cli")
    expect_identical(names(got$data), case$names, label = case$name)
    expect_identical(got$data[[2]], c(1L, 3L, 5L), label = case$name)
    expect_identical(got$line_of(1), case$first, label = case$name)
  }
  # On the command line: the BIOM export is read, a bad count named on its line.
  path <- file.path(dir, "biom.tsv")
  writeLines(biom, path)
  res <- run_reader_cli(c("--comment", "#", "-b", "0", "-m", "2", path))
  expect_identical(res$status, 0L)
  expect_identical(sub("\t.*", "", res$out), c("sample", "S1", "S2"))
  writeLines(replace(biom, 4, "OTU2\t-3\t0"), path)
  res <- run_reader_cli(c("--comment", "#", "-b", "0", path))
  expect_identical(res$status, 1L)
  expect_match(res$err, "biom.tsv:4: ", fixed = TRUE)
})

test_that("a quote doubled inside a quoted field is read as one quote", {
  dir <- withr::local_tempdir("quotes")
  path <- file.path(dir, "q.csv")
  long <- data.frame(sample = rep(c('He said "hi"', "b,c"), each = 3), item = rep(c("x", "y", "z"), 2),
                     count = c(3, 1, 2, 1, 1, 4))
  utils::write.csv(long, path, row.names = FALSE)
  expect_true(any(grepl('"He said ""hi"""', readLines(path), fixed = TRUE)))
  got <- lumaris:::read_counts_file(path, syntax = "cli")$data
  expect_identical(got$sample, long$sample)
})

test_that("counts are read exactly or refused, naming the file and line", {
  dir <- withr::local_tempdir("exact")
  path <- file.path(dir, "c.tsv")
  cases <- list(
    # fread() reads this column as doubles (1e3 is one): 2^53 + 1 rounds to 2^53
    list(name = "2^53 + 1 among doubles", a = c("9007199254740993", "1e3", "2"), err = "'9007199254740993' is not a count"),
    # ... and as text (integer64 = "character") when all are whole numbers
    list(name = "2^53 + 1 among whole numbers", a = c("9007199254740993", "1", "2"), err = "'9007199254740993' is not a count"),
    list(name = "2^53 + 1 with a decimal point", a = c("9007199254740993.0", "1", "2"), err = "is not a count"),
    list(name = "hexadecimal", a = c("3", "0x1A", "2"), err = "'0x1A' is not a count: counts are decimal numbers", line = 3),
    list(name = "a fraction", a = c("3", "1.5", "2"), err = "whole numbers", line = 3),
    list(name = "a negative count", a = c("3", "1", "-2"), err = "negative", line = 4),
    list(name = "2^53 itself", a = c("9007199254740992", "1", "2"), err = NA),
    list(name = "exponent notation of a whole number", a = c("1e+05", "1", "2"), err = NA))
  for (case in cases) {
    writeLines(c("item\tA\tB", paste0(c("a", "b", "c"), "\t", case$a, "\t", c(1, 2, 3))), path)
    res <- run_reader_cli(c("-b", "0", "-m", "2", "-q", path))
    if (is.na(case$err)) {
      expect_true(res$status %in% c(0L, 3L), label = case$name)
    } else {
      expect_identical(res$status, 1L, label = case$name)
      expect_match(res$err, sprintf("c.tsv:%d: ", case$line %||% 2), fixed = TRUE, label = case$name)
      expect_match(res$err, case$err, fixed = TRUE, label = case$name)
    }
  }
  # Labels may be big numbers: an item column is not read as counts.
  writeLines(c("id\tA", "9007199254740993\t3", "9007199254740995\t1"), path)
  expect_identical(lumaris:::read_counts_file(path, syntax = "cli")$data$id,
                   c("9007199254740993", "9007199254740995"))
})

test_that("the text read is bounded, gzip data counted as it expands", {
  dir <- withr::local_tempdir("limit")
  rows <- as_bytes(c("item\tA", rep("x\t1", 50000)))  # 200 kB of text
  gz <- file.path(dir, "bomb.tsv.gz")
  writeBin(gzip_bytes(rows), gz)
  expect_lt(file.size(gz), 5000)
  plain <- file.path(dir, "plain.tsv")
  writeBin(rows, plain)
  for (case in list(list(name = "gzip", args = gz), list(name = "plain", args = plain),
                    list(name = "standard input", args = "-", stdin = plain))) {
    stdin <- if (!is.null(case$stdin)) file(case$stdin)
    res <- run_reader_cli(c("--max-input-size", "100000", "-b", "0", case$args), stdin = stdin)
    expect_identical(res$status, 1L, label = case$name)
    expect_match(res$err, "more than 100,000 bytes of text (the limit, counted after decompression; --max-input-size raises it)",
                 fixed = TRUE, label = case$name)
  }
  expect_error(lumaris:::read_counts_file(gz, max_input = 1e5, syntax = "r"), class = "lumaris_error_memory")
  expect_identical(nrow(lumaris:::read_counts_file(gz, max_input = 3e5, syntax = "r")$data), 50000L)
})

test_that("the scanner reads the same lines whatever its block size", {
  dir <- withr::local_tempdir("blocks")
  where <- list(file = "f.tsv", syntax = "r")
  opts <- list(comment = "#", encoding = "UTF-8", max_line = 100, max_input = 1e6)
  scan_with <- function(path, block, gzip = FALSE) {
    out <- file.path(dir, "kept.txt")
    on.exit(unlink(out))
    res <- tryCatch(lumaris:::scan_lines(path, where, opts, gzip = gzip, output = out, block = block),
                    lumaris_error = function(e) conditionMessage(e))
    if (is.character(res)) return(res)
    list(kept = readBin(out, "raw", file.size(out)), header = res$header, lines = res$line_of(seq_len(res$kept)),
         comment = res$comment_header, quotes = res$quotes)
  }
  cases <- list(
    list(name = "lines split across blocks", content = "item\ta\nlonger_item\t12\ny\t3\n",
         kept = "item\ta\nlonger_item\t12\ny\t3\n", lines = 1:3),
    list(name = "CRLF line ends", content = "item\ta\r\nx\t1\r\n\r\ny\t\"\"2\r\n",
         kept = "item\ta\r\nx\t1\r\ny\t\"\"2\r\n", lines = c(1, 2, 4), quotes = TRUE),
    list(name = "no final line break", content = "item\ta\nx\t1", kept = "item\ta\nx\t1\n", lines = 1:2),
    list(name = "a byte order mark, comments and blank lines", content = "\ufeff# a note\n#item\ta\n \t\nitem\ta\n#x\nx\t1\n",
         kept = "item\ta\nx\t1\n", lines = c(4, 6), comment = list(text = "#item\ta", line = 2)),
    list(name = "a NUL byte", content = c(charToRaw("item\ta\nx\t1\ny"), as.raw(0), charToRaw("\t2\n")),
         err = "f.tsv:3: not text"),
    list(name = "a line over the limit", content = paste0("item\ta\n", strrep("x", 101), "\n"),
         err = "f.tsv:2: line longer than 100 bytes"),
    list(name = "an unfinished line over the limit", content = paste0("item\ta\n", strrep("x", 150)),
         err = "f.tsv:2: line longer than 100 bytes"),
    list(name = "invalid UTF-8", content = c(charToRaw("item\ta\nx\t1\n"), as.raw(c(0xc3, 0x28)), charToRaw("\t2\n")),
         err = "f.tsv:3: not valid UTF-8"))
  for (case in cases) {
    bytes <- if (is.raw(case$content)) case$content else charToRaw(enc2utf8(case$content))
    path <- file.path(dir, "in.tsv")
    writeBin(bytes, path)
    gz <- file.path(dir, "in.tsv.gz")
    writeBin(gzip_bytes(bytes), gz)
    for (block in c(1, 2, 3, 7, 64, 2^20)) {
      for (gzip in c(FALSE, TRUE)) {
        label <- sprintf("%s, blocks of %d%s", case$name, block, if (gzip) ", gzip" else "")
        got <- scan_with(if (gzip) gz else path, block, gzip)
        if (!is.null(case$err)) {
          expect_match(got, case$err, fixed = TRUE, label = label)
          next
        }
        expect_identical(got$kept, charToRaw(case$kept), label = label)
        expect_identical(got$header, "item\ta", label = label)
        expect_identical(got$lines, as.numeric(case$lines), label = label)
        expect_identical(got$comment, case$comment, label = label)
        expect_identical(got$quotes, isTRUE(case$quotes), label = label)
      }
    }
  }
})

test_that("the scanner stops at the input limit, counting decompressed bytes", {
  dir <- withr::local_tempdir("scan-limit")
  where <- list(file = "f.tsv", syntax = "r")
  text <- as_bytes(c("item\ta", "x\t1", "y\t2"))
  gz <- file.path(dir, "t.tsv.gz")
  writeBin(gzip_bytes(text), gz)
  for (block in c(1, 5, 2^20)) {
    opts <- list(comment = "", encoding = "UTF-8", max_line = 100, max_input = length(text))
    expect_identical(lumaris:::scan_lines(gz, where, opts, gzip = TRUE, output = tempfile(), block = block)$kept, 3)
    opts$max_input <- length(text) - 1
    expect_error(lumaris:::scan_lines(gz, where, opts, gzip = TRUE, output = tempfile(), block = block),
                 sprintf("f.tsv: more than %d bytes of text (the limit, counted after decompression; `max_input` raises it)",
                         length(text) - 1), fixed = TRUE,
                 class = "lumaris_error_memory")
  }
})

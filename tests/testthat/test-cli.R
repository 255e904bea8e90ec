# The command-line tool, run as users run it: the installed Rscript
# executable in a fresh process, its stdout, stderr and exit status
# captured.

example_file <- function() system.file("extdata", "counts.tsv", package = "lumaris")

test_that("the tool is installed and executable", {
  expect_true(nzchar(cli_script()))
  skip_on_os("windows")
  expect_true(file.access(cli_script(), 1L) == 0L)
})

test_that("the predictions on standard output are those of lumaris_fit_batch()", {
  res <- run_cli(c("--multiples", "2,10,50", example_file()))
  expect_identical(res$status, 0L)
  got <- read_tsv_lines(res$out)
  want <- suppressWarnings(
    lumaris_fit_batch(utils::read.delim(example_file()), multiples = c(2, 10, 50)))$predictions
  expect_identical(names(got), names(want))
  expect_identical(got$sample, want$sample)
  # each double written with the fewest digits that read back to it
  expect_equal(got[-1], want[-1], tolerance = 0, ignore_attr = TRUE)
})

test_that("gzip, CSV, long format and standard input give the same output", {
  wide <- utils::read.delim(example_file(), stringsAsFactors = FALSE)
  dir <- tempfile("cli")
  dir.create(dir)
  on.exit(unlink(dir, recursive = TRUE))
  csv <- file.path(dir, "counts.csv")
  utils::write.csv(wide, csv, row.names = FALSE)  # quoted header and labels
  long <- data.frame(item = rep(wide$item, 4), sample = rep(names(wide)[-1], each = nrow(wide)),
                     count = unlist(wide[-1], use.names = FALSE))
  long <- long[long$count > 0, ]
  long_file <- file.path(dir, "long.tsv")
  utils::write.table(long, long_file, sep = "\t", quote = FALSE, row.names = FALSE)
  gz <- system.file("extdata", "counts.tsv.gz", package = "lumaris")
  # two gzip members one after the other, as bgzip and `cat a.gz b.gz` write
  members <- file.path(dir, "members.tsv.gz")
  lines <- readLines(example_file())
  parts <- vapply(1:2, function(k) {
    part <- file.path(dir, sprintf("part%d.gz", k))
    con <- gzfile(part, "w")
    writeLines(if (k == 1) lines[1:100] else lines[-(1:100)], con)
    close(con)
    part
  }, "")
  writeBin(c(readBin(parts[1], "raw", 1e6), readBin(parts[2], "raw", 1e6)), members)

  reference <- run_cli(c("-m", "2,20", example_file()))
  expect_identical(reference$status, 0L)
  cases <- list(
    gzip = run_cli(c("-m", "2,20", gz)),
    gzip_members = run_cli(c("-m", "2,20", members)),
    csv = run_cli(c("-m", "2,20", csv)),
    long = run_cli(c("-m", "2,20", "--format", "long", long_file)),
    stdin = run_cli(c("-m", "2,20", "-"), stdin = example_file()),
    gzip_stdin = run_cli(c("-m", "2,20", "-"), stdin = gz)
  )
  for (name in names(cases)) {
    expect_identical(cases[[name]]$status, 0L, label = name)
    expect_identical(cases[[name]]$out, reference$out, label = name)
  }
})

test_that("histogram files, bootstrap intervals, the status table and the figure", {
  fixture <- test_path("fixtures", "histograms.tsv")
  png <- tempfile(fileext = ".png")
  status <- tempfile(fileext = ".tsv")
  on.exit(unlink(c(png, status)))
  args <- c("--type", "histogram", "--item", "j", "-b", "20", "--seed", "7", "-m", "2,5",
            "--png", png, "--status", status, fixture)
  res <- run_cli(args)
  # every sample has an estimate ('pairs' from the model)
  expect_identical(res$status, 0L)
  got <- read_tsv_lines(res$out)
  expect_identical(names(got), c("sample", "sample_size", "observed_distinct", "multiple",
                                 "target_size", "estimate", "lower", "upper"))
  h <- utils::read.delim(fixture)
  want <- suppressWarnings(lumaris_fit_batch(h, type = "histogram", item = "j", bootstrap = 20L,
                                             seed = 7L, multiples = c(2, 5)))
  expect_equal(got[-1], want$predictions[-1], tolerance = 0, ignore_attr = TRUE)
  st <- utils::read.delim(status, stringsAsFactors = FALSE)
  expect_identical(st$sample, c("butterflies", "lognormal", "pairs"))
  expect_identical(st$status[3], "model")
  expect_identical(readBin(png, "raw", 8L), as.raw(c(0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a)))
  # the same seed on more cores gives the same intervals
  skip_on_os("windows")
  expect_identical(run_cli(c(args[!args %in% c(png, status, "--png", "--status")], "-j", "2"))$out,
                   res$out)
})

test_that("--help explains every option and --version prints the version", {
  res <- run_cli("--help")
  expect_identical(res$status, 0L)
  expect_true(any(grepl("^Usage: lumaris", res$out)))
  for (o in lumaris:::cli_option_list()) {
    expect_true(any(grepl(paste0(o@long_flag, "\\b"), res$out)), label = o@long_flag)
  }
  expect_true(any(grepl("Exit status: 0 when every sample has an estimate; 3", res$out)))
  # Each option's help says its default once.
  for (o in lumaris:::cli_option_list()) {
    expect_lte(lengths(regmatches(o@help, gregexpr("Default", o@help))), 1L, label = o@long_flag)
  }
  res <- run_cli("--version")
  expect_identical(res$out, paste("lumaris", utils::packageVersion("lumaris")))
})

# Writes `content` (lines, or raw bytes) to a file in `dir`.
write_case <- function(content, path) {
  if (is.raw(content)) writeBin(content, path) else if (!is.null(content)) writeLines(content, path)
  path
}

gzip_bytes <- function(lines) {
  f <- tempfile(fileext = ".gz")
  on.exit(unlink(f))
  con <- gzfile(f, "w")
  writeLines(lines, con)
  close(con)
  readBin(f, "raw", file.size(f))
}

# One row per malformed input: the file's content (NULL: no file at all),
# extra arguments, the one line expected on stderr (a regular expression,
# after "lumaris: FILE") and the exit status.
test_that("malformed files and bad options give one line naming file and line", {
  example <- readLines(example_file())
  gz <- gzip_bytes(example)
  # A gzip stream flushed after line 300 and cut there: the data read so far
  # ends exactly at a line break.
  flushed <- gzip_bytes(example[1:300])
  at_line <- flushed[seq_len(length(flushed) - 8L)]
  cases <- list(
    list(name = "empty file", content = character(0), args = character(0),
         err = ":1: the file is empty", status = 1L),
    list(name = "blank lines only", content = c("", "  ", ""), args = character(0),
         err = ":1: the file is empty", status = 1L),
    list(name = "header only", content = "item\ta\tb", args = character(0),
         err = ":2: no data lines after the header", status = 1L),
    list(name = "no header", content = c("1\t2\t3", "4\t5\t6"), args = character(0),
         err = ":1: the first line .* is all numbers: the file seems to lack a header line",
         status = 1L),
    list(name = "missing column", content = c("sample\titem\tweight", "a\tx\t3"),
         args = c("--format", "long"),
         err = ": --count: must name the column of counts: none of the columns \\('sample', 'item', 'weight'\\) is known by its name .*; say which with --count weight",
         status = 1L),
    list(name = "missing sample column", content = c("item\ta\tb", "x\t1\t2"),
         args = c("--sample", "c"), err = ": --sample: names no column of the file: 'c'", status = 1L),
    list(name = "negative count", content = c("item\ta\tb", "x\t1\t2", "y\t-3\t2"),
         args = character(0), err = ":3: column 'a': row 2 is -3: counts must not be negative",
         status = 1L),
    list(name = "non-numeric field", content = c("item\ta\tb", "x\t1\t2", "", "y\t4\tabc"),
         args = character(0), err = ":4: column 'b': cannot be read as counts: row 2 is 'abc'",
         status = 1L),
    list(name = "empty field", content = c("item\ta\tb", "x\t1\t"), args = character(0),
         err = ":2: column 'b': row 1 is NA: counts must not be NA", status = 1L),
    list(name = "fractional count", content = c("a,b", "1,2.5"), args = character(0),
         err = ":2: column 'b': row 1 is 2.5: counts must be whole numbers", status = 1L),
    list(name = "infinite count", content = c("a\tb", "1\tInf"), args = character(0),
         err = ":2: column 'b': row 1 is Inf: counts must be finite", status = 1L),
    list(name = "count beyond 2^53", content = c("item\ta", "x\t18014398509481984"),
         args = character(0), err = ":2: column 'a': row 1 is .*above 2\\^53", status = 1L),
    list(name = "ragged row, too short", content = c("item\ta\tb", "x\t1\t2", "y\t1"),
         args = character(0), err = ":3: Discarded single-line footer", status = 1L),
    list(name = "ragged row, too long", content = c("item\ta\tb", "x\t1\t2\t7"),
         args = character(0), err = ":2: the lines after the header do not have its 3 fields", status = 1L),
    list(name = "duplicated column", content = c("a\ta", "1\t2"), args = character(0),
         err = ":1: column name 'a' appears twice", status = 1L),
    list(name = "unnamed column", content = c("a\t\tb", "1\t2\t3"), args = character(0),
         err = ":1: column 2 has no name", status = 1L),
    list(name = "duplicated item in long format",
         content = c("sample\titem\tcount", "s\tx\t1", "s\ty\t2", "s\tx\t4"),
         args = c("--format", "long"),
         err = ":4: lists item 'x' of sample 's' twice \\(rows 1 and 3\\)", status = 1L),
    list(name = "histogram j below 1", content = c("j\th", "0\t3", "1\t2"),
         args = c("--type", "histogram", "--item", "j"),
         err = ":2: column 'j': row 1 is 0: must be at least 1", status = 1L),
    list(name = "not text", content = as.raw(c(0x42, 0x5a, 0x68, 0x39, 0xff, 0xfe, 0x00, 0x81, 0x0a)),
         args = character(0), err = ":1: not text: it holds NUL bytes", status = 1L),
    list(name = "Latin-1 without --encoding",
         content = c(charToRaw("item\ta\n"), as.raw(0xe9), charToRaw("t\xe9\t3\n")),
         args = character(0), err = ":2: not valid UTF-8 text; give the file's encoding with --encoding",
         status = 1L),
    list(name = "line over the limit", content = c("item\ta", paste0(strrep("x", 5000), "\t1")),
         args = c("--max-line-length", "1000"), err = ":2: line longer than 1,000 bytes", status = 1L),
    list(name = "damaged gzip", content = c(as.raw(c(0x1f, 0x8b)), charToRaw(strrep("garbage", 5))),
         args = character(0), err = ": the (gzip )?data (is|cannot be read).*nothing was read", status = 1L),
    list(name = "gzip cut mid-line", content = gz[seq_len(length(gz) %/% 2L)], args = character(0),
         err = ": the gzip data is cut short or damaged .*nothing was read", status = 1L),
    list(name = "gzip cut at a line boundary", content = at_line, args = character(0),
         err = ": the gzip data is (cut short or )?damaged.*nothing was read", status = 1L),
    list(name = "missing file", content = NULL, args = character(0), err = ": no such file",
         status = 1L),
    list(name = "unknown option", content = c("a", "1"), args = "--frobnicate",
         err = "^lumaris: no such option: --frobnicate", status = 2L),
    list(name = "bad multiples", content = c("a", "1"), args = c("-m", "2,x"),
         err = "^lumaris: --multiples: 'x' is not a number", status = 2L),
    list(name = "negative multiple", content = c("a", "1"), args = c("-m", "-1"),
         err = "^lumaris: --multiples: '-1' is not a number of at least 0", status = 2L),
    list(name = "bad output format", content = c("a", "1"), args = c("-F", "xml"),
         err = "^lumaris: --output-format must be one of 'tsv', 'csv', 'json', not 'xml'",
         status = 2L),
    list(name = "predict option in compare", content = c("a", "1"), args = c("compare", "-m", "2"),
         err = "^lumaris: --multiples does not apply to 'lumaris compare'", status = 2L),
    list(name = "compare option without compare", content = c("a", "1"), args = c("--at", "size"),
         err = "^lumaris: --at applies to 'lumaris compare' only", status = 2L),
    list(name = "coverage of 1", content = c("a", "1"), args = c("compare", "--coverages", "0.5,1"),
         err = "^lumaris: --coverages: '1' is not a coverage strictly between 0 and 1", status = 2L),
    list(name = "sizes with --at coverage", content = c("a", "1"),
         args = c("compare", "--at", "coverage", "-n", "100"),
         err = "^lumaris: --sizes gives common sizes, but --at coverage", status = 2L),
    list(name = "bad format", content = c("a", "1"), args = c("--format", "tall"),
         err = "^lumaris: --format must be one of 'auto', 'wide', 'long', not 'tall'", status = 2L),
    list(name = "separator of two characters", content = c("a", "1"), args = c("--sep", "::"),
         err = "^lumaris: --sep must be a single character", status = 2L),
    list(name = "unknown encoding", content = c("a", "1"), args = c("--encoding", "klingon"),
         err = "^lumaris: --encoding: 'klingon' is not an encoding", status = 2L),
    list(name = "option without value", content = c("a", "1"), args = "--png",
         err = "^lumaris: .*requires an argument", status = 2L)
  )
  dir <- withr::local_tempdir("bad")
  for (k in seq_along(cases)) {
    case <- cases[[k]]
    path <- file.path(dir, sprintf("case%02d.tsv", k))
    write_case(case$content, path)
    # options go first; "--png" without value must be the last argument
    args <- if (identical(case$args, "--png")) c(path, "--png") else c(case$args, path)
    res <- run_cli(args)
    expect_identical(res$status, case$status, label = case$name)
    expect_length(res$err, 1L)
    pattern <- if (startsWith(case$err, "^")) case$err else
      paste0("^lumaris: ", gsub(".", "\\.", path, fixed = TRUE), case$err)
    expect_match(res$err[1], pattern, label = case$name)
    expect_identical(res$out, character(0), label = case$name)
    expect_false(any(grepl("Error in|Execution halted|Traceback", res$err)), label = case$name)
  }
})

test_that("separators, byte order marks, line ends, comments and encodings read alike", {
  wide <- utils::read.delim(example_file(), stringsAsFactors = FALSE)[1:200, ]
  lines <- function(sep) c(paste(names(wide), collapse = sep),
                           do.call(paste, c(wide, sep = sep)))
  tsv <- lines("\t")
  latin1 <- c(charToRaw(paste0(tsv[1], "\n")),
              as.raw(0xe9), charToRaw(paste0(substring(tsv[2], 2), "\n")),
              charToRaw(paste0(paste(tsv[-(1:2)], collapse = "\n"), "\n")))
  dir <- withr::local_tempdir("good")
  reference <- run_cli(c("-m", "2,20", write_case(tsv, file.path(dir, "ref.tsv"))))
  expect_true(reference$status %in% c(0L, 3L))
  cases <- list(
    semicolon = list(content = lines(";"), args = character(0)),
    pipe_given = list(content = lines("|"), args = c("--sep", "|")),
    space_named = list(content = lines(" "), args = c("--sep", "space")),
    bom = list(content = c(as.raw(c(0xef, 0xbb, 0xbf)), charToRaw(paste0(paste(tsv, collapse = "\n"), "\n"))),
               args = character(0)),
    crlf = list(content = charToRaw(paste0(paste(tsv, collapse = "\r\n"), "\r\n")), args = character(0)),
    comments = list(content = c("# made by hand", tsv[1], "# a note", tsv[-1], "#end"),
                    args = c("--comment", "#")),
    quoted_csv = list(content = c(paste0('"', names(wide), '"', collapse = ","),
                                  paste0('"', wide$item, '",', do.call(paste, c(wide[-1], sep = ",")))),
                      args = character(0)),
    latin1 = list(content = latin1, args = c("--encoding", "latin1"))
  )
  for (name in names(cases)) {
    path <- write_case(cases[[name]]$content, file.path(dir, paste0(name, ".txt")))
    res <- run_cli(c(cases[[name]]$args, "-m", "2,20", path))
    expect_identical(res$status, reference$status, label = paste(name, paste(res$err, collapse = " ")))
    expect_identical(res$out, reference$out, label = name)
  }
})

test_that("the exit status says whether every sample has an estimate, whatever is written", {
  dir <- withr::local_tempdir("exit")
  counts <- example_file()
  # items each seen once say nothing about the rate of new ones: no
  # sample has an estimate
  singletons <- file.path(dir, "singletons.tsv")
  utils::write.table(data.frame(item = sprintf("sp%02d", 1:30), site_A = 1L, site_B = 1L,
                                site_C = 1L, site_D = 1L),
                     singletons, sep = "\t", quote = FALSE, row.names = FALSE)
  for (extra in list(character(0), c("--png", file.path(dir, "c.png")),
                     c("--status", file.path(dir, "s.tsv"), "--output", file.path(dir, "o.tsv")))) {
    label <- paste(extra, collapse = " ")
    expect_identical(run_cli(c(extra, "-m", "2", counts))$status, 0L, label = label)
    res <- run_cli(c(extra, "-m", "2", singletons))
    expect_identical(res$status, 3L, label = label)
    expect_length(grep("sample 'site_", res$err), 4L)
  }
  # numbers are written in full
  out <- run_cli(c("--sizes", "200000,3000000", counts))$out
  expect_false(any(grepl("e[+]", out)))
  expect_true(any(grepl("\t3000000\t", out)))
})

test_that("a failing run leaves existing output files as they were", {
  dir <- withr::local_tempdir("keep")
  status <- file.path(dir, "status.tsv")
  output <- file.path(dir, "out.tsv")
  writeLines("old status", status)
  writeLines("old output", output)
  bad <- write_case(c("item\ta", "x\t-1"), file.path(dir, "bad.tsv"))
  res <- run_cli(c("--status", status, "--output", output, bad))
  expect_identical(res$status, 1L)
  res <- run_cli(c("--status", status, "--output", file.path(dir, "no", "such", "dir.tsv"),
                   example_file()))
  expect_identical(res$status, 1L)
  expect_identical(readLines(status), "old status")
  expect_identical(readLines(output), "old output")
  expect_identical(sort(list.files(dir, all.files = TRUE, no.. = TRUE)),
                   c("bad.tsv", "out.tsv", "status.tsv"))
  # a run that succeeds replaces them
  expect_identical(run_cli(c("--status", status, "--output", output, example_file()))$status, 0L)
  expect_identical(readLines(output)[1], paste(c("sample", "sample_size", "observed_distinct",
                                                 "multiple", "target_size", "estimate",
                                                 "lower", "upper"),
                                               collapse = "\t"))
})

test_that("the option parser takes every form of an option", {
  cases <- list(
    list(args = c("--multiples", "2,3", "f"), multiples = "2,3", file = "f"),
    list(args = c("--multiples=2,3", "f"), multiples = "2,3", file = "f"),
    list(args = c("-m", "2,3", "f"), multiples = "2,3", file = "f"),
    list(args = c("f", "-m", "2,3"), multiples = "2,3", file = "f"),
    list(args = c("--diagonal", "-2", "f"), diagonal = "-2", file = "f"),
    list(args = c("--", "-m"), multiples = "2,5,10,20,50,100", file = "-m"),
    list(args = "-", multiples = "2,5,10,20,50,100", file = "-")
  )
  for (case in cases) {
    opts <- lumaris:::cli_parse(case$args)
    label <- paste(case$args, collapse = " ")
    if (!is.null(case$multiples)) expect_identical(opts$multiples, case$multiples, label = label)
    if (!is.null(case$diagonal)) expect_identical(opts$diagonal, case$diagonal, label = label)
    expect_identical(opts$file, case$file, label = label)
  }
  expect_error(lumaris:::cli_parse(c("a", "b")), "one input FILE expected", class = "lumaris_cli_error")
  expect_error(lumaris:::cli_parse(character(0)), "no input FILE", class = "lumaris_cli_error")
  expect_error(lumaris:::cli_parse(c("--quiet=yes", "f")), "accepts no arguments",
               class = "lumaris_cli_error")
  # the input types are those of the R functions; the older name still works
  s <- lumaris:::cli_settings(lumaris:::cli_parse(c("--type", "counts", "f")), character(0))
  expect_identical(s$type, "abundances")
  expect_error(lumaris:::cli_settings(lumaris:::cli_parse(c("--type", "table", "f")), character(0)),
               "--type must be one of 'abundances', 'histogram', 'observations'")
})

# Runs the tool through sh, so that its standard output can go anywhere
# (`redirect`, e.g. "> /dev/full" or "| head -c 1 > /dev/null"); returns
# list(status, err).
run_cli_sh <- function(args, redirect, env = character(0)) {
  err <- tempfile()
  rc <- tempfile()
  on.exit(unlink(c(err, rc)))
  command <- sprintf("{ %s %s --vanilla %s %s 2>%s; echo $? > %s; } %s",
                     paste(env, collapse = " "), shQuote(file.path(R.home("bin"), "Rscript")),
                     shQuote(cli_script()), paste(shQuote(args), collapse = " "), shQuote(err),
                     shQuote(rc), redirect)
  system2("sh", c("-c", shQuote(command)))
  list(status = as.integer(readLines(rc)), err = readLines(err, warn = FALSE))
}

# Waits until `done()` holds (each step is an event of another process);
# the limit only guards against a hang.
wait_for <- function(done, what, limit = 120) {
  deadline <- Sys.time() + limit
  while (!done()) {
    if (Sys.time() > deadline) stop("gave up waiting for ", what)
    Sys.sleep(0.05)
  }
}

test_that("sizes below the sample give the exact rarefaction and --coverage the sample coverage", {
  counts <- utils::read.delim(example_file())
  sizes <- c(1, 100, 448, 700, 1000, 2500)
  res <- run_cli(c("-b", "0", "--sizes", paste(sizes, collapse = ","), "--coverage", example_file()))
  expect_identical(res$status, 0L)
  got <- read_tsv_lines(res$out)
  batch <- suppressWarnings(lumaris_fit_batch(counts, bootstrap = 0, keep_fits = TRUE))
  for (site in names(counts)[-1]) {
    rows <- got[got$sample == site, ]
    expect_equal(rows$target_size, sizes, label = site)
    # The fit's own answer at those sizes, rarefied below the sample, bit
    # for bit (its exactness is checked against enumeration in the core's tests).
    want <- predict(batch$fits[[site]], sizes = sizes)
    expect_identical(rows$estimate, want$estimate, label = site)
    expect_identical(rows$multiple, want$multiple, label = site)
    expect_identical(rows$coverage, sample_coverage(batch$fits[[site]], sizes), label = site)
  }
  # at and above the sample: the fit's answer, as predict() gives it
  p <- predict(batch$fits$site_A, sizes = 2500)
  expect_identical(got$estimate[got$sample == "site_A" & got$target_size == 2500], p$estimate)
  # beyond the horizon: said on standard error and in the status table
  status <- withr::local_tempfile(fileext = ".tsv")
  res <- run_cli(c("-b", "0", "--sizes", "100,1000000", "--status", status, example_file()))
  expect_identical(res$status, 0L)
  expect_match(res$err, "^lumaris: warning: 4 of 4 samples gave warnings")
  expect_true(all(grepl("beyond the horizon", utils::read.delim(status)$warning)))
})

# The rows of the JSON output as one table: each record's rows with its
# per-sample columns in front.
json_rows <- function(text, field, per_sample) {
  records <- jsonlite::fromJSON(paste(text, collapse = "\n"), simplifyVector = FALSE)
  rows <- lapply(records, function(r) {
    lapply(r[[field]], function(row) c(r[per_sample], row))
  })
  rows <- unlist(rows, recursive = FALSE)
  cols <- names(rows[[1]])
  out <- lapply(cols, function(f) {
    v <- lapply(rows, function(row) if (is.null(row[[f]])) NA else row[[f]])
    unlist(v)
  })
  as.data.frame(stats::setNames(out, cols), stringsAsFactors = FALSE)
}

test_that("TSV, CSV and JSON hold the same numbers, for predictions, comparisons and status", {
  fixture <- test_path("fixtures", "histograms.tsv")
  dir <- withr::local_tempdir("formats")
  base <- c("--type", "histogram", "--item", "j", "-b", "20", "--seed", "3")
  cases <- list(
    predict = list(args = c(base, "-m", "0.5,1,2,10", "--coverage"), field = "predictions",
                   per_sample = c("sample", "sample_size", "observed_distinct")),
    compare = list(args = c("compare", base, "--sizes", "50,200"), field = "comparisons",
                   per_sample = "sample")
  )
  for (name in names(cases)) {
    case <- cases[[name]]
    run <- function(format) {
      status <- file.path(dir, paste0(name, "-status.", format))
      res <- run_cli(c(case$args, "-F", format, "--status", status, fixture))
      expect_identical(res$status, 0L, label = paste(name, format))
      list(out = res$out, status = readLines(status))
    }
    tsv <- run("tsv")
    csv <- run("csv")
    json <- run("json")
    want <- read_tsv_lines(tsv$out)
    expect_gt(nrow(want), 0L)
    expect_identical(utils::read.csv(text = csv$out, stringsAsFactors = FALSE), want, label = name)
    got <- json_rows(json$out, case$field, case$per_sample)
    expect_identical(names(got), names(want), label = name)
    for (col in names(want)) expect_identical(got[[col]], want[[col]], label = paste(name, col))
    # one record per sample and line, with its status
    records <- jsonlite::fromJSON(paste(json$out, collapse = "\n"))
    # Seeds are 64-bit keys, written in decimal digits: read as text.
    st <- utils::read.delim(text = paste(tsv$status, collapse = "\n"), stringsAsFactors = FALSE,
                            colClasses = c(seed = "character"))
    expect_identical(length(json$out), nrow(st) + 2L)
    expect_identical(records$sample, st$sample)
    expect_identical(records$status, st$status)
    expect_identical(as.numeric(records$sample_size), as.numeric(st$sample_size))
    json_status <- jsonlite::fromJSON(paste(json$status, collapse = "\n"))
    expect_identical(json_status$seed, st$seed, label = name)
    expect_identical(utils::read.csv(text = csv$status, stringsAsFactors = FALSE,
                                     colClasses = c(seed = "character")), st, label = name)
  }
  # a sample without an estimate: NA in the TSV, null in the JSON
  none <- write_case(c("item\ta\tb", paste0("x", 1:30, "\t1\t", 1:30)), file.path(dir, "none.tsv"))
  res <- run_cli(c("-b", "0", "-m", "2", "-F", "json", none))
  expect_identical(res$status, 3L)
  records <- jsonlite::fromJSON(paste(res$out, collapse = "\n"), simplifyVector = FALSE)
  expect_identical(records[[1]]$status, "none")
  expect_null(records[[1]]$predictions[[1]]$estimate)
  expect_true(is.numeric(records[[2]]$predictions[[1]]$estimate))
})

test_that("compare gives lumaris_compare() at equal size and equal coverage", {
  counts <- utils::read.delim(example_file())
  batch <- suppressWarnings(lumaris_fit_batch(counts, bootstrap = 0, keep_fits = TRUE))
  cases <- list(
    defaults = list(args = character(0), size = NULL, coverage = NULL, base = c("size", "coverage")),
    given = list(args = c("--sizes", "500,3000", "--coverages", "0.8,0.9"), size = c(500, 3000),
                 coverage = c(0.8, 0.9), base = c("size", "coverage")),
    size_only = list(args = c("--at", "size", "--sizes", "500"), size = 500,
                     coverage = double(0), base = "size"),
    coverage_only = list(args = c("--at", "coverage", "--coverages", "0.85"), size = NULL,
                         coverage = 0.85, base = "coverage")
  )
  for (name in names(cases)) {
    case <- cases[[name]]
    res <- run_cli(c("compare", "-b", "0", case$args, example_file()))
    expect_identical(res$status, 0L, label = name)
    got <- read_tsv_lines(res$out)
    want <- suppressWarnings(lumaris_compare(batch, size = case$size, coverage = case$coverage))
    want <- as.data.frame(unclass(want), stringsAsFactors = FALSE)
    want <- want[want$base %in% case$base, , drop = FALSE]
    expect_identical(names(got), c("sample", "order", "base", "level", "sample_size", "coverage",
                                   "method", "estimate"), label = name)
    expect_identical(got$sample, want$sample, label = name)
    expect_identical(got$method, want$method, label = name)
    expect_equal(got[c("level", "sample_size", "coverage", "estimate")],
                 want[c("level", "sample_size", "coverage", "estimate")],
                 tolerance = 0, ignore_attr = TRUE, label = name)
  }
})

test_that("each output lands where it is asked, and two on one file are refused", {
  skip_on_os("windows")
  dir <- withr::local_tempdir("dest")
  reference <- run_cli(c("-b", "0", "-m", "2", example_file()))$out
  path <- function(name) file.path(dir, name)
  # Each case: set up the place, the outputs asked for, then the status,
  # the message, and what must hold afterwards.
  cases <- list(
    list(name = "regular file", setup = function() writeLines("old", path("f.tsv")),
         args = c("-o", path("f.tsv")), status = 0L,
         check = function(res) expect_identical(readLines(path("f.tsv")), reference)),
    list(name = "symbolic link", setup = function() {
      writeLines("old", path("target.tsv"))
      file.symlink("target.tsv", path("link.tsv"))
    }, args = c("-o", path("link.tsv")), status = 0L, check = function(res) {
      expect_identical(Sys.readlink(path("link.tsv")), "target.tsv")
      expect_identical(readLines(path("target.tsv")), reference)
    }),
    list(name = "dangling symbolic link", setup = function() file.symlink("new.tsv", path("dangling")),
         args = c("-o", path("dangling")), status = 0L, check = function(res) {
      expect_identical(Sys.readlink(path("dangling")), "new.tsv")
      expect_identical(readLines(path("new.tsv")), reference)
    }),
    list(name = "/dev/null", setup = function() NULL, args = c("-o", "/dev/null"), status = 0L,
         check = function(res) {
      expect_identical(res$out, character(0))
      expect_identical(as.character(fs::file_info("/dev/null")$type), "character_device")
    }),
    list(name = "/dev/stdout", setup = function() NULL, args = c("-o", "/dev/stdout"), status = 0L,
         check = function(res) expect_identical(res$out, reference)),
    list(name = "a symbolic link to /dev/stdout", setup = function() file.symlink("/dev/stdout", path("out")),
         args = c("-o", path("out")), status = 0L,
         check = function(res) expect_identical(res$out, reference)),
    list(name = "/dev/full", setup = function() NULL, args = c("-o", "/dev/full"), status = 1L,
         err = "^lumaris: /dev/full: cannot write: No space left on device$"),
    list(name = "a directory", setup = function() dir.create(path("d")), args = c("-o", path("d")),
         status = 1L, err = "cannot write: it is a directory$"),
    list(name = "the same file twice", setup = function() writeLines("old", path("same.tsv")),
         args = c("-o", path("same.tsv"), "--status", path("same.tsv")), status = 2L,
         err = "^lumaris: --output and --status write to the same file",
         check = function(res) expect_identical(readLines(path("same.tsv")), "old")),
    list(name = "the same file through a link", setup = function() {
      writeLines("old", path("s2.tsv"))
      file.symlink(path("s2.tsv"), path("s2link"))
    }, args = c("--status", path("s2link"), "-o", path("s2.tsv")), status = 2L,
    err = "^lumaris: --output and --status write to the same file"),
    list(name = "the same file by a hard link", setup = function() {
      writeLines("old", path("h.tsv"))
      file.link(path("h.tsv"), path("h2.tsv"))
    }, args = c("--png", path("h2.tsv"), "-o", path("h.tsv")), status = 2L,
    err = "^lumaris: --output and --png write to the same file"),
    list(name = "a new file twice", setup = function() NULL,
         args = c("-o", path("new2.tsv"), "--status", file.path(dir, ".", "new2.tsv")), status = 2L,
         err = "write to the same file"),
    list(name = "standard output twice", setup = function() NULL, args = c("--status", "/dev/stdout"),
         status = 2L, err = "^lumaris: the predictions \\(standard output\\) and --status write to the same file")
  )
  for (case in cases) {
    case$setup()
    res <- run_cli(c("-b", "0", "-m", "2", case$args, example_file()))
    expect_identical(res$status, case$status, label = paste(case$name, paste(res$err, collapse = " ")))
    if (!is.null(case$err)) expect_match(res$err, case$err, all = FALSE, label = case$name)
    if (case$status != 0L && !case$name %in% c("/dev/stdout")) {
      expect_identical(res$out, character(0), label = case$name)
    }
    if (!is.null(case$check)) case$check(res)
    # no temporary file is left beside the outputs
    expect_identical(grep("^\\.", list.files(dir, all.files = TRUE, no.. = TRUE), value = TRUE),
                     character(0), label = case$name)
  }

  # A FIFO is written through, to its reader, and stays a FIFO.
  fifo <- path("fifo")
  expect_identical(system2("mkfifo", shQuote(fifo)), 0L)
  received <- path("received.tsv")
  system2("sh", c("-c", shQuote(sprintf("cat %s > %s.part && mv %s.part %s", shQuote(fifo),
                                        shQuote(received), shQuote(received), shQuote(received)))),
          wait = FALSE)
  res <- run_cli(c("-b", "0", "-m", "2", "-o", fifo, example_file()))
  expect_identical(res$status, 0L)
  wait_for(function() file.exists(received), "the FIFO's reader")
  expect_identical(readLines(received), reference)
  expect_identical(as.character(fs::file_info(fifo)$type), "FIFO")
})

test_that("no output destroys the input, its other hard links or its mode", {
  skip_on_os("windows")
  dir <- withr::local_tempdir("keep")
  path <- function(name) file.path(dir, name)
  input <- path("in.tsv")
  original <- readLines(example_file())
  # Each case: what is set up beside the input, the outputs asked for, the
  # message; every one is refused (status 2) before the input is read.
  cases <- list(
    list(name = "the input's own path", args = c("-o", input), err = "--output is the input file"),
    list(name = "another path to it", args = c("--status", file.path(dir, ".", "in.tsv")),
         err = "--status is the input file"),
    list(name = "a symbolic link to it", setup = function() file.symlink(input, path("link.tsv")),
         args = c("-o", path("link.tsv")), err = "--output is the input file"),
    list(name = "a hard link to it", setup = function() file.link(input, path("hard.tsv")),
         args = c("--png", path("hard.tsv")), err = "--png is the input file"),
    list(name = "a file with another hard link", setup = function() {
      writeLines("old", path("out.tsv"))
      file.link(path("out.tsv"), path("out2.tsv"))
    }, args = c("-o", path("out.tsv")), err = "will not replace it: the file has 2 hard links",
    check = function() expect_identical(readLines(path("out2.tsv")), "old")))
  for (case in cases) {
    unlink(list.files(dir, full.names = TRUE))
    writeLines(original, input)
    if (!is.null(case$setup)) case$setup()
    res <- run_cli(c("-b", "0", "-m", "2", case$args, input))
    expect_identical(res$status, 2L, label = case$name)
    expect_match(res$err, case$err, fixed = TRUE, all = FALSE, label = case$name)
    expect_identical(readLines(input), original, label = case$name)
    if (!is.null(case$check)) case$check()
  }
  # A replaced file keeps its permission bits.
  out <- path("private.tsv")
  writeLines("old", out)
  Sys.chmod(out, "0600", use_umask = FALSE)
  res <- run_cli(c("-b", "0", "-m", "2", "-o", out, input))
  expect_identical(res$status, 0L)
  expect_identical(format(file.info(out)$mode), "600")
  expect_false(identical(readLines(out), "old"))
})

test_that("CSV quotes text, doubling its quotes, and leaves numbers bare", {
  dir <- withr::local_tempdir("csv")
  file <- file.path(dir, "q.csv")
  long <- data.frame(sample = rep(c('He said "hi"', "b,c"), each = 4), item = rep(c("w", "x", "y", "z"), 2),
                     count = c(3, 1, 2, 1, 1, 4, 1, 2))
  utils::write.csv(long, file, row.names = FALSE)
  res <- run_cli(c("-b", "0", "-m", "2", "-F", "csv", file))
  expect_identical(res$status, 0L)
  expect_identical(res$out[1], '"sample","sample_size","observed_distinct","multiple","target_size","estimate"')
  expect_match(res$out[2], '^"He said ""hi""",7,4,2,14,[0-9.]+$')
  expect_match(res$out[3], '^"b,c",8,4,2,16,[0-9.]+$')
  back <- utils::read.csv(text = res$out, stringsAsFactors = FALSE)
  expect_identical(back$sample, c('He said "hi"', "b,c"))
  # The status table: missing values are bare NA, text quoted.
  res <- run_cli(c("-b", "0", "-m", "2", "-F", "csv", "--status", "/dev/stdout", "-o", "/dev/null", file))
  expect_match(res$out[2], '^"He said ""hi""","[a-z]+",7,4,')
})

test_that("JSON is valid whatever the numbers: a non-finite one is null", {
  res <- run_cli(c("-b", "0", "-m", "2,1e308", "-q", "-F", "json", example_file()))
  expect_true(res$status %in% c(0L, 3L))
  text <- paste(res$out, collapse = "\n")
  expect_true(jsonlite::validate(text))
  got <- jsonlite::fromJSON(text, simplifyVector = FALSE)
  expect_null(got[[1]]$predictions[[2]]$target_size)
  expect_identical(got[[1]]$predictions[[1]]$multiple, 2L)
  expect_false(grepl("Inf", text, fixed = TRUE))
})

test_that("compare --png draws the comparison", {
  dir <- withr::local_tempdir("cmp")
  png <- file.path(dir, "cmp.png")
  res <- run_cli(c("compare", "-b", "0", "--png", png, example_file()))
  expect_identical(res$status, 0L)
  bytes <- readBin(png, "raw", file.size(png))
  expect_identical(bytes[1:8], as.raw(c(0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a)))
  # The page: 1400 x 700 pixels unless --width and --height say.
  size <- function(b) c(readBin(b[17:20], "integer", endian = "big"), readBin(b[21:24], "integer", endian = "big"))
  expect_identical(size(bytes), c(1400L, 700L))
  res <- run_cli(c("compare", "-b", "0", "--png", png, "--width", "800", "--height", "400", example_file()))
  expect_identical(size(readBin(png, "raw", file.size(png))), c(800L, 400L))
  res <- run_cli(c("compare", "-b", "0", "--png", png, "--layout", "facets", example_file()))
  expect_identical(res$status, 2L)
})

test_that("a failed write to standard output or a file is status 1, with a message", {
  skip_on_os("windows")
  many <- paste(seq(1, 100, by = 0.01), collapse = ",")  # about 2 MB of predictions
  args <- c("-b", "0", "-m", many, example_file())
  res <- run_cli_sh(args, "> /dev/full")
  expect_identical(res$status, 1L)
  expect_identical(res$err, "lumaris: standard output: cannot write: No space left on device")
  res <- run_cli_sh(c("--help"), "> /dev/full")
  expect_identical(res$status, 1L)
  # the reader stops after one byte: the rest cannot be written
  res <- run_cli_sh(args, "| head -c 1 > /dev/null")
  expect_identical(res$status, 1L)
  expect_match(res$err, "^lumaris: standard output: cannot write: the reader closed the pipe$")

  # A small file system that fills up: only as root where mounting works.
  small <- withr::local_tempdir("small")
  mounted <- identical(unname(Sys.info()[["effective_user"]]), "root") &&
    identical(suppressWarnings(system2("mount", c("-t", "tmpfs", "-o", "size=64k", "tmpfs",
                                                  shQuote(small)), stdout = FALSE, stderr = FALSE)), 0L)
  skip_if_not(mounted, "cannot mount a small tmpfs here")
  withr::defer(system2("umount", shQuote(small)))
  res <- run_cli_sh(args, sprintf("> %s", shQuote(file.path(small, "stdout.tsv"))))
  expect_identical(res$status, 1L)
  expect_identical(res$err, "lumaris: standard output: cannot write: No space left on device")
  unlink(file.path(small, "stdout.tsv"))
  old <- file.path(small, "out.tsv")
  writeLines("old", old)
  res <- run_cli(c("-o", old, args))
  expect_identical(res$status, 1L)
  expect_match(res$err, sprintf("^lumaris: %s: cannot write: ", old), all = FALSE)
  expect_identical(readLines(old), "old")
  expect_identical(list.files(small, all.files = TRUE, no.. = TRUE), "out.tsv")
})

test_that("SIGINT and SIGTERM while the outputs are staged leave no temporary file", {
  skip_on_os("windows")
  dir <- withr::local_tempdir("signal")
  for (signal in c(INT = tools::SIGINT, TERM = tools::SIGTERM)) {
    tmp <- file.path(dir, "tmp")
    out <- file.path(dir, "out")
    dir.create(tmp)
    dir.create(out)
    writeLines("old", file.path(out, "o.tsv"))
    flag <- file.path(dir, "staged")
    rc <- file.path(dir, "rc")
    # The tool stops once its outputs are staged and writes its process id
    # to `flag`; it is signalled then, whatever the machine's speed.
    command <- sprintf("TMPDIR=%s LUMARIS_CLI_PAUSE=%s %s --vanilla %s -b 0 -o %s --status %s %s 2>/dev/null; echo $? > %s",
                       shQuote(tmp), shQuote(flag), shQuote(file.path(R.home("bin"), "Rscript")),
                       shQuote(cli_script()), shQuote(file.path(out, "o.tsv")),
                       shQuote(file.path(out, "s.tsv")), shQuote(example_file()), shQuote(rc))
    system2("sh", c("-c", shQuote(command)), wait = FALSE)
    wait_for(function() file.exists(flag), "the outputs to be staged")
    staged <- readLines(flag)
    pid <- as.integer(staged[1])
    withr::defer(tools::pskill(pid, tools::SIGKILL))
    # staged: a hidden file beside each output, and R's temporary directory
    expect_length(staged, 3L)
    expect_true(all(file.exists(staged[-1])))
    expect_length(list.files(tmp), 1L)
    tools::pskill(pid, signal)
    wait_for(function() file.exists(rc) && length(readLines(rc)) == 1L, "the tool to end")
    expect_identical(as.integer(readLines(rc)), if (signal == tools::SIGINT) 130L else 143L,
                     label = names(signal))
    # the cleaner runs once the tool has ended
    wait_for(function() !any(file.exists(staged[-1])) && length(list.files(tmp, all.files = TRUE, no.. = TRUE)) == 0L,
             "the temporary files to be removed")
    expect_identical(list.files(out, all.files = TRUE, no.. = TRUE), "o.tsv")
    expect_identical(readLines(file.path(out, "o.tsv")), "old")
    unlink(c(tmp, out, flag, rc), recursive = TRUE)
  }
})

test_that("--png pages: sized from the number of samples or by --width and --height", {
  skip_on_cran()
  dir <- withr::local_tempdir()
  # 30 samples of one small table, by columns.
  x <- withr::with_seed(1, vapply(1:30, function(k) as.numeric(stats::rpois(40, 3 + k %% 4)), double(40)))
  wide <- data.frame(item = sprintf("sp%02d", 1:40), x)
  names(wide)[-1] <- sprintf("site_%02d", 1:30)
  file <- file.path(dir, "wide.tsv")
  utils::write.table(wide, file, sep = "\t", quote = FALSE, row.names = FALSE)
  png_size <- function(path) {
    b <- readBin(path, "raw", 24L)
    c(width = sum(as.integer(b[17:20]) * 256^(3:0)), height = sum(as.integer(b[21:24]) * 256^(3:0)))
  }
  cases <- list(
    list(args = character(0), files = "one.png"),
    list(args = c("--width", "960", "--height", "640"),
         files = sprintf("pages-%d.png", 1:3), size = c(width = 960, height = 640)),
    list(args = c("--layout", "labels"), files = sprintf("labels-%d.png", 1:3))
  )
  for (case in cases) {
    target <- file.path(dir, sub("-1", "", case$files[1]))
    res <- run_cli(c("-b", "0", "-m", "2,10", case$args, "--png", target, file))
    expect_identical(res$status, 0L, label = paste(res$err, collapse = "\n"))
    got <- sort(list.files(dir, pattern = paste0("^", sub("[.-].*$", "", case$files[1]))))
    expect_identical(got, sort(case$files), label = paste(case$args, collapse = " "))
    if (!is.null(case$size)) {
      for (f in case$files) expect_identical(png_size(file.path(dir, f)), case$size)
    }
  }
  # A page too small to read is refused, in the command line's words.
  res <- run_cli(c("-b", "0", "--width", "100", "--png", file.path(dir, "x.png"), file))
  expect_identical(res$status, 2L)
  expect_match(paste(res$err, collapse = "\n"), "--width")
  expect_false(file.exists(file.path(dir, "x.png")))
})

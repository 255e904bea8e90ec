# The command-line tool, run as users run it: the installed Rscript
# executable in a fresh process, its stdout, stderr and exit status
# captured.

cli_script <- function() system.file("cli", "lumaris", package = "lumaris")

# Runs the tool with `args` (and `stdin`, a file, for "-"); list(status,
# out, err) with out and err as character vectors of lines.
run_cli <- function(args, stdin = "") {
  out <- tempfile()
  err <- tempfile()
  on.exit(unlink(c(out, err)))
  status <- suppressWarnings(system2(
    file.path(R.home("bin"), "Rscript"), c("--vanilla", shQuote(cli_script()), shQuote(args)),
    stdout = out, stderr = err, stdin = stdin))
  list(status = status, out = readLines(out, warn = FALSE), err = readLines(err, warn = FALSE))
}

read_tsv_lines <- function(lines) {
  utils::read.delim(text = paste(lines, collapse = "\n"), stringsAsFactors = FALSE)
}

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
  # printed with 15 significant digits
  expect_equal(got[-1], want[-1], tolerance = 1e-14, ignore_attr = TRUE)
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
  expect_identical(res$status, 0L)
  got <- read_tsv_lines(res$out)
  expect_identical(names(got), c("sample", "sample_size", "observed_distinct", "multiple",
                                 "target_size", "estimate", "lower", "upper"))
  h <- utils::read.delim(fixture)
  want <- suppressWarnings(lumaris_fit_batch(h, type = "histogram", item = "j", bootstrap = 20L,
                                             seed = 7L, multiples = c(2, 5)))
  expect_equal(got[-1], want$predictions[-1], tolerance = 1e-14, ignore_attr = TRUE)
  # the sample that gives no estimate is noted, one line, and is in the table
  expect_true(any(grepl("sample 'pairs'", res$err)))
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
  for (opt in lumaris:::cli_option_table()$name) {
    expect_true(any(grepl(paste0("--", opt, "\\b"), res$out)), label = opt)
  }
  res <- run_cli("--version")
  expect_identical(res$out, paste("lumaris", utils::packageVersion("lumaris")))
})

# One row per malformed input: the file's content (NULL: no file at all),
# extra arguments, the one line expected on stderr (a regular expression,
# after "lumaris: FILE") and the exit status.
test_that("malformed files and bad options give one line naming file and line", {
  cases <- list(
    list(name = "empty file", content = character(0), args = character(0),
         err = ":1: the file is empty", status = 1L),
    list(name = "blank lines only", content = c("", "  ", ""), args = character(0),
         err = ":1: the file is empty", status = 1L),
    list(name = "header only", content = "item\ta\tb", args = character(0),
         err = ":2: no data lines after the header", status = 1L),
    list(name = "missing column", content = c("sample\titem\tn", "a\tx\t3"),
         args = c("--format", "long"), err = ":1: no column 'count' .*columns are: sample, item, n",
         status = 1L),
    list(name = "missing sample column", content = c("item\ta\tb", "x\t1\t2"),
         args = c("--sample", "c"), err = ":1: no column 'c'", status = 1L),
    list(name = "negative count", content = c("item\ta\tb", "x\t1\t2", "y\t-3\t2"),
         args = character(0), err = ":3: column 'a': negative count -3", status = 1L),
    list(name = "non-numeric field", content = c("item\ta\tb", "x\t1\t2", "", "y\t4\tabc"),
         args = character(0), err = ":4: column 'b': 'abc' is not a number", status = 1L),
    list(name = "empty field", content = c("item\ta\tb", "x\t1\t"), args = character(0),
         err = ":2: column 'b': empty field", status = 1L),
    list(name = "fractional count", content = c("a,b", "1,2.5"), args = character(0),
         err = ":2: column 'b': '2.5' is not a whole number", status = 1L),
    list(name = "infinite count", content = c("a\tb", "1\tInf"), args = character(0),
         err = ":2: column 'b': 'Inf' is not a finite number", status = 1L),
    list(name = "ragged row, too short", content = c("item\ta\tb", "x\t1\t2", "y\t1"),
         args = character(0), err = ":3: 2 fields, but the header has 3", status = 1L),
    list(name = "ragged row, too long", content = c("item\ta\tb", "x\t1\t2\t7"),
         args = character(0), err = ":2: 4 fields, but the header has 3", status = 1L),
    list(name = "duplicated column", content = c("a\ta", "1\t2"), args = character(0),
         err = ":1: column name 'a' appears twice", status = 1L),
    list(name = "unnamed column", content = c("a\t\tb", "1\t2\t3"), args = character(0),
         err = ":1: column 2 has no name", status = 1L),
    list(name = "duplicated item in long format",
         content = c("sample\titem\tcount", "s\tx\t1", "s\ty\t2", "s\tx\t4"),
         args = c("--format", "long"), err = ":4: item 'x' of sample 's' appears a second time",
         status = 1L),
    list(name = "histogram j below 1", content = c("j\th", "0\t3", "1\t2"),
         args = c("--type", "histogram", "--item", "j"), err = ":2: column 'j': '0' is less than 1",
         status = 1L),
    list(name = "not text", content = as.raw(c(0x42, 0x5a, 0x68, 0x39, 0xff, 0xfe, 0x00, 0x81, 0x0a)),
         args = character(0), err = ":1: not text", status = 1L),
    list(name = "damaged gzip", content = c(as.raw(c(0x1f, 0x8b)), charToRaw(strrep("garbage", 5))),
         args = character(0), err = ": .+", status = 1L),
    list(name = "missing file", content = NULL, args = character(0), err = ": no such file",
         status = 1L),
    list(name = "unknown option", content = c("a", "1"), args = "--frobnicate",
         err = "^lumaris: unknown option '--frobnicate'", status = 2L),
    list(name = "bad multiples", content = c("a", "1"), args = c("-m", "2,x"),
         err = "^lumaris: --multiples: 'x' is not a number", status = 2L),
    list(name = "multiple below 1", content = c("a", "1"), args = c("-m", "0.5"),
         err = "^lumaris: --multiples: '0.5' is not a number of at least 1", status = 2L),
    list(name = "bad format", content = c("a", "1"), args = c("--format", "tall"),
         err = "^lumaris: --format must be one of 'wide', 'long', not 'tall'", status = 2L),
    list(name = "option without value", content = c("a", "1"), args = "--png",
         err = "^lumaris: .*needs a value", status = 2L)
  )
  dir <- tempfile("bad")
  dir.create(dir)
  on.exit(unlink(dir, recursive = TRUE))
  for (k in seq_along(cases)) {
    case <- cases[[k]]
    path <- file.path(dir, sprintf("case%02d.tsv", k))
    if (is.raw(case$content)) {
      writeBin(case$content, path)
    } else if (!is.null(case$content)) {
      writeLines(case$content, path)
    }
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

test_that("the option parser takes every form of an option", {
  cases <- list(
    list(args = c("--multiples", "2,3", "f"), multiples = "2,3", file = "f"),
    list(args = c("--multiples=2,3", "f"), multiples = "2,3", file = "f"),
    list(args = c("-m", "2,3", "f"), multiples = "2,3", file = "f"),
    list(args = c("-m2,3", "f"), multiples = "2,3", file = "f"),
    list(args = c("f", "-m", "2,3"), multiples = "2,3", file = "f"),
    list(args = c("--", "-m"), multiples = "2,5,10,20,50,100", file = "-m"),
    list(args = "-", multiples = "2,5,10,20,50,100", file = "-")
  )
  for (case in cases) {
    opts <- lumaris:::cli_parse(case$args)
    label <- paste(case$args, collapse = " ")
    expect_identical(opts$multiples, case$multiples, label = label)
    expect_identical(opts$file, case$file, label = label)
  }
  expect_error(lumaris:::cli_parse(c("a", "b")), "one input FILE expected", class = "lumaris_cli_error")
  expect_error(lumaris:::cli_parse(character(0)), "no input FILE", class = "lumaris_cli_error")
  expect_error(lumaris:::cli_parse(c("--quiet=yes", "f")), "takes no value", class = "lumaris_cli_error")
})

test_that("fields are split as CSV and TSV writers quote them", {
  cases <- list(
    list(line = "a,b,c", sep = ",", want = c("a", "b", "c")),
    list(line = "a,,", sep = ",", want = c("a", "", "")),
    list(line = "\"item\",\"site, north\",3", sep = ",", want = c("item", "site, north", "3")),
    list(line = "\"say \"\"hi\"\"\",2", sep = ",", want = c("say \"hi\"", "2")),
    list(line = " a , 2 ", sep = ",", want = c("a", "2")),
    list(line = "\" a \",2", sep = ",", want = c(" a ", "2")),
    list(line = "x\t\"y\"\t1", sep = "\t", want = c("x", "y", "1")),
    list(line = "", sep = "\t", want = "")
  )
  for (case in cases) {
    split <- lumaris:::split_fields(case$line, case$sep)
    expect_identical(split$fields, case$want, label = case$line)
    expect_identical(split$width, length(case$want), label = case$line)
  }
})

# The shared table of layouts (tests/fixtures/layout_cases, described in its
# README): each input file is read by read_samples(), lumaris_fit_batch()
# and the command line to the samples and histograms the table lists, or
# refused with its error class, naming its argument and giving its advice
# in the syntax of each interface. Python's tests run the same table.

layout_dir <- test_path("..", "fixtures", "layout_cases")
layout_cases <- utils::read.delim(file.path(layout_dir, "cases.tsv"), colClasses = "character",
                                  na.strings = character(0))

# The command-line options of a case as R arguments (--no-item: item = NA).
options_as_args <- function(options) {
  words <- scan(text = options, what = "", quiet = TRUE)
  args <- list()
  while (length(words)) {
    if (words[1] == "--no-item") {
      args$item <- NA
      words <- words[-1]
    } else {
      args[[chartr("-", "_", sub("^--", "", words[1]))]] <- words[2]
      words <- words[-(1:2)]
    }
  }
  args
}

# "--samples rows" as R says it: samples = "rows"; --no-item is item = NA.
option_in_r <- function(option) {
  if (option == "--no-item") return("item = NA")
  parts <- strsplit(sub("^--", "", option), " ", fixed = TRUE)[[1]]
  sprintf("%s = \"%s\"", chartr("-", "_", parts[1]), parts[2])
}

split_bar <- function(text) if (nzchar(text)) strsplit(text, "|", fixed = TRUE)[[1]] else character(0)

histogram_of <- function(text) {
  pairs <- strsplit(strsplit(text, " ", fixed = TRUE)[[1]], ":", fixed = TRUE)
  list(j = as.double(vapply(pairs, `[`, "", 1)), n = as.double(vapply(pairs, `[`, "", 2)))
}

# The command line as users run it: the installed tool (.rlib/bin/lumaris
# after `make install`, else the package's own script) in a fresh process.
cli_tool <- function() {
  linked <- normalizePath(test_path("..", "..", ".rlib", "bin", "lumaris"), mustWork = FALSE)
  if (file.exists(linked)) linked else system.file("cli", "lumaris", package = "lumaris")
}

run_tool <- function(args) {
  err <- tempfile()
  on.exit(unlink(err))
  status <- suppressWarnings(system2(file.path(R.home("bin"), "Rscript"),
                                     c("--vanilla", shQuote(cli_tool()), shQuote(args)),
                                     stdout = FALSE, stderr = err))
  list(status = status, err = readLines(err, warn = FALSE))
}

check_layout_case <- function(case) {
  label <- case$case
  path <- file.path(layout_dir, case$input)
  x <- utils::read.delim(path, check.names = FALSE, stringsAsFactors = FALSE)
  args <- options_as_args(case$options)
  read <- function(f, ...) tryCatch(do.call(f, c(list(x), args, list(...))), error = identity)
  got <- list(read_samples = read(read_samples),
              batch = suppressWarnings(read(lumaris_fit_batch, multiples = 2, bootstrap = 0)))
  status_file <- tempfile(fileext = ".tsv")
  on.exit(unlink(status_file))
  tool <- run_tool(c(scan(text = case$options, what = "", quiet = TRUE),
                     "-b", "0", "-m", "2", "--status", status_file, path))
  advice <- split_bar(case$advice)
  column <- if (startsWith(case$arg, "column:")) sub("^column:", "", case$arg)
  if (case$expect != "read") {
    for (via in names(got)) {
      err <- got[[via]]
      where <- paste(label, "via", via)
      expect_s3_class(err, case$expect)
      expect_identical(err$arg, if (is.null(column)) case$arg else paste0("x$", column),
                       label = where)
      for (a in advice) {
        expect_true(grepl(option_in_r(a), conditionMessage(err), fixed = TRUE),
                    label = paste(where, ":", conditionMessage(err)))
      }
    }
    expect_identical(tool$status, 1L, label = paste(label, "on the command line"))
    message <- paste(tool$err, collapse = " ")
    said <- if (is.null(column)) paste0("--", chartr("_", "-", case$arg), ":") else
      sprintf("column '%s'", column)
    expect_true(grepl(said, message, fixed = TRUE), label = paste(label, ":", message))
    for (a in advice) expect_true(grepl(a, message, fixed = TRUE), label = paste(label, ":", message))
    # advice in the syntax of the command line only
    expect_false(grepl("[a-z] = [\"N]", message), label = paste(label, ":", message))
    return(invisible())
  }
  names_want <- split_bar(case$samples)
  h <- got$read_samples
  if (inherits(h, "error")) {
    fail(paste(label, "was refused:", conditionMessage(h)))
    return(invisible())
  }
  expect_identical(names(h), names_want, label = label)
  want <- lapply(split_bar(case$histograms), histogram_of)
  expect_identical(lapply(h, function(one) lumaris:::histogram_classes(one)[c("j", "n")]),
                   stats::setNames(want, names_want), label = label)
  # Incidence samples are of T units (the attribute "units"), others of
  # their draws.
  sizes <- unname(vapply(h, function(one) {
    if (is.null(attr(one, "units"))) attr(one, "sample_size") else attr(one, "units")
  }, 0))
  expect_identical(got$batch$status$sample, names_want, label = paste(label, "via the batch"))
  expect_identical(got$batch$status$sample_size, sizes, label = paste(label, "via the batch"))
  expect_true(tool$status %in% c(0L, 3L), label = paste(label, paste(tool$err, collapse = " ")))
  st <- utils::read.delim(status_file, colClasses = c(sample = "character"))
  expect_identical(st$sample, names_want, label = paste(label, "on the command line"))
  expect_identical(as.double(st$sample_size), sizes, label = paste(label, "on the command line"))
}

test_that("every layout of the shared table is read alike, or refused alike, by R and the command line", {
  expect_gt(nrow(layout_cases), 30L)
  for (k in seq_len(nrow(layout_cases))) check_layout_case(as.list(layout_cases[k, ]))
})

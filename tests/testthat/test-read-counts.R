# Every input form and the reading it must get, through every path that
# reads counts: as_histogram(), lumaris_fit(), lumaris_fit_batch() and the
# command line (for the forms a file can hold).

# The histogram 4 x 1, 2 x 2, 1 x 3, 1 x 5 (8 items, 16 observations).
ref <- list(j = c(1, 2, 3, 5), n = c(4, 2, 1, 1))
abundances <- c(3, 1, 1, 0, 2, 1, 5, 0, 1, 2)
items <- paste0("sp", seq_along(abundances))
observations <- rep(items, abundances)

# One row per form: the input, the type asked for, the classes it must
# give (or the error class), and optionally the same input as a file with
# the command-line options that read it.
forms <- list(
  list(name = "per-item counts", x = abundances, type = "abundances", want = ref,
       file = c("count", abundances), cli = c("--type", "abundances")),
  list(name = "per-item counts named by item", x = stats::setNames(abundances, items),
       type = "auto", want = ref,
       file = c("item\tcount", paste(items, abundances, sep = "\t"))),
  list(name = "histogram vector", x = c(4, 2, 1, 0, 1, 0), type = "histogram", want = ref,
       file = c("h", 4, 2, 1, 0, 1, 0), cli = c("--type", "histogram")),
  list(name = "named histogram honours j",
       x = c("1" = 30, "2" = 9, "3" = 4, "7" = 2, "10" = 1), type = "histogram",
       want = list(j = c(1, 2, 3, 7, 10), n = c(30, 9, 4, 2, 1))),
  list(name = "(item, count) table with numeric items",
       x = data.frame(item = seq_along(abundances), count = abundances), type = "auto", want = ref,
       file = c("item,count", paste(seq_along(abundances), abundances, sep = ","))),
  list(name = "(species names, n) table", x = data.frame(species = items, n = abundances),
       type = "auto", want = ref),
  list(name = "(j, items) table", x = data.frame(j = ref$j, items = ref$n), type = "auto",
       want = ref, file = c("j\titems", paste(ref$j, ref$n, sep = "\t"))),
  list(name = "(times, species) like butterflies", x = data.frame(times = ref$j, species = ref$n),
       type = "auto", want = ref),
  list(name = "unnamed two-column matrix as histogram", x = cbind(ref$j, ref$n),
       type = "histogram", want = ref),
  list(name = "character observations", x = observations, type = "auto", want = ref,
       file = c("sample\titem", paste("s", observations, sep = "\t"))),
  list(name = "factor observations", x = factor(observations, levels = c(items, "unseen")),
       type = "auto", want = ref),
  list(name = "integer codes as observations", x = match(observations, items),
       type = "observations", want = ref),
  list(name = "table() of labels", x = table(observations), type = "auto", want = ref),
  list(name = "table() of abundances as histogram", x = table(abundances), type = "histogram",
       want = ref),
  list(name = "table() of numeric codes as counts", x = table(match(observations, items)),
       type = "abundances", want = ref),
  list(name = "a count of 10^9", x = c(abundances, 1e9), type = "abundances",
       want = list(j = c(ref$j, 1e9), n = c(ref$n, 1)),
       file = c("count", abundances, "1000000000"), cli = c("--type", "abundances")),
  list(name = "count of 2^53", x = c(1, 2^53 - 1), type = "abundances",
       want = list(j = c(1, 2^53 - 1), n = c(1, 1))),
  # readings that must be refused
  list(name = "plain vector", x = abundances, type = "auto", want = "lumaris_error_ambiguous"),
  list(name = "numeric names", x = c("1" = 30, "2" = 9), type = "auto",
       want = "lumaris_error_ambiguous"),
  list(name = "table() of numbers", x = table(abundances), type = "auto",
       want = "lumaris_error_ambiguous"),
  list(name = "two numeric columns without names", x = data.frame(a = 1:3, b = 3:1),
       type = "auto", want = "lumaris_error_ambiguous"),
  list(name = "numbers as text", x = c("3", "1", "2"), type = "auto",
       want = "lumaris_error_ambiguous"),
  list(name = "text as counts", x = c("3", "1"), type = "abundances", want = "lumaris_error_type"),
  list(name = "named histogram with a gap in the names",
       x = stats::setNames(c(3, 2, 1), c("1", "", "4")), type = "histogram",
       want = "lumaris_error_value"),
  list(name = "named histogram out of order", x = c("2" = 3, "1" = 2), type = "histogram",
       want = "lumaris_error_order"),
  list(name = "named histogram with a repeated j", x = c("1" = 3, "1" = 2), type = "histogram",
       want = "lumaris_error_order"),
  list(name = "repeated item", x = c(a = 1, a = 2), type = "abundances",
       want = "lumaris_error_duplicate",
       file = c("item\tcount", "a\t1", "a\t2")),
  list(name = "count above 2^53", x = c(1, 2^53 + 2), type = "abundances",
       want = "lumaris_error_value", file = c("count", "1", "9007199254740994"),
       cli = c("--type", "abundances")),
  list(name = "total above 2^53", x = c(2^53, 2^53), type = "abundances",
       want = "lumaris_error_value"),
  # the sum 2^53 + 1 rounds to 2^53 in double precision
  list(name = "total one above 2^53", x = c(1, 2^53), type = "abundances",
       want = "lumaris_error_value"),
  list(name = "total of exactly 2^53", x = c(2^52, 2^52), type = "abundances",
       want = list(j = 2^52, n = 2)),
  list(name = "observations with NA", x = c("a", NA), type = "observations",
       want = "lumaris_error_missing"),
  list(name = "three columns", x = data.frame(j = 1:2, n = 1:2, z = 1:2), type = "auto",
       want = "lumaris_error_type"),
  list(name = "list", x = list(1, 2), type = "auto", want = "lumaris_error_type"),
  list(name = "logical", x = c(TRUE, FALSE), type = "abundances", want = "lumaris_error_type")
)

classes_of <- function(h) lumaris:::histogram_classes(h)

test_that("every input form gets its reading through as_histogram(), the fit and the batch", {
  for (f in forms) {
    if (is.character(f$want)) {
      err <- expect_error(as_histogram(f$x, type = f$type), class = f$want, label = f$name)
      expect_match(conditionMessage(err), "^Invalid `", label = f$name)
      if (f$want == "lumaris_error_ambiguous") {
        expect_match(conditionMessage(err), "type", label = f$name)
      }
      expect_error(lumaris_fit(f$x, type = f$type), class = f$want, label = f$name)
      batch <- suppressWarnings(lumaris_fit_batch(list(s = f$x), type = f$type, multiples = 2))
      expect_identical(batch$status$status, "error", label = f$name)
      next
    }
    h <- as_histogram(f$x, type = f$type)
    expect_identical(classes_of(h), f$want, label = f$name)
    expect_identical(attr(h, "sample_size"), sum(f$want$j * f$want$n), label = f$name)
    expect_identical(attr(h, "distinct"), sum(f$want$n), label = f$name)
    fit <- suppressWarnings(lumaris_fit(f$x, type = f$type))
    expect_identical(fit$histogram, h, label = f$name)
    batch <- suppressWarnings(lumaris_fit_batch(list(s = f$x), type = f$type, multiples = 2,
                                                keep_fits = TRUE))
    expect_identical(batch$fits$s$histogram, h, label = f$name)
  }
})

test_that("the command line reads each form in a file as the R functions do", {
  dir <- withr::local_tempdir()
  for (f in Filter(function(f) !is.null(f$file), forms)) {
    path <- file.path(dir, "in.tsv")
    writeLines(f$file, path)
    status <- file.path(dir, "status.tsv")
    unlink(status)
    con <- textConnection(NULL, "w")
    code <- lumaris_cli(c(f$cli, "--status", status, "-m", "2", path),
                        stdout = nullfile(), stderr = con)
    err <- textConnectionValue(con)
    close(con)
    if (is.character(f$want)) {
      expect_identical(code, 1L, label = f$name)
      expect_length(err, 1L)
      next
    }
    expect_true(code %in% c(0L, 3L), label = paste(f$name, paste(err, collapse = " ")))
    st <- data.table::fread(status, sep = "\t", integer64 = "double")
    expect_identical(as.double(st$sample_size), sum(f$want$j * f$want$n), label = f$name)
    expect_identical(as.double(st$observed_distinct), sum(f$want$n), label = f$name)
  }
})

test_that("counts of 10^9 and more go through the fit in full and come out in full", {
  x <- c(rep(1:30, 4), 1e9, 3e9)
  fit <- suppressWarnings(lumaris_fit(x, type = "abundances"))
  expect_identical(fit$sample_size, sum(rep(1:30, 4)) + 4e9)
  expect_identical(lumaris:::histogram_largest(fit$histogram), 3e9)
  dir <- withr::local_tempdir()
  path <- file.path(dir, "big.tsv")
  writeLines(c("item\tcount", paste0("i", seq_along(x), "\t", format(x, scientific = FALSE))), path)
  out <- file.path(dir, "out.tsv")
  code <- lumaris_cli(c("-m", "2", "--output", out, path), stdout = nullfile(), stderr = nullfile())
  expect_true(code %in% c(0L, 3L))
  lines <- readLines(out)
  expect_false(any(grepl("e\\+", lines)))
  got <- data.table::fread(out, integer64 = "double")
  expect_identical(as.double(got$sample_size), fit$sample_size)
  expect_identical(got$target_size, 2 * fit$sample_size)
})

# ---------------------------------------------------------------------------
# Tables of many samples that only R objects hold, one row per layout, read
# through read_samples() and lumaris_fit_batch() (the layouts a file holds
# are the shared table of test-layout-cases.R). `want` is the reading
# (sample names and sizes) or the error: its class, the argument it names
# and the words of its advice.
# ---------------------------------------------------------------------------

site_a <- c(3, 1, 1, 0, 2, 1, 5, 0, 1, 2)
site_b <- c(1, 1, 0, 4, 2, 1, 1, 0, 3, 1)
reading <- function(samples) {
  list(names = names(samples), sizes = vapply(samples, sum, 0, USE.NAMES = FALSE),
       distinct = vapply(samples, function(v) sum(v > 0), 0, USE.NAMES = FALSE))
}
refused <- function(class, arg, r) list(class = class, arg = arg, r = r)
two_sites <- reading(list(a = site_a, b = site_b))
# a community matrix: 6 sites (rows) x 3 species
community <- data.frame(c(2, 0, 1, 4, 1, 0), c(1, 3, 0, 2, 2, 5), c(0, 1, 1, 1, 0, 2))
community_rows <- reading(stats::setNames(lapply(seq_len(6), function(k) unlist(community[k, ])),
                                          paste0("sample_", 1:6)))
with_names <- function(x, nm) stats::setNames(x, nm)
written_by_write_csv <- function(x, read) {
  path <- tempfile(fileext = ".csv")
  on.exit(unlink(path))
  utils::write.csv(x, path)
  read(path)
}
binomials <- c("Abarema.macradenia", "Vachellia.melanoceras", "Acalypha.diversifolia")
bci_like <- with_names(community, binomials)

layouts <- list(
  list(name = "row names written by write.csv(), read by read.csv() (column 'X')",
       x = written_by_write_csv(bci_like, utils::read.csv),
       want = within(community_rows, names <- as.character(1:6))),
  list(name = "row names written by write.csv(), read by fread() (column 'V1')",
       x = written_by_write_csv(bci_like, data.table::fread),
       want = within(community_rows, names <- as.character(1:6))),
  list(name = "row names as a column without a name",
       x = with_names(data.frame(paste0("q", 1:6), community), c("", binomials)),
       want = within(community_rows, names <- paste0("q", 1:6))),
  list(name = "item labels as row names",
       x = matrix(c(site_a, site_b), ncol = 2, dimnames = list(paste0("OTU_", 1:10), c("x", "y"))),
       want = within(two_sites, names <- c("x", "y"))),
  list(name = "sample labels as row names and as column names",
       x = matrix(c(site_a, site_b), ncol = 2, dimnames = list(paste0("plot", 1:10), c("site1", "site2"))),
       want = refused("lumaris_error_ambiguous", "samples", "contradict")),
  list(name = "a matrix without names", x = matrix(c(site_a, site_b), ncol = 2),
       want = refused("lumaris_error_ambiguous", "samples", '(samples = "rows")')),
  list(name = "numbers as text in the first column", x = data.frame(v = c("1", "2"), a = 1:2),
       want = refused("lumaris_error_ambiguous", "item", 'item = "v"')),
  list(name = "NA in a sample", x = data.frame(item = c("x", "y"), a = c(1, NA)),
       want = refused("lumaris_error_missing", "x$a", "NA"))
)

check_layout <- function(case) {
  label <- case$name
  args <- case$args %||% list()
  want <- case$want
  read <- function(f, ...) tryCatch(do.call(f, c(list(case$x), args, list(...))), error = identity)
  got <- list(read_samples = read(read_samples),
              batch = suppressWarnings(read(lumaris_fit_batch, multiples = 2, bootstrap = 0)))
  if (!is.null(want$class)) {
    for (path in names(got)) {
      err <- got[[path]]
      where <- paste(label, "via", path)
      expect_s3_class(err, want$class)
      expect_identical(err$arg, want$arg, label = where)
      expect_true(all(vapply(want$r, grepl, NA, conditionMessage(err), fixed = TRUE)),
                  label = paste(where, ":", conditionMessage(err)))
    }
  } else {
    h <- got$read_samples
    if (inherits(h, "error")) {
      fail(paste(label, "was refused:", conditionMessage(h)))
      return(invisible())
    }
    expect_identical(names(h), want$names, label = label)
    expect_identical(unname(vapply(h, attr, 0, "sample_size")), want$sizes, label = label)
    expect_identical(unname(vapply(h, attr, 0, "distinct")), want$distinct, label = label)
    st <- got$batch$status
    expect_identical(st$sample, want$names, label = label)
    expect_identical(st$sample_size, want$sizes, label = label)
  }
}

test_that("every layout of a table gets its reading, or is refused naming the argument", {
  for (case in layouts) check_layout(case)
})

test_that("vegan's community matrices read by rows when their names say so, else are refused", {
  skip_if_not_installed("vegan")
  data("BCI", "mite", package = "vegan", envir = environment())
  by_row <- read_samples(BCI)
  expect_identical(names(by_row), rownames(BCI))
  expect_identical(by_row[[3]], as_histogram(unlist(BCI[3, ]), type = "abundances"))
  expect_length(read_samples(BCI, samples = "columns"), ncol(BCI))
  # mite: 70 sites x 35 species with abbreviated names, which say nothing
  err <- expect_error(read_samples(mite), class = "lumaris_error_ambiguous")
  expect_identical(err$arg, "samples")
  expect_error(lumaris_fit_batch(mite, bootstrap = 0), class = "lumaris_error_ambiguous")
  expect_length(read_samples(mite, samples = "rows"), 70L)
  expect_error(read_samples(list(a = 1), samples = "rows"), class = "lumaris_error_value")
})

test_that("a long table is read by sample, and repeated items are refused", {
  long <- data.frame(sample = c("b", "b", "a", "a", "a"), item = c("x", "y", "x", "y", "z"),
                     count = c(2, 1, 1, 1, 3))
  got <- read_samples(long)
  expect_named(got, c("b", "a"))
  expect_identical(classes_of(got$a), list(j = c(1, 3), n = c(2, 1)))
  obs <- data.frame(sample = rep(c("b", "a"), c(3, 5)),
                    item = c("x", "x", "y", "x", "y", "z", "z", "z"))
  expect_identical(read_samples(obs), got)
  hist <- data.frame(sample = c("a", "a"), j = c(3, 1), count = c(1, 2))
  expect_identical(read_samples(hist)$a, got$a)
  long$item[5] <- "x"
  err <- expect_error(read_samples(long), class = "lumaris_error_duplicate")
  expect_match(conditionMessage(err), "item 'x' of sample 'a' twice \\(rows 3 and 5\\)")
})

# Long tables of incidence (one row per occurrence of a species in a
# sampling unit) fit as the wide 0/1 table of the same data does, in R and
# on the command line; what they cannot say is refused, naming the argument.
# The shared layout cases hold the readings of R, the command line and
# Python to each other.

# Species x units 0/1 table of one community, and the same as a long table:
# its occurrences shuffled, one listed twice, and a unit (u7) where nothing
# was found, recorded by a row of count 0.
WIDE <- data.frame(u1 = c(1, 0, 1, 0, 1, 0, 0), u2 = c(0, 0, 1, 1, 1, 0, 1),
                   u3 = c(0, 1, 0, 1, 1, 0, 0), u4 = c(0, 0, 0, 1, 1, 1, 0),
                   u5 = c(0, 0, 0, 0, 1, 1, 0), u6 = c(0, 0, 0, 1, 1, 0, 1),
                   u7 = 0, row.names = paste0("sp_", 1:7))

long_of <- function(wide) {
  at <- which(as.matrix(wide) == 1, arr.ind = TRUE)
  long <- data.frame(unit = colnames(wide)[at[, "col"]], species = rownames(wide)[at[, "row"]],
                     count = 1)
  set.seed(1)
  long <- long[sample(nrow(long)), ]
  rbind(long, long[3, ], data.frame(unit = "u7", species = "sp_1", count = 0))
}

test_that("a long table of incidence fits bit for bit as the wide 0/1 table of the same data", {
  long <- long_of(WIDE)
  wide_fit <- lumaris_fit(WIDE, type = "incidence", units = "columns", bootstrap = 30)
  args <- list(type = "incidence", unit_column = "unit", bootstrap = 30, multiples = c(0.5, 2, 10),
               progress = FALSE, keep_fits = TRUE)
  forms <- list(
    "with counts" = long,
    "without counts, the absent unit dropped" = long[long$count > 0, c("unit", "species")],
    "factors" = transform(long, unit = factor(unit), species = factor(species)))
  for (name in names(forms)) {
    b <- do.call(lumaris_fit_batch, c(list(forms[[name]]), args))
    f <- b$fits[[1]]
    want_units <- if (grepl("dropped", name)) 6 else 7
    expect_identical(f$units, want_units, label = name)
    if (want_units == 7) {
      expect_identical(predict(f, multiples = c(0.5, 2, 10)),
                       predict(wide_fit, multiples = c(0.5, 2, 10)), label = name)
    } else {
      narrow <- lumaris_fit(WIDE[, 1:6], type = "incidence", units = "columns", bootstrap = 30)
      expect_identical(predict(f, multiples = c(0.5, 2, 10)),
                       predict(narrow, multiples = c(0.5, 2, 10)), label = name)
    }
  }
  h <- read_samples(long, type = "incidence", unit_column = "unit")$sample_1
  expect_identical(attr(h, "units"), 7)
  expect_identical(lumaris:::histogram_classes(h)[c("j", "n")],
                   lumaris:::histogram_classes(wide_fit$histogram)[c("j", "n")])
  expect_output(print(h), "7 species in 7 sampling units, 18 incidences")
  # Two samples in one table: each its own units, as each wide table alone.
  two <- rbind(cbind(site = "a", long), cbind(site = "b", long_of(WIDE[1:5, 1:4])))  # and u7, empty
  b <- lumaris_fit_batch(two, type = "incidence", unit_column = "unit", bootstrap = 0,
                         multiples = 2, progress = FALSE)
  expect_identical(b$status$sample, c("a", "b"))
  expect_identical(b$status$sample_size, c(7, 5))
  alone <- lumaris_fit(WIDE[1:5, c(1:4, 7)], type = "incidence", units = "columns", bootstrap = 0)
  expect_identical(b$predictions$estimate[b$predictions$sample == "b"],
                   predict(alone, multiples = 2)$estimate)
})

test_that("a long table of incidence that does not say what it holds is refused, naming the argument", {
  long <- long_of(WIDE)
  cases <- list(
    list("no units column", quote(read_samples(long, type = "incidence")),
         "lumaris_error_ambiguous", "unit_column"),
    list("a units column naming no column",
         quote(read_samples(long, type = "incidence", unit_column = "plot")),
         "lumaris_error_value", "unit_column"),
    list("two units columns", quote(read_samples(long, type = "incidence", unit_column = c("unit", "count"))),
         "lumaris_error_type", "unit_column"),
    list("the units column given as the species",
         quote(read_samples(long, type = "incidence", unit_column = "unit", item = "unit")),
         "lumaris_error_value", "item"),
    list("no species column",
         quote(read_samples(stats::setNames(long, c("unit", "what", "count")), type = "incidence",
                            unit_column = "unit")),
         "lumaris_error_value", "item"),
    list("a missing unit",
         quote(read_samples(transform(long, unit = replace(unit, 2, NA)), type = "incidence",
                            unit_column = "unit")),
         "lumaris_error_missing", "x"),
    list("a count that is no count",
         quote(read_samples(transform(long, count = replace(count, 2, 0.5)), type = "incidence",
                            unit_column = "unit")),
         "lumaris_error_value", "x$count"),
    list("units as well as a units column",
         quote(lumaris_fit_batch(long, type = "incidence", unit_column = "unit", units = 7)),
         "lumaris_error_value", "units"),
    list("a list with a units column",
         quote(lumaris_fit_batch(list(a = c(1, 2)), type = "incidence", units = 3,
                                 unit_column = "unit")),
         "lumaris_error_value", "unit_column"))
  for (case in cases) {
    err <- tryCatch(eval(case[[2]]), error = identity)
    expect_s3_class(err, case[[3]])
    expect_identical(err$arg, case[[4]], label = case[[1]])
  }
})

test_that("lumaris --type incidence --unit-column reads a long file as the batch reads it", {
  path <- tempfile(fileext = ".tsv")
  on.exit(unlink(path))
  long <- cbind(site = rep(c("a", "b"), c(10, nrow(long_of(WIDE)) - 10)), long_of(WIDE))
  utils::write.table(long, path, sep = "\t", quote = FALSE, row.names = FALSE)
  r <- run_cli(c("--type", "incidence", "--unit-column", "unit", "--bootstrap", "20",
                 "--seed", "3", "--multiples", "2,5", path))
  expect_identical(r$status, 0L, info = paste(r$err, collapse = "\n"))
  got <- read_tsv_lines(r$out)
  b <- lumaris_fit_batch(long, type = "incidence", unit_column = "unit", bootstrap = 20, seed = 3,
                         multiples = c(2, 5), progress = FALSE)
  expect_identical(got$sample, b$predictions$sample)
  expect_identical(got$estimate, b$predictions$estimate)
  expect_identical(got$upper, b$predictions$upper)
  usage <- run_cli(c("--type", "incidence", "--unit-column", "unit", "--units", "rows", path))
  expect_identical(usage$status, 2L)
})

test_that("a wide 0/1 table in a batch is one sample, fitted bit for bit as alone, or refused by the call", {
  args <- list(type = "incidence", bootstrap = 20, multiples = c(0.5, 2, 10), progress = FALSE)
  for (units in list("columns", 7)) {
    b <- do.call(lumaris_fit_batch, c(list(WIDE, units = units), args))
    alone <- lumaris_fit(WIDE, type = "incidence", units = units, bootstrap = 20)
    expect_identical(b$status$sample, "sample_1")
    expect_identical(b$status$sample_size, 7)
    expect_identical(b$predictions$estimate, predict(alone, multiples = c(0.5, 2, 10))$estimate)
  }
  # 7 x 7 and its names say nothing: refused for the table, not recorded
  # as its one sample's failure.
  unnamed <- unname(as.matrix(WIDE))
  expect_error(lumaris_fit_batch(unnamed, type = "incidence", bootstrap = 0, progress = FALSE),
               class = "lumaris_error_ambiguous")
  expect_error(read_samples(unnamed, type = "incidence", units = 7),
               class = "lumaris_error_ambiguous")
})

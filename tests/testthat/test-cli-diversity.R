# The command line's incidence input and its comparison of orders: the
# tool's tables are the R functions' numbers, its figure a PNG.

test_that("lumaris --type incidence reads a wide 0/1 table as one sample of units", {
  path <- tempfile(fileext = ".tsv")
  on.exit(unlink(path))
  table <- data.frame(species = paste0("sp_", 1:6), u1 = c(1, 0, 1, 0, 1, 0),
                      u2 = c(0, 0, 1, 1, 1, 0), u3 = c(0, 1, 0, 1, 1, 0),
                      u4 = c(0, 0, 0, 1, 1, 1), u5 = c(0, 0, 0, 0, 1, 1),
                      u6 = c(0, 0, 0, 1, 1, 0))
  utils::write.table(table, path, sep = "\t", quote = FALSE, row.names = FALSE)
  r <- run_cli(c("--type", "incidence", "--units", "columns", "--bootstrap", "0",
                 "--sizes", "3,6,12", path))
  expect_identical(r$status, 0L, info = paste(r$err, collapse = "\n"))
  got <- read_tsv_lines(r$out)
  fit <- lumaris_fit(c(1, 1, 2, 4, 6, 2), type = "incidence", units = 6, bootstrap = 0)
  expect_identical(got$estimate, predict(fit, sizes = c(3, 6, 12))$estimate)
  expect_identical(got$sample_size, c(6L, 6L, 6L))
  refused <- run_cli(c("--bootstrap", "0", path))
  expect_identical(refused$status, 1L)
  expect_match(paste(refused$err, collapse = " "), "--type incidence")
  usage <- run_cli(c("--units", "rows", path))
  expect_identical(usage$status, 2L)
})

test_that("lumaris compare --order gives every order and draws them into --png", {
  png <- tempfile(fileext = ".png")
  on.exit(unlink(png))
  file <- system.file("extdata", "counts.tsv", package = "lumaris")
  r <- run_cli(c("compare", "--order", "0,1,2", "--bootstrap", "20", "--coverages", "0.9",
                 "--png", png, file))
  expect_identical(r$status, 0L, info = paste(r$err, collapse = "\n"))
  got <- read_tsv_lines(r$out)
  expect_identical(sort(unique(got$order)), 0:2)
  batch <- lumaris_fit_batch(utils::read.delim(file), bootstrap = 20, keep_fits = TRUE,
                             multiples = 1, progress = FALSE)
  cmp <- suppressWarnings(lumaris_compare(batch, coverage = 0.9, order = 0:2))
  expect_identical(got$estimate, cmp$estimate)
  expect_identical(unname(readBin(png, "raw", 8)),
                   as.raw(c(0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a)))
  bad <- run_cli(c("compare", "--order", "3", file))
  expect_identical(bad$status, 2L)
})

test_that("lumaris --order gives the batch's order column, one row per sample, order and target", {
  file <- system.file("extdata", "counts.tsv", package = "lumaris")
  args <- c("--bootstrap", "10", "--seed", "4", "--multiples", "2,10")
  r <- run_cli(c(args, "--order", "0,1,2", file))
  expect_identical(r$status, 0L, info = paste(r$err, collapse = "\n"))
  got <- read_tsv_lines(r$out)
  batch <- lumaris_fit_batch(utils::read.delim(file), bootstrap = 10, seed = 4,
                             multiples = c(2, 10), order = 0:2, progress = FALSE)
  expect_identical(names(got)[1:2], c("sample", "order"))
  expect_identical(got$order, batch$predictions$order)
  expect_identical(got$estimate, batch$predictions$estimate)
  # --order 0 (the default) is today's table, without the column.
  plain <- run_cli(c(args, file))
  expect_identical(run_cli(c(args, "--order", "0", file))$out, plain$out)
  expect_false("order" %in% names(read_tsv_lines(plain$out)))
  # Orders 1 and 2's prediction interval: the batch's numbers.
  pred <- run_cli(c(args, "--order", "1,2", "--interval", "prediction", file))
  expect_identical(pred$status, 0L, info = paste(pred$err, collapse = "\n"))
  got <- read_tsv_lines(pred$out)
  batch <- lumaris_fit_batch(utils::read.delim(file), bootstrap = 10, seed = 4, multiples = c(2, 10),
                             order = 1:2, interval = "prediction", progress = FALSE)
  for (col in c("estimate", "lower", "upper")) {
    expect_identical(got[[col]], batch$predictions[[col]], label = col)
  }
})

# Writes tests/testthat/fixtures/estimator.tsv, the table of estimator
# results that the C++ tests (cpp_tests/test_estimator.cpp), the R tests
# (tests/testthat/test-estimator.R) and the command line's tests all check,
# bit for bit. Run from the repository root with the package installed,
# after any change to the estimator that moves its numbers:
#   R_LIBS=.rlib Rscript data-raw/make_estimator_fixtures.R
suppressPackageStartupMessages(library(lumaris))
bci <- local({ e <- new.env(); utils::data("BCI", package = "vegan", envir = e); e$BCI })
cases <- list(
  butterflies = list(x = butterflies, seed = 1L),
  zipf_sample = list(x = zipf_sample, seed = 2L),
  bci_pooled = list(x = colSums(bci), seed = 3L),
  bci_plot_19 = list(x = unlist(bci[19, ]), seed = 4L),
  no_singletons = list(x = c(a = 2, b = 2, c = 3, d = 5, e = 2), seed = 5L),
  small = list(x = c(1, 1, 1, 2, 1, 3, 1, 1, 2, 4, 1, 6), seed = 6L)
)
multiples <- c(1, 2, 10, 100)
levels <- c(0.5, 0.95)
bits <- function(x) vapply(x, function(v) paste(as.character(writeBin(v, raw(), size = 8, endian = "big")), collapse = ""), "")
rows <- list()
for (name in names(cases)) {
  cs <- cases[[name]]
  h <- as_histogram(cs$x, type = "abundances")
  fit <- lumaris_fit(h, seed = cs$seed)
  cl <- lumaris:::histogram_classes(h)
  for (level in levels) {
    p <- predict(fit, multiples = multiples, interval = "confidence", level = level)
    rows[[length(rows) + 1L]] <- data.frame(
      case = name, j = paste(format(cl$j, scientific = FALSE, trim = TRUE), collapse = ","),
      n = paste(format(cl$n, scientific = FALSE, trim = TRUE), collapse = ","),
      diagonal = -1L, max_degree = 100L, bootstrap = 200L, seed = cs$seed,
      multiple = multiples, level = level, estimate = bits(p$estimate), lower = bits(p$lower),
      upper = bits(p$upper), coverage = bits(ifelse(multiples > 1, p$coverage, NaN)))
  }
}
out <- do.call(rbind, rows)
utils::write.table(out, "tests/testthat/fixtures/estimator.tsv", sep = "\t", quote = FALSE,
                   row.names = FALSE)
cat(nrow(out), "rows written\n")

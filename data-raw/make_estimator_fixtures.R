# Writes tests/testthat/fixtures/estimator.tsv, the table of estimator
# results that the C++ tests (cpp_tests/test_estimator.cpp), the R tests
# (tests/testthat/test-estimator.R) and the command line's tests all check,
# bit for bit. Run from the repository root with the package installed,
# after any change to the estimator that moves its numbers:
#   R_LIBS=.rlib Rscript data-raw/make_estimator_fixtures.R
suppressPackageStartupMessages(library(lumaris))
bci <- local({ e <- new.env(); utils::data("BCI", package = "vegan", envir = e); e$BCI })
# Each fitted with every default, its band's seed the one derived from its
# data (so that the command line, which fits each sample with its default
# seed, gives the same numbers).
cases <- list(
  butterflies = butterflies,
  zipf_sample = zipf_sample,
  bci_pooled = colSums(bci),
  bci_plot_19 = unlist(bci[19, ]),
  no_singletons = c(a = 2, b = 2, c = 3, d = 5, e = 2),
  small = c(1, 1, 1, 2, 1, 3, 1, 1, 2, 4, 1, 6)
)
multiples <- c(1, 2, 10, 100)
levels <- c(0.5, 0.95)
bits <- function(x) vapply(x, function(v) paste(as.character(writeBin(v, raw(), size = 8, endian = "big")), collapse = ""), "")
rows <- list()
for (name in names(cases)) {
  h <- as_histogram(cases[[name]], type = "abundances")
  fit <- lumaris_fit(h)
  cl <- lumaris:::histogram_classes(h)
  for (level in levels) {
    p <- predict(fit, multiples = multiples, interval = "confidence", level = level)
    rows[[length(rows) + 1L]] <- data.frame(
      case = name, j = paste(format(cl$j, scientific = FALSE, trim = TRUE), collapse = ","),
      n = paste(format(cl$n, scientific = FALSE, trim = TRUE), collapse = ","),
      diagonal = -1L, max_degree = 100L, bootstrap = 200L, seed = fit$bootstrap$seed,
      multiple = multiples, level = level, estimate = bits(p$estimate), lower = bits(p$lower),
      upper = bits(p$upper), coverage = bits(ifelse(multiples > 1, p$coverage, NaN)))
  }
}
out <- do.call(rbind, rows)
utils::write.table(out, "tests/testthat/fixtures/estimator.tsv", sep = "\t", quote = FALSE,
                   row.names = FALSE)
cat(nrow(out), "rows written\n")

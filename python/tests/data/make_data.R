# Writes the R-made data of the Python tests (run from the repository root
# with the package installed: R_LIBS=.rlib Rscript python/tests/data/make_data.R).
#   bci.tsv        vegan's BCI: every species' count pooled over the 50 plots
#                  and in plot 19 (the plot of the shared estimator fixtures)
#   reference.tsv  numbers that depend on the histogram alone, from R: the
#                  default seed of a fit (data_seed), the exact rarefaction and
#                  the sample coverage at a few sizes; values as 64-bit
#                  patterns in hex
#   histograms.tsv the histograms of reference.tsv
#   batch_seeds.tsv the per-sample seeds of a batch fitted with a seed
# The estimates and bands are checked against tests/testthat/fixtures/estimator.tsv.
suppressPackageStartupMessages(library(lumaris))
bci <- local({ e <- new.env(); utils::data("BCI", package = "vegan", envir = e); e$BCI })
out_dir <- "python/tests/data"
utils::write.table(data.frame(species = names(bci), pooled = colSums(bci),
                              plot_19 = unlist(bci[19, ])),
                   file.path(out_dir, "bci.tsv"), sep = "\t", quote = FALSE, row.names = FALSE)

bits <- function(x) vapply(x, function(v) paste(as.character(writeBin(v, raw(), size = 8, endian = "big")), collapse = ""), "")
# A histogram of 30000 classes (the seed's sum runs past 2^64 there); the
# Python tests build it from the same formula.
k <- seq_len(30000)
cases <- list(
  butterflies = as_histogram(butterflies),
  bci_pooled = as_histogram(colSums(bci), type = "abundances"),
  bci_plot_19 = as_histogram(unlist(bci[19, ]), type = "abundances"),
  small = as_histogram(c(1, 1, 1, 2, 1, 3, 1, 1, 2, 4, 1, 6), type = "abundances"),
  singletons_only = as_histogram(c(7, 0, 0), type = "histogram"),
  no_doubletons = as_histogram(c(4, 0, 2, 0, 1), type = "histogram"),
  large = lumaris:::new_histogram(k * 3, (k * 7919) %% 1000 + 1))
rows <- list()
for (name in names(cases)) {
  h <- cases[[name]]
  cl <- lumaris:::histogram_classes(h)
  n <- attr(h, "sample_size")
  sizes <- unique(c(0, 1, 2.5, floor(n / 3), n / 2, n - 1, n))
  add <- function(quantity, x, value) {
    rows[[length(rows) + 1L]] <<- data.frame(case = name, quantity = quantity, x = bits(x),
                                             value = bits(value))
  }
  add("data_seed", 0, as.double(lumaris:::data_seed(h)))
  if (name != "large") {
    add("rarefaction", sizes, lumaris:::rarefy_distinct(h, sizes))
    add("coverage", sizes, lumaris:::coverage_at(h, sizes))
  }
}
utils::write.table(do.call(rbind, rows), file.path(out_dir, "reference.tsv"), sep = "\t",
                   quote = FALSE, row.names = FALSE)
histograms <- do.call(rbind, lapply(setdiff(names(cases), "large"), function(name) {
  cl <- lumaris:::histogram_classes(cases[[name]])
  data.frame(case = name, j = paste(format(cl$j, scientific = FALSE, trim = TRUE), collapse = ","),
             n = paste(format(cl$n, scientific = FALSE, trim = TRUE), collapse = ","))
}))
utils::write.table(histograms, file.path(out_dir, "histograms.tsv"), sep = "\t", quote = FALSE,
                   row.names = FALSE)
# The seeds of a batch with a seed: R's Mersenne-Twister stream.
seeds <- do.call(rbind, lapply(c(1L, 42L, -7L, 2147483647L), function(s)
  data.frame(seed = s, draws = paste(lumaris:::batch_seeds(8, s), collapse = ","))))
utils::write.table(seeds, file.path(out_dir, "batch_seeds.tsv"), sep = "\t", quote = FALSE,
                   row.names = FALSE)

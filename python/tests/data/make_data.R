# Wrote the committed data of the Python tests (the tests never run R; run
# from the repository root: Rscript python/tests/data/make_data.R).
#   bci.tsv        vegan's BCI: every species' count pooled over the 50 plots
#                  and in plot 19 (the plot of the shared estimator fixtures)
# Every number is checked against tests/testthat/fixtures/estimate.tsv.
bci <- local({ e <- new.env(); utils::data("BCI", package = "vegan", envir = e); e$BCI })
out_dir <- "python/tests/data"
utils::write.table(data.frame(species = names(bci), pooled = colSums(bci),
                              plot_19 = unlist(bci[19, ])),
                   file.path(out_dir, "bci.tsv"), sep = "\t", quote = FALSE, row.names = FALSE)

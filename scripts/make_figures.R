# The figures of the README and of the help pages, in man/figures/:
#   curve.png          one sample's whole curve with its band (butterflies)
#   batch-facets.png   24 of the 50 plots of Barro Colorado Island (vegan's BCI,
#                      one row per plot), one panel each
# Both with the default fit (its 200-resample band, seeds from the data).
# Run from the repository root after `make install`:
#   R_LIBS=.rlib Rscript scripts/make_figures.R
library(lumaris)
out <- file.path("man", "figures")
dir.create(out, showWarnings = FALSE, recursive = TRUE)

fit <- lumaris_fit(butterflies, progress = FALSE)
grDevices::png(file.path(out, "curve.png"), width = 900, height = 560, res = 110)
plot(fit, main = "Malayan butterflies: the whole curve",
     xlab = "Specimens caught", ylab = "Expected distinct species")
invisible(grDevices::dev.off())

if (!requireNamespace("vegan", quietly = TRUE)) stop("the batch figure needs vegan's BCI data")
utils::data("BCI", package = "vegan", envir = environment())
plots <- lapply(seq_len(24), function(i) as.numeric(BCI[i, ]))
names(plots) <- sprintf("plot %02d", seq_along(plots))
batch <- suppressWarnings(lumaris_fit_batch(plots, type = "abundances", multiples = c(2, 5),
                                            progress = FALSE))
grDevices::png(file.path(out, "batch-facets.png"), width = 1200, height = 900, res = 110)
plot(batch, max_multiple = 10, layout = "facets", ncol = 6,
     main = "Trees of 24 one-hectare plots, Barro Colorado Island",
     ylab = "Expected distinct species", xlab = "Trees counted")
invisible(grDevices::dev.off())
print(batch$status[c("sample", "status", "sample_size", "observed_distinct", "degree", "flags")])

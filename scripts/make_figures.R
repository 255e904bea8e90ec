# The figures of the README and of the help pages, in man/figures/:
#   curve.png          one sample's whole curve with its band (butterflies)
#   batch-facets.png   the 50 plots of Barro Colorado Island (vegan's BCI, one
#                      row per plot), one panel each on its own scale, drawn
#                      as the command line's --png draws a batch
#   batch-labels.png   12 of them in one panel, each curve named at its end
#   compare.png        the four sites of the shipped example compared at a
#                      common size and at two common coverages
# All with the default fit (its 200-resample band, seeds from the data).
# Run from the repository root after `make install`:
#   R_LIBS=.rlib Rscript scripts/make_figures.R
library(lumaris)
out <- file.path("man", "figures")
dir.create(out, showWarnings = FALSE, recursive = TRUE)
png_file <- function(name, width, height) {
  grDevices::png(file.path(out, name), width = width, height = height, res = 110)
}

fit <- lumaris_fit(butterflies, progress = FALSE)
png_file("curve.png", 900, 560)
plot(fit, main = "Malayan butterflies: the whole curve",
     xlab = "Specimens caught", ylab = "Expected distinct species")
invisible(grDevices::dev.off())

if (!requireNamespace("vegan", quietly = TRUE)) stop("the batch figures need vegan's BCI data")
utils::data("BCI", package = "vegan", envir = environment())
plots <- lapply(seq_len(nrow(BCI)), function(i) as.numeric(BCI[i, ]))
names(plots) <- sprintf("plot %02d", seq_along(plots))
batch <- suppressWarnings(lumaris_fit_batch(plots, type = "abundances", multiples = c(2, 5),
                                            keep_fits = TRUE, progress = FALSE))
# The size and the grid the command line's --png chooses for 50 samples.
page <- lumaris:::batch_png_pages(batch, file.path(out, "batch-facets.png"))
stopifnot(length(page) == 1L)
lumaris:::draw_batch_page(batch, page[[1]],
                          main = "Trees of the 50 one-hectare plots of Barro Colorado Island")

png_file("batch-labels.png", 1000, 680)
plot(batch, samples = 1:12, layout = "labels",
     main = "Twelve plots of Barro Colorado Island", xlab = "Trees counted",
     ylab = "Expected distinct species")
invisible(grDevices::dev.off())

counts <- read.delim(system.file("extdata", "counts.tsv", package = "lumaris"))
sites <- lumaris_fit_batch(counts, keep_fits = TRUE, progress = FALSE)
png_file("compare.png", 1100, 520)
plot(lumaris_compare(sites, size = 1000, coverage = c(0.9, 0.95)))
invisible(grDevices::dev.off())
print(batch$status[c("sample", "status", "sample_size", "observed_distinct", "degree", "resampled_share")])

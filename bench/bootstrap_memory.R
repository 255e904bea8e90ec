# Peak memory of a bootstrap whose sample holds one very large count:
#
#   /usr/bin/time -v env R_LIBS=.rlib Rscript bench/bootstrap_memory.R [B] [count]
#
# prints the fit's status and R's own peak (gc()); the "Maximum resident
# set size" line of /usr/bin/time is the process's peak. The resamples and
# their fits take memory in the number of count classes and the largest
# degree searched (100), not in the largest count.
suppressPackageStartupMessages(library(lumaris))
args <- as.numeric(commandArgs(trailingOnly = TRUE))
B <- if (length(args) >= 1L) args[1] else 1000
count <- if (length(args) >= 2L) args[2] else 1e6
x <- c(stats::setNames(zipf_sample, NULL), count)
invisible(gc(reset = TRUE))
fit <- suppressWarnings(lumaris_fit(x, type = "abundances", bootstrap = B, progress = FALSE))
g <- gc()
cat(sprintf("B = %g, largest count %g: status %s, %d resamples; R's peak %.1f MB\n", B, count,
            fit$status, fit$bootstrap$B, sum(g[, which(colnames(g) == "max used") + 1L])))

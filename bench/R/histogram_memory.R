# Peak memory of as_histogram() on 10^8 per-item counts (integer and
# double), as R's gc() reports it ("max used" since a reset, the input
# included), and the time it takes.
#
#   R_LIBS=.rlib /usr/bin/time -f "peak RSS %M KB" Rscript bench/R/histogram_memory.R
suppressPackageStartupMessages(library(lumaris))
set.seed(1)
x <- as.integer(stats::rgeom(1e8, 0.01) + 1L)  # 1e8 integer abundances, 400 MB
x[1] <- 1e9L
invisible(gc(reset = TRUE))
base <- sum(gc()[, 2])
t <- system.time(h <- as_histogram(x, type = "abundances"))
g <- gc()
cat(sprintf("input %.0f MB; R heap in use before %.0f MB; max used during %.0f MB (%.2fx the input); %.1f s; %d classes\n",
            object.size(x) / 2^20, base, sum(g[, 6]), sum(g[, 6]) / (object.size(x) / 2^20), t[["elapsed"]],
            length(lumaris:::histogram_classes(h)$j)))
y <- as.double(x); rm(x); invisible(gc(reset = TRUE))
t <- system.time(h2 <- as_histogram(y, type = "abundances"))
g <- gc()
cat(sprintf("double input %.0f MB; max used during %.0f MB (%.2fx the input); %.1f s; same histogram: %s\n",
            object.size(y) / 2^20, sum(g[, 6]), sum(g[, 6]) / (object.size(y) / 2^20), t[["elapsed"]], identical(h, h2)))

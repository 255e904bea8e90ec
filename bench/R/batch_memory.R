# Peak memory of a large batch: N samples (default 10^5) of six items each,
# as one long table, fitted by lumaris_fit_batch() with a batch seed. Run it
# under /usr/bin/time -v, whose "Maximum resident set size" is the figure;
# with `input` as the second argument only the table is made (the baseline
# the batch's own memory is measured against).
#
#   /usr/bin/time -v env R_LIBS=.rlib Rscript bench/R/batch_memory.R 100000 [input] [BOOTSTRAP]
#
# The counts cycle through a fixed pattern, so every run fits the same
# samples.
#
# Peaks measured on the 15-core build machine, 10^5 samples, bootstrap 200
# (one run each): the table alone 80 MB; the batch that kept every fit
# 2,947 MB (object 2,549 MB); the batch that keeps its answer 269 MB
# (object 55 MB). Python (bench/python/batch_memory.py): table 147 MB,
# before 6,753 MB, after 405 MB. The command line on 10^6 rows (166,667
# samples; bench/R/cli_batch_file.R): before 6,174 MB, after 862 MB.
args <- commandArgs(trailingOnly = TRUE)
n <- if (length(args) >= 1L) as.integer(args[1]) else 100000L
input_only <- length(args) >= 2L && args[2] == "input"
bootstrap <- if (length(args) >= 3L) as.integer(args[3]) else 200L
suppressPackageStartupMessages(library(lumaris))

pattern <- c(1, 1, 2, 3, 5, 9, 1, 2, 1, 4, 7, 1, 1, 1, 3, 2, 6, 11)
items <- 6L
x <- data.frame(sample = sprintf("s%06d", rep(seq_len(n), each = items)),
                item = rep(seq_len(items), n),
                count = pattern[(seq_len(n * items) - 1L) %% length(pattern) + 1L])
if (!input_only) {
  t0 <- proc.time()[["elapsed"]]
  batch <- suppressWarnings(lumaris_fit_batch(x, format = "long", seed = 1L, bootstrap = bootstrap,
                                              progress = FALSE))
  cat(sprintf("%d samples, %d prediction rows, %.1f s; object %.1f MB\n", n,
              nrow(batch$predictions), proc.time()[["elapsed"]] - t0,
              as.numeric(utils::object.size(batch)) / 2^20))
}

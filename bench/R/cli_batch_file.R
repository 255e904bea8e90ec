# Writes the command line's large batch file: a long table (sample, item,
# count) of ROWS rows (default 10^6), six items per sample.
#
#   Rscript bench/R/cli_batch_file.R FILE [ROWS]
#   /usr/bin/time -v .rlib/bin/lumaris --seed 1 --output /dev/null FILE
args <- commandArgs(trailingOnly = TRUE)
rows <- if (length(args) >= 2L) as.integer(args[2]) else 1000000L
pattern <- c(1, 1, 2, 3, 5, 9, 1, 2, 1, 4, 7, 1, 1, 1, 3, 2, 6, 11)
k <- seq_len(rows) - 1L
data.table::fwrite(data.frame(sample = sprintf("s%06d", k %/% 6L + 1L), item = k %% 6L + 1L,
                              count = pattern[k %% length(pattern) + 1L]),
                   args[1], sep = "\t")

# Speed and peak memory of the command line on a long-format file, against
# data.table::fread() reading the same file, measured in the same run.
#
# The file: ROWS rows of (sample, item, count), SAMPLES samples of
# ROWS / SAMPLES items each, counts drawn from a heavy-tailed distribution
# (seeded). Each round runs, in an order shuffled per round (the machine
# is shared: interleaving spreads its noise over every variant):
#
#   fread process  Rscript -e 'data.table::fread(FILE)'   (R start-up included)
#   cli process    lumaris --multiples 2,10 FILE > /dev/null (the default
#                  fit: 200 resamples per sample and the band)
#   cli no band    the same with --bootstrap 0 (the single fits alone)
#   fread here     data.table::fread(FILE) in this process
#   cli here       lumaris_cli() in this process (options, reading,
#                  checks, ten fits, output; no R start-up)
#
# Wall times are medians over the rounds; peak memory (maximum resident
# set) of the two processes is measured by /usr/bin/time. The ratios that
# matter: cli process / fread process (end to end, both starting R), and
# cli here / fread here.
#
# Run from the repository root after `make install`:
#   R_LIBS=.rlib Rscript bench/R/cli_speed.R [--rows=2e6] [--samples=10] [--rounds=5]

args <- commandArgs(trailingOnly = TRUE)
opt <- list(rows = 2e6, samples = 10, rounds = 5, seed = 1)
for (a in args) {
  kv <- strsplit(sub("^--", "", a), "=", fixed = TRUE)[[1]]
  opt[[kv[1]]] <- as.numeric(kv[2])
}
suppressPackageStartupMessages(library(lumaris))

dir <- tempfile("cli_speed")
dir.create(dir)
on.exit(unlink(dir, recursive = TRUE))
file <- file.path(dir, "long.tsv")
set.seed(opt$seed)
per <- opt$rows / opt$samples
long <- data.table::data.table(
  sample = rep(sprintf("sample_%02d", seq_len(opt$samples)), each = per),
  item = rep(sprintf("item_%07d", seq_len(per)), opt$samples),
  count = 1L + stats::rgeom(opt$rows, 0.3) * stats::rbinom(opt$rows, 1, 0.5) +
    as.integer(stats::rpois(opt$rows, 0.2)^3))
data.table::fwrite(long, file, sep = "\t")
rm(long)
invisible(gc())

rscript <- file.path(R.home("bin"), "Rscript")
cli <- system.file("cli", "lumaris", package = "lumaris")
time_bin <- "/usr/bin/time"
have_time <- file.exists(time_bin)

# Runs a command; list(seconds, peak resident memory in MB or NA).
run_process <- function(cmd_args) {
  mem <- tempfile()
  on.exit(unlink(mem))
  start <- proc.time()[["elapsed"]]
  status <- if (have_time) {
    system2(time_bin, c("-f", "%M", "-o", mem, cmd_args), stdout = FALSE, stderr = FALSE)
  } else {
    system2(cmd_args[1], cmd_args[-1], stdout = FALSE, stderr = FALSE)
  }
  seconds <- proc.time()[["elapsed"]] - start
  if (!status %in% c(0L, 3L)) stop("failed: ", paste(cmd_args, collapse = " "))
  peak <- if (have_time) as.numeric(utils::tail(readLines(mem), 1L)) / 1024 else NA_real_
  list(seconds = seconds, peak = peak)
}

run_here <- function(f) {
  invisible(gc())
  start <- proc.time()[["elapsed"]]
  f()
  list(seconds = proc.time()[["elapsed"]] - start, peak = NA_real_)
}

variants <- list(
  "fread process" = function() run_process(c(rscript, "-e", shQuote(sprintf(
    "invisible(data.table::fread('%s'))", file)))),
  "cli process" = function() run_process(c(rscript, cli, "--multiples", "2,10", file)),
  "cli no band" = function() run_process(c(rscript, cli, "--multiples", "2,10", "--bootstrap", "0",
                                           file)),
  "fread here" = function() run_here(function() data.table::fread(file)),
  "cli here" = function() run_here(function() lumaris_cli(c("--multiples", "2,10", file),
                                                          stdout = nullfile(),
                                                          stderr = nullfile()))
)
times <- matrix(NA_real_, opt$rounds, length(variants), dimnames = list(NULL, names(variants)))
peaks <- times
for (r in seq_len(opt$rounds)) {
  for (v in sample(names(variants))) {
    res <- variants[[v]]()
    times[r, v] <- res$seconds
    peaks[r, v] <- res$peak
  }
}

med <- apply(times, 2, stats::median)
cat(sprintf("file: %s rows x %d samples, %.1f MB; %d rounds, order shuffled per round\n",
            format(opt$rows, big.mark = ",", scientific = FALSE), opt$samples,
            file.size(file) / 2^20, opt$rounds))
cat(sprintf("machine: %s, %d cores, R %s, data.table %s (%d threads)\n",
            Sys.info()[["machine"]], parallel::detectCores(), getRversion(),
            utils::packageVersion("data.table"), data.table::getDTthreads()))
cat(sprintf("%-14s %9s %9s %11s\n", "variant", "median s", "min s", "peak MB"))
for (v in names(variants)) {
  cat(sprintf("%-14s %9.3f %9.3f %11s\n", v, med[[v]], min(times[, v]),
              if (all(is.na(peaks[, v]))) "-" else sprintf("%.0f", max(peaks[, v]))))
}
cat(sprintf("ratio cli / fread, end to end (both processes): %.2f\n",
            med[["cli process"]] / med[["fread process"]]))
cat(sprintf("ratio cli --bootstrap 0 / fread, end to end:    %.2f\n",
            med[["cli no band"]] / med[["fread process"]]))
cat(sprintf("ratio cli / fread, in this process:             %.2f\n",
            med[["cli here"]] / med[["fread here"]]))

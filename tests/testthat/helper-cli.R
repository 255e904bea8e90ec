# Running the command-line tool as users run it: the installed Rscript
# executable in a fresh process, its stdout, stderr and exit status
# captured.

cli_script <- function() system.file("cli", "lumaris", package = "lumaris")

# Runs the tool with `args` (and `stdin`, a file, for "-"); list(status,
# out, err) with out and err as character vectors of lines.
run_cli <- function(args, stdin = "") {
  out <- tempfile()
  err <- tempfile()
  on.exit(unlink(c(out, err)))
  status <- suppressWarnings(system2(
    file.path(R.home("bin"), "Rscript"), c("--vanilla", shQuote(cli_script()), shQuote(args)),
    stdout = out, stderr = err, stdin = stdin))
  list(status = status, out = readLines(out, warn = FALSE), err = readLines(err, warn = FALSE))
}

read_tsv_lines <- function(lines) {
  utils::read.delim(text = paste(lines, collapse = "\n"), stringsAsFactors = FALSE)
}


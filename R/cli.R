# The command-line tool. inst/cli/lumaris is a thin Rscript shell around
# lumaris_cli(), which parses the options (R/cli_options.R), reads the file
# (R/read_file.R), reads the samples as lumaris_fit_batch() does
# (R/read_counts.R), fits them and writes the results.
#
# User errors are conditions of class "lumaris_cli_error" (or any
# lumaris_error) carrying the file and line they concern; the tool prints
# each as ONE line on standard error. Nothing reaches the user as a
# traceback.

# "lumaris: counts.tsv:4: column 'B': ..." -- the file and line first, as
# compilers and grep do, so editors can jump to it.
cli_format_error <- function(e, file = NULL, line = NULL) {
  file <- e$file %||% file
  line <- e$line %||% line
  where <- if (is.null(file)) "" else paste0(file, if (!is.null(line)) paste0(":", line), ": ")
  one_line(paste0("lumaris: ", where, conditionMessage(e)))
}

#' Run the lumaris command-line tool from R
#'
#' The executable `lumaris` shipped in the package's `cli` directory (see
#' `system.file("cli", "lumaris", package = "lumaris")`) is a thin shell
#' around this function: it reads a counts file, fits every sample with
#' [lumaris_fit_batch()] and writes the predictions as tab-separated values,
#' numbers in full. The file is read as [read_samples()] reads a table,
#' with the same formats, orientations and input types. Run
#' `lumaris_cli("--help")` for every option.
#'
#' User errors (bad options, a missing, empty or malformed file) are printed
#' as one line on `stderr` naming the file, the line and the problem.
#' Samples that could be read but give no estimate are noted on `stderr`
#' and in the `--status` table. Output files (`--output`, `--status`,
#' `--png`) are written to a temporary file next to them and renamed only
#' when the run succeeds, so a failing run overwrites nothing.
#'
#' @param args Character vector of command-line arguments.
#' @param stdout,stderr Connections for the predictions and the messages.
#' @param stdin Connection read for the file name `-` (default: the
#'   process's standard input).
#' @return The exit status, invisibly: 0 when every sample has an estimate,
#'   3 when some or all samples have none, 1 for unreadable or malformed
#'   input, 2 for bad options, whatever outputs were asked for.
#' @examples
#' counts <- system.file("extdata", "counts.tsv", package = "lumaris")
#' lumaris_cli(c("--multiples", "2,10", counts))
#' lumaris_cli(c("--format", "long", counts)) # no 'sample' column: status 1
#' @export
lumaris_cli <- function(args = commandArgs(trailingOnly = TRUE), stdout = base::stdout(),
                        stderr = base::stderr(), stdin = NULL) {
  say <- function(...) cat(..., "\n", sep = "", file = stderr)
  where <- new.env()
  status <- tryCatch(
    withCallingHandlers(cli_run(args, stdout, stdin, say, where),
      warning = function(w) {
        # Samples without an estimate get a line each below; the batch's
        # summary of them would say it twice.
        if (!inherits(w, "lumaris_warning_no_estimate")) {
          say(one_line(paste0("lumaris: warning: ", conditionMessage(w))))
        }
        invokeRestart("muffleWarning")
      }),
    lumaris_cli_error = function(e) {
      say(cli_format_error(e))
      e$status
    },
    lumaris_error = function(e) {
      # A problem of the table the file holds: bad input, on its line.
      line <- if (!is.null(e$row) && !is.null(where$line_of)) where$line_of(e$row)
      e$message <- cli_argument_names(conditionMessage(e))
      say(cli_format_error(e, where$file, line))
      1L
    },
    error = function(e) {
      say(one_line(paste0("lumaris: error: ", conditionMessage(e))))
      1L
    })
  invisible(as.integer(status))
}

# The reader's messages name R arguments; on the command line they are
# options and columns.
cli_argument_names <- function(message) {
  message <- sub("^Invalid `(sample|item|count|type|samples|format)`: ", "--\\1: ", message)
  message <- sub("^Invalid `x\\$([^`]*)`: ", "column '\\1': ", message)
  message <- sub("^Invalid `x`: ", "", message)
  gsub("`x`", "the file", message, fixed = TRUE)
}

cli_run <- function(args, stdout, stdin, say, where) {
  opts <- cli_parse(args)
  if (opts$help) {
    writeLines(cli_help(), stdout)
    return(0L)
  }
  if (opts$version) {
    writeLines(paste("lumaris", utils::packageVersion("lumaris")), stdout)
    return(0L)
  }
  s <- cli_settings(opts, args)
  tab <- read_counts_file(opts$file, s$sep, s$comment, s$encoding, s$max_line, stdin = stdin,
                          names = settings_columns(s))
  where$file <- tab$file
  where$line_of <- tab$line_of
  data <- tab$data
  sample <- s$sample
  if (!is.null(sample) && batch_format(data, s$format, sample, s$item, s$count) == "wide") {
    sample <- trimws(strsplit(sample, ",", fixed = TRUE)[[1]])
  }
  batch_args <- list(x = data, format = s$format, type = s$type, sample = sample,
                     item = s$item, count = s$count,
                     multiples = if (is.null(s$sizes)) s$multiples else NULL, sizes = s$sizes,
                     diagonal = s$diagonal, max_degree = s$max_degree, method = s$method,
                     fallback = s$fallback, bootstrap = s$bootstrap, level = s$level,
                     seed = s$seed, cores = s$cores, progress = FALSE)
  if (s$samples_given) batch_args$samples <- s$samples
  batch <- do.call(lumaris_fit_batch, batch_args)
  st <- batch$status
  missing <- is.na(st$status) | st$status %in% c("none", "error")
  if (!s$quiet) {
    for (k in which(missing)) {
      say(one_line(sprintf("lumaris: %s: sample '%s': %s: %s", tab$file, st$sample[k],
                           if (identical(st$status[k], "error")) "not fitted" else "no estimate",
                           st$message[k])))
    }
  }
  # Every output is made first, then all are put in place.
  staged <- character(0)
  on.exit(unlink(staged), add = TRUE)
  stage <- function(path, write) {
    tmp <- cli_stage(path, write)
    staged[[path]] <<- tmp
  }
  if (s$output != "") stage(s$output, function(p) write_tsv(batch$predictions, p))
  if (s$status != "") stage(s$status, function(p) write_tsv(st, p))
  if (s$png != "") {
    if (all(missing)) {
      say(sprintf("lumaris: %s: no sample has an estimate: nothing to draw, not written", s$png))
    } else {
      stage(s$png, function(p) {
        grDevices::png(p, width = 960, height = 640, res = 110)
        on.exit(grDevices::dev.off())
        plot(batch)
      })
    }
  }
  if (s$output == "") {
    tmp <- tempfile(fileext = ".tsv")
    on.exit(unlink(tmp), add = TRUE)
    write_tsv(batch$predictions, tmp)
    writeLines(readLines(tmp), stdout)
  }
  for (path in names(staged)) {
    if (!file.rename(staged[[path]], path)) cli_abort("cannot write the file", file = path)
  }
  staged <- character(0)
  if (any(missing)) EXIT_NO_ESTIMATE else 0L
}

# Writes through `write(tmp)` to a temporary file in the directory of
# `path` (so that the rename stays on one file system); returns its name.
cli_stage <- function(path, write) {
  dir <- dirname(path)
  if (!dir.exists(dir)) cli_abort("cannot write: no such directory", file = path)
  tmp <- tempfile(paste0(".", basename(path), "-"), tmpdir = dir)
  ok <- FALSE
  on.exit(if (!ok) unlink(tmp))
  tryCatch(write(tmp),
    error = function(e) cli_abort(paste("cannot write:", conditionMessage(e)), file = path),
    warning = function(w) cli_abort(paste("cannot write:", conditionMessage(w)), file = path))
  if (!file.exists(tmp)) cli_abort("cannot write the file", file = path)
  ok <- TRUE
  tmp
}

# Tab-separated, numbers in full (never in scientific notation), names as
# they are except that a tab or line break inside one (possible in a
# quoted field) becomes a space, so that no column shifts.
write_tsv <- function(df, path) {
  df <- as.data.frame(df)
  text <- vapply(df, is.character, TRUE)
  df[text] <- lapply(df[text], function(x) gsub("[\t\r\n]", " ", x))
  data.table::fwrite(df, path, sep = "\t", quote = FALSE, na = "NA", scipen = 999L,
                     logical01 = FALSE, showProgress = FALSE)
}

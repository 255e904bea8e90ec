# The command-line tool. inst/cli/lumaris is a thin Rscript shell around
# cli_main() (R/cli_main.R) and so lumaris_cli(), which parses the options
# (R/cli_options.R), reads the file (R/read_file.R), reads the samples as
# lumaris_fit_batch() does (R/read_samples.R, R/read_layout.R), fits them, makes its tables
# (R/cli_results.R), renders them (R/cli_render.R) and writes them
# (R/cli_write.R).
#
# The page of `lumaris compare --png`: two panels side by side (against
# size, against coverage), in pixels unless --width and --height say.
COMPARE_PNG_WIDTH <- 1400L
COMPARE_PNG_HEIGHT <- 700L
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
  # Line numbers are doubles past 2^31: written in full, never as 3e+09.
  if (is.numeric(line)) line <- format_line(line)
  where <- if (is.null(file)) "" else paste0(file, if (!is.null(line)) paste0(":", line), ": ")
  one_line(paste0("lumaris: ", where, conditionMessage(e)))
}

#' Run the lumaris command-line tool from R
#'
#' The executable `lumaris` shipped in the package's `cli` directory (see
#' `system.file("cli", "lumaris", package = "lumaris")`) is a thin shell
#' around this function: it reads a counts file, fits every sample with
#' [lumaris_fit_batch()] and writes the predictions of [predict.lumaris_fit()]
#' (the exact rarefaction below each sample's size, the fit's answer at and
#' above it, the sample coverage with `--coverage`), numbers in full, as
#' TSV, CSV or JSON (`--output-format`). `lumaris compare FILE` writes the
#' comparison of [lumaris_compare()] instead, at equal sample size and at
#' equal coverage (`--at size|coverage|both`, `--sizes`, `--coverages`).
#' The file is read as [read_samples()] reads a table, with the same
#' formats, orientations and input types. Run `lumaris_cli("--help")` for
#' every option.
#'
#' User errors (bad options, a missing, empty or malformed file) are printed
#' as one line on `stderr` naming the file, the line and the problem.
#' Samples that could be read but give no estimate are noted on `stderr`
#' and in the `--status` table.
#'
#' @section JSON:
#' With `--output-format json` the output is an array with one record per
#' sample (one per line): the sample's columns of the status table
#' (`sample`, `status`, `sample_size`, `observed_distinct`, `diagonal`,
#' `max_degree`, `degree`, `method`, `resampled_share`, `seed`, `message`,
#' `warning`) and `predictions`, an array of objects with the columns of
#' its rows (`multiple`, `target_size`, `estimate`, and `lower`, `upper`,
#' `coverage` as asked for); with `compare`, `comparisons` instead (`base`,
#' `level`, `sample_size`, `coverage`, `method`, `estimate`, `lower`,
#' `upper`). A missing value is `null`, and so is a number that is not
#' finite (an infinite target size; TSV and CSV write `Inf`). Every number is written as in the
#' TSV, digit for digit. A `--status` file in JSON is the same array
#' without the rows.
#'
#' @section Output files:
#' Outputs (`--output`, `--status`, `--png`) are made once the run has
#' succeeded (status 0 or 3), so a failing run leaves existing files as
#' they were. A regular file, or a path where nothing is, is written to a
#' hidden temporary file beside it that then replaces it. A symbolic link is
#' followed: the file it points to is replaced (or created) and the link is
#' kept. A FIFO or a character device (`/dev/null`, a terminal) is written
#' as it is, and `/dev/stdout`, `/dev/stderr` and `/dev/fd/N` write to
#' that open descriptor. Directories, block devices and sockets are
#' refused, and so are two outputs that would land in the same file, an
#' output that is the input file (by any path, symbolic or hard link: the
#' same device and inode), and a file with other hard links, which
#' replacing would split (status 2, before anything is read). A replaced
#' file keeps its permission bits. Every write, and the final flush and close, is checked: an
#' output that cannot be written in full (a full disk, a closed pipe) is
#' status 1, with a message.
#'
#' @param args Character vector of command-line arguments.
#' @param stdout Connection (or file name) for the predictions, or `NULL` for the
#'   process's standard output written through a child process whose exit
#'   status shows any failed write (what the executable uses; an R
#'   connection reports only what R sees).
#' @param stderr Connection for the messages.
#' @param stdin Connection read for the file name `-` (default: the
#'   process's standard input).
#' @return The exit status, invisibly: 0 when every sample has an estimate,
#'   3 when some or all samples have none, 1 for unreadable or malformed
#'   input or an output that could not be written, 2 for bad options, 130
#'   when interrupted. The executable ends with status 143 when terminated
#'   (SIGTERM); its temporary files are removed on both signals.
#' @examples
#' counts <- system.file("extdata", "counts.tsv", package = "lumaris")
#' lumaris_cli(c("--multiples", "2,10", "--bootstrap", "0", counts))
#' lumaris_cli(c("--sizes", "100,1000", "--coverage", "-b", "0", "-F", "json", counts))
#' lumaris_cli(c("compare", "--bootstrap", "0", counts))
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
    interrupt = function(e) {
      say("lumaris: interrupted")
      EXIT_INTERRUPTED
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
  message <- sub("^Invalid `(sample|item|count|type|samples|format|units)`: ", "--\\1: ", message)
  message <- sub("^Invalid `unit_column`: ", "--unit-column: ", message)
  # The fit's and the predictions' arguments are options too.
  pattern <- "^Invalid `(sizes|multiples|bootstrap|level|seed|cores|diagonal|max_degree|method)`: "
  if (grepl(pattern, message)) {
    message <- paste0("--", chartr("_", "-", sub(paste0(pattern, ".*$"), "\\1", message)), ": ",
                      sub(pattern, "", message))
  }
  message <- sub("^Invalid `x\\$([^`]*)`: ", "column '\\1': ", message)
  message <- sub("^Invalid `x`: ", "", message)
  gsub("`x`", "the file", message, fixed = TRUE)
}

cli_run <- function(args, stdout, stdin, say, where) {
  local_cli_hints()
  opts <- cli_parse(args)
  if (opts$help || opts$version) {
    text <- if (opts$help) cli_help() else paste("lumaris", utils::packageVersion("lumaris"))
    bytes <- charToRaw(enc2utf8(paste0(paste(text, collapse = "\n"), "\n")))
    cli_put_outputs(list(list(dest = cli_destination(""), bytes = bytes)), stdout)
    return(0L)
  }
  s <- cli_settings(opts, args)
  # Where each output goes is settled before anything is read or fitted.
  paths <- list(main = s$output, status = s$status, png = s$png)
  paths <- paths[c(TRUE, s$status != "", s$png != "")]
  flags <- c(main = if (s$output == "") "the predictions (standard output)" else "--output",
             status = "--status", png = "--png")[names(paths)]
  dest <- cli_destinations(paths, flags)
  cli_refuse_input_outputs(dest, flags, opts$file, own_stdout = !is.null(stdout))

  tab <- read_counts_file(opts$file, s$sep, s$comment, s$encoding, s$max_line, stdin = stdin,
                          names = settings_columns(s), max_input = s$max_input)
  where$file <- tab$file
  where$line_of <- tab$line_of
  data <- tab$data
  sample <- s$sample
  if (!is.null(sample) && batch_format(data, s$format, sample, s$item, s$count) == "wide") {
    sample <- trimws(strsplit(sample, ",", fixed = TRUE)[[1]])
  }
  # The batch fits and predicts at the targets (sizes below a sample's own
  # are its exact rarefaction). It keeps the fits only for what reads their
  # curves (comparisons, pictures): the predictions need per sample only
  # their rows.
  curves <- s$mode == "compare" || s$png != ""
  batch_args <- list(x = data, format = s$format, type = s$type, sample = sample,
                     item = s$item, count = s$count,
                     multiples = if (s$mode == "compare") 1 else s$multiples,
                     sizes = if (s$mode == "compare") NULL else s$sizes,
                     diagonal = s$diagonal, max_degree = s$max_degree, method = s$method,
                     fallback = s$fallback, bootstrap = s$bootstrap, level = s$level,
                     interval = s$interval, seed = s$seed, cores = s$cores, keep_fits = curves,
                     coverage = s$mode != "compare" && s$coverage, progress = FALSE)
  # The predictions' orders (compare reads its orders off the kept fits).
  if (s$mode != "compare") batch_args$order <- s$order
  if (s$samples_given) batch_args$samples <- s$samples
  if (!is.null(s$units)) batch_args$units <- s$units
  if (!is.null(s$unit_column)) batch_args$unit_column <- s$unit_column
  batch <- do.call(lumaris_fit_batch, batch_args)
  band <- s$bootstrap > 0L
  if (s$mode == "compare") {
    st <- batch$status
    rows <- cli_comparisons(batch, s$at, s$sizes, s$coverages, band, s$order)
    field <- "comparisons"
    drop <- "sample"
  } else {
    st <- batch$status
    rows <- batch$predictions
    field <- "predictions"
    drop <- c("sample", "sample_size", "observed_distinct")
  }
  missing <- is.na(st$status) | st$status %in% c("none", "error")
  if (!s$quiet) {
    for (k in which(missing)) {
      say(one_line(sprintf("lumaris: %s: sample '%s': %s: %s", tab$file, st$sample[k],
                           if (identical(st$status[k], "error")) "not fitted" else "no estimate",
                           st$message[k])))
    }
  }
  # Every output is made first, then all are put in place.
  outputs <- list(main = list(dest = dest$main, bytes = cli_render_table(
    rows, s$output_format, status = st, field = field, drop = drop)))
  if (!is.null(dest$status)) {
    outputs$status <- list(dest = dest$status, bytes = cli_render_table(st, s$output_format))
  }
  if (!is.null(dest$png)) {
    if (all(missing)) {
      say(sprintf("lumaris: %s: no sample has an estimate: nothing to draw, not written", s$png))
    } else if (s$mode == "compare") {
      # The comparison's figure: the curves against size and coverage.
      comparison <- attr(rows, "comparison")
      outputs$png <- list(dest = dest$png, bytes = cli_render_png(function() plot(comparison),
        width = s$width %||% COMPARE_PNG_WIDTH,
        # One row of panels per order.
        height = s$height %||% (COMPARE_PNG_HEIGHT * (1 + 0.75 * (length(s$order) - 1))),
        res = PNG_RES))
    } else {
      # The page size and the number of pages follow the number of samples
      # (or --width and --height); several pages go to FILE-1.png, ...
      pages <- batch_png_pages(batch, s$png, s$width, s$height, s$layout)
      page_dest <- if (length(pages) == 1L) list(dest$png) else {
        # Each page's file, checked against the other outputs as they were.
        others <- paths[setdiff(names(paths), "png")]
        page_paths <- lapply(pages, `[[`, "path")
        all_dest <- cli_destinations(c(others, page_paths),
                                     c(flags[names(others)], rep("--png", length(page_paths))))
        cli_refuse_input_outputs(all_dest, c(flags[names(others)], rep("--png", length(page_paths))),
                                 opts$file, own_stdout = !is.null(stdout))
        all_dest[-seq_along(others)]
      }
      # Drawn as far as the largest multiple the predictions reach.
      top <- suppressWarnings(max(rows$multiple, na.rm = TRUE))
      top <- if (is.finite(top) && top > 1) top else 2
      for (k in seq_along(pages)) {
        outputs[[paste0("png", k)]] <- list(dest = page_dest[[k]],
                                            bytes = cli_render_page(batch, pages[[k]], top))
      }
    }
  }
  cli_put_outputs(outputs, stdout, register = cli_register_temp, pause = cli_pause_hook)
  if (any(missing)) EXIT_NO_ESTIMATE else 0L
}

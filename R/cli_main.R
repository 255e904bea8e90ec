# The executable's entry point (inst/cli/lumaris): lumaris_cli() writing to
# the process's standard output through a checked channel, with a cleaner
# that removes the staged temporary files and R's temporary directory
# however the process ends.
#
# R turns SIGINT into an interrupt, which lumaris_cli() catches: the
# temporary files are removed on the way out and the status is 130. R has
# no handler for SIGTERM (nor SIGHUP, nor can anything catch SIGKILL): the
# process ends at once, with the status 143 that a shell reports for
# SIGTERM, and no R code runs. So a child process started first, the
# cleaner, reads a pipe from this process and is told the name of every
# temporary file before the file is created; when the pipe closes, at any
# end of this process, it removes the files that are left and R's
# temporary directory. It ignores the signals itself, so that a signal to
# the whole process group does not stop it.

cli_state <- new.env(parent = emptyenv())

cli_main <- function(args = commandArgs(trailingOnly = TRUE)) {
  cli_cleaner_start()
  on.exit(cli_cleaner_stop())
  lumaris_cli(args, stdout = NULL)
}

# The cleaner removes R's temporary directory only when this process did
# not end normally: a normal end leaves a mark there first (and R removes
# the directory itself as it quits).
cli_cleaner_start <- function() {
  cli_state$done <- file.path(tempdir(), "lumaris-ended-normally")
  script <- sprintf("trap '' INT TERM HUP; exec >/dev/null 2>&1; xargs -0 -r rm -f --; [ -e %s ] || rm -rf -- %s",
                    shQuote(cli_state$done), shQuote(tempdir()))
  cli_state$cleaner <- tryCatch(suppressWarnings(pipe(script, "wb")), error = function(e) NULL)
  invisible()
}

# Closing the pipe lets the cleaner run; close() waits for it to finish.
cli_cleaner_stop <- function() {
  con <- cli_state$cleaner
  cli_state$cleaner <- NULL
  if (!is.null(con)) {
    file.create(cli_state$done)
    try(close(con), silent = TRUE)
    unlink(cli_state$done)
  }
  invisible()
}

# Tells the cleaner a temporary file's name (NUL-terminated, as xargs -0
# reads it), before the file exists.
cli_register_temp <- function(path) {
  con <- cli_state$cleaner
  if (is.null(con)) return(invisible())
  try(suppressWarnings({
    writeBin(c(charToRaw(enc2native(path)), as.raw(0L)), con)
    flush(con)
  }), silent = TRUE)
  invisible()
}

# For the tests of the signals, whatever the machine's speed: with the
# environment variable LUMARIS_CLI_PAUSE naming a file, the process writes
# its id and the staged files' names there once every output is staged,
# and waits (at most ten minutes) to be signalled.
cli_pause_hook <- function(staged) {
  flag <- Sys.getenv("LUMARIS_CLI_PAUSE")
  if (!nzchar(flag)) return(invisible())
  tmp <- paste0(flag, ".part")
  writeLines(c(as.character(Sys.getpid()), staged), tmp)
  file.rename(tmp, flag)
  deadline <- Sys.time() + 600
  while (Sys.time() < deadline) Sys.sleep(0.05)
  invisible()
}

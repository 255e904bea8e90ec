# The command line's outputs: where each goes and how it gets there with
# every failure seen. R's own standard output connection, cat() and
# writeLines() drop write errors, data.table::fwrite() misses a short write
# on a full file system and file.copy() reports success on /dev/full, so
# every output is first rendered to bytes in memory (R/cli_render.R) and
# then written by one of three channels, each of which reports a failure:
#
#   - a regular file, or a path where nothing is: a hidden temporary file
#     beside it (the same file system), written, closed and its size
#     checked, then renamed over the path once every output is ready;
#   - a FIFO or a character device (/dev/null, a terminal): opened and
#     written as it is, the write and the close checked;
#   - an open file descriptor (standard output, /dev/stdout, /dev/fd/N):
#     through a child `cat` that inherits the descriptor, with its offset
#     and append mode, and whose exit status says whether all was written.
#
# A symbolic link is followed: the file it points to is replaced (or
# created), the link itself is kept. A replaced file keeps its permission
# bits. Directories, block devices and sockets are refused, and so are,
# before anything is read: an output that is the input file (by any path:
# the same device and inode), and a regular file with other hard links
# (replacing it would leave them with the old content: a renamed file is
# a new inode), which is never written in place either, since a failure
# midway would leave it cut short.

# A problem with an output: exit status 1, or 2 for bad options.
cli_output_error <- function(message, file = NULL, status = 1L) {
  stop(errorCondition(message, class = c("lumaris_cli_error", "lumaris_error"), call = NULL,
                      file = file, line = NULL, status = as.integer(status)))
}

# The descriptor a path names (/dev/stdout, /dev/fd/1, /proc/self/fd/1,
# /proc/<this process>/fd/1, ...), or NA.
cli_fd_of_path <- function(path) {
  std <- c("/dev/stdin" = 0L, "/dev/stdout" = 1L, "/dev/stderr" = 2L)
  if (path %in% names(std)) return(std[[path]])
  pattern <- sprintf("^/(dev|proc/(self|%d))/fd/([0-9]+)$", Sys.getpid())
  if (grepl(pattern, path)) return(as.integer(sub(pattern, "\\3", path)))
  NA_integer_
}

# Where the output asked for as `path` ("" or "-": standard output) goes:
# list(kind = "fd" | "device" | "file", path (as given, for messages),
# target (the path written, symbolic links followed), fd, key (equal for
# two outputs that would land in the same place)). Refuses a path that
# cannot take an output, before anything is fitted.
cli_destination <- function(path) {
  if (path %in% c("", "-")) {
    return(list(kind = "fd", path = "standard output", target = NA_character_, fd = 1L,
                key = "fd:1"))
  }
  target <- path
  for (hop in 0:40) {
    fd <- cli_fd_of_path(target)
    if (!is.na(fd)) return(list(kind = "fd", path = path, target = target, fd = fd,
                                key = paste0("fd:", fd)))
    link <- Sys.readlink(target)
    if (is.na(link) || !nzchar(link)) break
    if (hop == 40L) cli_output_error("cannot write: too many levels of symbolic links", path)
    target <- if (startsWith(link, "/")) link else file.path(dirname(target), link)
  }
  # A plain data frame: a tibble would load a dozen packages for one row.
  info <- withr::with_options(list(fs.use_tibble = FALSE), fs::file_info(target, follow = FALSE))
  type <- as.character(info$type)
  if (is.na(type)) {
    dir <- dirname(target)
    if (!dir.exists(dir)) cli_output_error("cannot write: no such directory", path)
    return(list(kind = "file", path = path, target = target, fd = NA_integer_,
                key = file.path(normalizePath(dir), basename(target))))
  }
  key <- sprintf("inode:%.0f:%.0f", info$device_id, info$inode)
  kind <- switch(type, file = "file", FIFO = , character_device = "device",
    directory = cli_output_error("cannot write: it is a directory", path),
    cli_output_error(sprintf("cannot write: it is a %s, not a regular file, FIFO or character device",
                             gsub("_", " ", type)), path))
  list(kind = kind, path = path, target = target, fd = NA_integer_, key = key,
       links = if (kind == "file") info$hard_links else 1)
}

# The destinations of the named outputs (paths; "" for none, except the
# predictions, where "" is standard output), refusing two that land in the
# same place: one would silently overwrite the other.
cli_destinations <- function(paths, flags) {
  dest <- lapply(paths, cli_destination)
  keys <- vapply(dest, `[[`, "", "key")
  twice <- which(duplicated(keys))
  if (length(twice)) {
    first <- match(keys[twice[1]], keys)
    shown <- function(k) if (paths[[k]] %in% c("", "-")) "standard output" else paste0("'", paths[[k]], "'")
    cli_output_error(sprintf("%s and %s write to the same file (%s%s): give each output its own",
                             flags[first], flags[twice[1]], shown(first),
                             if (shown(first) == shown(twice[1])) "" else paste(" and", shown(twice[1]))),
                     status = 2L)
  }
  dest
}

# The device and inode of the file `path` names, symbolic links followed,
# as the key of cli_destination(); NA when there is none. An open
# descriptor is looked up in /proc (standard output appended to the input
# file would add the predictions to it).
cli_file_key <- function(path, fd = NA_integer_) {
  if (!is.na(fd)) path <- sprintf("/proc/self/fd/%d", fd)
  info <- tryCatch(withr::with_options(list(fs.use_tibble = FALSE), fs::file_info(path, follow = TRUE)),
                   error = function(e) NULL)
  if (is.null(info) || is.na(info$inode) || !identical(as.character(info$type), "file")) return(NA_character_)
  sprintf("inode:%.0f:%.0f", info$device_id, info$inode)
}

# Refuses, before anything is read, an output that is the input file
# `input` (a path; "-" is standard input), then a regular file with other
# hard links. `own_stdout`: the predictions go to an R connection, not to
# descriptor 1.
cli_refuse_input_outputs <- function(dest, flags, input, own_stdout = FALSE) {
  key <- if (is.na(input)) NA_character_ else
    cli_file_key(if (input == "-") "" else input, fd = if (input == "-") 0L else NA_integer_)
  for (k in seq_along(dest)) {
    if (is.na(key)) break
    d <- dest[[k]]
    out <- if (d$kind == "fd") {
      if (d$fd == 1L && own_stdout && is.na(d$target)) NA_character_ else cli_file_key("", d$fd)
    } else d$key
    if (identical(out, key)) {
      cli_output_error(sprintf("%s is the input file%s: writing it would destroy the input; give the output another file",
                               flags[[k]], if (input == "-") " (standard input)" else sprintf(" '%s'", input)),
                       d$path, status = 2L)
    }
  }
  for (d in dest) {
    if (isTRUE(d$links > 1)) {
      cli_output_error(sprintf("will not replace it: the file has %.0f hard links, and replacing it would leave the others with the old content (write to a new file, or copy the output over it yourself)",
                               d$links), d$path, status = 2L)
    }
  }
  invisible()
}

# Writes `bytes` to `path` through an R file connection, seeing every
# failure: a warning from writeBin() (a short write) or close() (the final
# flush), an error, a non-zero status of the close.
cli_write_connection <- function(bytes, path, shown, raw = FALSE) {
  failed <- function(what) cli_output_error(paste("cannot write:", what), shown)
  con <- tryCatch(file(path, "wb", raw = raw),
                  error = function(e) failed(conditionMessage(e)),
                  warning = function(w) failed(conditionMessage(w)))
  open <- TRUE
  on.exit(if (open) try(close(con), silent = TRUE))
  problem <- tryCatch({
    writeBin(bytes, con)
    NULL
  }, error = function(e) conditionMessage(e), warning = function(w) conditionMessage(w))
  status <- tryCatch({
    open <- FALSE
    close(con)
  }, error = function(e) conditionMessage(e), warning = function(w) conditionMessage(w))
  if (is.character(status)) problem <- problem %||% status
  if (is.null(problem) && !is.null(status) && !identical(as.integer(status), 0L)) {
    problem <- "the file could not be closed"
  }
  if (!is.null(problem)) failed(cli_os_message(problem))
  invisible()
}

# The system's reason inside R's connection messages ("Problem closing
# connection:  No space left on device"), or the message itself.
cli_os_message <- function(text) {
  text <- one_line(text)
  if (grepl("ignoring SIGPIPE", text, fixed = TRUE)) return("the reader closed the pipe")
  if (grepl("problem writing to connection", text, fixed = TRUE)) return("the write failed (the disk may be full)")
  sub("^.*Problem closing connection: *", "", text)
}

# Writes `bytes` to the open descriptor `fd` through a child `cat` that
# inherits it; its exit status (and message) says whether all was written.
cli_write_fd <- function(bytes, fd, shown) {
  err <- tempfile("cat-")
  on.exit(unlink(err))
  command <- sprintf("exec cat %s2>%s", if (fd == 1L) "" else sprintf(">&%d ", fd), shQuote(err))
  con <- pipe(command, "wb")
  problem <- tryCatch({
    writeBin(bytes, con)
    NULL
  }, error = function(e) conditionMessage(e), warning = function(w) conditionMessage(w))
  status <- tryCatch(close(con), error = function(e) -1L, warning = function(w) -1L)
  status <- if (is.null(status)) 0L else as.integer(status)
  if (is.null(problem) && status == 0L) return(invisible())
  said <- if (file.exists(err)) readLines(err, warn = FALSE) else character(0)
  said <- said[nzchar(said)]
  reason <- if (length(said)) sub("^.*: ", "", said[length(said)]) else
    if (!is.null(problem)) cli_os_message(problem) else "the reader closed the pipe"
  cli_output_error(paste("cannot write:", reason), shown)
}

# Stages `bytes` for the regular file of `dest`: a hidden temporary file
# beside it, written and checked; returns its name. `register` is told the
# name before the file exists (see cli_cleaner()).
cli_stage_file <- function(dest, bytes, register) {
  tmp <- tempfile(paste0(".", basename(dest$target), "-"), tmpdir = dirname(dest$target))
  register(tmp)
  cli_write_connection(bytes, tmp, dest$path)
  # The file replaced keeps its permission bits (a private 0600 file stays
  # private); a new file gets those of the umask.
  mode <- file.info(dest$target)$mode
  if (!is.na(mode)) Sys.chmod(tmp, mode, use_umask = FALSE)
  size <- file.size(tmp)
  if (is.na(size) || size != length(bytes)) {
    unlink(tmp)
    cli_output_error(sprintf("cannot write: %s of %s bytes written (the disk may be full)",
                             format(if (is.na(size)) 0 else size, big.mark = ","),
                             format(length(bytes), big.mark = ",")), dest$path)
  }
  tmp
}

# Puts every output in place: `outputs` is a list of list(dest, bytes).
# Files are staged first, then outputs that stream (descriptors, devices)
# are written, then the staged files are renamed into place; a failure
# before the renames leaves every existing file as it was. `stdout` is the
# connection for standard output when called from R, or NULL for the
# process's descriptor 1. `register` and `pause` are the cleaner's and the
# test hook's (see R/cli_main.R).
cli_put_outputs <- function(outputs, stdout, register = function(path) NULL,
                            pause = function(staged) NULL) {
  staged <- rep(NA_character_, length(outputs))
  on.exit(unlink(staged[!is.na(staged)]))
  for (k in seq_along(outputs)) {
    o <- outputs[[k]]
    if (o$dest$kind == "file") staged[k] <- cli_stage_file(o$dest, o$bytes, register)
  }
  pause(staged[!is.na(staged)])
  for (o in outputs) {
    d <- o$dest
    if (d$kind == "device") {
      cli_write_connection(o$bytes, d$target, d$path, raw = TRUE)
    } else if (d$kind == "fd") {
      if (d$fd == 1L && !is.null(stdout) && is.na(d$target)) {
        cli_write_r_connection(o$bytes, stdout)
      } else {
        cli_write_fd(o$bytes, d$fd, d$path)
      }
    }
  }
  for (k in seq_along(outputs)) {
    if (is.na(staged[k])) next
    if (!file.rename(staged[k], outputs[[k]]$dest$target)) {
      cli_output_error("cannot write: the file could not be put in place", outputs[[k]]$dest$path)
    }
    staged[k] <- NA_character_
  }
  invisible()
}

# Standard output as an R connection or a file name (lumaris_cli() called
# from R): what the connection reports is all that can be seen.
cli_write_r_connection <- function(bytes, con) {
  # A file name, as writeLines() takes one.
  if (is.character(con)) return(cli_write_connection(bytes, con, "standard output", raw = TRUE))
  tryCatch({
    if (summary(con)$text == "text") {
      cat(rawToChar(bytes), file = con, sep = "")
    } else {
      writeBin(bytes, con)
    }
    flush(con)
  }, error = function(e) cli_output_error(paste("cannot write:", cli_os_message(conditionMessage(e))),
                                          "standard output"),
  warning = function(w) cli_output_error(paste("cannot write:", cli_os_message(conditionMessage(w))),
                                         "standard output"))
  invisible()
}

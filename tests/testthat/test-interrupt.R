# Long native calls as a user meets them: a real SIGINT to an R process in
# the middle of a call, and a real address-space limit under a search. Each
# runs in a child R process (Rscript), so that neither the signal nor the
# limit touches the session running the tests.

# Runs `code` (R source lines) in a fresh Rscript that loads the installed
# package, optionally under `ulimit -v` (KiB); returns its output lines.
run_child <- function(code, limit_kb = NULL, timeout = 300) {
  script <- tempfile(fileext = ".R")
  out <- tempfile()
  on.exit(unlink(c(script, out)))
  writeLines(c("suppressPackageStartupMessages(library(lumaris))", code), script)
  rscript <- shQuote(file.path(R.home("bin"), "Rscript"))
  command <- paste(rscript, "--vanilla", shQuote(script))
  if (!is.null(limit_kb)) command <- sprintf("ulimit -v %d && exec %s", as.integer(limit_kb), command)
  status <- suppressWarnings(system2("/bin/sh", c("-c", shQuote(command)), stdout = out,
                                     stderr = out, timeout = timeout,
                                     env = paste0("R_LIBS=", paste(.libPaths(), collapse = ":"))))
  lines <- readLines(out, warn = FALSE)
  attr(lines, "status") <- status
  lines
}

# Child code that sends this process SIGINT `after` seconds from now, from
# a shell of its own, and records when it sent it in `sent`.
send_sigint_code <- function(after, sent) {
  paste0("system2('/bin/sh', c('-c', shQuote(paste0('sleep ", after, "; date +%s.%N > ",
         sent, "; kill -INT ', Sys.getpid()))), wait = FALSE)")
}

# Child code that runs a search with an answer and prints "after: TRUE".
small_search_code <- function() {
  sprintf("cat('after:', cf_estimate(c(%s), 0L, 20L)$is_valid, '\\n')",
          paste(fisher_like_histogram(), collapse = ", "))
}

# The value printed after "name:" by the child.
child_value <- function(lines, name) {
  hit <- grep(paste0("^", name, ": "), lines, value = TRUE)
  if (length(hit) == 0L) return(NA_character_)
  trimws(sub(paste0("^", name, ": "), "", hit[length(hit)]))
}

test_that("SIGINT stops a long native call promptly and the session goes on", {
  skip_on_cran()
  skip_on_os("windows")
  sent <- c(tempfile(), tempfile())
  on.exit(unlink(sent))
  lines <- run_child(c(
    # A process that ignores SIGINT (started in the background by a shell
    # without job control) cannot be interrupted at all: say so and stop.
    "ign <- grep('^SigIgn:', readLines('/proc/self/status'), value = TRUE)",
    "if (length(ign) && bitwAnd(strtoi(substr(sub('^SigIgn:\\\\s*', '', ign), 15, 16), 16L), 2L)) {",
    "  cat('ignored: yes\\n'); quit(save = 'no')",
    "}",
    "set.seed(7)",
    # Largest degree 5: the one candidate is the fraction of all 500,000
    # coefficients below the diagonal, whose reciprocal series alone takes
    # about a minute. The search goes through the status routine.
    "x <- c(1, runif(499999, -1e-3, 1e-3))",
    send_sigint_code(1, sent[1]),
    "got <- tryCatch({ v <- cf_powerseries(x, diagonal = -1L, max_degree = 5L); 'returned' },",
    "                interrupt = function(e) 'interrupted')",
    "cat(sprintf('search: %s %.6f\\n', got, as.numeric(Sys.time())))",
    "cat('search result assigned:', exists('v'), '\\n')",
    # A curve of a 200,000-term fraction on 20,000 points (four billion
    # recurrence steps): the public entry point's own routine.
    "a <- c(1, rep(c(-0.3, 0.2), 1e5))",
    send_sigint_code(1, sent[2]),
    "got <- tryCatch({ w <- cf_extrapolate(a, start = 0.005, step = 0.005, max_value = 100); 'returned' },",
    "                interrupt = function(e) 'interrupted')",
    "cat(sprintf('curve: %s %.6f\\n', got, as.numeric(Sys.time())))",
    "cat('curve result assigned:', exists('w'), '\\n')",
    # The session is whole: a search runs to its answer.
    small_search_code()
  ))
  if (identical(child_value(lines, "ignored"), "yes")) skip("this process ignores SIGINT")
  for (k in 1:2) {
    what <- c("search", "curve")[k]
    res <- strsplit(child_value(lines, what), " ")[[1]]
    expect_identical(res[1], "interrupted", label = paste(what, paste(lines, collapse = "\n")))
    # Measured from the signal to the handler; generous bound (the target,
    # 0.5 s, is measured in the benchmark notes, not asserted here).
    delay <- as.numeric(res[2]) - as.numeric(readLines(sent[k]))
    expect_true(delay >= 0 && delay < 5, label = sprintf("%s: %.3f s after SIGINT", what, delay))
    expect_identical(child_value(lines, paste(what, "result assigned")), "FALSE")
  }
  expect_identical(child_value(lines, "after"), "TRUE")
})

test_that("an exhausted address space is a memory error, not a missing curve", {
  skip_on_cran()
  skip_on_os(c("windows", "mac"))
  # Sixteen million classes: the library's copy of the classes it reads and
  # the series made from them take 256 MB before any other work.
  m <- 16e6L
  prepare <- c(sprintf("m <- %dL", m), "h <- c(300, 120, 60, rep(c(30, 20), (m - 3) / 2), 10)",
               "peak <- function() as.numeric(sub('[^0-9]*([0-9]+).*', '\\\\1',",
               "  grep('^VmPeak:', readLines('/proc/self/status'), value = TRUE)))")
  # Calibration: the same R-side work (the subset, the copies .C makes and
  # the output arrays), with a histogram one class too short, so that the
  # library returns before it allocates anything.
  base <- run_child(c(prepare, "invisible(cf_estimate(h[-1], 0L, m))", "cat('peak:', peak(), '\\n')"))
  peak_kb <- as.numeric(child_value(base, "peak"))
  expect_false(is.na(peak_kb), label = paste(base, collapse = "\n"))
  # The limit leaves the library far less than its arrays need but R
  # everything it needs for the call, the error and a small search after.
  headroom_kb <- 64 * 1024
  lines <- run_child(c(
    prepare,
    "err <- tryCatch({ cf_estimate(h, 0L, m); 'no error' }, error = function(e) e)",
    "cat('class:', class(err)[1:2], '\\n')",
    "cat('message:', conditionMessage(err), '\\n')",
    small_search_code()
  ), limit_kb = peak_kb + headroom_kb)
  expect_identical(child_value(lines, "class"), "lumaris_error_memory lumaris_error",
                   label = paste(lines, collapse = "\n"))
  expect_match(child_value(lines, "message"), "the histogram needs about [0-9,]+ MB", fixed = FALSE)
  expect_match(child_value(lines, "message"), "max_degree = 16000000", fixed = TRUE)
  expect_identical(child_value(lines, "after"), "TRUE")
})

test_that("the interrupt a search reports is raised as R raises its own", {
  # In this process, without a signal: the routine the wrappers call when
  # a search reports that it was interrupted.
  seen <- character(0)
  got <- tryCatch(
    withCallingHandlers(lumaris:::raise_interrupt(),
                        interrupt = function(e) seen <<- class(e)),
    interrupt = function(e) "interrupted")
  expect_identical(got, "interrupted")
  expect_identical(seen, c("interrupt", "condition"))
  # A handler that resumes: the search did not finish, and says so.
  expect_error(withCallingHandlers(lumaris:::raise_interrupt(),
                                   interrupt = function(e) invokeRestart("resume")),
               class = "lumaris_error_interrupted")
})

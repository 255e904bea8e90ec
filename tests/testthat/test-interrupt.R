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

# Runs call() in the child with a SIGINT sent to the child, from a shell of
# its own, once the call has begun, and prints
#   NAME: OUTCOME DELAY IN_CALL ASSIGNED
# OUTCOME is "interrupted" or "returned", DELAY the seconds from the signal
# to the interrupt handler, IN_CALL whether the interrupt was raised by the
# native call (the running function was one of `entry`: the wrapper around
# .C, or raise_interrupt() after a status routine) and ASSIGNED whether
# call() returned a value. The shell waits for a marker file written just
# before the call, then `wait` seconds more; it records when it signals. The
# workloads given here cannot finish within the test's time limit on any
# CPU, so the signal finds them running. A signal that came while the
# wrapper's own R code still ran (a slow machine) is no test of the native
# call: the case runs again with twice the wait. After a call that
# returned, the signal still to come is absorbed where it stops nothing.
# Defined here, run in the child (its source is written to the child's
# script).
interrupt_case <- function(name, call, entry) {
  outcome <- "none"
  delay <- NA_real_
  in_call <- FALSE
  assigned <- FALSE
  for (wait in c(0.5, 1, 2, 4, 8)) {
    marker <- tempfile()
    sent <- tempfile()
    shell <- sprintf(paste("while [ ! -e %s ] && kill -0 %d 2> /dev/null; do sleep 0.01; done;",
                           "sleep %s; date +%%s.%%N > %s; kill -INT %d"),
                     marker, Sys.getpid(), wait, sent, Sys.getpid())
    system2("/bin/sh", c("-c", shQuote(shell)), wait = FALSE)
    caught <- NA_real_
    frame <- ""
    outcome <- tryCatch(withCallingHandlers({
      file.create(marker)
      value <- call()
      assigned <- TRUE
      "returned"
    }, interrupt = function(e) {
      caught <<- as.numeric(Sys.time())
      # The function that was running when the interrupt was raised.
      frame <<- paste(deparse(sys.call(-1L)[[1L]]), collapse = "")
    }), interrupt = function(e) "interrupted")
    if (outcome == "returned") {
      tryCatch(Sys.sleep(wait + 60), interrupt = function(e) NULL)
      break
    }
    # The shell writes the time just before it signals.
    for (i in 1:500) {
      if (file.exists(sent) && length(readLines(sent)) == 1L) break
      Sys.sleep(0.01)
    }
    if (file.exists(sent)) delay <- caught - as.numeric(readLines(sent))
    in_call <- frame %in% entry
    if (in_call) break
  }
  cat(sprintf("%s: %s %.6f %s %s\n", name, outcome, delay, in_call, assigned))
}

# Child code (one line) that defines `f` under `name` in the child.
function_code <- function(name, f) {
  paste(name, "<-", paste(deparse(f), collapse = "\n"))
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
  lines <- run_child(c(
    # A process that ignores SIGINT (started in the background by a shell
    # without job control) cannot be interrupted at all: say so and stop.
    "ign <- grep('^SigIgn:', readLines('/proc/self/status'), value = TRUE)",
    "if (length(ign) && bitwAnd(strtoi(substr(sub('^SigIgn:\\\\s*', '', ign), 15, 16), 16L), 2L)) {",
    "  cat('ignored: yes\\n'); quit(save = 'no')",
    "}",
    function_code("interrupt_case", interrupt_case),
    "set.seed(7)",
    # Largest degree 5: the one candidate is the fraction of all two
    # million coefficients below the diagonal; its reciprocal series alone
    # is two trillion multiply-adds. The search goes through the status
    # routine, which reports the interrupt to raise_interrupt().
    "x <- c(1, runif(2e6 - 1, -1e-3, 1e-3))",
    "interrupt_case('search', function() cf_powerseries(x, diagonal = -1L, max_degree = 5L),",
    "               'raise_interrupt')",
    "rm(x)",
    # The curve of a ten-million-term fraction on a million points (ten
    # trillion recurrence steps): the routine registered for .C under the
    # library's own name, which raises the interrupt itself.
    "a <- c(1, rep(c(-0.3, 0.2), 5e6))",
    "interrupt_case('curve', function() cf_extrapolate(a, start = 1e-4, step = 1e-4, max_value = 100),",
    "               'cf_extrapolate')",
    "rm(a)",
    # The estimator, fitted again and again (one fit takes about 2 s here,
    # so that alone would finish first on a fast enough CPU): the loop
    # never ends, and a signal that lands in R code between two fits is
    # retried with a longer wait. The bindings' barrier (src/r_bindings/)
    # raises the interrupt once its C++ frames are gone: the running
    # function is the binding's R caller.
    "y <- seq_len(1e5)",
    "interrupt_case('fit', function() repeat lumaris_fit(y, type = 'abundances', max_degree = 1e5, bootstrap = 100),",
    "               'estimator_fit')",
    "rm(y)",
    # The session is whole: a search runs to its answer.
    small_search_code()
  ))
  if (identical(child_value(lines, "ignored"), "yes")) skip("this process ignores SIGINT")
  output <- paste(lines, collapse = "\n")
  for (what in c("search", "curve", "fit")) {
    res <- strsplit(child_value(lines, what), " ")[[1]]
    expect_identical(res[1], "interrupted", label = paste(what, output))
    # Raised by the native call, not by R code before it.
    expect_identical(res[3], "TRUE", label = paste(what, "in the call:", output))
    # After the signal (its delay is measured in the benchmark notes, not
    # asserted: the hook's rate is the C++ suite's test).
    expect_true(isTRUE(as.numeric(res[2]) >= 0), label = sprintf("%s: %s s after SIGINT", what, res[2]))
    expect_identical(res[4], "FALSE", label = paste(what, "result assigned:", output))
  }
  expect_identical(child_value(lines, "after"), "TRUE", label = output)
})

test_that("an exhausted address space is a memory error, not a missing fit", {
  skip_on_cran()
  skip_on_os(c("windows", "mac"))
  # A fit with 300,000 band resamples: the core holds each resample's fit,
  # tens of MB, which the limit does not leave it.
  prepare <- c("B <- 300000L",
               "peak <- function() as.numeric(sub('[^0-9]*([0-9]+).*', '\\\\1',",
               "  grep('^VmPeak:', readLines('/proc/self/status'), value = TRUE)))")
  # Calibration: the R-side work of the call (the histogram), without the
  # core's.
  base <- run_child(c(prepare, "h <- as_histogram(butterflies)",
                      "cat('peak:', peak(), '\\n')"))
  peak_kb <- as.numeric(child_value(base, "peak"))
  expect_false(is.na(peak_kb), label = paste(base, collapse = "\n"))
  headroom_kb <- 16 * 1024
  lines <- run_child(c(
    prepare,
    "err <- tryCatch({ lumaris_fit(butterflies, bootstrap = B); 'no error' }, error = function(e) e)",
    "cat('class:', class(err)[1:2], '\\n')",
    "if (inherits(err, 'error')) cat('message:', conditionMessage(err), '\\n')",
    small_search_code()
  ), limit_kb = peak_kb + headroom_kb)
  expect_identical(child_value(lines, "class"), "lumaris_error_memory lumaris_error",
                   label = paste(lines, collapse = "\n"))
  expect_match(child_value(lines, "message"), "ran out of memory", fixed = TRUE)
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

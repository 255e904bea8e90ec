# Every condition class of the package, each with a call that signals it.
# The classes are those ?lumaris_conditions documents, read from the
# installed help page: a documented class without a row here, a row whose
# class is not documented, or a class the package's code names that the
# page does not, fails.

# The classes the help page lists, one \item{\code{...}} each.
documented_classes <- function() {
  rd <- tools::Rd_db("lumaris")[["lumaris_conditions.Rd"]]
  text <- paste(as.character(rd, deparse = TRUE), collapse = "")
  items <- regmatches(text, gregexpr("\\\\item\\{\\\\code\\{lumaris_[a-z_]+\\}\\}", text))[[1]]
  sub("^.*\\{(lumaris_[a-z_]+)\\}\\}$", "\\1", items)
}

# The condition classes named in the code of the package's functions (the
# two parent classes aside).
classes_in_code <- function() {
  ns <- asNamespace("lumaris")
  code <- unlist(lapply(ls(ns, all.names = TRUE), function(name) {
    f <- get(name, envir = ns)
    if (is.function(f)) deparse(f)
  }))
  found <- unlist(regmatches(code, gregexpr('"lumaris_(error|warning)_[a-z_]+"|"lumaris_cli_error"', code)))
  sort(unique(gsub('"', "", found)))
}

# Every lumaris condition `expr` signals: warnings (muffled) and the error
# that ends it.
signalled <- function(expr) {
  seen <- list()
  keep <- function(cond) seen[[length(seen) + 1L]] <<- cond
  tryCatch(withCallingHandlers(expr, warning = function(w) {
    keep(w)
    invokeRestart("muffleWarning")
  }), error = keep)
  Filter(function(cond) inherits(cond, c("lumaris_error", "lumaris_warning")), seen)
}

# A batch whose samples all fail, and a fit without resamples.
failed_batch <- function() {
  suppressWarnings(lumaris_fit_batch(list(a = c(3, -1), b = "x"), type = "abundances"))
}
plain_fit <- function() lumaris_fit(butterflies, bootstrap = 0)

# autoplot() of a fit as it runs where ggplot2 is not installed: the method
# with requireNamespace() answering FALSE.
autoplot_without_ggplot2 <- function(object) {
  method <- lumaris:::autoplot.lumaris_fit
  environment(method) <- list2env(list(requireNamespace = function(...) FALSE),
                                  parent = asNamespace("lumaris"))
  method(object)
}

condition_cases <- list(
  lumaris_error_type = quote(cf_estimate(letters, max_degree = 5L)),
  lumaris_error_value = quote(cf_extrapolate(c(2, 1), start = 1, step = -1, max_value = 2)),
  lumaris_error_missing = quote(cf_estimate(c(3, 2, 1), max_degree = NaN)),
  lumaris_error_empty = quote(lumaris_fit(numeric(0), type = "abundances")),
  lumaris_error_order = quote(lumaris_fit(c("2" = 3, "1" = 2), type = "histogram")),
  lumaris_error_duplicate = quote(lumaris_fit(c(a = 1, a = 2), type = "abundances")),
  lumaris_error_argument = quote(predict(plain_fit(), intervals = "confidence")),
  lumaris_error_ambiguous = quote(lumaris_fit(c(3, 1, 2))),
  lumaris_error_no_bootstrap = quote(predict(plain_fit(), interval = "confidence")),
  # The worker is killed: a forked worker that quit() would remove this
  # session's temporary directory on its way out.
  lumaris_error_worker = quote(lumaris:::map_parallel(
    1:2, function(i) tools::pskill(Sys.getpid(), tools::SIGKILL), cores = 2L, progress = FALSE)),
  # A search status the library never returns.
  lumaris_error_native = quote(lumaris:::native_search_result(list(status = 4L), "histogram", 5L,
                                                              terms = 5L, diagonal = 0L)),
  lumaris_error_memory = quote(lumaris_fit(butterflies, bootstrap = 2e9)),
  lumaris_error_interrupted = quote(withCallingHandlers(
    lumaris:::raise_interrupt(), interrupt = function(e) invokeRestart("resume"))),
  lumaris_error_missing_package = quote(autoplot_without_ggplot2(plain_fit())),
  lumaris_error_nothing_to_draw = quote(plot(failed_batch())),
  lumaris_cli_error = quote(lumaris:::cli_parse(character(0))),
  lumaris_warning_no_estimate = quote(lumaris_fit(c(5, 0, 0, 0, 0), type = "histogram")),
  lumaris_warning_all_failed = quote(lumaris_fit_batch(list(a = c(3, -1), b = "x"),
                                                       type = "abundances")),
  lumaris_warning_horizon = quote(predict(plain_fit(), multiples = c(10, 200))),
  lumaris_warning_unreachable_coverage = quote(lumaris_compare(list(a = plain_fit()),
                                                               coverage = 1 - 1e-12)),
  lumaris_warning_batch = quote(lumaris_fit_batch(
    utils::read.delim(system.file("extdata", "counts.tsv", package = "lumaris")),
    multiples = c(2, 500)))
)

test_that("the table covers exactly the documented classes, and the code names no other", {
  documented <- documented_classes()
  expect_gt(length(documented), 0L)
  expect_setequal(names(condition_cases), documented)
  expect_identical(setdiff(classes_in_code(), documented), character(0))
})

test_that("every documented condition class is signalled, with its parent classes", {
  skip_on_cran()  # the worker row starts processes
  grDevices::pdf(NULL)
  on.exit(grDevices::dev.off())
  for (class in names(condition_cases)) {
    call <- condition_cases[[class]]
    seen <- signalled(eval(call))
    hit <- Filter(function(cond) identical(class(cond)[1L], class), seen)
    if (length(hit) == 0L) {
      fail(sprintf("%s signals %s, not %s", deparse(call)[1L],
                   paste(vapply(seen, function(cond) class(cond)[1L], ""), collapse = ", "), class))
      next
    }
    parent <- if (inherits(hit[[1L]], "error")) c("lumaris_error", "error") else c("lumaris_warning", "warning")
    expect_true(all(inherits(hit[[1L]], c(parent, "condition"), which = TRUE) > 0L), label = class)
  }
})

test_that("R's copy of the search status codes is the library's", {
  # The library's codes in its order: found, not found, out of memory,
  # cancelled, failed.
  out <- .C(lumaris:::C_c_estimation_status_codes, codes = integer(8), count = 8L)
  expect_identical(out$count, 5L)
  library_codes <- out$codes[1:5]
  expect_identical(c(lumaris:::NATIVE_FOUND, lumaris:::NATIVE_NOT_FOUND,
                     lumaris:::NATIVE_OUT_OF_MEMORY, lumaris:::NATIVE_INTERRUPTED),
                   library_codes[1:4])
  # Any other code, "failed" included, is the library's failure.
  expect_error(lumaris:::native_search_result(list(status = library_codes[5]), "histogram", 5L,
                                              terms = 5L, diagonal = 0L),
               class = "lumaris_error_native")
})

# Parallel work through the future framework and progress through
# progressr: map_parallel() and the batch built on it.

parallel_counts <- function() {
  counts <- utils::read.delim(system.file("extdata", "counts.tsv", package = "lumaris"),
                              stringsAsFactors = FALSE)
  counts[c("item", "site_A", "site_B", "site_D")]
}

test_that("a batch gives the same result for the same seed on every backend", {
  skip_on_cran()
  counts <- parallel_counts()
  run <- function(...) {
    suppressWarnings(lumaris_fit_batch(counts, multiples = c(2, 10), bootstrap = 10L, seed = 7L,
                                       keep_fits = TRUE, progress = FALSE, ...))
  }
  old <- future::plan(future::sequential)
  on.exit(future::plan(old), add = TRUE)
  reference <- run()
  backends <- list(
    multisession = function() future::plan(future::multisession, workers = 2L),
    cores_shorthand = function() future::plan(future::sequential)
  )
  for (name in names(backends)) {
    backends[[name]]()
    got <- if (name == "cores_shorthand") run(cores = 2L) else run()
    expect_identical(got$predictions, reference$predictions, label = name)
    expect_identical(got$status, reference$status, label = name)
    expect_identical(without_pointers(got$fits), without_pointers(reference$fits), label = name)
  }
  # the shorthand leaves the caller's plan as it was
  expect_true(inherits(future::plan(), "sequential"))
})

test_that("blocks of samples, searched together, give each sample its own fit", {
  # progress splits the batch into a block per sample here; without it the
  # samples are one block, whose searches are made in one native call per
  # largest degree (100, and 120 for the sample with a count of 150). A
  # failing sample in the middle, and one without a search (every item seen
  # once), leave the others alone.
  x <- list(a = c(5, 3, 1, 1, 2, 1, 1, 4, 1, 2, 1, 1), b = c(3, -1), c = c(2, 1, 1, 1, 3, 1),
            d = rep(1, 8), e = c(rep(1, 30), rep(2, 10), 150), f = c(4, 4, 1, 1, 1, 2))
  run <- function(progress) {
    suppressWarnings(lumaris_fit_batch(x, type = "abundances", multiples = c(2, 10),
                                       max_degree = 120, bootstrap = 5L, seed = 1L,
                                       keep_fits = TRUE, progress = progress))
  }
  one <- run(FALSE)
  many <- run(TRUE)
  expect_identical(many$predictions, one$predictions)
  expect_identical(many$status, one$status)
  expect_identical(without_pointers(many$fits), without_pointers(one$fits))
  expect_identical(one$status$status[2], "error")
  expect_identical(one$fits$e$used$max_degree, 120L)
  for (k in c("a", "d", "e")) {
    alone <- suppressWarnings(lumaris_fit(x[[k]], type = "abundances", max_degree = 120,
                                          bootstrap = 5L, seed = one$status$seed[one$status$sample == k],
                                          progress = FALSE))
    expect_identical(without_pointer(one$fits[[k]]), without_pointer(alone), label = k)
  }
})

test_that("progress is one progressr step per sample, and none when switched off", {
  # progressr signals only where enabled (by default in interactive sessions)
  withr::local_options(progressr.enable = TRUE)
  x <- list(a = c(5, 3, 1, 1, 2, 1, 1, 4, 1, 2, 1, 1), b = c(3, -1), c = c(2, 1, 1, 1, 3, 1))
  steps <- function(progress) {
    n <- 0L
    withCallingHandlers(
      suppressWarnings(lumaris_fit_batch(x, type = "abundances", multiples = 2,
                                         progress = progress)),
      progression = function(p) if (identical(p$type, "update")) n <<- n + p$amount)
    n
  }
  expect_equal(steps(TRUE), length(x))
  expect_equal(steps(FALSE), 0)
})

test_that("a worker that dies fails the map with a classed error", {
  skip_on_cran()
  old <- future::plan(future::multisession, workers = 2L)
  on.exit(future::plan(old), add = TRUE)
  err <- tryCatch(lumaris:::map_parallel(1:4, function(i) {
    if (i == 3L) quit(save = "no", status = 1L)
    i
  }, progress = FALSE), error = function(e) e)
  expect_s3_class(err, "lumaris_error_worker")
  # the same plan still maps afterwards
  future::plan(future::multisession, workers = 2L)
  expect_identical(lumaris:::map_parallel(1:4, function(i) i * 2L, progress = FALSE),
                   as.list(1:4 * 2L))
})

test_that("a batch on a cluster backend (batchtools' local one) gives the sequential result", {
  skip_on_cran()
  skip_if_not_installed("future.batchtools")
  counts <- parallel_counts()
  run <- function() {
    suppressWarnings(lumaris_fit_batch(counts, multiples = c(0.5, 2, 10), bootstrap = 10L,
                                       seed = 5L, coverage = TRUE, progress = FALSE))
  }
  old <- future::plan(future::sequential)
  on.exit(future::plan(old), add = TRUE)
  reference <- run()
  # batchtools' registries (jobs, results, logs) in a directory of the test's
  withr::local_options(future.cache.path = withr::local_tempdir())
  # its jobs are R processes of their own, started elsewhere: they find the
  # package through absolute library paths
  withr::local_envvar(R_LIBS = paste(normalizePath(.libPaths()), collapse = .Platform$path.sep))
  future::plan(future.batchtools::batchtools_local)
  expect_identical(future::nbrOfWorkers(), 1L)  # one slot: the map must still go through it
  got <- run()
  expect_identical(got$predictions, reference$predictions)
  expect_identical(got$status, reference$status)
})

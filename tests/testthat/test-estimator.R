# The estimator through the R interface: the numbers the library gives (the
# fixture table shared with the C++ tests), one estimate whatever else is
# asked, and the band's shape.

bits <- function(x) vapply(x, function(v) paste(as.character(writeBin(v, raw(), size = 8, endian = "big")), collapse = ""), "")

test_that("predict() gives the shared fixture table's numbers bit for bit", {
  tab <- utils::read.delim(test_path("fixtures", "estimator.tsv"), colClasses = "character")
  for (case in unique(tab$case)) {
    rows <- tab[tab$case == case, ]
    j <- as.numeric(strsplit(rows$j[1], ",")[[1]])
    n <- as.numeric(strsplit(rows$n[1], ",")[[1]])
    fit <- lumaris_fit(data.frame(j = j, items = n), diagonal = as.integer(rows$diagonal[1]),
                       max_degree = as.integer(rows$max_degree[1]),
                       bootstrap = as.integer(rows$bootstrap[1]), seed = as.integer(rows$seed[1]))
    for (level in unique(rows$level)) {
      r <- rows[rows$level == level, ]
      m <- as.numeric(r$multiple)
      p <- predict(fit, multiples = m, interval = "confidence", level = as.numeric(level))
      label <- paste(case, "at level", level)
      expect_identical(bits(p$estimate), r$estimate, label = label)
      expect_identical(bits(p$lower), r$lower, label = label)
      expect_identical(bits(p$upper), r$upper, label = label)
      above <- m > 1
      expect_identical(bits(p$coverage[above]), r$coverage[above], label = label)
    }
  }
})

test_that("the estimate is the same whatever seed, band or level is asked for", {
  m <- c(1, 2, 5, 10, 50, 100)
  ref <- predict(lumaris_fit(butterflies), multiples = m)$estimate
  variants <- list(seed = lumaris_fit(butterflies, seed = 99),
                   no_band = lumaris_fit(butterflies, bootstrap = 0),
                   few = lumaris_fit(butterflies, bootstrap = 7),
                   level = lumaris_fit(butterflies, level = 0.5))
  for (name in names(variants)) {
    expect_identical(predict(variants[[name]], multiples = m)$estimate, ref, label = name)
    if (name != "no_band") {
      p <- predict(variants[[name]], multiples = m, interval = "confidence")
      expect_identical(p$estimate, ref, label = name)
    }
  }
  # The seed moves the band only.
  a <- predict(lumaris_fit(butterflies, seed = 1), multiples = 10, interval = "confidence")
  b <- predict(lumaris_fit(butterflies, seed = 2), multiples = 10, interval = "confidence")
  expect_identical(a$estimate, b$estimate)
  expect_false(identical(a$upper, b$upper))
})

test_that("the band holds its estimate, starts at the observed count and grows with the size", {
  samples <- list(butterflies = butterflies, zipf = zipf_sample,
                  few_counts = c(rep(1, 30), rep(2, 6), 3, 5))
  grid <- exp(seq(0, log(150), length.out = 80))
  for (name in names(samples)) {
    fit <- suppressWarnings(lumaris_fit(samples[[name]], type = "abundances"))
    bands <- lapply(c(0.5, 0.8, 0.95), function(l) {
      suppressWarnings(predict(fit, multiples = grid, level = l))
    })
    for (b in bands) {
      expect_true(all(b$lower >= fit$distinct & b$lower <= b$estimate & b$estimate <= b$upper),
                  label = name)
      expect_true(all(diff(b$lower) >= 0 & diff(b$upper) >= 0 & diff(b$estimate) >= 0),
                  label = name)
    }
    # Nested, and the level governs the whole band, far out too.
    expect_true(all(bands[[1]]$upper <= bands[[2]]$upper & bands[[2]]$upper <= bands[[3]]$upper),
                label = name)
    expect_true(all(bands[[1]]$lower >= bands[[3]]$lower), label = name)
    expect_lt(bands[[1]]$upper[80] - bands[[1]]$estimate[80],
              0.6 * (bands[[3]]$upper[80] - bands[[3]]$estimate[80]), label = name)
  }
})

test_that("the components are named and their shares add up", {
  # A heavy tail (Zipf 1.25 over 10^5 items, 5,000 draws): the model takes
  # a share, growing with the multiple.
  p <- seq_len(1e5)^-1.25
  x <- withr::with_seed(3, stats::rmultinom(1, 5000, p / sum(p))[, 1])
  fit <- lumaris_fit(x[x > 0], type = "abundances")
  comp <- lumaris:::estimate_components(fit, c(2, 10, 100))
  expect_gt(fit$model$sigma, 0.6)
  expect_true(all(diff(comp$model_share) >= 0) && comp$model_share[3] > 0)
  expect_equal(comp$estimate,
               exp((1 - comp$model_share) * log(comp$resampled) + comp$model_share * log(comp$model)),
               tolerance = 1e-12)
  out <- utils::capture.output(print(summary(fit)))
  expect_true(any(grepl("Components of the estimate", out)))
  expect_true(any(grepl("model_share", out)))
  # fallback = FALSE: the requested settings alone, no model share.
  alone <- lumaris_fit(x[x > 0], type = "abundances", fallback = FALSE)
  expect_identical(lumaris:::estimate_components(alone, 100)$model_share, 0)
  expect_identical(nrow(alone$tried), 1L)
})

test_that("the command line gives the shared fixture table's numbers bit for bit", {
  skip_on_cran()
  tab <- utils::read.delim(test_path("fixtures", "estimator.tsv"), colClasses = "character")
  dir <- withr::local_tempdir()
  # Every case a sample of one histogram file (j, then one column per case),
  # fitted with the command line's defaults: the seed of each sample is its
  # data's, as in the table.
  cases <- unique(tab$case)
  classes <- lapply(cases, function(case) {
    r <- tab[tab$case == case, ][1, ]
    list(j = as.numeric(strsplit(r$j, ",")[[1]]), n = as.numeric(strsplit(r$n, ",")[[1]]))
  })
  J <- max(unlist(lapply(classes, `[[`, "j")))
  wide <- data.frame(j = seq_len(J))
  for (k in seq_along(cases)) {
    col <- double(J)
    col[classes[[k]]$j] <- classes[[k]]$n
    wide[[cases[k]]] <- col
  }
  file <- file.path(dir, "histograms.tsv")
  utils::write.table(wide, file, sep = "\t", quote = FALSE, row.names = FALSE)
  for (level in unique(tab$level)) {
    out <- file.path(dir, paste0("out-", level, ".tsv"))
    status <- lumaris_cli(c("--type", "histogram", "--item", "j", "-m", "1,2,10,100",
                            "--level", level, "--coverage", "-o", out, file),
                          stdout = nullfile(), stderr = nullfile())
    expect_identical(status, 0L)
    got <- utils::read.delim(out, stringsAsFactors = FALSE)
    for (case in cases) {
      want <- tab[tab$case == case & tab$level == level, ]
      rows <- got[got$sample == case, ]
      label <- paste(case, "at level", level)
      expect_identical(bits(rows$estimate), want$estimate, label = label)
      expect_identical(bits(rows$lower), want$lower, label = label)
      expect_identical(bits(rows$upper), want$upper, label = label)
      above <- rows$multiple > 1
      expect_identical(bits(rows$coverage[above]), want$coverage[above], label = label)
    }
  }
})

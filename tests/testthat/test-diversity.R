# Diversity of order 0, 1 and 2 and incidence data through the R interface:
# the core's numbers bit for bit (the fixture table the core writes, which
# Python asserts too), the forms of an incidence sample and their
# refusals, the order column, the asymptotes and comparisons at equal
# coverage.

bits <- function(x) vapply(x, function(v) paste(as.character(writeBin(v, raw(), size = 8, endian = "big")), collapse = ""), "")
numbers <- function(text) as.numeric(strsplit(text, ",")[[1]])

# 6 species (rows) in 6 units (columns): frequencies 1, 1, 2, 4, 6, 2.
TABLE <- matrix(c(1, 0, 0, 0, 0, 0,
                  0, 0, 1, 0, 0, 0,
                  1, 1, 0, 0, 0, 0,
                  0, 1, 1, 1, 0, 1,
                  1, 1, 1, 1, 1, 1,
                  0, 0, 0, 1, 1, 0), nrow = 6, byrow = TRUE)
FREQUENCIES <- c(1, 1, 2, 4, 6, 2)

test_that("predict() and lumaris_asymptote() give the diversity table bit for bit", {
  tab <- utils::read.delim(test_path("fixtures", "diversity.tsv"), colClasses = "character")
  for (rows in split(tab, factor(tab$case, unique(tab$case)))) {
    first <- rows[1, ]
    h <- data.frame(j = numbers(first$j), items = numbers(first$n))
    fit <- suppressWarnings(if (first$data == "incidence") {
      lumaris_fit(as_histogram(h), type = "incidence", units = as.numeric(first$units),
                  bootstrap = as.integer(first$bootstrap))
    } else {
      lumaris_fit(h, bootstrap = as.integer(first$bootstrap))
    })
    groups <- split(rows, interaction(rows$order, rows$scale, rows$interval, rows$level,
                                      drop = TRUE, lex.order = TRUE))
    for (r in groups) {
      order <- as.integer(r$order[1])
      level <- as.numeric(r$level[1])
      label <- paste(r$case[1], "order", order, r$scale[1], r$interval[1], level)
      if (r$scale[1] == "asymptote") {
        a <- suppressWarnings(lumaris_asymptote(fit, order = order, level = level))
        got <- list(estimate = a$estimate, lower = a$lower, upper = a$upper)
      } else {
        args <- list(fit, interval = r$interval[1], level = level, order = order)
        args[[r$scale[1]]] <- as.numeric(r$at)
        got <- suppressWarnings(do.call(predict, args))
      }
      for (col in c("estimate", "lower", "upper")) {
        expect_identical(bits(got[[col]]), r[[col]], label = paste(label, col))
      }
      if (r$scale[1] != "asymptote") {
        expect_identical(bits(got$coverage), r$coverage, label = paste(label, "coverage"))
      }
    }
  }
})

test_that("an incidence sample reads the same in every form", {
  rownames(TABLE) <- paste0("sp_", 1:6)
  colnames(TABLE) <- paste0("site_", 1:6)
  reference <- lumaris_fit(FREQUENCIES, type = "incidence", units = 6, bootstrap = 0)
  forms <- list(
    "matrix, units = columns" = list(unname(TABLE), units = "columns"),
    "transposed, units = rows" = list(t(unname(TABLE)), units = "rows"),
    "logical data frame" = list(as.data.frame(TABLE == 1), units = "columns"),
    "names say species x sites" = list(TABLE, units = NULL),
    "names say sites x species" = list(t(TABLE), units = NULL),
    "a histogram of frequencies" = list(as_histogram(FREQUENCIES, type = "abundances"),
                                        units = 6))
  for (name in names(forms)) {
    f <- lumaris_fit(forms[[name]][[1]], type = "incidence", units = forms[[name]]$units,
                     bootstrap = 0)
    expect_identical(f$state, reference$state, label = name)
    expect_identical(f$data, "incidence", label = name)
    expect_identical(f$units, 6, label = name)
  }
  # A 4 x 6 table: units = 6 picks the axis of six.
  f <- lumaris_fit(TABLE[1:4, ], type = "incidence", units = 6, bootstrap = 0)
  expect_identical(f$units, 6)
  expect_identical(f$distinct, 4)
})

test_that("vegan's sipoo is 18 islands of incidence data", {
  skip_if_not_installed("vegan")
  data("sipoo", package = "vegan", envir = environment())
  f <- lumaris_fit(sipoo, type = "incidence", units = "rows", bootstrap = 0)
  expect_identical(f$units, 18)
  expect_identical(f$distinct, 50)
  expect_identical(f$incidences, sum(sipoo))
  expect_error(lumaris_fit(sipoo, type = "incidence"), class = "lumaris_error_ambiguous",
               regexp = "units = \"rows\"")
  expect_error(lumaris_fit(sipoo), class = "lumaris_error_ambiguous",
               regexp = "type = \"incidence\".*type = \"abundances\"")
})

test_that("incidence input that cannot be read as meant is refused, naming the argument", {
  counts <- TABLE
  counts[2, 3] <- 4
  text <- as.data.frame(TABLE)
  text[[1]] <- as.character(text[[1]])
  na <- TABLE
  na[1, 1] <- NA
  cases <- list(
    list("a square table without names", quote(lumaris_fit(TABLE, type = "incidence")),
         "lumaris_error_ambiguous", "units"),
    list("a 0/1 table without type", quote(lumaris_fit(TABLE[, 1:2])),
         "lumaris_error_ambiguous", "type"),
    list("frequencies without units", quote(lumaris_fit(FREQUENCIES, type = "incidence")),
         "lumaris_error_value", "units"),
    list("an axis name for frequencies",
         quote(lumaris_fit(FREQUENCIES, type = "incidence", units = "rows")),
         "lumaris_error_value", "units"),
    list("units matching no axis", quote(lumaris_fit(TABLE[1:4, ], type = "incidence", units = 5)),
         "lumaris_error_value", "units"),
    list("fewer units than a frequency",
         quote(lumaris_fit(FREQUENCIES, type = "incidence", units = 5)),
         "lumaris_error_value", "units"),
    list("fractional units", quote(lumaris_fit(FREQUENCIES, type = "incidence", units = 6.5)),
         "lumaris_error_value", "units"),
    list("units for abundances", quote(lumaris_fit(FREQUENCIES, type = "abundances", units = 6)),
         "lumaris_error_value", "units"),
    list("a count in the table", quote(lumaris_fit(counts, type = "incidence", units = "rows")),
         "lumaris_error_value", "x[, 3]"),
    list("text in the table", quote(lumaris_fit(text, type = "incidence", units = "rows")),
         "lumaris_error_type", "x$V1"),
    list("a missing cell", quote(lumaris_fit(na, type = "incidence", units = "rows")),
         "lumaris_error_missing", "x[, 1]"))
  for (case in cases) {
    e <- tryCatch(eval(case[[2]]), error = identity)
    expect_s3_class(e, case[[3]])
    expect_identical(e$arg, case[[4]], label = case[[1]])
  }
})

test_that("predict(order = ) adds the order; its order 0 rows are today's predict()", {
  fits <- list(abundance = lumaris_fit(c(9, 4, 3, 3, 2, 1, 1, 1, 1, 6, 6, 15),
                                       type = "abundances", bootstrap = 20),
               incidence = lumaris_fit(c(9, 4, 3, 3, 2, 1, 1, 1, 1, 6, 6, 15),
                                       type = "incidence", units = 15, bootstrap = 20))
  for (kind in names(fits)) {
    f <- fits[[kind]]
    for (interval in c("none", "confidence", "prediction")) {
      today <- predict(f, multiples = c(0.3, 1, 2, 10), interval = interval)
      orders <- 0:2
      p <- predict(f, multiples = c(0.3, 1, 2, 10), interval = interval, order = orders)
      expect_identical(names(p)[1], "order")
      expect_identical(p$order, rep(as.integer(orders), each = 4))
      zero <- p[p$order == 0, -1]
      expect_identical(names(zero), names(today))
      for (col in names(today)) {
        expect_identical(zero[[col]], today[[col]], label = paste(kind, interval, col))
      }
    }
    # Orders 1 and 2's prediction interval is the sample's own value at it.
    at_sample <- predict(f, multiples = 1, order = 1:2, interval = "prediction")
    expect_identical(at_sample$lower, at_sample$estimate)
    expect_identical(at_sample$upper, at_sample$estimate)
    expect_error(predict(f, order = 3), class = "lumaris_error_value")
  }
  # At the sample the order 1 and 2 values are the sample's own: from the
  # incidence frequencies' relative values.
  g <- lumaris_fit(FREQUENCIES, type = "incidence", units = 6, bootstrap = 0)
  at <- predict(g, multiples = 1, order = 0:2)
  expect_identical(at$estimate[1], 6)
  expect_true(at$estimate[2] > at$estimate[3] && at$estimate[3] > 1)
})

test_that("lumaris_asymptote() names the estimators as the core does", {
  f <- lumaris_fit(FREQUENCIES, type = "incidence", units = 6, bootstrap = 20)
  a <- lumaris_asymptote(f)
  expect_named(a, c("order", "estimator", "estimate", "lower", "upper"))
  expect_identical(a$estimator, c("Chao2", "Chao-Wang-Jost", "unbiased Simpson"))
  expect_identical(a$estimate[1], summary(f)$chao1$estimate)
  expect_true(all(a$lower <= a$estimate & a$estimate <= a$upper))
  b <- lumaris_asymptote(lumaris_fit(butterflies, bootstrap = 0), order = c(2, 0))
  expect_identical(b$estimator, c("unbiased Simpson", "Chao1"))
  # Chao1's interval is its own; the Hill numbers' needs resamples.
  expect_true(is.na(b$lower[1]) && !is.na(b$lower[2]))
  singletons <- suppressWarnings(lumaris_fit(c(1, 1, 1), type = "incidence", units = 4,
                                             bootstrap = 0))
  expect_warning(s <- lumaris_asymptote(singletons, order = 2),
                 class = "lumaris_warning_no_estimate")
  expect_true(is.na(s$estimate))
})

test_that("a saved incidence fit reads back with its units", {
  f <- lumaris_fit(FREQUENCIES, type = "incidence", units = 6, bootstrap = 20)
  path <- tempfile(fileext = ".rds")
  on.exit(unlink(path))
  saveRDS(f, path)
  g <- readRDS(path)
  expect_identical(predict(g, multiples = c(0.5, 2), order = 0:2, interval = "confidence"),
                   predict(f, multiples = c(0.5, 2), order = 0:2, interval = "confidence"))
  expect_identical(sample_coverage(g, 6), sample_coverage(f, 6))
})

test_that("sample_coverage() reads sizes in units for incidence data", {
  f <- lumaris_fit(FREQUENCIES, type = "incidence", units = 6, bootstrap = 0)
  # 1 - Q_1 / U at the sample: 2 species in one unit, 16 incidences.
  expect_identical(sample_coverage(f), 1 - 2 / 16)
  expect_identical(sample_coverage(FREQUENCIES, c(3, 6, 12), type = "incidence", units = 6),
                   sample_coverage(f, c(3, 6, 12)))
  expect_false(is.unsorted(sample_coverage(f, c(1, 3, 6, 12, 60))))
})

test_that("lumaris_compare() reads every order at equal size and coverage, with bands", {
  abundance <- list(a = lumaris_fit(butterflies, bootstrap = 20),
                    b = lumaris_fit(c(8, 5, 3, 2, 1, 1, 1, 1), type = "abundances", bootstrap = 20))
  incidence <- list(a = lumaris_fit(FREQUENCIES, type = "incidence", units = 6, bootstrap = 20),
                    b = lumaris_fit(c(9, 4, 3, 3, 2, 1, 1, 1, 1, 6, 6, 15), type = "incidence",
                                    units = 15, bootstrap = 20))
  for (kind in c("abundance", "incidence")) {
    fits <- get(kind)
    cmp <- lumaris_compare(fits, size = 10, coverage = 0.8, order = 0:2)
    expect_identical(names(cmp)[1:3], c("sample", "order", "base"))
    expect_identical(nrow(cmp), 2L * 3L * 2L)
    for (k in seq_len(nrow(cmp))) {
      r <- cmp[k, ]
      p <- predict(fits[[r$sample]], sizes = r$sample_size, order = r$order,
                   interval = "confidence")
      expect_identical(c(r$estimate, r$lower, r$upper), c(p$estimate, p$lower, p$upper),
                       label = paste(kind, r$sample, r$order, r$base))
    }
    # At equal coverage each sample is read where it reaches it.
    at <- cmp[cmp$base == "coverage", ]
    expect_true(all(abs(at$coverage - 0.8) < 1e-6))
  }
  expect_error(lumaris_compare(list(a = abundance$a, b = incidence$a), size = 10),
               class = "lumaris_error_value")
  mixed <- lumaris_compare(list(a = abundance$a, b = incidence$a), coverage = 0.8)
  expect_identical(unique(mixed$base), "coverage")
})

test_that("a coverage a sample cannot reach warns and gives NA", {
  fits <- list(a = lumaris_fit(butterflies, bootstrap = 0),
               b = lumaris_fit(FREQUENCIES, type = "incidence", units = 6, bootstrap = 0))
  withCallingHandlers(
    expect_warning(cmp <- lumaris_compare(fits, coverage = c(0.8, 1 - 1e-12), order = 0:1),
                   class = "lumaris_warning_unreachable_coverage"),
    lumaris_warning_horizon = function(w) invokeRestart("muffleWarning"))
  far <- cmp[cmp$level == 1 - 1e-12 & cmp$sample == "a", ]
  expect_identical(nrow(far), 2L)
  expect_true(all(is.na(far$estimate)))
  expect_false(anyNA(cmp$estimate[cmp$level == 0.8]))
})

test_that("plot() draws one panel per order, for a fit and for a comparison", {
  f <- lumaris_fit(FREQUENCIES, type = "incidence", units = 6, bootstrap = 20)
  path <- tempfile(fileext = ".png")
  on.exit(unlink(path))
  grDevices::png(path, width = 900, height = 400)
  plot(f, max_multiple = 5, order = 0:2)
  grDevices::dev.off()
  expect_gt(file.size(path), 1000)
  cmp <- lumaris_compare(list(a = f, b = lumaris_fit(c(9, 4, 3, 3, 2, 1, 1, 1, 1, 6, 6, 15),
                                                     type = "incidence", units = 15,
                                                     bootstrap = 20)),
                         size = NULL, coverage = 0.8, order = 0:2)
  grDevices::png(path, width = 900, height = 900)
  plot(cmp)
  grDevices::dev.off()
  expect_gt(file.size(path), 1000)
  expect_error(plot(lumaris_compare(list(a = f), coverage = 0.8), order = 2),
               class = "lumaris_error_value")
})

test_that("tidy() carries the order", {
  f <- lumaris_fit(butterflies, bootstrap = 20)
  t <- tidy(f, multiples = c(0.5, 2), order = 0:2)
  expect_identical(t$order, rep(0:2, each = 2))
  expect_identical(t$estimate, predict(f, multiples = c(0.5, 2), order = 0:2)$estimate)
  expect_true(all(is.nan(t$resampled[t$order > 0])))
})

test_that("a batch reads a wide 0/1 table as one incidence sample, and refuses it without type", {
  rownames(TABLE) <- paste0("sp_", 1:6)
  b <- lumaris_fit_batch(TABLE, type = "incidence", units = "columns", bootstrap = 0,
                         keep_fits = TRUE, multiples = c(1, 2))
  expect_identical(b$status$sample_size, 6)
  expect_identical(b$fits[[1]]$state,
                   lumaris_fit(FREQUENCIES, type = "incidence", units = 6, bootstrap = 0)$state)
  expect_error(lumaris_fit_batch(TABLE, bootstrap = 0), class = "lumaris_error_ambiguous",
               regexp = "type = \"incidence\"")
  expect_error(lumaris_fit_batch(data.frame(site = c("a", "a"), species = c("x", "y"),
                                            count = c(1, 1)), type = "incidence"),
               class = "lumaris_error_ambiguous", regexp = "unit_column = \"site\"")
  l <- lumaris_fit_batch(list(one = FREQUENCIES, two = c(1, 2, 3)), type = "incidence",
                         units = 6, bootstrap = 0, multiples = 2)
  expect_identical(l$status$sample_size, c(6, 6))
})

test_that("a batch carries the order: each sample's rows are its fit's predict(order = )", {
  table <- utils::read.delim(system.file("extdata", "counts.tsv", package = "lumaris"))
  # The sites as a list, with a sample that cannot be fitted.
  counts <- c(as.list(table[-1]), list(broken = c(3, -1, 2)))
  at <- c(0.5, 2, 10)
  batch <- function(...) {
    suppressWarnings(lumaris_fit_batch(counts, type = "abundances", multiples = at, seed = 2,
                                       progress = FALSE, ...))
  }
  today <- batch(bootstrap = 10, coverage = TRUE)
  # The default and an explicit order 0 give today's table, column for column.
  zero <- batch(bootstrap = 10, coverage = TRUE, order = 0)
  expect_identical(zero$predictions, today$predictions)
  expect_false("order" %in% names(today$predictions))
  cases <- list(list(order = 0:2, bootstrap = 10, sizes = NULL),
                list(order = 2, bootstrap = 0, sizes = NULL),
                list(order = c(1, 0), bootstrap = 10, sizes = c(50, 5000)))
  for (case in cases) {
    label <- sprintf("order %s, bootstrap %d", paste(case$order, collapse = ","), case$bootstrap)
    b <- batch(sizes = case$sizes, bootstrap = case$bootstrap, coverage = TRUE,
               keep_fits = TRUE, order = case$order)
    got <- b$predictions
    expect_identical(names(got)[1:3], c("sample", "order", "sample_size"), label = label)
    expect_identical(b$status, batch(sizes = case$sizes, bootstrap = case$bootstrap)$status,
                     label = label)
    k <- length(if (is.null(case$sizes)) at else case$sizes) * length(case$order)
    expect_identical(nrow(got), k * nrow(b$status), label = label)
    for (s in setdiff(b$status$sample, "broken")) {
      p <- suppressWarnings(predict(b$fits[[s]], multiples = at, sizes = case$sizes,
                                    interval = if (case$bootstrap > 0) "confidence" else "none",
                                    order = case$order))
      rows <- got[got$sample == s, ]
      expect_identical(rows$order, p$order, label = label)
      expect_identical(rows$multiple, p$multiple, label = label)
      expect_identical(rows$target_size, as.double(p$sample_size), label = label)
      for (col in intersect(c("estimate", "lower", "upper", "coverage"), names(p))) {
        expect_identical(rows[[col]], p[[col]], label = paste(label, s, col))
      }
    }
    # The sample that could not be fitted keeps its rows, NA, with its orders.
    broken <- got[got$sample == "broken", ]
    expect_identical(broken$order, rep(as.integer(case$order), each = k / length(case$order)))
    expect_true(all(is.na(broken$estimate)))
  }
  expect_error(lumaris_fit_batch(table, bootstrap = 0, order = 3), class = "lumaris_error_value")
})

# Hostile calls through every exported function: wrong types, missing
# arguments, NULL, zero-length vectors, non-finite values, and degrees and
# diagonals at or past the ends of R's integers. Each row names the outcome
# it needs, and none of them may take the session down: a crash or a hang
# here would stop the whole test run.
#
# Outcomes:
#   "arg:NAME"  a lumaris_error whose message names argument NAME
#   "missing"   R's own error for a missing argument
#   "none"      a search result that found nothing (is_valid FALSE, empty)
#   "nan"       a single NaN
#   "empty"     a zero-length result (vector or zero-row data frame)
#   "status"    the command line returns a non-zero status

big <- .Machine$integer.max
h <- fisher_like_histogram()

abuse_rows <- list(
  # cf_evaluate
  list("evaluate: NULL coefficients", quote(cf_evaluate(NULL, point = 1)), "arg:cf_coeffs"),
  list("evaluate: character coefficients", quote(cf_evaluate("a", point = 1)), "arg:cf_coeffs"),
  list("evaluate: list coefficients", quote(cf_evaluate(list(1, 2), point = 1)), "arg:cf_coeffs"),
  list("evaluate: factor coefficients", quote(cf_evaluate(factor(1:2), point = 1)), "arg:cf_coeffs"),
  list("evaluate: complex coefficients", quote(cf_evaluate(1 + 1i, point = 1)), "arg:cf_coeffs"),
  list("evaluate: missing point", quote(cf_evaluate(c(1, 2))), "missing"),
  list("evaluate: NULL point", quote(cf_evaluate(c(1, 2), point = NULL)), "arg:point"),
  list("evaluate: no coefficients", quote(cf_evaluate(numeric(0), point = 1)), "nan"),
  list("evaluate: no points", quote(cf_evaluate(c(1, 2), point = numeric(0))), "empty"),
  list("evaluate: NA diagonal", quote(cf_evaluate(c(1, 2), diagonal = NA, point = 1)), "arg:diagonal"),
  list("evaluate: too few offsets", quote(cf_evaluate(c(1, 2), diagonal = -3L, point = 1)),
       "arg:offset_coeffs"),
  list("evaluate: largest diagonal", quote(cf_evaluate(c(1, 2), diagonal = big, degree = 2L,
                                                       point = 1)), "arg:offset_coeffs"),
  list("evaluate: degree past 32 bits", quote(cf_evaluate(c(1, 2), degree = 1e10, point = 1)),
       "arg:degree"),
  list("evaluate: fractional degree", quote(cf_evaluate(c(1, 2), degree = 1.5, point = 1)),
       "arg:degree"),
  list("evaluate: two degrees", quote(cf_evaluate(c(1, 2), degree = 1:2, point = 1)), "arg:degree"),
  list("evaluate: infinite degree", quote(cf_evaluate(c(1, 2), degree = Inf, point = 1)),
       "arg:degree"),
  # cf_extrapolate
  list("extrapolate: missing grid", quote(cf_extrapolate(c(1, 2))), "missing"),
  list("extrapolate: NULL step", quote(cf_extrapolate(c(1, 2), start = 0, step = NULL,
                                                     max_value = 1)), "arg:step"),
  list("extrapolate: zero step", quote(cf_extrapolate(c(1, 2), start = 0, step = 0,
                                                     max_value = 1)), "arg:step"),
  list("extrapolate: negative step", quote(cf_extrapolate(c(1, 2), start = 0, step = -1,
                                                         max_value = 1)), "arg:step"),
  list("extrapolate: step lost in rounding", quote(cf_extrapolate(c(1, 2), start = 2^53, step = 1,
                                                                 max_value = 2^53 + 10)),
       "arg:step"),
  list("extrapolate: infinite end", quote(cf_extrapolate(c(1, 2), start = 0, step = 1,
                                                        max_value = Inf)), "arg:max_value"),
  list("extrapolate: NaN start", quote(cf_extrapolate(c(1, 2), start = NaN, step = 1,
                                                     max_value = 1)), "arg:start"),
  list("extrapolate: grid too long", quote(cf_extrapolate(c(1, 2), start = 0, step = 1e-300,
                                                         max_value = 1)), "arg:max_points"),
  list("extrapolate: empty grid", quote(cf_extrapolate(c(1, 2), start = 2, step = 1,
                                                      max_value = 1)), "empty"),
  # cf_estimate
  list("estimate: missing max_degree", quote(cf_estimate(h)), "missing"),
  list("estimate: NULL histogram", quote(cf_estimate(NULL, max_degree = 5L)), "arg:histogram"),
  list("estimate: character histogram", quote(cf_estimate(letters, max_degree = 5L)),
       "arg:histogram"),
  list("estimate: data frame", quote(cf_estimate(data.frame(a = 1:3), max_degree = 3L)),
       "arg:histogram"),
  list("estimate: empty histogram", quote(cf_estimate(numeric(0), max_degree = 5L)), "none"),
  list("estimate: NA histogram", quote(cf_estimate(NA, max_degree = 3L)), "none"),
  list("estimate: NaN and Inf counts", quote(cf_estimate(c(NaN, Inf, -Inf, 1, 2), max_degree = 3L)),
       "none"),
  list("estimate: largest max_degree", quote(cf_estimate(h, max_degree = big)), "none"),
  list("estimate: most negative max_degree", quote(cf_estimate(h, max_degree = -big)), "none"),
  list("estimate: max_degree past 32 bits", quote(cf_estimate(h, max_degree = 1e12)),
       "arg:max_degree"),
  list("estimate: NaN max_degree", quote(cf_estimate(h, max_degree = NaN)), "arg:max_degree"),
  list("estimate: largest diagonal", quote(cf_estimate(h, diagonal = big, max_degree = 10L)), "none"),
  list("estimate: most negative diagonal", quote(cf_estimate(h, diagonal = -big, max_degree = 10L)),
       "none"),
  # cf_powerseries
  list("powerseries: missing max_degree", quote(cf_powerseries(h)), "missing"),
  list("powerseries: NULL series", quote(cf_powerseries(NULL, max_degree = 3L)), "arg:ps_coeffs"),
  list("powerseries: empty series", quote(cf_powerseries(numeric(0), max_degree = 3L)), "none"),
  list("powerseries: non-finite series", quote(cf_powerseries(c(Inf, -Inf, NaN, 0), max_degree = 4L)),
       "none"),
  list("powerseries: largest max_degree", quote(cf_powerseries(h, max_degree = big)), "none"),
  list("powerseries: largest diagonal", quote(cf_powerseries(h, diagonal = big, max_degree = 4L)),
       "none"),
  list("powerseries: most negative diagonal", quote(cf_powerseries(h, diagonal = -big,
                                                                  max_degree = 4L)), "none"),
  # as_histogram
  list("as_histogram: missing x", quote(as_histogram()), "missing"),
  list("as_histogram: NULL", quote(as_histogram(NULL)), "arg:x"),
  list("as_histogram: list", quote(as_histogram(list(1, 2))), "arg:x"),
  list("as_histogram: empty", quote(as_histogram(numeric(0), type = "histogram")), "arg:x"),
  list("as_histogram: character", quote(as_histogram(letters, type = "histogram")), "arg:x"),
  list("as_histogram: negative count", quote(as_histogram(c(-1, 2), type = "histogram")), "arg:x"),
  list("as_histogram: NaN count", quote(as_histogram(c(NaN, 2), type = "histogram")), "arg:x"),
  list("as_histogram: infinite count", quote(as_histogram(c(Inf, 2), type = "histogram")), "arg:x"),
  list("as_histogram: unknown type", quote(as_histogram(h, type = "nope")), "arg:type"),
  # lumaris_fit and its methods
  list("fit: missing x", quote(lumaris_fit()), "missing"),
  list("fit: NULL", quote(lumaris_fit(NULL)), "arg:x"),
  list("fit: empty", quote(lumaris_fit(numeric(0), type = "histogram")), "arg:x"),
  list("fit: all zero", quote(lumaris_fit(c(0, 0, 0), type = "histogram")), "arg:x"),
  list("fit: NaN count", quote(lumaris_fit(c(NaN, 1), type = "histogram")), "arg:x"),
  list("fit: largest max_degree", quote(lumaris_fit(h, type = "histogram", max_degree = big)),
       "fit"),
  list("fit: max_degree past 32 bits", quote(lumaris_fit(h, type = "histogram", max_degree = 1e12)),
       "arg:max_degree"),
  list("fit: negative max_degree", quote(lumaris_fit(h, type = "histogram", max_degree = -1L)),
       "arg:max_degree"),
  list("fit: character max_degree", quote(lumaris_fit(h, type = "histogram", max_degree = "a")),
       "arg:max_degree"),
  list("fit: negative bootstrap", quote(lumaris_fit(h, type = "histogram", bootstrap = -1)),
       "arg:bootstrap"),
  list("fit: zero cores", quote(lumaris_fit(h, type = "histogram", cores = 0)), "arg:cores"),
  list("fit: unknown method", quote(lumaris_fit(h, type = "histogram", method = "x")), "arg:method"),
  list("predict: NULL multiples", quote(predict(lumaris_fit(h, type = "histogram"), multiples = NULL)),
       "arg:multiples"),
  list("predict: no multiples", quote(predict(lumaris_fit(h, type = "histogram"),
                                              multiples = numeric(0))), "arg:multiples"),
  list("predict: character multiples", quote(predict(lumaris_fit(h, type = "histogram"),
                                                     multiples = "a")), "arg:multiples"),
  list("predict: multiple below 1", quote(predict(lumaris_fit(h, type = "histogram"),
                                                  multiples = -1)), "arg:multiples"),
  list("predict: negative size", quote(predict(lumaris_fit(h, type = "histogram"),
                                               sizes = -1)), "arg:sizes"),
  # lumaris_fit_batch, zipf_expected_distinct, lumaris_cli
  list("batch: NULL", quote(lumaris_fit_batch(NULL)), "arg:x"),
  list("batch: empty list", quote(lumaris_fit_batch(list())), "arg:x"),
  list("batch: character", quote(lumaris_fit_batch("a")), "arg:x"),
  list("batch: negative bootstrap", quote(lumaris_fit_batch(list(a = h), type = "histogram",
                                                            bootstrap = -1)), "arg:bootstrap"),
  list("batch: text bootstrap", quote(lumaris_fit_batch(list(a = h), type = "histogram",
                                                        bootstrap = "many")), "arg:bootstrap"),
  list("batch: cores past 32 bits", quote(lumaris_fit_batch(list(a = h), type = "histogram",
                                                            cores = 1e10)), "arg:cores"),
  list("batch: NA progress", quote(lumaris_fit_batch(list(a = h), type = "histogram",
                                                     progress = NA)), "arg:progress"),
  # curves of approximants whose diagonal or degree the library cannot
  # size its reads by
  list("curves: NA diagonal", quote(lumaris:::approximants_new_items(
    list(list(is_valid = TRUE, cf_coeffs = c(1, 2), offset_coeffs = 1, diagonal = NA, degree = 2L)),
    1)), "arg:approximants"),
  list("curves: no degree", quote(lumaris:::approximants_new_items(
    list(list(is_valid = TRUE, cf_coeffs = c(1, 2), offset_coeffs = double(0), diagonal = 0L)),
    1)), "arg:approximants"),
  list("zipf: missing size", quote(zipf_expected_distinct()), "missing"),
  list("zipf: NULL size", quote(zipf_expected_distinct(NULL)), "arg:size"),
  list("zipf: negative size", quote(zipf_expected_distinct(-1)), "arg:size"),
  list("zipf: no sizes", quote(zipf_expected_distinct(numeric(0))), "empty"),
  list("zipf: species past 32 bits", quote(zipf_expected_distinct(10, species = 1e12)), "arg:species"),
  list("cli: NULL arguments", quote(lumaris_cli(NULL, stdout = nullfile(), stderr = nullfile())),
       "status"),
  list("cli: numeric arguments", quote(lumaris_cli(1:3, stdout = nullfile(), stderr = nullfile())),
       "status"),
  list("cli: huge degree, missing file",
       quote(lumaris_cli(c("--max-degree", "99999999999", "no-such-file"),
                         stdout = nullfile(), stderr = nullfile())), "status")
)

outcome_of <- function(expr) {
  tryCatch(
    withCallingHandlers(list(value = eval(expr)),
                        warning = function(w) invokeRestart("muffleWarning")),
    error = function(e) list(error = e))
}

check_outcome <- function(name, result, want) {
  if (startsWith(want, "arg:")) {
    arg <- substring(want, 5)
    expect_true(!is.null(result$error), info = paste(name, "gave no error"))
    expect_s3_class(result$error, "lumaris_error")
    expect_match(conditionMessage(result$error), paste0("`", arg, "`"), fixed = TRUE, info = name)
    return(invisible())
  }
  if (want == "missing") {
    expect_true(!is.null(result$error), info = name)
    expect_match(conditionMessage(result$error), "missing", info = name)
    return(invisible())
  }
  expect_null(result$error, info = name)
  v <- result$value
  switch(want,
    none = {
      expect_false(v$is_valid, info = name)
      expect_length(v$cf_coeffs, 0)
      expect_length(v$ps_coeffs, 0)
      expect_length(v$offset_coeffs, 0)
      expect_identical(c(v$diagonal, v$degree), c(0L, 0L), info = name)
    },
    nan = expect_true(length(v) == 1L && is.nan(v), info = name),
    empty = expect_equal(NROW(v), 0L, info = name),
    status = expect_true(is.numeric(v) && v != 0, info = name),
    # A request the sample cannot use is lowered, not refused.
    fit = expect_s3_class(v, "lumaris_fit"))
}

test_that("every hostile call gives a clear error or a defined empty result", {
  for (row in abuse_rows) {
    check_outcome(row[[1]], outcome_of(row[[2]]), row[[3]])
  }
})

test_that("the search entry points survive extreme settings on every input length", {
  # Lengths 0 to 8 against the degrees and diagonals at the ends of R's
  # integers: nothing is found, nothing is written past the outputs.
  for (n in 0:8) {
    x <- seq_len(n) * 2
    for (m in c(-big, -1L, 0L, n, n + 1L, big)) {
      for (d in c(-big, -n, 0L, n, big)) {
        r <- cf_estimate(x, diagonal = d, max_degree = m)
        if (!r$is_valid) expect_length(r$cf_coeffs, 0)
        p <- cf_powerseries(x, diagonal = d, max_degree = m)
        if (!p$is_valid) expect_length(p$cf_coeffs, 0)
      }
    }
  }
})

# Every help page renders to text without losing words: a `\\%` in an Rd
# file (a backslash, then a comment to the end of the line) silently drops
# the rest of the line, and a macro Rd does not know prints as a stray
# backslash. Each page of man/ is rendered with tools::Rd2txt() and its
# words compared with the words of its source. The sources are read from
# the checkout (the installed help database has already dropped them).

man_dir <- function() {
  dir <- testthat::test_path("..", "..", "man")
  if (!dir.exists(dir)) testthat::skip("the package's man/ sources are not here")
  dir
}

rd_text <- function(path) {
  out <- character(0)
  con <- textConnection("out", "w", local = TRUE)
  on.exit(close(con))
  tools::Rd2txt(path, out = con, options = list(underline_titles = FALSE, width = 1000L))
  paste(out, collapse = "\n")
}

# The words of an Rd source that a reader should find in its rendered text:
# the markup (macros, braces, comment lines, the \eqn{} LaTeX shown in its
# ASCII form instead, and lines of metadata) left out.
rd_source_words <- function(path) {
  lines <- readLines(path, warn = FALSE)
  lines <- lines[!grepl("^(%|\\\\(alias|name|docType|keyword|encoding|concept)\\{)", lines)]
  text <- paste(lines, collapse = "\n")
  # \eqn{latex}{ascii} and \deqn{latex}{ascii}: the ASCII form is rendered.
  text <- gsub("\\\\d?eqn\\{([^{}]|\\{[^{}]*\\})*\\}(?=\\{)", " ", text, perl = TRUE)
  # \tabular{lll}: the column format is markup, not words.
  text <- gsub("\\\\tabular\\{[lrc]+\\}", " ", text)
  text <- gsub("\\\\[A-Za-z]+", " ", text)
  text <- gsub("\\[=?[^]]*\\]", " ", text)
  words <- regmatches(text, gregexpr("[A-Za-z]{3,}", text))[[1]]
  unique(words)
}

rendered_words <- function(text) unique(regmatches(text, gregexpr("[A-Za-z]{3,}", text))[[1]])

test_that("every help page renders every word of its source, without stray backslashes", {
  pages <- list.files(man_dir(), pattern = "[.]Rd$", full.names = TRUE)
  expect_gt(length(pages), 10L)
  for (page in pages) {
    text <- rd_text(page)
    lost <- setdiff(rd_source_words(page), rendered_words(text))
    expect_identical(lost, character(0), label = sprintf("words lost from %s", basename(page)))
    stray <- regmatches(text, gregexpr("\\\\[A-Za-z,{}%]+", text))[[1]]
    expect_identical(stray, character(0), label = sprintf("backslashes in %s", basename(page)))
  }
})

test_that("the estimator's formulas and percentages read in full", {
  text <- gsub("\\s+", " ", rd_text(file.path(man_dir(), "lumaris_fit.Rd")))
  phrases <- c("half the 16-84% range of the log predictions",
               "calibrated at 50, 80 and 95% on the tuning draws")
  for (p in phrases) expect_true(grepl(p, text, fixed = TRUE), label = p)
})

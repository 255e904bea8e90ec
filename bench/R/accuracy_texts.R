# Text pools of the accuracy benchmark: the items are words (or word
# pairs), the pool one text's tokens. All come with Debian's packages:
# Jane Austen's six novels (janeaustenr), Ovid's Latin verse and Reuters
# news articles of 1987 (tm's texts), and the German, Spanish and Italian
# collections of the fortune program (fortunes-de, -es, -it: quotations,
# proverbs, jokes and poems).

# Word counts of an English text: lower-cased runs of letters and
# apostrophes (the tokens of the earlier runs' Austen family).
word_counts <- function(text) {
  words <- unlist(strsplit(tolower(text), "[^a-z']+"))
  as.vector(table(words[nzchar(words)]))
}

# The tokens of a text in any alphabet: lower-cased runs of letters
# (Unicode letters, so ä, ñ and è stay inside their words) and apostrophes,
# in the text's order. Split line by line: strsplit() on one long string
# takes a time quadratic in its length. Bytes that are not UTF-8 are
# dropped.
tokens_of <- function(text) {
  text <- iconv(enc2utf8(text), "UTF-8", "UTF-8", sub = "")
  words <- unlist(strsplit(tolower(text), "[^\\p{L}']+", perl = TRUE))
  words[nzchar(words)]
}

# Counts of the pairs of consecutive tokens (across line ends, not across
# novels): a kind of item with far more rare classes than words.
bigram_counts <- function(text) {
  w <- tokens_of(text)
  as.vector(table(paste(w[-length(w)], w[-1])))
}

austen_populations <- function() {
  if (!requireNamespace("janeaustenr", quietly = TRUE)) {
    message("janeaustenr is not installed: the Austen families are left out")
    return(list())
  }
  books <- janeaustenr::austen_books()
  lapply(levels(books$book), function(b) {
    pool_population(b, "real: words (Austen)", word_counts(books$text[books$book == b]), share = 0.5)
  })
}

# The fortune files of one language: its regular files (not the links
# that name them twice, nor the drawings of asciiart and banner), the
# "%" lines between entries left out.
fortune_text <- function(language) {
  dir <- file.path("/usr/share/games/fortunes", language)
  files <- list.files(dir, full.names = TRUE)
  files <- files[!dir.exists(files) & !nzchar(Sys.readlink(files)) & !grepl("\\.(dat|u8)$", files) &
                   !basename(files) %in% c("asciiart", "banner")]
  if (!length(files)) return(NULL)
  lines <- unlist(lapply(files, readLines, warn = FALSE, encoding = "UTF-8"))
  lines[lines != "%"]
}

# The <BODY> of each Reuters article in tm's XML files of one topic.
reuters_text <- function(dir) {
  xml <- unlist(lapply(list.files(dir, pattern = "\\.xml$", full.names = TRUE), function(f) {
    paste(readLines(f, warn = FALSE, encoding = "UTF-8"), collapse = "\n")
  }))
  body <- regmatches(xml, regexpr("(?s)<BODY>.*</BODY>", xml, perl = TRUE))
  gsub("&[a-z]+;|</?BODY>", " ", body)
}

added_text_populations <- function() {
  out <- list()
  if (requireNamespace("janeaustenr", quietly = TRUE)) {
    books <- janeaustenr::austen_books()
    out <- lapply(levels(books$book), function(b) {
      pool_population(paste(b, "(pairs)"), "real: word pairs (Austen)",
                      bigram_counts(books$text[books$book == b]), share = 0.5)
    })
  }
  tm_texts <- system.file("texts", package = "tm")
  if (nzchar(tm_texts)) {
    # Ovid's Ars amatoria, 483 words: the larger fractions, or a 1 %
    # sample would hold five words.
    ovid <- unlist(lapply(list.files(file.path(tm_texts, "txt"), full.names = TRUE), readLines, warn = FALSE))
    out <- c(out, list(
      pool_population("Ovid (Latin)", "real: words (Latin, Ovid)", table(tokens_of(ovid)),
                      fractions = c(0.10, 0.20, 0.50)),
      pool_population("Reuters acquisitions", "real: words (Reuters news)",
                      table(tokens_of(reuters_text(file.path(tm_texts, "acq")))), share = 0.5),
      pool_population("Reuters crude oil", "real: words (Reuters news)",
                      table(tokens_of(reuters_text(file.path(tm_texts, "crude")))), share = 0.5)))
  } else {
    message("tm is not installed: the Latin and Reuters families are left out")
  }
  for (lang in list(c("de", "German"), c("es", "Spanish"), c("it", "Italian"))) {
    text <- fortune_text(lang[1])
    if (is.null(text)) {
      message(sprintf("fortunes-%s is not installed: the %s family is left out", lang[1], lang[2]))
      next
    }
    out[[length(out) + 1L]] <- pool_population(sprintf("fortunes (%s)", lang[2]),
                                               sprintf("real: words (%s)", lang[2]), table(tokens_of(text)))
  }
  out
}

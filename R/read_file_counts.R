# Counts as the file writes them, read exactly or refused. The readers of
# tables take a column of counts from the numbers fread() made of it, or,
# for a column that fread() kept as text, from as.numeric() of the text.
# Two readings there are not the file's:
#
#   - a whole number above 2^53 = 9007199254740992 in a column that fread()
#     reads as doubles (one that also holds 1e3 or 2.0) is rounded to the
#     nearest double: 9007199254740993 becomes 2^53, a count the readers
#     accept (2^53 + 2 and above they refuse);
#   - as.numeric() reads hexadecimal: the text "0x1A" would be the count 26.
#
# So a column that may hold counts (any column not named as labels: item,
# sample, j, ..., or by the caller) is checked here: a double equal to
# 2^53 must be written as 2^53 (its text is read again), and text is
# refused where it is hexadecimal or a whole number above 2^53 that reads
# as 2^53 (larger ones the readers refuse as above 2^53). Decimal
# and exponent notation (1e3, 1e+05 as R writes 100000) are read as the
# numbers they write; fractions and negative numbers are refused by the
# readers of counts.

# The largest count that a double holds exactly, with every whole number
# below it.
EXACT_COUNT_MAX <- 2^53
EXACT_COUNT_TEXT <- "9007199254740992"

check_exact_counts <- function(data, path, sep, names, where, row_line, header = TRUE) {
  roles <- column_roles(names(data))
  for (j in seq_along(data)) {
    name <- names(data)[j]
    if (roles[j] %in% c("item", "sample", "j") || name %in% names) next
    v <- data[[j]]
    if (is.double(v)) {
      # Only 2^53 itself is a count that the readers accept from a rounded
      # reading (above it they refuse, with their own message).
      at <- which(abs(v) == EXACT_COUNT_MAX)
      if (length(at)) {
        text <- column_text(path, sep, j, header, where)[at]
        bad <- at[!grepl(paste0("^[+]?0*", EXACT_COUNT_TEXT, "([.]0*)?$"), trimws(text))]
        if (length(bad)) inexact_count(where, name, text[match(bad[1], at)], row_line(bad[1]))
      }
    } else if (is.character(v)) {
      t <- trimws(v)
      hex <- which(grepl("^[+-]?0[xX]", t))
      big <- which(grepl("^[+]?[0-9]{16,}$", t))
      big <- big[above_exact(sub("^[+]?0*", "", t[big])) & as.numeric(t[big]) == EXACT_COUNT_MAX]
      bad <- suppressWarnings(min(hex, big))
      if (is.finite(bad)) inexact_count(where, name, t[bad], row_line(bad))
    }
  }
  invisible(data)
}

# Whole numbers written in decimal digits (no sign, no leading zeros)
# above 2^53, compared as text.
above_exact <- function(digits) {
  n <- nchar(digits)
  n > nchar(EXACT_COUNT_TEXT) | (n == nchar(EXACT_COUNT_TEXT) & digits > EXACT_COUNT_TEXT)
}

# Column `j` of the file again, as text.
column_text <- function(path, sep, j, header, where) {
  d <- data.table::fread(file = path, sep = sep, header = header, select = j,
                         colClasses = "character", quote = "\"", strip.white = TRUE,
                         na.strings = "", showProgress = FALSE)
  d[[1]]
}

inexact_count <- function(where, name, text, line) {
  why <- if (grepl("^[+-]?0[xX]", text)) "counts are decimal numbers, not hexadecimal" else
    sprintf("it cannot be read exactly: counts are whole numbers up to 2^53 = %s", format_count(EXACT_COUNT_MAX))
  file_abort(where, sprintf("column '%s': '%s' is not a count: %s", name, text, why), line = line)
}

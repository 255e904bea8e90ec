# The command line's tables as bytes, in one of its output formats:
#   tsv   tab-separated, numbers in full (never in scientific notation);
#   csv   comma-separated, text quoted, numbers bare (read.csv reads it);
#   json  an array with one record per sample (see cli_json_records()).
# The numbers are written in full: each double as the shortest of 15, 16 or
# 17 significant digits (in fixed notation) that reads back as the same
# double, so a pipeline gets the estimator's numbers bit for bit; the
# three formats carry the same text of each number.

CLI_FORMATS <- c("tsv", "csv", "json")

# A tab or line break inside a name (possible in a quoted field) becomes a
# space, so that no column shifts and every record is one line.
cli_clean_text <- function(df) {
  df <- as.data.frame(df, stringsAsFactors = FALSE)
  text <- vapply(df, is.character, NA)
  df[text] <- lapply(df[text], function(x) gsub("[\t\r\n]", " ", x))
  df
}

# `df` (already cleaned) as delimited text, through a file in R's temporary
# directory: fwrite() reports a failed write but not a short one, so the
# text read back must hold its nrow + 1 lines. In CSV every text field and
# every name is quoted, a quote inside doubled (RFC 4180, as write.csv()
# writes), and numbers are not: quoting is done here, so that the numbers,
# already text, stay bare. TSV quotes nothing (cli_clean_text() removed
# tabs and line breaks from the text).
cli_delimited <- function(df, sep, header = TRUE) {
  double <- vapply(df, is.double, NA)
  text <- vapply(df, function(x) is.character(x) || is.factor(x), NA)
  df[double] <- lapply(df[double], cli_number_text)
  if (sep == ",") {
    df[text] <- lapply(df[text], function(x) ifelse(is.na(x), "NA", cli_quoted(as.character(x))))
    if (header) names(df) <- cli_quoted(names(df))
  }
  tmp <- tempfile("table-")
  on.exit(unlink(tmp))
  tryCatch(data.table::fwrite(df, tmp, sep = sep, quote = FALSE,
                              na = "NA", scipen = 999L, logical01 = FALSE, col.names = header,
                              showProgress = FALSE),
           error = function(e) cli_output_error(paste("cannot write a temporary file:",
                                                      conditionMessage(e)), tempdir()))
  size <- file.size(tmp)
  bytes <- if (is.na(size) || size == 0) raw(0) else readBin(tmp, "raw", size)
  if (sum(bytes == as.raw(10L)) != nrow(df) + header) {
    cli_output_error("cannot write a temporary file: it was cut short (the disk may be full)",
                     tempdir())
  }
  bytes
}

# A CSV field in quotes, each quote inside doubled.
cli_quoted <- function(x) paste0("\"", gsub("\"", "\"\"", x, fixed = TRUE), "\"")

# Doubles as text that reads back exactly: the fewest significant digits,
# from 15 up to 17 (17 always suffice), in fixed notation; "NA" for NA.
cli_number_text <- function(x) {
  out <- rep("NA", length(x))
  todo <- !is.na(x)
  for (digits in 15:17) {
    if (!any(todo)) break
    text <- trimws(formatC(x[todo], digits = digits, format = "fg"))
    exact <- suppressWarnings(as.numeric(text)) == x[todo] | digits == 17L
    out[which(todo)[exact]] <- text[exact]
    todo[which(todo)[exact]] <- FALSE
  }
  out
}

# The numeric columns of `df` as written ("null" for NA);
# other columns as they are.
cli_json_columns <- function(df) {
  number <- vapply(df, is.numeric, NA)
  cols <- lapply(df, function(x) if (is.factor(x)) as.character(x) else x)
  if (any(number) && nrow(df) > 0L) {
    text <- rawToChar(cli_delimited(df[number], "\t", header = FALSE))
    fields <- matrix(strsplit(gsub("\n", "\t", text, fixed = TRUE), "\t", fixed = TRUE)[[1]],
                     ncol = sum(number), byrow = TRUE)
    # JSON has no NaN nor Infinity: a number that is not finite is null too.
    fields[fields %in% c("NA", "NaN", "Inf", "-Inf")] <- "null"
    cols[number] <- lapply(seq_len(sum(number)), function(j) fields[, j])
  } else {
    cols[number] <- lapply(cols[number], function(x) rep("null", length(x)))
  }
  list(columns = cols, number = number)
}

# Element(s) `rows` of the columns from cli_json_columns(), numbers marked
# for jsonlite to write verbatim.
cli_json_pick <- function(cj, rows) {
  lapply(stats::setNames(seq_along(cj$columns), names(cj$columns)), function(j) {
    v <- cj$columns[[j]][rows]
    if (cj$number[[j]]) class(v) <- "json"
    v
  })
}

# The JSON array: one record per row of `status` (one per sample) holding
# its columns and, when `rows` is given, `field`: the array of the rows of
# `rows` for that sample (matched by `sample`), without the columns in
# `drop`. One record per line.
cli_json_records <- function(status, rows = NULL, field = NULL, drop = "sample") {
  status <- cli_clean_text(status)
  st <- cli_json_columns(status)
  if (!is.null(rows)) {
    rows <- cli_clean_text(rows)
    inner <- cli_json_columns(rows[setdiff(names(rows), drop)])
    groups <- split(seq_len(nrow(rows)), factor(rows$sample, levels = unique(status$sample)))
  }
  records <- vapply(seq_len(nrow(status)), function(k) {
    record <- cli_json_pick(st, k)
    if (!is.null(rows)) {
      idx <- groups[[status$sample[k]]]
      d <- cli_json_pick(inner, idx)
      record[[field]] <- structure(d, class = "data.frame", row.names = .set_row_names(length(idx)))
    }
    as.character(jsonlite::toJSON(record, auto_unbox = TRUE, json_verbatim = TRUE, na = "null",
                                  dataframe = "rows", null = "null"))
  }, "")
  text <- if (length(records)) paste0("[\n", paste(records, collapse = ",\n"), "\n]\n") else "[]\n"
  charToRaw(enc2utf8(text))
}

# A table (predictions, comparisons, status) in `format`; for JSON, the
# per-sample records of `status` with the rows nested under `field`.
cli_render_table <- function(rows, format, status = NULL, field = NULL, drop = "sample") {
  switch(format,
    tsv = cli_delimited(cli_clean_text(rows), "\t"),
    csv = cli_delimited(cli_clean_text(rows), ","),
    json = if (is.null(status)) cli_json_records(rows) else
      cli_json_records(status, rows, field, drop))
}

# The PNG drawn by `draw()`, as bytes: drawn into R's temporary directory
# and checked to end with its final chunk (a full disk cuts it short).
cli_render_png <- function(draw, width = 960, height = 640, res = 110) {
  tmp <- tempfile("figure-", fileext = ".png")
  on.exit(unlink(tmp))
  grDevices::png(tmp, width = width, height = height, res = res)
  tryCatch(draw(), finally = grDevices::dev.off())
  cli_png_bytes(tmp)
}

# Page `page` of batch_png_pages() for `batch`, drawn to `max_multiple`
# times each sample, as PNG bytes.
cli_render_page <- function(batch, page, max_multiple = NULL) {
  tmp <- tempfile("figure-", fileext = ".png")
  on.exit(unlink(tmp))
  draw_batch_page(batch, page, path = tmp, max_multiple = max_multiple)
  cli_png_bytes(tmp)
}

# The bytes of a PNG file just written, which must end with its final chunk.
cli_png_bytes <- function(tmp) {
  size <- file.size(tmp)
  bytes <- if (is.na(size)) raw(0) else readBin(tmp, "raw", size)
  iend <- as.raw(c(0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82))
  n <- length(bytes)
  if (n < 8L || !identical(bytes[(n - 7L):n], iend)) {
    cli_output_error("cannot write a temporary file: the figure was cut short (the disk may be full)",
                     tempdir())
  }
  bytes
}

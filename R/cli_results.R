# The command line's comparisons, from a batch fitted by
# lumaris_fit_batch() with its fits: lumaris_compare()'s table. (The
# predictions are the batch's own table.)

# The samples compared at equal size and at equal coverage, as
# lumaris_compare() gives them (`at`: "size", "coverage" or "both";
# `sizes`, `coverages`: NULL for its defaults), as a plain data frame with
# its columns: sample, order, base, level, sample_size, coverage, method,
# estimate, and lower, upper when every fit has bootstrap resamples; the
# lumaris_comparison it comes from, for the figure, in its attribute
# "comparison" (none when no sample has a fit).
cli_comparisons <- function(batch, at, sizes, coverages, band, order = 0L) {
  if (all(vapply(batch$fits, is.null, NA))) {
    out <- data.frame(sample = character(0), order = integer(0), base = character(0),
                      level = double(0),
                      sample_size = double(0), coverage = double(0), method = character(0),
                      estimate = double(0), stringsAsFactors = FALSE)
    if (band) {
      out$lower <- double(0)
      out$upper <- double(0)
    }
    return(out)
  }
  comparison <- lumaris_compare(batch, size = sizes,
                                coverage = if (at == "size") double(0) else coverages,
                                order = order)
  cmp <- comparison
  class(cmp) <- "data.frame"
  attr(cmp, "fits") <- NULL
  if (at == "coverage") cmp <- cmp[cmp$base == "coverage", , drop = FALSE]
  rownames(cmp) <- NULL
  # The band's columns in their documented order, lower then upper.
  out <- cmp[intersect(c("sample", "order", "base", "level", "sample_size", "coverage", "method", "estimate",
                         "lower", "upper"), names(cmp))]
  attr(out, "comparison") <- comparison
  out
}

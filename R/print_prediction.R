# The result of predict(): a data frame that prints its sample sizes in
# full, with thousands separators, as the fit's own print does; R's
# default would switch a column of sizes such as 2,000 to 200,000 to
# scientific notation (2e+03). Only the printing differs: the columns are
# plain doubles.

# `interval` names the interval in `lower` and `upper` ("none" without).
new_prediction <- function(p, interval = "none") {
  class(p) <- c("lumaris_prediction", "data.frame")
  attr(p, "interval") <- interval
  p
}

#' @export
print.lumaris_prediction <- function(x, ...) {
  shown <- as.data.frame(unclass(x), stringsAsFactors = FALSE)
  if (is.numeric(shown$sample_size)) shown$sample_size <- format_count(shown$sample_size)
  print(shown, ...)
  invisible(x)
}

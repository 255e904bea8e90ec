# The butterfly frequency counts often used for species extrapolation: 118
# species seen once, 74 twice, and so on (first 24 classes).
fisher_like_histogram <- function() {
  c(118, 74, 44, 24, 29, 22, 20, 19, 20, 15, 12, 14, 6, 12, 6, 9, 9, 6, 10, 10,
    11, 5, 3, 3)
}

# A fit without its external pointer, which differs between two fits of
# the same data and is nil in a fit that came back from a worker or a file
# (the serialized state, kept, is the fit).
without_pointer <- function(fit) {
  fit$pointer <- NULL
  fit
}

# The same for every fit of a list.
without_pointers <- function(fits) lapply(fits, function(f) if (is.null(f)) f else without_pointer(f))

# The butterfly frequency counts often used for species extrapolation: 118
# species seen once, 74 twice, and so on (first 24 classes).
fisher_like_histogram <- function() {
  c(118, 74, 44, 24, 29, 22, 20, 19, 20, 15, 12, 14, 6, 12, 6, 9, 9, 6, 10, 10,
    11, 5, 3, 3)
}

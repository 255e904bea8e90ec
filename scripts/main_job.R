# The main job on the bundled example: evaluate a shipped approximant on a
# grid of sample-size multiples and print the extrapolated curve.
library(lumaris)

h <- c(118, 74, 44, 24, 29, 22, 20, 19, 20, 15, 12, 14, 6, 12, 6, 9, 9, 6, 10, 10,
       11, 5, 3, 3)
est <- cf_estimate(h, diagonal = -1L, max_degree = 20L)
stopifnot(est$is_valid)
curve <- cf_extrapolate(est$cf_coeffs, est$offset_coeffs, est$diagonal, est$degree,
                        start = 1, step = 1, max_value = 20)
cat(sprintf("Approximant: diagonal %d, degree %d\n", est$diagonal, est$degree))
cat("New distinct items expected in t more samples of the observed size:\n")
print(curve, row.names = FALSE)

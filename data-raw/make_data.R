# Writes data/butterflies.rda and data/zipf_sample.rda. Run from the
# package root: Rscript data-raw/make_data.R

# Fisher, Corbet and Williams (1943), Malayan butterflies: the number of
# species of which exactly j specimens were caught, j = 1, ..., 24.
butterflies <- data.frame(
  times = 1:24,
  species = c(118, 74, 44, 24, 29, 22, 20, 19, 20, 15, 12, 14, 6, 12, 6, 9, 9, 6,
              10, 10, 11, 5, 3, 3)
)

# A Zipf population of 1000 species, p_i proportional to 1 / i, and one
# multinomial sample of 2000 draws from it; only the species seen are kept,
# in species order.
zipf_population <- function(species, exponent) {
  w <- seq_len(species)^-exponent
  w / sum(w)
}
set.seed(1943, kind = "Mersenne-Twister", normal.kind = "Inversion",
         sample.kind = "Rejection")
counts <- stats::rmultinom(1L, size = 2000L, prob = zipf_population(1000L, 1))[, 1]
zipf_sample <- as.integer(counts[counts > 0])

save(butterflies, file = "data/butterflies.rda", compress = "bzip2", version = 2)
save(zipf_sample, file = "data/zipf_sample.rda", compress = "bzip2", version = 2)

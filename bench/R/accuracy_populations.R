# The populations of the accuracy benchmark, the samples drawn from them and
# the exact truth of each sample at larger sizes.
#
# Simulated: relative abundances p_i (Zipf p_i ~ i^-a: heavy-tailed;
# lognormal p_i ~ exp(s Z_i): light-tailed), with N = 10^6 items
# (effectively infinite: far from exhausted at 100 times the largest sample)
# or N = 2,000 (finite: nearly exhausted within the horizon). Sampling is
# Poisson, X_i ~ Poisson(n p_i), so the expected distinct count at m times
# the observed size n_obs is exactly sum_i 1 - exp(-m n_obs p_i).
#
# Real: abundance data from Debian's R packages, each full data set of N
# individuals with counts c_i subsampled without replacement at 1, 5 and
# 10 %; the truth at size s <= N is its exact rarefaction
#   sum_i 1 - C(N - c_i, s) / C(N, s)   (through lchoose()),
# and multiples with m n > N have no truth (NA).

zipf_abundances <- function(N, a) { p <- seq_len(N)^-a; p / sum(p) }

# The lognormal populations are drawn once, from seeds of their own, so
# that every run and every split sees the same populations.
lognormal_abundances <- function(N, s, seed) {
  p <- withr::with_seed(seed, exp(s * stats::rnorm(N)))
  p / sum(p)
}

simulated_populations <- function() {
  list(
    list(name = "zipf a=0.9 N=1e6", family = "heavy, infinite", p = zipf_abundances(1e6, 0.9)),
    list(name = "zipf a=1.2 N=1e6", family = "heavy, infinite", p = zipf_abundances(1e6, 1.2)),
    list(name = "zipf a=1.0 N=2000", family = "heavy, finite", p = zipf_abundances(2000, 1.0)),
    list(name = "zipf a=1.5 N=2000", family = "heavy, finite", p = zipf_abundances(2000, 1.5)),
    list(name = "lnorm s=1 N=1e6", family = "light, infinite", p = lognormal_abundances(1e6, 1, 101)),
    list(name = "lnorm s=1.5 N=1e6", family = "light, infinite", p = lognormal_abundances(1e6, 1.5, 102)),
    list(name = "lnorm s=1 N=2000", family = "light, finite", p = lognormal_abundances(2000, 1, 103)),
    list(name = "lnorm s=2 N=2000", family = "light, finite", p = lognormal_abundances(2000, 2, 104)))
}

# Word counts of a text: lower-cased runs of letters and apostrophes.
word_counts <- function(text) {
  words <- unlist(strsplit(tolower(text), "[^a-z']+"))
  as.vector(table(words[nzchar(words)]))
}

# Real data sets with abundance counts. vegan's BCI (trees of 225 species on
# the 50-ha plot, the 50 subplots pooled) and mite (35 oribatid mite species
# in 70 soil cores); ade4's baran95 (33 fish species in 95 samples of an
# African estuary) and mollusc (32 mollusc species in 163 samples); the word
# counts of each of Jane Austen's six novels (janeaustenr). vegan's dune and
# varespec hold cover values, not counts, and are left out. A data package
# that is not installed leaves its families out, and says so.
real_populations <- function() {
  d <- new.env()
  utils::data("BCI", "mite", package = "vegan", envir = d)
  out <- list(list(name = "BCI trees", family = "real: trees (BCI)", counts = colSums(d$BCI)),
              list(name = "mite", family = "real: mites", counts = colSums(d$mite)))
  if (requireNamespace("ade4", quietly = TRUE)) {
    utils::data("baran95", "mollusc", package = "ade4", envir = d)
    out <- c(out, list(
      list(name = "baran95 fish", family = "real: fish (baran95)", counts = colSums(d$baran95$fau)),
      list(name = "molluscs", family = "real: molluscs", counts = colSums(d$mollusc$fau))))
  } else {
    message("ade4 is not installed: the fish and mollusc families are left out")
  }
  if (requireNamespace("janeaustenr", quietly = TRUE)) {
    books <- janeaustenr::austen_books()
    for (b in levels(books$book)) {
      out[[length(out) + 1L]] <- list(name = b, family = "real: words (Austen)",
                                      counts = word_counts(books$text[books$book == b]))
    }
  } else {
    message("janeaustenr is not installed: the Austen family is left out")
  }
  for (k in seq_along(out)) out[[k]]$counts <- as.vector(out[[k]]$counts[out[[k]]$counts > 0])
  out
}

# One row per sample: population, size (expected draws for a simulated
# population, the subsampled fraction for a real one), replicate, and the
# seed it is drawn from. The splits draw from disjoint seed ranges: split k
# (1 = tune, 2 = heldout) takes seeds base + k * 10^6 + 1, 2, ...
SPLIT_SEED_OFFSET <- c(tune = 1e6, heldout = 2e6)

sample_design <- function(pops, reps, quick, split, base_seed) {
  sim_sizes <- if (quick) c(1e3, 1e4) else c(1e3, 3e3, 1e4)
  fractions <- c(0.01, 0.05, 0.10)
  rows <- lapply(seq_along(pops), function(k) {
    pop <- pops[[k]]
    real <- is.null(pop$p)
    # The six novels are one family: half the replicates each.
    r <- if (grepl("Austen", pop$family)) max(1L, reps %/% 2L) else reps
    expand.grid(pop = k, size = if (real) fractions else sim_sizes, rep = seq_len(r))
  })
  design <- do.call(rbind, rows)
  design$seed <- base_seed * 1e7 + SPLIT_SEED_OFFSET[[split]] + seq_len(nrow(design))
  design$split <- split
  design
}

# The sample of design row d, with the truth at `multiples` times its size.
draw_sample <- function(pop, d, multiples) {
  if (!is.null(pop$p)) {
    x <- withr::with_seed(d$seed, stats::rpois(length(pop$p), d$size * pop$p))
    x <- x[x > 0]
    n <- sum(x)
    truth <- vapply(multiples * n, function(s) sum(-expm1(-s * pop$p)), double(1))
    label <- sprintf("n=%g", d$size)
  } else {
    c_i <- pop$counts
    N <- sum(c_i)
    n <- round(d$size * N)
    items <- withr::with_seed(d$seed, sample.int(N, n))
    x <- tabulate(findInterval(items - 1, cumsum(c(0, c_i))), length(c_i))
    x <- x[x > 0]
    truth <- vapply(multiples * n, function(s) {
      if (s > N) return(NA_real_)
      sum(-expm1(lchoose(N - c_i, s) - lchoose(N, s)))
    }, double(1))
    label <- sprintf("%g%%", 100 * d$size)
  }
  list(population = pop$name, family = pop$family, size = label, x = x, truth = truth)
}

# The populations of the accuracy benchmark, the samples drawn from them and
# two truths for each sample at larger sizes: the population's expected
# distinct count (what a confidence interval covers) and the count that
# this very sample, extended to that size, shows (what a prediction
# interval covers).
#
# Simulated under Poisson sampling: relative abundances p_i, the sample
# X_i ~ Poisson(n p_i), so the expected distinct count at m times the
# observed size n_obs is exactly sum_i 1 - exp(-m n_obs p_i); the extended
# sample adds Poisson((m n_obs - n) p_i) draws of every item, so an item
# unseen so far turns up with probability 1 - exp(-(m n_obs - n) p_i).
#
# Simulated by the Chinese-restaurant construction of a Pitman-Yor
# process: bench/R/accuracy_pitman_yor.R.
#
# Real: counts c_i of N individuals (or words), subsampled without
# replacement; the expected count at size s <= N is the exact rarefaction
#   sum_i 1 - C(N - c_i, s) / C(N, s)   (through lchoose()),
# the extended sample is the same random order of the pool read further,
# and multiples with m n > N have no truth (NA).

zipf_abundances <- function(N, a) { p <- seq_len(N)^-a; p / sum(p) }
geometric_abundances <- function(N, r) { p <- r^seq_len(N); p / sum(p) }

# The lognormal populations are drawn once, from seeds of their own, so
# that every run and every split sees the same populations.
lognormal_abundances <- function(N, s, seed) {
  p <- withr::with_seed(seed, exp(s * stats::rnorm(N)))
  p / sum(p)
}

# The expected sample size at which a Poisson sample's expected coverage
# (the share of the population's probability on items it holds),
# 1 - sum_i p_i exp(-n p_i), reaches `coverage`: the sizes of the nearly
# complete samples.
size_for_coverage <- function(p, coverage) {
  missing <- function(log_n) log(sum(p * exp(-exp(log_n) * p))) - log1p(-coverage)
  round(exp(stats::uniroot(missing, c(0, 30))$root))
}

SIM_SIZES <- list(quick = c(1e3, 1e4), full = c(1e3, 3e3, 1e4))
SMALL_SIZES <- list(quick = c(30, 300), full = c(30, 100, 300))
NEAR_COVERAGE <- list(quick = c(0.995, 0.999), full = c(0.992, 0.995, 0.999))

poisson_population <- function(name, family, p, sizes = SIM_SIZES) {
  list(name = name, family = family, kind = "poisson", p = p, sizes = sizes)
}

# The populations of the runs before the added families, in their order:
# a sample's seed is its row in the design, so keeping them first keeps
# their samples those of earlier runs (and --baseline comparisons paired).
earlier_simulated <- function() {
  list(
    poisson_population("zipf a=0.9 N=1e6", "heavy, infinite", zipf_abundances(1e6, 0.9)),
    poisson_population("zipf a=1.2 N=1e6", "heavy, infinite", zipf_abundances(1e6, 1.2)),
    poisson_population("zipf a=1.0 N=2000", "heavy, finite", zipf_abundances(2000, 1.0)),
    poisson_population("zipf a=1.5 N=2000", "heavy, finite", zipf_abundances(2000, 1.5)),
    poisson_population("lnorm s=1 N=1e6", "light, infinite", lognormal_abundances(1e6, 1, 101)),
    poisson_population("lnorm s=1.5 N=1e6", "light, infinite", lognormal_abundances(1e6, 1.5, 102)),
    poisson_population("lnorm s=1 N=2000", "light, finite", lognormal_abundances(2000, 1, 103)),
    poisson_population("lnorm s=2 N=2000", "light, finite", lognormal_abundances(2000, 2, 104)))
}

added_simulated <- function() {
  near <- function(name, p) {
    poisson_population(name, "nearly complete (coverage > 0.99)", p,
                       lapply(NEAR_COVERAGE, function(cov) vapply(cov, size_for_coverage, 1, p = p)))
  }
  list(
    # Steep power laws p_i ~ i^-a on 10^6 items: the distinct count grows
    # like size^(1/a), never near exhaustion; the share of items seen x
    # times falls like x^-(1 + 1/a).
    poisson_population("power a=1.1 N=1e6", "power law (a = 1.1-3)", zipf_abundances(1e6, 1.1)),
    poisson_population("power a=1.5 N=1e6", "power law (a = 1.1-3)", zipf_abundances(1e6, 1.5)),
    poisson_population("power a=2 N=1e6", "power law (a = 1.1-3)", zipf_abundances(1e6, 2)),
    poisson_population("power a=3 N=1e6", "power law (a = 1.1-3)", zipf_abundances(1e6, 3)),
    pitman_yor_population(0.3), pitman_yor_population(0.5),
    pitman_yor_population(0.65), pitman_yor_population(0.8),
    # Communities of 20 to 200 species, sampled from 30 to 300 individuals.
    poisson_population("small lnorm s=1 N=20", "small finite (N = 20-200)", lognormal_abundances(20, 1, 105), SMALL_SIZES),
    poisson_population("small zipf a=1 N=50", "small finite (N = 20-200)", zipf_abundances(50, 1), SMALL_SIZES),
    poisson_population("small lnorm s=1.5 N=100", "small finite (N = 20-200)", lognormal_abundances(100, 1.5, 106), SMALL_SIZES),
    poisson_population("small zipf a=0.7 N=200", "small finite (N = 20-200)", zipf_abundances(200, 0.7), SMALL_SIZES),
    # Sizes at which the expected coverage is 99.2-99.9 %.
    near("near lnorm s=1 N=1000", lognormal_abundances(1000, 1, 107)),
    near("near lnorm s=2 N=500", lognormal_abundances(500, 2, 108)),
    near("near zipf a=1.2 N=2000", zipf_abundances(2000, 1.2)),
    near("near geometric r=0.95 N=200", geometric_abundances(200, 0.95)))
}

FRACTIONS <- c(0.01, 0.05, 0.10)

pool_population <- function(name, family, counts, fractions = FRACTIONS, share = 1) {
  counts <- as.vector(counts)
  list(name = name, family = family, kind = "pool", counts = counts[counts > 0],
       fractions = fractions, share = share)
}

# Real data sets with abundance counts (each matrix pooled over its sites).
# vegan's BCI (trees of 225 species on the 50-ha plot) and mite (35
# oribatid mite species in 70 soil cores); ade4's baran95 (33 fish species
# in 95 samples of an African estuary), mollusc (32 mollusc species in 163
# samples), pcw (trees of 778 species on 50 plots along the Panama canal,
# Barro Colorado's plots left out), macroloire (38 species of caddisflies
# and beetles at 38 sites along the Loire) and trichometeo (caddisflies of
# 17 species in 49 nights of a light trap); MASS's waders (birds of 19
# species at 15 South African sites). vegan's dune and varespec, labdsv's
# bryceveg and ade4's doubs, aravo, ardeche and avijons hold cover values
# or abundance classes, not counts, and are left out. A data package that
# is not installed leaves its families out, and says so.
earlier_communities <- function() {
  d <- new.env()
  utils::data("BCI", "mite", package = "vegan", envir = d)
  out <- list(pool_population("BCI trees", "real: trees (BCI)", colSums(d$BCI)),
              pool_population("mite", "real: mites", colSums(d$mite)))
  if (requireNamespace("ade4", quietly = TRUE)) {
    utils::data("baran95", "mollusc", package = "ade4", envir = d)
    out <- c(out, list(
      pool_population("baran95 fish", "real: fish (baran95)", colSums(d$baran95$fau)),
      pool_population("molluscs", "real: molluscs", colSums(d$mollusc$fau))))
  } else {
    message("ade4 is not installed: the fish and mollusc families are left out")
  }
  out
}

added_communities <- function() {
  d <- new.env()
  out <- list()
  if (requireNamespace("ade4", quietly = TRUE)) {
    utils::data("pcw", "macroloire", "trichometeo", package = "ade4", envir = d)
    out <- list(
      pool_population("pcw trees", "real: trees (Panama canal)", colSums(d$pcw$spe)),
      pool_population("macroloire", "real: river insects (Loire)", colSums(d$macroloire$fau)),
      pool_population("trichometeo", "real: caddisflies (light trap)", colSums(d$trichometeo$fau)))
  } else {
    message("ade4 is not installed: the Panama tree, Loire and light-trap families are left out")
  }
  utils::data("waders", package = "MASS", envir = d)
  c(out, list(pool_population("waders", "real: waders (MASS)", colSums(d$waders))))
}

# Every population: those of the earlier runs first, in their order.
all_populations <- function() {
  earlier <- c(earlier_simulated(), earlier_communities(), austen_populations())
  for (k in seq_along(earlier)) earlier[[k]]$earlier <- TRUE
  c(earlier, added_simulated(), added_communities(), added_text_populations())
}

# One row per sample: population, size (expected draws for a simulated
# population, the subsampled fraction for a real one), replicate, and the
# seed it is drawn from. The splits draw from disjoint seed ranges: split k
# (1 = tune, 2 = heldout) takes seeds base + k * 10^6 + 1, 2, ...
SPLIT_SEED_OFFSET <- c(tune = 1e6, heldout = 2e6)

sample_design <- function(pops, reps, quick, split, base_seed) {
  mode <- if (quick) "quick" else "full"
  rows <- lapply(seq_along(pops), function(k) {
    pop <- pops[[k]]
    sizes <- if (pop$kind == "pool") pop$fractions else pop$sizes[[mode]]
    # Several pools of one family (the six novels) share its replicates.
    r <- max(1L, as.integer(reps * (if (is.null(pop$share)) 1 else pop$share)))
    expand.grid(pop = k, size = sizes, rep = seq_len(r))
  })
  design <- do.call(rbind, rows)
  design$seed <- base_seed * 1e7 + SPLIT_SEED_OFFSET[[split]] + seq_len(nrow(design))
  design$split <- split
  design
}

# The sample of design row d, with both truths at `multiples` times its
# size: `truth` (expected) and `realised` (this sample extended), and the
# Hill numbers of orders 1 and 2 of the sample extended, `hill_realised`.
draw_sample <- function(pop, d, multiples) {
  s <- switch(pop$kind,
              poisson = draw_poisson(pop$p, d, multiples),
              pool = draw_pool(pop$counts, d, multiples),
              "pitman-yor" = draw_pitman_yor(pop, d, multiples))
  c(list(population = pop$name, family = pop$family), s)
}

draw_poisson <- function(p, d, multiples) {
  withr::with_seed(d$seed, {
    x <- stats::rpois(length(p), d$size * p)
    n <- sum(x)
    # The extension, drawn after the sample so that the sample is the same
    # as without it: the unseen items met between one multiple and the next.
    unseen <- x == 0
    realised <- numeric(length(multiples))
    reached <- d$size
    for (k in seq_along(multiples)) {
      more <- max(0, multiples[k] * n - reached)
      met <- unseen & stats::runif(length(p)) < -expm1(-more * p)
      unseen <- unseen & !met
      reached <- reached + more
      realised[k] <- length(p) - sum(unseen)
    }
    # The Hill numbers of the sample extended, from the stream after the
    # above (so that neither the sample nor the distinct count changes):
    # each item's count grows by Poisson((m n - reached) p_i) from m to m.
    counts <- x
    reached <- n
    hill <- matrix(NA_real_, length(multiples), 2L, dimnames = list(NULL, c("1", "2")))
    for (k in seq_along(multiples)) {
      more <- max(0, multiples[k] * n - reached)
      counts <- counts + stats::rpois(length(p), more * p)
      reached <- reached + more
      hill[k, ] <- hill_of_counts(counts)
    }
  })
  truth <- vapply(multiples * n, function(s) sum(-expm1(-s * p)), double(1))
  list(size = sprintf("n=%g", d$size), x = x[x > 0], truth = truth, realised = realised,
       hill_realised = hill)
}

draw_pool <- function(c_i, d, multiples) {
  N <- sum(c_i)
  n <- round(d$size * N)
  # One random order of the pool: its first n items are the sample, its
  # first m n the sample extended (sample.int() draws its items in order,
  # so the first n are those of sample.int(N, n) with the same seed).
  longest <- min(N, max(multiples) * n)
  items <- withr::with_seed(d$seed, sample.int(N, longest))
  species <- findInterval(items - 1, cumsum(c(0, c_i)))
  x <- tabulate(species[seq_len(n)], length(c_i))
  distinct_so_far <- cumsum(!duplicated(species))
  sizes <- multiples * n
  realised <- ifelse(sizes <= N, distinct_so_far[pmin(sizes, longest)], NA_real_)
  truth <- vapply(sizes, function(s) {
    if (s > N) return(NA_real_)
    sum(-expm1(lchoose(N - c_i, s) - lchoose(N, s)))
  }, double(1))
  hill <- t(vapply(sizes, function(s) {
    if (s > N) return(c(NA_real_, NA_real_))
    hill_of_counts(tabulate(species[seq_len(s)], length(c_i)))
  }, double(2)))
  colnames(hill) <- c("1", "2")
  list(size = sprintf("%g%%", 100 * d$size), x = x[x > 0], truth = truth, realised = realised,
       hill_realised = hill)
}

# The empirical Hill numbers of orders 1 and 2 of per-item counts c:
# exp(-sum p log p) and 1 / sum p^2, p = c / sum(c) over the items seen.
hill_of_counts <- function(c) {
  c <- c[c > 0]
  p <- c / sum(c)
  c(exp(-sum(p * log(p))), 1 / sum(p^2))
}

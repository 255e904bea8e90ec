# The bundled data sets and the exact truth of the simulated one. The
# script that writes data/ is data-raw/make_data.R.

#' Malayan butterflies: species counts of Fisher, Corbet and Williams
#'
#' A. S. Corbet's butterfly collection from Malaya, as tabulated by
#' Fisher: the number of species of which exactly `times` specimens were
#' caught, for 1 to 24 specimens (118 species caught once, 74 twice, ...).
#' The species caught more than 24 times are not in the table, as in its
#' usual reproductions in the literature on estimating unseen species.
#'
#' @format A data frame with 24 rows and 2 columns, the `"table"` form of
#'   [as_histogram()]:
#' \describe{
#'   \item{times}{Number of specimens caught, 1 to 24.}
#'   \item{species}{Number of species caught exactly that many times.}
#' }
#' @source Fisher, R. A., Corbet, A. S. and Williams, C. B. (1943). The
#'   relation between the number of species and the number of individuals
#'   in a random sample of an animal population. *Journal of Animal
#'   Ecology* 12, 42--58.
#' @examples
#' as_histogram(butterflies)
#' predict(lumaris_fit(butterflies), multiples = c(2, 10))
#' @name butterflies
#' @docType data
#' @keywords datasets
NULL

#' A simulated sample with a known distinct-count curve
#'
#' Per-item counts of one multinomial sample of 2000 draws from a Zipf
#' population of 1000 species, species \eqn{i} drawn with probability
#' \eqn{p_i = i^{-1} / \sum_{k=1}^{1000} k^{-1}}. Only the species seen are
#' kept (487 of them), in species order. The expected number of distinct
#' species in \eqn{N} draws is known exactly, see
#' [zipf_expected_distinct()], so extrapolations from this sample can be
#' checked against the truth.
#'
#' Made with `set.seed(1943, kind = "Mersenne-Twister", normal.kind =
#' "Inversion", sample.kind = "Rejection")` followed by
#' `rmultinom(1, 2000, p)`; the script is `data-raw/make_data.R` in the
#' source repository.
#'
#' @format An integer vector of 487 per-item counts (abundances) summing to
#'   2000: use `type = "abundances"`.
#' @examples
#' fit <- lumaris_fit(zipf_sample, type = "abundances")
#' cbind(predict(fit, multiples = c(2, 10)),
#'       truth = zipf_expected_distinct(2000 * c(2, 10)))
#' @name zipf_sample
#' @docType data
#' @keywords datasets
NULL

#' Expected distinct count of a Zipf population
#'
#' The exact expected number of distinct species in a sample of `size`
#' draws with replacement from a Zipf population: \eqn{species} species,
#' species \eqn{i} drawn with probability \eqn{p_i \propto i^{-exponent}}{p_i proportional to i^(-exponent)}:
#' \deqn{E[S(N)] = \sum_{i=1}^{species} 1 - (1 - p_i)^N.}
#' With the defaults this is the truth behind [zipf_sample] (2000 draws).
#'
#' @param size Numeric vector of sample sizes \eqn{N \ge 0} (numbers of
#'   draws).
#' @param species Number of species in the population.
#' @param exponent Zipf exponent, `>= 0`.
#' @return Numeric vector of expected distinct counts, one per `size`.
#' @examples
#' zipf_expected_distinct(c(2000, 4000, 20000))
#' @export
zipf_expected_distinct <- function(size, species = 1000, exponent = 1) {
  check_numeric(size, "size", allow_empty = TRUE, finite = TRUE)
  if (any(size < 0)) lumaris_abort("must not be negative.", "lumaris_error_value", "size")
  species <- check_int(species, "species")
  if (species < 1L) lumaris_abort("must be at least 1.", "lumaris_error_value", "species")
  check_scalar(exponent, "exponent", finite = TRUE)
  if (exponent < 0) lumaris_abort("must not be negative.", "lumaris_error_value", "exponent")
  w <- seq_len(species)^-exponent
  p <- w / sum(w)
  # 1 - (1 - p)^N as -expm1(N log1p(-p)): exact to rounding also for tiny p.
  log_miss <- log1p(-p)
  # N = 0 is 0 by definition (a one-species population has log_miss = -Inf).
  vapply(as.double(size), function(N) if (N == 0) 0 else sum(-expm1(N * log_miss)), double(1))
}

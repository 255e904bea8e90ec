# lumaris_asymptote(): the estimated total diversity of each order, the
# limit of the curve as the sample grows, with its band. The numbers are
# the core's (lumaris::Estimate::asymptote); R lays them out.

#' Estimated total diversity of each order
#'
#' The limit of the diversity of order \eqn{q} as the sample grows without
#' bound, with its confidence band: the population's diversity as the
#' sample estimates it.
#'
#' \describe{
#'   \item{Order 0}{Chao1 (Chao 1984, bias-corrected, with the log-normal
#'     interval of Chao 1987); Chao2 for incidence data. A lower bound of
#'     the number of distinct items (species) the population holds. The
#'     fitted curve at the horizon may lie above it (a long tail: Chao1
#'     bounds, it does not estimate) or below it (a sample that has seen
#'     nearly everything). Its interval is the lower bound's: on the
#'     accuracy benchmark's held-out samples it holds the population's
#'     count in 29.5 % of them (Chao1 is 38 % low there, pooled), so read
#'     it as a floor, not as a band of the total.}
#'   \item{Order 1}{The exponential of the entropy estimator of Chao, Wang
#'     and Jost (2013).}
#'   \item{Order 2}{The inverse of the unbiased Simpson concentration,
#'     \eqn{n (n - 1) / \sum_i X_i (X_i - 1)}{n (n - 1) / sum X (X - 1)}; no value (`NA`, with a
#'     warning of class `lumaris_warning_no_estimate`) when no item was
#'     seen twice.}
#' }
#' The bands of orders 1 and 2 are those of [predict.lumaris_fit()]'s
#' confidence interval at the limit: \eqn{[A e^{-h}, A e^{h}]}{[A exp(-h), A exp(h)]} with
#' \eqn{h = t \sqrt{(k s)^2 + (e g)^2}}{h = t sqrt((k s)^2 + (e g)^2)}, \eqn{s} the half 16--84 % range of
#' the log asymptotes of the fit's `bootstrap` resamples of the counts,
#' \eqn{g} the log distance from the sample's own value to \eqn{A}, and
#' \eqn{k}, \eqn{e} and the Student quantile \eqn{t} the order's own (`NA` ends
#' for a fit made with `bootstrap = 0`). On the benchmark's held-out
#' samples the 95 % band holds the population's value in 88 % (order 1)
#' and 98 % (order 2) of them.
#'
#' @param fit A `lumaris_fit`.
#' @param order Orders (any of 0, 1, 2).
#' @param level Level of the bands; `NULL` takes the fit's.
#' @return A data frame with one row per order: `order`, `estimator`
#'   (`"Chao1"` or `"Chao2"`, `"Chao-Wang-Jost"`, `"unbiased Simpson"`),
#'   `estimate`, `lower`, `upper`.
#' @references Chao, A., Wang, Y. T. and Jost, L. (2013). Entropy and the
#'   species accumulation curve. *Methods in Ecology and Evolution* 4,
#'   1091--1100.
#' @seealso [predict.lumaris_fit()] with `order`.
#' @examples
#' fit <- lumaris_fit(butterflies, bootstrap = 50)
#' lumaris_asymptote(fit)
#' lumaris_asymptote(fit, order = 1, level = 0.8)
#' @export
lumaris_asymptote <- function(fit, order = 0:2, level = NULL) {
  fit <- live_fit(fit)
  orders <- check_orders(order)
  if (!is.null(level)) level <- check_level(level, "level")
  level <- level %||% fit$bootstrap$level %||% core_constant("level")
  a <- estimator_asymptote(fit, orders, level)
  out <- new_data_frame(list(order = a$order, estimator = a$estimator, estimate = a$estimate,
                             lower = a$lower, upper = a$upper))
  missing <- out$order[is.na(out$estimate)]
  if (length(missing)) {
    lumaris_warn(sprintf("No asymptote of order %s: no item was seen twice, so the concentration has no finite estimate; NA there.",
                         paste(missing, collapse = ", ")),
                 "lumaris_warning_no_estimate")
  }
  out
}

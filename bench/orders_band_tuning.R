# The choice of the orders' band constants (src/estimator/hill_band.cpp:
# HILL_SPREAD_SCALE k, HILL_MOVE_SCALE e, HILL_BAND_DF), offline, from the
# orders.csv of an accuracy.R --orders --split=both run of a build whose
# constants are k = 1, e = 0 and a near-normal quantile (df = 1e6), so that
# every band is D e^(+-z h) with the parts in plain sight:
#
#   R_LIBS=.rlib Rscript bench/accuracy.R --orders --cores=4 --out=DIR   # with that build
#   Rscript bench/orders_band_tuning.R DIR/orders.csv
#
# From each row: s (the resamples' spread at the multiple) from the 95 %
# confidence band, s(N) from the band at the sample (lower95_1x,
# upper95_1x), v = s(N)^2 (m - 1) / m^2, and g = |log(estimate / observed)|.
# Both intervals' half-widths are then formed as the core forms them
# (hill_band.h) for every (k, e, df) of a grid; the loss is the squared
# miss of the pooled coverage of both intervals (against the expected and
# the realised truth) at 95, 80 and 50 % at each multiple, over the level,
# plus the squared shortfall of every family below 88 % at 95 %. Per order:
# the choice on every family's tune split (the constants of the build), and
# leave-one-family-out: each family's held-out figures under the choice
# made on the other families' tune split. It reads the bands' running
# maxima and ends as raw ends, so its figures are close to, not the same
# as, those of accuracy.R with the chosen build.
args <- commandArgs(TRUE)
if (length(args) != 1L) stop("usage: Rscript bench/orders_band_tuning.R DIR/orders.csv", call. = FALSE)
rows <- utils::read.csv(args[1], stringsAsFactors = FALSE)
z95 <- stats::qnorm(0.975)
LEVELS <- c(0.95, 0.8, 0.5)
GRID <- expand.grid(k = c(0.8, 0.9, 1, 1.1, 1.2, 1.4), e = c(0, 0.02, 0.04, 0.06, 0.08, 0.1, 0.13, 0.16, 0.2, 0.25, 0.3),
                    df = c(2, 3, 4, 6, 10))

parts <- function(d) {
  d <- d[is.finite(d$truth) & is.finite(d$estimate) & d$estimate > 0 & is.finite(d$lower95) & d$lower95 > 0 &
         is.finite(d$lower95_1x) & d$lower95_1x > 0, ]
  d$s <- (log(d$upper95) - log(d$lower95)) / (2 * z95)
  sN <- (log(d$upper95_1x) - log(d$lower95_1x)) / (2 * z95)
  d$v <- sN^2 * (d$multiple - 1) / d$multiple^2
  d$g <- abs(log(d$estimate / d$observed))
  d$r <- log(d$truth / d$estimate)
  d$rp <- log(d$realised / d$estimate)
  d
}
half_confidence <- function(d, k, e, df, L) stats::qt((1 + L) / 2, df) * sqrt((k * d$s)^2 + (e * d$g)^2)
half_prediction <- function(d, k, e, df, L) {
  sqrt(stats::qt((1 + L) / 2, df)^2 * ((k * (1 - 1 / d$multiple) * d$s)^2 + (e * d$g)^2) +
       stats::qnorm((1 + L) / 2)^2 * k^2 * d$v)
}
covered <- function(d, k, e, df, L, interval) {
  if (interval == "confidence") return(abs(d$r) <= half_confidence(d, k, e, df, L))
  ifelse(is.finite(d$rp), abs(d$rp) <= half_prediction(d, k, e, df, L), NA)
}
loss <- function(d, k, e, df) {
  total <- 0
  for (L in LEVELS) for (interval in c("confidence", "prediction")) {
    c <- covered(d, k, e, df, L, interval)
    total <- total + sum((tapply(c, d$multiple, mean, na.rm = TRUE) - L)^2) / L
    if (L == 0.95) total <- total + sum(pmax(0, 0.88 - tapply(c, d$family, mean, na.rm = TRUE))^2)
  }
  total
}
choose <- function(d) {
  l <- vapply(seq_len(nrow(GRID)), function(i) loss(d, GRID$k[i], GRID$e[i], GRID$df[i]), double(1))
  GRID[which.min(l), ]
}

d <- parts(rows)
tune <- d[d$split == "tune", ]
held <- d[d$split == "heldout", ]
for (q in sort(unique(d$order))) {
  tq <- tune[tune$order == q, ]
  hq <- held[held$order == q, ]
  best <- choose(tq)
  cat(sprintf("\norder %d: chosen on every family's tune split: k = %g, e = %g, df = %g\n", q, best$k, best$e, best$df))
  for (f in unique(hq$family)) {
    b <- choose(tq[tq$family != f, ])
    w <- hq$family == f
    hq$k[w] <- b$k
    hq$e[w] <- b$e
    hq$df[w] <- b$df
  }
  cat("leave-one-family-out choices (family: k, e, df):\n")
  u <- unique(hq[, c("family", "k", "e", "df")])
  cat(sprintf("  %s: %g, %g, %g\n", u$family, u$k, u$e, u$df), sep = "")
  tab <- NULL
  for (interval in c("confidence", "prediction")) for (L in LEVELS) {
    c <- covered(hq, hq$k, hq$e, hq$df, L, interval)
    hq[[paste(interval, L)]] <- c
    tab <- rbind(tab, stats::setNames(round(100 * tapply(c, hq$multiple, mean, na.rm = TRUE), 1),
                                      paste0(sort(unique(hq$multiple)), "x")))
    rownames(tab)[nrow(tab)] <- sprintf("%s %g %%", interval, 100 * L)
  }
  cat("held-out pooled coverage (%), each family under the choice made without it:\n")
  print(tab)
  hc <- half_confidence(hq, hq$k, hq$e, hq$df, 0.95)
  hp <- half_prediction(hq, hq$k, hq$e, hq$df, 0.95)
  cat("median 95 % half-width / truth, confidence:",
      round(100 * tapply(hq$estimate * sinh(hc) / hq$truth, hq$multiple, stats::median), 1), "\n")
  cat("median 95 % half-width / realised, prediction:",
      round(100 * tapply(hq$estimate * sinh(hp) / hq$realised, hq$multiple, stats::median, na.rm = TRUE), 1), "\n")
  fam <- sapply(c("confidence 0.95", "prediction 0.95"), function(col) {
    x <- tapply(hq[[col]], list(hq$family, hq$multiple), mean, na.rm = TRUE)
    cbind(mean = rowMeans(x, na.rm = TRUE), worst = apply(x, 1, min, na.rm = TRUE))
  }, simplify = FALSE)
  out <- round(100 * cbind(fam[[1]], fam[[2]]), 1)
  colnames(out) <- c("confidence all", "confidence worst m", "prediction all", "prediction worst m")
  cat("held-out 95 % coverage per family (mean over the multiples, worst multiple):\n")
  print(out[order(out[, 1]), ])
}

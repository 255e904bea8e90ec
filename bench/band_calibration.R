# Chooses the band's constants on band_parts.R's table: the weight of the
# observed count's noise, the scale of the extrapolation's spread and its
# growth in log m, the degrees of freedom of its Student quantile, and the
# weights of the components' reach above and below the estimate. The band
# is emulated from the table's parts on its 47 multiples (the core's band
# takes its running maxima on a finer grid), so the table's figures are a
# guide; accuracy.R measures the core's own band.
#
#   Rscript bench/band_calibration.R DIR/parts.csv            # all families' tuning draws
#   Rscript bench/band_calibration.R DIR/parts.csv --lofo     # and each family held out
#
# The loss is the squared distance of the pooled coverage of both
# intervals from each level (50, 80, 95 %) at each multiple, in units of
# the target's half-range (5, 4, 2 points), plus the 95 % shortfall of
# every family below 88 %, plus a small price on the median log
# half-width, so that of two equally calibrated bands the narrower wins,
# and a dearer one on each multiple's median 95 % half-width beyond its
# target (5.5 / 15 / 28 / 40 / 60 / 80 % of the truth). The constants are
# the core's (src/estimator/distinct_estimator.cpp): observed =
# SPREAD_OBSERVED, extension = SPREAD_EXTENSION, resamples, candidates,
# unanswered = SPREAD_RESAMPLES, _CANDIDATES, _UNANSWERED, growth =
# SPREAD_GROWTH, dof = BAND_DEGREES_OF_FREEDOM, reach_up / reach_down =
# REACH_ABOVE / REACH_BELOW; the core holds them rounded to two or three
# digits. With --detail, the medians of the parts per family at 2x and
# 100x.

args <- commandArgs(TRUE)
parts <- utils::read.csv(args[1], stringsAsFactors = FALSE)
lofo <- "--lofo" %in% args
detail <- "--detail" %in% args

LEVELS <- c(0.95, 0.80, 0.50)
TOLERANCE <- c(0.02, 0.04, 0.05)
MULTIPLES <- c(2, 5, 10, 20, 50, 100)
FAMILY_FLOOR <- 0.88
WIDTH_TARGET <- c(0.055, 0.15, 0.28, 0.40, 0.60, 0.80)
WIDTH_PRICE <- 0.5

# Per sample, the parts in order of the multiple.
prepare <- function(p) {
  p <- p[order(p$sample, p$multiple), ]
  E <- p$estimate
  up <- pmax(p$resampled, p$model, na.rm = TRUE)
  down <- pmin(p$resampled, p$model, na.rm = TRUE)
  p$reach_up <- ifelse(is.finite(up) & up > E, log(up / E), 0)
  p$reach_down <- ifelse(is.finite(down) & down > 0 & down < E, log(E / down), 0)
  p$extension_noise <- ifelse(p$multiple > 1, sqrt(pmax(0, p$extension)) / E, 0)
  for (v in c("resamples", "candidates", "unanswered")) p[[v]][p$multiple <= 1] <- 0
  p$reach_up[p$multiple <= 1] <- 0
  p$reach_down[p$multiple <= 1] <- 0
  p
}

# The raw ends of both intervals at one level, then their running maxima
# within each sample.
band <- function(p, k, level) {
  z <- stats::qnorm((1 + level) / 2)
  t <- stats::qt((1 + level) / 2, k[["dof"]])
  E <- p$estimate
  x <- sqrt((k[["resamples"]] * p$resamples)^2 + (k[["candidates"]] * p$candidates)^2 +
              (k[["unanswered"]] * p$unanswered)^2) * (1 + k[["growth"]] * log(p$multiple))
  sym <- (t * x)^2
  # The noise and the reach on the normal quantile, the spread on Student's.
  side <- function(noise, reach, w) sqrt((z * noise)^2 + sym + (z * w * reach)^2)
  up <- side(k[["observed"]] * p$observed, p$reach_up, k[["reach_up"]])
  down <- side(k[["observed"]] * p$observed, p$reach_down, k[["reach_down"]])
  pup <- side(k[["extension"]] * p$extension_noise, p$reach_up, k[["reach_up"]])
  pdown <- side(k[["extension"]] * p$extension_noise, p$reach_down, k[["reach_down"]])
  run <- function(v) stats::ave(v, p$sample, FUN = cummax)
  list(lower = run(E * exp(-down)), upper = run(E * exp(up)),
       plower = run(pmax(p$S, E * exp(-pdown))), pupper = run(pmin(E * exp(pup), p$S + (p$multiple - 1) * p$n)))
}

# Coverage of both intervals per level and multiple, pooled, and the 95 %
# coverage per family.
coverage <- function(p, k) {
  at <- p$multiple %in% MULTIPLES & is.finite(p$truth)
  out <- list()
  for (l in seq_along(LEVELS)) {
    b <- band(p, k, LEVELS[l])
    conf <- (p$truth >= b$lower & p$truth <= b$upper)[at]
    pred <- (p$realised >= b$plower & p$realised <= b$pupper)[at]
    out[[l]] <- list(conf = tapply(conf, p$multiple[at], mean, na.rm = TRUE), pred = tapply(pred, p$multiple[at], mean, na.rm = TRUE),
                     conf_family = tapply(conf, p$family[at], mean, na.rm = TRUE),
                     pred_family = tapply(pred, p$family[at], mean, na.rm = TRUE),
                     half = tapply(((b$upper - b$lower) / 2 / p$truth)[at], p$multiple[at], stats::median, na.rm = TRUE))
  }
  out
}

loss <- function(p, k) {
  if (k[["dof"]] < 1.5 || min(k) < 0 || k[["observed"]] < 0 || k[["reach_up"]] < 0 || k[["reach_down"]] < 0) return(1e9)
  cv <- coverage(p, k)
  s <- 0
  for (l in seq_along(LEVELS)) {
    s <- s + sum(((c(cv[[l]]$conf, cv[[l]]$pred) - LEVELS[l]) / TOLERANCE[l])^2)
  }
  s <- s + sum((pmax(0, FAMILY_FLOOR - c(cv[[1]]$conf_family, cv[[1]]$pred_family)) / TOLERANCE[1])^2)
  s + WIDTH_PRICE * sum(log(cv[[1]]$half)) + sum((pmax(0, log(cv[[1]]$half / WIDTH_TARGET)) / 0.2)^2)
}

# The search starts near the optimum of earlier searches from the band
# before the reach (TODAY); two passes of Nelder and Mead's simplex.
START <- c(observed = 1.0, extension = 1.5, resamples = 0.16, candidates = 0.32, unanswered = 0.10, growth = 0.02,
           dof = 3.8, reach_up = 0.45, reach_down = 0.12)
TODAY <- c(observed = 1.54, extension = 1.54, resamples = 0.31, candidates = 0.31, unanswered = 0.10, growth = 0,
           dof = 3.8, reach_up = 0, reach_down = 0)

choose <- function(p) {
  fit <- stats::optim(START, function(v) loss(p, v), control = list(maxit = 600, reltol = 1e-7))
  fit <- stats::optim(fit$par, function(v) loss(p, v), control = list(maxit = 600, reltol = 1e-7))
  fit$par
}

report <- function(p, k, title) {
  cv <- coverage(p, k)
  cat(title, "\n")
  for (l in seq_along(LEVELS)) {
    cat(sprintf("  %2.0f %%  confidence %s   prediction %s\n", 100 * LEVELS[l],
                paste(sprintf("%5.1f", 100 * cv[[l]]$conf), collapse = ""),
                paste(sprintf("%5.1f", 100 * cv[[l]]$pred), collapse = "")))
  }
  cat(sprintf("  95 %% half-width %s\n", paste(sprintf("%5.1f", 100 * cv[[1]]$half), collapse = "")))
  lowest <- sort(pmin(cv[[1]]$conf_family, cv[[1]]$pred_family[names(cv[[1]]$conf_family)], na.rm = TRUE))[1:3]
  cat("  lowest 95 % family coverage:", paste(sprintf("%s %.1f", names(lowest), 100 * lowest), collapse = "; "), "\n")
}

p <- prepare(parts)
tune <- p[p$split == "tune", ]
held <- p[p$split == "heldout", ]
report(held, TODAY, "today's constants, held-out draws:")
k <- choose(tune)
print(round(k, 3))
report(held, k, "constants chosen on every family's tuning draws, held-out draws:")
if (lofo) {
  # Each family's held-out draws under the constants chosen on the other
  # families' tuning draws; pooled, each family under its own.
  families <- sort(unique(p$family))
  chosen <- parallel::mclapply(families, function(f) choose(tune[tune$family != f, ]), mc.cores = 8L)
  names(chosen) <- families
  for (f in families) cat(sprintf("%-36s %s\n", f, paste(sprintf("%s %.3f", names(chosen[[f]]), chosen[[f]]), collapse = ", ")))
  pooled <- NULL
  for (f in families) {
    h <- held[held$family == f, ]
    b <- lapply(LEVELS, function(l) band(h, chosen[[f]], l))
    for (l in seq_along(LEVELS)) {
      h[[paste0("c", l)]] <- h$truth >= b[[l]]$lower & h$truth <= b[[l]]$upper
      h[[paste0("p", l)]] <- h$realised >= b[[l]]$plower & h$realised <= b[[l]]$pupper
    }
    h$half <- (b[[1]]$upper - b[[1]]$lower) / 2 / h$truth
    pooled <- rbind(pooled, h[h$multiple %in% MULTIPLES & is.finite(h$truth), ])
  }
  cat("held out by family (leave-one-family-out), pooled:\n")
  for (l in seq_along(LEVELS)) {
    cat(sprintf("  %2.0f %%  confidence %s   prediction %s\n", 100 * LEVELS[l],
                paste(sprintf("%5.1f", 100 * tapply(pooled[[paste0("c", l)]], pooled$multiple, mean, na.rm = TRUE)), collapse = ""),
                paste(sprintf("%5.1f", 100 * tapply(pooled[[paste0("p", l)]], pooled$multiple, mean, na.rm = TRUE)), collapse = "")))
  }
  cat(sprintf("  95 %% half-width %s\n", paste(sprintf("%5.1f", 100 * tapply(pooled$half, pooled$multiple, stats::median, na.rm = TRUE)), collapse = "")))
  fam <- aggregate(cbind(confidence = c1, prediction = p1) ~ family, data = pooled, FUN = function(v) round(100 * mean(v, na.rm = TRUE), 1), na.action = stats::na.pass)
  cat("95 % coverage per family, held out:\n")
  print(fam[order(pmin(fam$confidence, fam$prediction)), ], row.names = FALSE)
}
if (detail) {
  for (mm in c(2, 100)) {
    q <- held
    b <- band(q, k, 0.95)
    at <- q$multiple == mm & is.finite(q$truth)
    d <- data.frame(family = q$family[at], cov = (q$truth >= b$lower & q$truth <= b$upper)[at],
                    err = abs(log(q$truth / q$estimate))[at], h = (log(b$upper / b$lower) / 2)[at],
                    obs = q$observed[at], ru = q$reach_up[at], rd = q$reach_down[at])
    cat("multiple", mm, "\n")
    print(aggregate(. ~ family, data = d, FUN = function(v) round(stats::median(v), 3)))
  }
}

# The main job: fit the bundled butterfly counts with the package's default
# (the single fit checked against 200 bootstrap resamples drawn from a seed
# derived from the data), print the expected number of distinct species at
# 2 to 100 times the observed sample with its band, and draw the curve into
# out/butterflies.png.
library(lumaris)

fit <- lumaris_fit(butterflies, progress = FALSE)
source_of <- switch(fit$status,
  fitted = , fallback = sprintf("approximant of degree %d on diagonal %d", fit$used$degree,
                                fit$used$diagonal),
  bootstrap = "median of the bootstrap resamples",
  model = "Pitman-Yor model",
  paste("status", fit$status))
cat(sprintf("Malayan butterflies: %d species among %d specimens; %s.\n",
            fit$distinct, fit$sample_size, source_of))
if (length(fit$flags)) cat("Flags:", paste(fit$flags, collapse = ", "), "\n")
cat(sprintf("The curve was checked up to %d times the observed sample; %.0f%% of %d bootstrap resamples (seed %d) gave an estimate.\n",
            fit$horizon, 100 * fit$bootstrap$share, fit$bootstrap$B, fit$bootstrap$seed))
cat("\nPredicted distinct species (95% band):\n")
pred <- predict(fit, multiples = c(2, 5, 10, 20, 50, 100), interval = "confidence")
pred[c("estimate", "lower", "upper")] <- round(pred[c("estimate", "lower", "upper")], 1)
print(pred, row.names = FALSE)

out_dir <- file.path(getwd(), "out")
dir.create(out_dir, showWarnings = FALSE)
png_path <- file.path(out_dir, "butterflies.png")
grDevices::png(png_path, width = 900, height = 600, res = 110)
plot(fit, main = "Malayan butterflies (Fisher, Corbet & Williams 1943)",
     ylab = "Expected distinct species", xlab = "Specimens caught")
invisible(grDevices::dev.off())
cat("\nPlot written to", normalizePath(png_path), "\n")

# The main job: fit the bundled butterfly counts with the package's default
# estimator (the median curve of 100 fixed resamples, each fitted by the
# continued-fraction search, combined with a Pitman-Yor model where the tail
# is heavy; its band from 200 resamples drawn from a seed derived from the
# data), print the expected number of distinct species at 2 to 100 times the
# observed sample with its band, and draw the curve into out/butterflies.png.
library(lumaris)

fit <- lumaris_fit(butterflies)
print(fit)
cat("\nIts components (the resampled fits' median, the model, the model's share):\n")
print(tidy(fit, multiples = c(2, 5, 10, 20, 50, 100))[c("multiple", "estimate", "resampled",
                                                         "model", "model_share")],
      row.names = FALSE)

out_dir <- file.path(getwd(), "out")
dir.create(out_dir, showWarnings = FALSE)
png_path <- file.path(out_dir, "butterflies.png")
grDevices::png(png_path, width = 900, height = 600, res = 110)
plot(fit, main = "Malayan butterflies (Fisher, Corbet & Williams 1943)",
     ylab = "Expected distinct species", xlab = "Specimens caught")
invisible(grDevices::dev.off())
cat("\nPlot written to", normalizePath(png_path), "\n")

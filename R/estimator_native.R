# The core's one typed result, lumaris::Estimate (src/estimator/estimate.h),
# through .Call (src/r_bindings/): one native round trip per fit returns an
# external pointer to the heap Estimate, its serialized state (kept only for
# saveRDS()), its description by name, the ladder and the sample's own
# approximant. Every number R shows comes from these calls; R reads input,
# checks its types, prints and plots.

# The core's defaults and limits by name (estimate.h: defaults::, limits::),
# read once per session.
core_constants <- local({
  cache <- NULL
  function() {
    if (is.null(cache)) cache <<- .Call(C_lumaris_r_constants)
    cache
  }
})

core_constant <- function(name) core_constants()[[name]]

# Called by the bindings' barrier (src/r_bindings/r_barrier.cpp) once every
# C++ object of the call is gone: the core's refusal as a classed condition
# (lumaris_error_type, _value, _memory, _interrupted, _native), naming the
# argument.
native_abort <- function(message, kind, argument) {
  lumaris_abort(message, paste0("lumaris_error_", kind), argument, call = sys.call(-1L))
}

histogram_j <- function(histogram) as.double(histogram$j)
histogram_n <- function(histogram) as.double(histogram$n)

# The fit of `histogram` with `settings` (a named list of lumaris::Settings'
# fields; absent fields take the core's defaults).
estimator_fit <- function(histogram, settings) {
  .Call(C_lumaris_r_fit, histogram_j(histogram), histogram_n(histogram), settings)
}

# A saved state read back for `histogram` (the core refuses another
# sample's state): the same list as estimator_fit().
estimator_restore <- function(state, histogram) {
  .Call(C_lumaris_r_restore, as.double(state), histogram_j(histogram), histogram_n(histogram))
}

# The core's answers of `fit` at `at` (multiples or sizes), for `levels`,
# with `interval` "none", "confidence" or "prediction", for the diversity
# of `order` 0 (the distinct count), 1 or 2: columns multiple,
# size, estimate, coverage, resampled, model, model_weight, and matrices
# lower, upper (one column per level) and spread.
estimator_predict <- function(fit, at, scale = "multiples", levels = double(0),
                              interval = "none", order = 0L) {
  .Call(C_lumaris_r_predict, fit$pointer, fit$state, fit$histogram$j, fit$histogram$n,
        as.double(at), scale, as.double(levels), interval, as.integer(order))
}

# The asymptotes of `orders` at `level`: columns order, estimator,
# estimate, lower, upper.
estimator_asymptote <- function(fit, orders, level) {
  .Call(C_lumaris_r_asymptote, fit$pointer, fit$state, fit$histogram$j, fit$histogram$n,
        as.double(orders), as.double(level))
}

estimator_chao1 <- function(fit, level) {
  as.list(.Call(C_lumaris_r_chao1, fit$pointer, fit$state, fit$histogram$j, fit$histogram$n,
                as.double(level)))
}

# The smallest size whose coverage reaches each target, NA where none does.
estimator_size_at_coverage <- function(fit, targets) {
  .Call(C_lumaris_r_size_at_coverage, fit$pointer, fit$state, fit$histogram$j,
        fit$histogram$n, as.double(targets))
}

# Exact rarefaction of a bare histogram at sizes 0 .. n: the distinct count
# or the coverage.
rarefied <- function(histogram, sizes, what = c("distinct", "coverage")) {
  .Call(C_lumaris_r_rarefied, histogram_j(histogram), histogram_n(histogram),
        as.double(sizes), match.arg(what))
}

# The band's key the core derives from the data (a decimal string: keys
# have 64 bits).
data_seed <- function(histogram) {
  .Call(C_lumaris_r_data_seed, histogram_j(histogram), histogram_n(histogram))
}

# The keys of samples `positions` (0-based) of a batch seeded with `seed`.
spawn_seed <- function(seed, positions) {
  .Call(C_lumaris_r_spawn_seed, seed, as.double(positions))
}

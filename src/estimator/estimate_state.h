// estimate_state.h: a fitted estimate as one array of doubles, the fit part
// of lumaris::Estimate's saved state (estimate_serialization.cpp). Every
// integer it holds is exact in a double.
//
// Layout, version 1: a header of STATE_HEADER values (version, distinct,
// sample size, observed variance, status, diagonal, largest degree,
// fallback, odd degrees, search method, resamples, seed low and high 32
// bits, the model fit's status, sigma, theta, theta's excess over its
// least value, number of items, log-likelihood and the three entries of its
// covariance, ladder length L), then L pairs
// (diagonal, largest degree), then the fits: the single fit, the L
// candidates, the count and fits of the design resamples, the count and
// fits of the band's resamples. A fit is (kind, step, diagonal, degree,
// fraction count c, c fraction coefficients, |diagonal| offsets, series
// count q, q power-series coefficients); q is 0 but for the single fit.
// A fit whose combination's constants are not the defaults ends with one
// more section: TUNING_TAG, then the TUNING_VALUES values (tail weight,
// sigma low, sigma span, full multiple, share full, fit weight, fit scale,
// fit sigma low, fit sigma span, smooth growth 0 or 1, the model's deviance); a fit of the defaults has
// none, so its state is what it always was.
#ifndef LUMARIS_ESTIMATE_STATE_H
#define LUMARIS_ESTIMATE_STATE_H

#include <cstddef>
#include <vector>

#include "distinct_estimator.h"

constexpr double STATE_VERSION = 1;
constexpr std::size_t STATE_HEADER = 25;
constexpr double TUNING_TAG = 1;
constexpr std::size_t TUNING_VALUES = 11;

std::vector<double> encode_state(const DistinctEstimate &fit);

// Throws std::invalid_argument for an array that is not a whole state of
// this version.
DistinctEstimate decode_state(const double *state, std::size_t size);

#endif  // LUMARIS_ESTIMATE_STATE_H

// sample_statistics.h: the order statistics and moments the estimator reads
// from its resamples, each defined once.
#ifndef LUMARIS_SAMPLE_STATISTICS_H
#define LUMARIS_SAMPLE_STATISTICS_H

#include <vector>

// The median (the mean of the two middle values for an even count); NaN
// for none. Takes a copy: the order of the caller's values is kept.
double median_of(std::vector<double> values);

// The quantile at p by linear interpolation between order statistics
// (x_(h) with h = (count - 1) p, 0-based: R's default type 7).
double quantile_of(std::vector<double> values, double p);

// The standard deviation with the n - 1 denominator; 0 for fewer than two.
double standard_deviation_of(const std::vector<double> &values);

// The standard normal quantile at p in (0, 1), from Boost.Math; NaN
// outside (0, 1).
double normal_quantile(double p);

// The quantile of Student's t law with `df` degrees of freedom at p in
// (0, 1), from Boost.Math; NaN outside (0, 1).
double student_t_quantile(double p, double df);

#endif  // LUMARIS_SAMPLE_STATISTICS_H

// estimator_cases.h: the estimator's benchmarks (the Pitman-Yor fit at
// 10^3, 10^4 and 10^5 count classes, and whole default estimates with and
// without the band), each against an earlier revision's library when one
// is given, after checking that both give the same bits.
#ifndef LUMARIS_BENCH_ESTIMATOR_CASES_H
#define LUMARIS_BENCH_ESTIMATOR_CASES_H

#include <string>
#include <vector>

#include "bench_comparison.h"

// `before`: the path of an earlier revision's shared library, or empty.
std::vector<Comparison> estimator_comparisons(const std::string &before);

#endif  // LUMARIS_BENCH_ESTIMATOR_CASES_H

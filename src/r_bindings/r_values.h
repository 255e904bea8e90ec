// r_values.h: R values read into the core's types and the core's answers
// written as R values. Every R allocation goes through cpp11, which turns
// R's long jump into a C++ exception for the barrier (r_barrier.h).
#ifndef LUMARIS_R_VALUES_H
#define LUMARIS_R_VALUES_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "cpp11/R.hpp"
#include "../estimator/estimate.h"

// The histogram's classes j and counts n (double vectors of one length).
CountHistogram histogram_of(SEXP j, SEXP n);

// A double vector's values; `argument` names it in the error.
std::vector<double> doubles_of(SEXP x, const char *argument);

// A 64-bit key written as a string of decimal digits (R has no 64-bit
// integer); refused with an error naming `argument`.
std::uint64_t key_of(SEXP x, const char *argument);
SEXP key_value(std::uint64_t key);

// The settings of lumaris_fit() from its named list (NULL: the default).
lumaris::Settings settings_of(SEXP list);

SEXP double_vector(const std::vector<double> &values);
SEXP named_doubles(const std::vector<std::pair<std::string, double>> &values);

#endif  // LUMARIS_R_VALUES_H

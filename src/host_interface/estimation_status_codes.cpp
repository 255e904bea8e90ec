// estimation_status_codes.cpp: the values of the estimation status codes
// (estimation_status.h), for a host that keeps its own copy of them (the R
// wrappers do, R/native.R) to check that copy against the library's.
#include "../common/strict_fp.h"

#include "estimation_status.h"

void estimation_status_codes(int *codes, int *count) noexcept {
  static const int all[] = {ESTIMATION_FOUND, ESTIMATION_NOT_FOUND, ESTIMATION_OUT_OF_MEMORY,
                            ESTIMATION_CANCELLED, ESTIMATION_FAILED};
  const int n = static_cast<int>(sizeof all / sizeof all[0]);
  for (int i = 0; i < n && i < *count; ++i) codes[i] = all[i];
  *count = n;
}

// histogram_bindings.cpp: what the core answers from a bare histogram or
// from keys alone, for R through .Call: the exact rarefaction and its
// coverage, the band's key from the data, a batch sample's key, and the
// core's defaults and limits.
#include "../common/strict_fp.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "cpp11/strings.hpp"
#include "r_barrier.h"
#include "r_values.h"

extern "C" SEXP lumaris_r_rarefied(SEXP j, SEXP n, SEXP sizes, SEXP what) {
  return call_guarded([&]() -> SEXP {
    const CountHistogram h = histogram_of(j, n);
    lumaris::validate_histogram(h);
    const std::vector<double> at = doubles_of(sizes, "sizes");
    const bool coverage = TYPEOF(what) == STRSXP && XLENGTH(what) == 1 &&
                          std::strcmp(CHAR(STRING_ELT(what, 0)), "coverage") == 0;
    return double_vector(coverage ? lumaris::rarefied_coverage(h, at)
                                  : lumaris::rarefied_distinct(h, at));
  });
}

extern "C" SEXP lumaris_r_data_seed(SEXP j, SEXP n) {
  return call_guarded([&]() -> SEXP {
    const CountHistogram h = histogram_of(j, n);
    lumaris::validate_histogram(h);
    return key_value(lumaris::data_seed(h));
  });
}

// One key per position (whole numbers from 0, held in doubles).
extern "C" SEXP lumaris_r_spawn_seed(SEXP batch_seed, SEXP positions) {
  return call_guarded([&]() -> SEXP {
    const std::uint64_t seed = key_of(batch_seed, "seed");
    const std::vector<double> at = doubles_of(positions, "position");
    cpp11::writable::strings out(static_cast<R_xlen_t>(at.size()));
    for (std::size_t k = 0; k < at.size(); ++k) {
      if (!(at[k] >= 0 && at[k] <= lumaris::limits::max_count) || at[k] != std::floor(at[k])) {
        throw lumaris::ArgumentError("position", "value", "must be whole numbers from 0.");
      }
      out[static_cast<R_xlen_t>(k)] = std::to_string(static_cast<unsigned long long>(
          lumaris::spawn_seed(seed, static_cast<std::uint64_t>(at[k]))));
    }
    return out;
  });
}

extern "C" SEXP lumaris_r_constants() {
  return call_guarded([&]() -> SEXP { return named_doubles(lumaris::constants()); });
}

// r_values.cpp: the R values of the bindings (r_values.h).
#include "../common/strict_fp.h"

#include "r_values.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "cpp11/doubles.hpp"
#include "cpp11/protect.hpp"
#include "cpp11/strings.hpp"

using lumaris::ArgumentError;

// Checks R values and copies them into C++ types, and builds R vectors from the core's numbers.
// Readers test the R type and length before touching the contents, and throw ArgumentError with
// the argument's name, which call_guarded() passes on to R. settings_of() draws on the small list
// readers, where an absent element leaves a default in place, and on key_of() for the seed. Double
// vectors are read without coercion, so an integer vector is refused. Writers return bare SEXPs
// that the caller must protect before allocating again.
std::vector<double> doubles_of(SEXP x, const char *argument) {
  if (TYPEOF(x) != REALSXP) throw ArgumentError(argument, "type", "must be a double vector.");
  const double *p = REAL(x);
  return std::vector<double>(p, p + XLENGTH(x));
}

// Both vectors report errors under "x". Only their types and equal length are checked here, so two
// empty vectors pass; callers needing a valid histogram must have its contents checked separately.
CountHistogram histogram_of(SEXP j, SEXP n) {
  CountHistogram h;
  h.j = doubles_of(j, "x");
  h.n = doubles_of(n, "x");
  if (h.j.size() != h.n.size()) {
    throw ArgumentError("x", "value", "needs as many counts as classes.");
  }
  return h;
}

std::uint64_t key_of(SEXP x, const char *argument) {
  // NA is refused by comparing with NA_STRING, since CHAR() would give the ordinary text "NA".
  if (TYPEOF(x) != STRSXP || XLENGTH(x) != 1 || STRING_ELT(x, 0) == NA_STRING) {
    throw ArgumentError(argument, "type", "must be one whole number.");
  }
  const char *text = CHAR(STRING_ELT(x, 0));
  const std::size_t length = std::strlen(text);
  // The largest key, 18446744073709551615, has 20 digits, so longer text is refused, leading zeros
  // included. The digits test matters because strtoull() by itself accepts spaces and signs, and
  // would wrap "-1" round to the largest key.
  if (length == 0 || length > 20 || std::strspn(text, "0123456789") != length) {
    throw ArgumentError(argument, "value", "must be a whole number from 0 to 2^64 - 1.");
  }
  // strtoull() sets errno only on failure, so an old ERANGE must be cleared first. Overflow is
  // still possible within 20 digits: 99999999999999999999 passes the length test and is caught
  // here.
  errno = 0;
  const unsigned long long key = std::strtoull(text, nullptr, 10);
  if (errno == ERANGE) {
    throw ArgumentError(argument, "value", "must be a whole number from 0 to 2^64 - 1.");
  }
  return static_cast<std::uint64_t>(key);
}

// Writes the decimal form that key_of() reads, so a key survives the trip through R with all 64
// bits.
SEXP key_value(std::uint64_t key) {
  return cpp11::as_sexp(std::to_string(static_cast<unsigned long long>(key)));
}

namespace {

// The first element with the name wins. An absent element and one stored as NULL both give
// R_NilValue, so callers treat them alike.
SEXP element(SEXP list, const char *name) {
  SEXP names = Rf_getAttrib(list, R_NamesSymbol);
  for (R_xlen_t k = 0; k < XLENGTH(list); ++k) {
    if (std::strcmp(CHAR(STRING_ELT(names, k)), name) == 0) return VECTOR_ELT(list, k);
  }
  return R_NilValue;
}

// Accepts an integer or a double but not a logical. Infinite values pass, so a caller that needs a
// bound must test it.
double number(SEXP list, const char *name, double otherwise) {
  SEXP x = element(list, name);
  if (x == R_NilValue) return otherwise;
  if ((TYPEOF(x) != REALSXP && TYPEOF(x) != INTSXP) || XLENGTH(x) != 1) {
    throw ArgumentError(name, "type", "must be one number.");
  }
  const double v = Rf_asReal(x);
  // Only NaN differs from itself. R's real NA is a NaN, and Rf_asReal() maps integer NA to it, so
  // this one test covers them all.
  if (v != v) throw ArgumentError(name, "value", "must not be NA.");
  return v;
}

bool flag(SEXP list, const char *name, bool otherwise) {
  SEXP x = element(list, name);
  if (x == R_NilValue) return otherwise;
  // An R logical has a third state, NA, which would otherwise read as true because it is a nonzero
  // int.
  if (TYPEOF(x) != LGLSXP || XLENGTH(x) != 1 || LOGICAL(x)[0] == NA_LOGICAL) {
    throw ArgumentError(name, "type", "must be TRUE or FALSE.");
  }
  return LOGICAL(x)[0] != 0;
}

// A whole number within [low, high] held in a double.
double whole(SEXP list, const char *name, double otherwise, double low, double high) {
  const double v = number(list, name, otherwise);
  // The range test runs first, so the cast sees only values within the caller's bounds, which must
  // fit a long long. 2.5 casts to 2 and is refused. The default goes through the same test, so it
  // must lie in range as well.
  if (!(v >= low && v <= high) || v != static_cast<double>(static_cast<long long>(v))) {
    throw ArgumentError(name, "value", "must be a whole number in range.");
  }
  return v;
}

// The combination's constants (an internal option of benchmarks): a named
// list of numbers, each absent one at its default.
CombinationTuning tuning_of(SEXP list) {
  if (TYPEOF(list) != VECSXP) throw ArgumentError("tuning", "type", "must be a list.");
  // Must list the same names as the reads below: a constant missing here is refused even if it is
  // read there.
  const char *known[] = {"tail_weight", "tail_sigma_low", "tail_sigma_span", "tail_full_multiple",
                         "share_full", "fit_weight", "fit_scale", "fit_sigma_low",
                         "fit_sigma_span", "smooth_growth"};
  SEXP names = Rf_getAttrib(list, R_NamesSymbol);
  for (R_xlen_t k = 0; k < XLENGTH(list); ++k) {
    bool found = false;
    for (const char *name : known) {
      // A list without names never matches, so it is refused unless it is empty; an empty list
      // gives all defaults. Refusing unknown names keeps a misspelt constant from silently leaving
      // its default in force.
      found = found || (names != R_NilValue && std::strcmp(CHAR(STRING_ELT(names, k)), name) == 0);
    }
    if (!found) throw ArgumentError("tuning", "value", "holds an unknown constant.");
  }
  CombinationTuning t;
  t.tail_weight = number(list, "tail_weight", t.tail_weight);
  t.tail_sigma_low = number(list, "tail_sigma_low", t.tail_sigma_low);
  t.tail_sigma_span = number(list, "tail_sigma_span", t.tail_sigma_span);
  t.tail_full_multiple = number(list, "tail_full_multiple", t.tail_full_multiple);
  t.share_full = number(list, "share_full", t.share_full);
  t.fit_weight = number(list, "fit_weight", t.fit_weight);
  t.fit_scale = number(list, "fit_scale", t.fit_scale);
  t.fit_sigma_low = number(list, "fit_sigma_low", t.fit_sigma_low);
  t.fit_sigma_span = number(list, "fit_sigma_span", t.fit_sigma_span);
  t.smooth_growth = flag(list, "smooth_growth", t.smooth_growth);
  return t;
}

}  // namespace

lumaris::Settings settings_of(SEXP list) {
  if (TYPEOF(list) != VECSXP) throw ArgumentError("settings", "type", "must be a list.");
  lumaris::Settings s;
  // The bounds keep the cast to a 32-bit int in range. They stop one short of the lowest int, the
  // value R reserves for an integer NA.
  s.diagonal = static_cast<int>(whole(list, "diagonal", s.diagonal, -2147483647.0, 2147483647.0));
  // An absent max_degree becomes 0, whatever value Settings starts with.
  s.max_degree = static_cast<unsigned long long>(
      whole(list, "max_degree", 0, 0, lumaris::limits::max_count));
  SEXP method = element(list, "method");
  if (method != R_NilValue) {
    if (TYPEOF(method) != STRSXP || XLENGTH(method) != 1) {
      throw ArgumentError("method", "type", "must be \"histogram\" or \"powerseries\".");
    }
    const char *m = CHAR(STRING_ELT(method, 0));
    if (std::strcmp(m, "powerseries") == 0) {
      s.method = SearchMethod::powerseries;
    } else if (std::strcmp(m, "histogram") == 0) {
      s.method = SearchMethod::histogram;
    } else {
      throw ArgumentError("method", "value", "must be \"histogram\" or \"powerseries\".");
    }
  }
  s.fallback = flag(list, "fallback", s.fallback);
  s.odd_degrees = flag(list, "odd_degrees", s.odd_degrees);
  // Negative whole numbers pass this check too, down to -max_count.
  s.bootstrap = static_cast<long long>(
      whole(list, "bootstrap", static_cast<double>(s.bootstrap), -lumaris::limits::max_count,
            lumaris::limits::max_count));
  SEXP seed = element(list, "seed");
  if (seed != R_NilValue) {
    // Presence needs its own flag because 0 is a valid key and cannot stand for "no seed given".
    s.has_seed = true;
    s.seed = key_of(seed, "seed");
  }
  // These two need only be single numbers that are not NA; no range is applied here.
  s.level = number(list, "level", s.level);
  s.max_bytes = number(list, "max_bytes", s.max_bytes);
  SEXP tuning = element(list, "tuning");
  if (tuning != R_NilValue) s.tuning = tuning_of(tuning);
  // The data kind and, for incidence data, the units T (the core checks
  // them against the histogram).
  SEXP data = element(list, "data");
  if (data != R_NilValue) {
    if (TYPEOF(data) != STRSXP || XLENGTH(data) != 1) {
      throw ArgumentError("data", "type", "must be \"abundance\" or \"incidence\".");
    }
    const char *d = CHAR(STRING_ELT(data, 0));
    if (std::strcmp(d, "incidence") == 0) {
      s.data = lumaris::DataKind::incidence;
    } else if (std::strcmp(d, "abundance") == 0) {
      s.data = lumaris::DataKind::abundance;
    } else {
      throw ArgumentError("data", "value", "must be \"abundance\" or \"incidence\".");
    }
  }
  s.units = number(list, "units", s.units);
  return s;
}

// The values are copied, so the R vector does not depend on the life of `values`; an empty one
// gives a vector of length 0.
SEXP double_vector(const std::vector<double> &values) {
  cpp11::writable::doubles out(static_cast<R_xlen_t>(values.size()));
  double *p = REAL(out);
  for (std::size_t k = 0; k < values.size(); ++k) p[k] = values[k];
  return out;
}

// Names and numbers are filled at the same index, so the R vector keeps the order of the pairs,
// and repeated names stay as they are.
SEXP named_doubles(const std::vector<std::pair<std::string, double>> &values) {
  cpp11::writable::doubles out(static_cast<R_xlen_t>(values.size()));
  cpp11::writable::strings names(static_cast<R_xlen_t>(values.size()));
  for (std::size_t k = 0; k < values.size(); ++k) {
    REAL(out)[k] = values[k].second;
    names[static_cast<R_xlen_t>(k)] = values[k].first;
  }
  out.names() = names;
  return out;
}

// estimate_bindings.cpp: lumaris::Estimate for R through .Call. A fit is one
// native round trip that returns everything R keeps: an external pointer to
// the heap Estimate (freed by its finalizer), the serialized state (for
// saveRDS only), the description by name, the ladder and the sample's own
// approximant. A fit read back from a file has a nil pointer: the first call
// that needs it rebuilds the Estimate from the state and the histogram (the
// core refuses another sample's state) and sets the pointer in place, so
// every copy of the fit shares the rebuilt one.
#include "../common/strict_fp.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "cpp11/doubles.hpp"
#include "cpp11/integers.hpp"
#include "cpp11/list.hpp"
#include "cpp11/logicals.hpp"
#include "cpp11/protect.hpp"
#include "cpp11/strings.hpp"
#include "r_barrier.h"
#include "r_values.h"

using lumaris::ArgumentError;
using lumaris::Estimate;
using namespace cpp11::literals;

namespace {

// Turns the R arguments of the .Call entry points into calls on an Estimate, and its answers into
// R lists. A fit creates an external pointer, gives it the Estimate, then reads the values for R
// through a reference; the later queries start at estimate_of(), which yields the live object or
// rebuilds it. Once adopt() has run the pointer is the sole owner, so it must stay protected while
// such a reference is in use. The tag, an interned symbol that can be compared by address, marks
// the pointers made here. Bodies run inside call_guarded(), so helpers report a bad argument by
// throwing ArgumentError.
SEXP estimate_tag() { return Rf_install("lumaris_estimate"); }

// Runs from R's garbage collector or at exit. The address may still be nil, when the finalizer was
// registered but no Estimate was set; deleting null does nothing. Clearing the address afterwards
// keeps a later look at the pointer from finding freed memory.
void finalize_estimate(SEXP pointer) {
  delete static_cast<Estimate *>(R_ExternalPtrAddr(pointer));
  R_ClearExternalPtr(pointer);
}

// Hands `estimate` to `pointer`: the finalizer first (it may allocate, and
// a long jump then still finds the estimate owned), then the address.
void adopt(SEXP pointer, std::unique_ptr<Estimate> estimate) {
  // The safe wrapper turns an R jump into a C++ exception, so unwinding destroys the unique_ptr
  // and frees the Estimate. TRUE asks R to run the finalizer at the end of the session too. If
  // registration fails the address stays nil, and a later call can try the rebuild again.
  cpp11::safe[R_RegisterCFinalizerEx](pointer, finalize_estimate, TRUE);
  R_SetExternalPtrAddr(pointer, estimate.release());
}

// Returns a reference into the Estimate that `pointer` owns, never a copy. It stays valid only as
// long as R keeps the pointer reachable, which holds for an argument during its .Call.
const Estimate &estimate_of(SEXP pointer, SEXP state, SEXP j, SEXP n) {
  // The type is tested first because R_ExternalPtrTag() and R_ExternalPtrAddr() may be used only
  // on an external pointer. The tag then rejects pointers of other packages before their address
  // is cast to Estimate. A pointer read back from a file keeps its tag and loses just its address,
  // so it passes.
  if (TYPEOF(pointer) != EXTPTRSXP || R_ExternalPtrTag(pointer) != estimate_tag()) {
    throw ArgumentError("object", "type", "is not a fit made by lumaris_fit().");
  }
  // With a live address, `state`, `j` and `n` are not looked at; they matter only for a rebuild.
  if (auto *e = static_cast<Estimate *>(R_ExternalPtrAddr(pointer))) return *e;
  const std::vector<double> saved = doubles_of(state, "state");
  // Deserializing comes before the pointer is touched: if the state or histogram is refused, the
  // exception leaves the address nil and the fit as it was.
  auto rebuilt = std::make_unique<Estimate>(
      Estimate::deserialize(saved.data(), saved.size(), histogram_of(j, n)));
  adopt(pointer, std::move(rebuilt));
  return *static_cast<Estimate *>(R_ExternalPtrAddr(pointer));
}

// The description's numbers by name, then its words (the data kind among
// them) and the key in full (a double holds only 53 of its 64 bits): these
// replace a number of the same name.
SEXP description_value(const lumaris::Description &d) {
  // The order here must match the six assignments to out[size] through out[size + 5], since the
  // names are copied from this array by position.
  const char *text_names[] = {"status", "reason", "method", "seed", "seed_from_data", "data"};
  const auto is_text = [&](const std::string &name) {
    for (const char *t : text_names) {
      if (name == t) return true;
    }
    return false;
  };
  // Numbers whose name is in text_names are dropped, so the finished list holds each of those
  // names once. With 10 numbers of which one is called "seed", 9 stay and the list has 9 + 6 = 15
  // entries, the key standing at index 12 as a decimal string.
  std::vector<std::pair<std::string, double>> numbers;
  for (const auto &entry : d.numbers()) {
    if (!is_text(entry.first)) numbers.push_back(entry);
  }
  const R_xlen_t size = static_cast<R_xlen_t>(numbers.size());
  cpp11::writable::list out(size + 6);
  cpp11::writable::strings names(size + 6);
  for (R_xlen_t k = 0; k < size; ++k) {
    out[k] = cpp11::as_sexp(numbers[static_cast<std::size_t>(k)].second);
    names[k] = numbers[static_cast<std::size_t>(k)].first;
  }
  out[size] = cpp11::as_sexp(d.status);
  out[size + 1] = cpp11::as_sexp(d.reason);
  out[size + 2] = cpp11::as_sexp(d.method);
  out[size + 3] = key_value(d.seed);
  out[size + 4] = cpp11::as_sexp(d.seed_from_data);
  out[size + 5] = cpp11::as_sexp(d.data);
  for (int k = 0; k < 6; ++k) names[size + k] = text_names[k];
  out.names() = names;
  return out;
}

// One column per field and one row per step, in the ladder's order; an empty ladder gives four
// empty columns.
SEXP ladder_value(const std::vector<lumaris::LadderStep> &ladder) {
  const R_xlen_t size = static_cast<R_xlen_t>(ladder.size());
  cpp11::writable::strings step(size);
  cpp11::writable::integers diagonal(size), degree(size);
  // A double column, since R's integers have 32 bits; whole numbers stay exact in it up to 2^53.
  cpp11::writable::doubles max_degree(size);
  for (R_xlen_t k = 0; k < size; ++k) {
    const auto &s = ladder[static_cast<std::size_t>(k)];
    step[k] = s.name;
    diagonal[k] = s.diagonal;
    max_degree[k] = static_cast<double>(s.max_degree);
    degree[k] = s.degree;
  }
  return cpp11::writable::list({"step"_nm = step, "diagonal"_nm = diagonal,
                                "max_degree"_nm = max_degree, "degree"_nm = degree});
}

// The sample's own fit on the ladder, as cf_estimate() returns an
// approximant.
SEXP approximant_value(const Estimate &e) {
  const auto &single = e.parts().single;
  const auto &cf = single.approximant;
  // Only a fit of kind `curve` has its coefficients read. Any other kind yields is_valid FALSE,
  // empty vectors and zeros, so R code must test is_valid before using the rest.
  const bool valid = single.kind == LadderFit::curve;
  return cpp11::writable::list(
      {"is_valid"_nm = cpp11::as_sexp(valid),
       "ps_coeffs"_nm = double_vector(valid ? cf.ps_coeffs : std::vector<double>()),
       "cf_coeffs"_nm = double_vector(valid ? cf.cf_coeffs : std::vector<double>()),
       "offset_coeffs"_nm = double_vector(valid ? cf.offset_coeffs : std::vector<double>()),
       "diagonal"_nm = cpp11::as_sexp(valid ? cf.diagonal : 0),
       "degree"_nm = cpp11::as_sexp(valid ? static_cast<int>(cf.degree) : 0)});
}

// Everything R keeps of a fit; `pointer` already owns `e`.
SEXP fit_value(SEXP pointer, const Estimate &e) {
  // Described once and used twice, for the named values and for the ladder.
  const lumaris::Description d = e.describe();
  return cpp11::writable::list({"pointer"_nm = pointer,
                                "state"_nm = double_vector(e.serialize()),
                                "description"_nm = description_value(d),
                                "ladder"_nm = ladder_value(d.ladder),
                                "approximant"_nm = approximant_value(e)});
}

// Starts with a nil address, which is the state estimate_of() takes as a request to rebuild. The
// result is unprotected, so the caller must put it in a cpp11::sexp before anything else
// allocates.
SEXP new_pointer() {
  return cpp11::safe[R_MakeExternalPtr](nullptr, estimate_tag(), R_NilValue);
}

// Matches exactly, without partial names or case folding. A missing string reads as "NA" through
// CHAR(), matches none of the three and is refused like other unknown text.
lumaris::Interval interval_of(SEXP x) {
  if (TYPEOF(x) == STRSXP && XLENGTH(x) == 1) {
    const char *name = CHAR(STRING_ELT(x, 0));
    if (std::strcmp(name, "none") == 0) return lumaris::Interval::none;
    if (std::strcmp(name, "confidence") == 0) return lumaris::Interval::confidence;
    if (std::strcmp(name, "prediction") == 0) return lumaris::Interval::prediction;
  }
  throw ArgumentError("interval", "value", "must be \"none\", \"confidence\" or \"prediction\".");
}

// The order of diversity: one whole number (the core refuses any but 0, 1, 2).
int order_of(SEXP x) {
  if ((TYPEOF(x) != INTSXP && TYPEOF(x) != REALSXP) || XLENGTH(x) != 1) {
    throw ArgumentError("order", "type", "must be one whole number.");
  }
  // Rf_asReal() turns an integer NA into a real NA, so both input types meet the same test below.
  const double q = Rf_asReal(x);
  // The range is tested first, written so that NaN fails it, because casting a NaN or a huge
  // double to int is undefined. The round trip then catches fractions: 1.5 becomes 1, which
  // differs from 1.5, and is refused.
  if (!(q >= 0 && q <= 2) || q != static_cast<double>(static_cast<int>(q))) {
    throw ArgumentError("order", "value", "must be 0, 1 or 2.");
  }
  return static_cast<int>(q);
}

SEXP matrix_value(R_xlen_t rows, R_xlen_t columns) {
  return cpp11::safe[Rf_allocMatrix](REALSXP, static_cast<int>(rows), static_cast<int>(columns));
}

// Builds columns with one entry per answer, and matrices with one row per answer. `levels` sets
// the width of lower and upper; 0 gives them no columns but keeps them in the list.
SEXP answers_value(const std::vector<lumaris::Answer> &answers, std::size_t levels) {
  const R_xlen_t k = static_cast<R_xlen_t>(answers.size());
  const R_xlen_t L = static_cast<R_xlen_t>(levels);
  cpp11::writable::doubles multiple(k), size(k), estimate(k), coverage(k), resampled(k),
      model(k), weight(k);
  // Held in cpp11::sexp so that they stay protected while later allocations run; the raw pointers
  // below remain valid for as long.
  cpp11::sexp lower = matrix_value(k, L), upper = matrix_value(k, L), spread = matrix_value(k, 4);
  double *lo = REAL(lower), *hi = REAL(upper), *sp = REAL(spread);
  for (R_xlen_t i = 0; i < k; ++i) {
    const auto &a = answers[static_cast<std::size_t>(i)];
    REAL(multiple)[i] = a.multiple;
    REAL(size)[i] = a.size;
    REAL(estimate)[i] = a.estimate;
    REAL(coverage)[i] = a.coverage;
    REAL(resampled)[i] = a.resampled;
    REAL(model)[i] = a.model;
    REAL(weight)[i] = a.model_weight;
    for (R_xlen_t l = 0; l < L; ++l) {
      const bool has = static_cast<std::size_t>(l) < a.lower.size();
      // R stores matrices by column, so row i of column l sits at i + l * k: with 3 answers, the
      // third answer's second level is at 2 + 1 * 3 = 5. An answer with fewer bounds than levels
      // gets NA in the remaining cells. The length of a.lower decides for both sides, so a.upper
      // must be as long.
      lo[i + l * k] = has ? a.lower[static_cast<std::size_t>(l)] : NA_REAL;
      hi[i + l * k] = has ? a.upper[static_cast<std::size_t>(l)] : NA_REAL;
    }
    // Four fixed columns in the order resamples, candidates, observed, unanswered. The matrix
    // carries no column names, so its reader depends on this order.
    sp[i] = a.spread.resamples;
    sp[i + k] = a.spread.candidates;
    sp[i + 2 * k] = a.spread.observed;
    sp[i + 3 * k] = a.spread.unanswered;
  }
  return cpp11::writable::list({"multiple"_nm = multiple, "size"_nm = size,
                                "estimate"_nm = estimate, "coverage"_nm = coverage,
                                "resampled"_nm = resampled, "model"_nm = model,
                                "model_weight"_nm = weight, "lower"_nm = lower,
                                "upper"_nm = upper, "spread"_nm = spread});
}

}  // namespace

extern "C" SEXP lumaris_r_fit(SEXP j, SEXP n, SEXP settings) {
  return call_guarded([&]() -> SEXP {
    const lumaris::Settings s = settings_of(settings);
    auto estimate = std::make_unique<Estimate>(histogram_of(j, n), s);
    cpp11::sexp pointer = new_pointer();
    // Taken before the move: moving the unique_ptr passes on ownership but leaves the Estimate at
    // its address, so `e` is still good after adopt().
    const Estimate &e = *estimate;
    adopt(pointer, std::move(estimate));
    return fit_value(pointer, e);
  });
}

extern "C" SEXP lumaris_r_restore(SEXP state, SEXP j, SEXP n) {
  return call_guarded([&]() -> SEXP {
    // A fresh nil pointer forces estimate_of() down its rebuild path, so the state is always
    // deserialized here and the result has the same shape as a new fit.
    cpp11::sexp pointer = new_pointer();
    const Estimate &e = estimate_of(pointer, state, j, n);
    return fit_value(pointer, e);
  });
}

extern "C" SEXP lumaris_r_predict(SEXP pointer, SEXP state, SEXP j, SEXP n, SEXP at,
                                  SEXP scale, SEXP levels, SEXP interval, SEXP order) {
  return call_guarded([&]() -> SEXP {
    const Estimate &e = estimate_of(pointer, state, j, n);
    // Any `scale` other than the single string "sizes" means multiples. The choice also picks the
    // argument name that an error about `at` carries.
    const bool sizes = TYPEOF(scale) == STRSXP && XLENGTH(scale) == 1 &&
                       std::strcmp(CHAR(STRING_ELT(scale, 0)), "sizes") == 0;
    const std::vector<double> ls = doubles_of(levels, "levels");
    const lumaris::Interval which = interval_of(interval);
    const auto answers = e.predict(doubles_of(at, sizes ? "sizes" : "multiples"),
                                   sizes ? lumaris::SizeScale::sizes : lumaris::SizeScale::multiples,
                                   ls, which, order_of(order));
    // Without an interval the bound matrices get no columns, even if levels were passed; `levels`
    // must still be a double vector.
    return answers_value(answers, which == lumaris::Interval::none ? 0 : ls.size());
  });
}

extern "C" SEXP lumaris_r_chao1(SEXP pointer, SEXP state, SEXP j, SEXP n, SEXP level) {
  return call_guarded([&]() -> SEXP {
    const Estimate &e = estimate_of(pointer, state, j, n);
    const std::vector<double> l = doubles_of(level, "level");
    if (l.size() != 1) throw ArgumentError("level", "type", "must be one number.");
    const lumaris::Chao1 c = e.chao1(l[0]);
    return named_doubles({{"estimate", c.estimate}, {"se", c.se}, {"lower", c.lower},
                          {"upper", c.upper}, {"level", c.level}});
  });
}

extern "C" SEXP lumaris_r_size_at_coverage(SEXP pointer, SEXP state, SEXP j, SEXP n,
                                           SEXP targets) {
  return call_guarded([&]() -> SEXP {
    const Estimate &e = estimate_of(pointer, state, j, n);
    std::vector<double> t = doubles_of(targets, "coverage");
    // Each target is overwritten by its size, so the answers keep the order and length of the
    // targets.
    for (double &v : t) v = e.size_at_coverage(v);
    return double_vector(t);
  });
}

// The asymptote of each order at `level`: a list of columns order,
// estimator, estimate, lower, upper.
extern "C" SEXP lumaris_r_asymptote(SEXP pointer, SEXP state, SEXP j, SEXP n, SEXP orders,
                                    SEXP level) {
  return call_guarded([&]() -> SEXP {
    const Estimate &e = estimate_of(pointer, state, j, n);
    const std::vector<double> l = doubles_of(level, "level");
    if (l.size() != 1) throw ArgumentError("level", "type", "must be one number.");
    const std::vector<double> qs = doubles_of(orders, "order");
    std::vector<lumaris::Asymptote> rows;
    rows.reserve(qs.size());
    // Same test as order_of(), applied to each element of a double vector. One bad order refuses
    // the whole call, and this happens before the result columns are allocated.
    for (double q : qs) {
      if (!(q >= 0 && q <= 2) || q != static_cast<double>(static_cast<int>(q))) {
        throw ArgumentError("order", "value", "must be 0, 1 or 2.");
      }
      rows.push_back(e.asymptote(static_cast<int>(q), l[0]));
    }
    const R_xlen_t k = static_cast<R_xlen_t>(rows.size());
    cpp11::writable::integers order(k);
    cpp11::writable::strings estimator(k);
    cpp11::writable::doubles estimate(k), lower(k), upper(k);
    for (R_xlen_t i = 0; i < k; ++i) {
      const auto &a = rows[static_cast<std::size_t>(i)];
      // Filled from the core's answer rather than from `orders`; rows follow the order requested,
      // repeats included.
      order[i] = a.order;
      estimator[i] = a.estimator;
      REAL(estimate)[i] = a.estimate;
      REAL(lower)[i] = a.lower;
      REAL(upper)[i] = a.upper;
    }
    return cpp11::writable::list({"order"_nm = order, "estimator"_nm = estimator,
                                  "estimate"_nm = estimate, "lower"_nm = lower,
                                  "upper"_nm = upper});
  });
}

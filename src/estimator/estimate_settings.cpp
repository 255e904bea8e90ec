// estimate_settings.cpp: the errors a fit refuses its input with, the
// checks behind them, and the constants every host reads.
#include "../common/strict_fp.h"

#include "estimate_settings.h"

#include <cmath>

namespace lumaris {

namespace {

// The band's resamples are numbered by a 32-bit counter word.
constexpr double MAX_BOOTSTRAP = 4294967295.0;

// The finiteness test is needed because floor(infinity) equals infinity and would pass as whole.
bool whole(double x) { return std::isfinite(x) && x == std::floor(x); }

}  // namespace

// The base class is initialised before the members, so the message is built from `argument` before
// it is moved into argument_.
ArgumentError::ArgumentError(std::string argument, std::string kind, const std::string &message)
    : std::invalid_argument(argument + ": " + message),
      argument_(std::move(argument)),
      kind_(std::move(kind)) {}

std::vector<std::pair<std::string, double>> constants() {
  return {{"diagonal", static_cast<double>(defaults::diagonal)},
          {"max_degree", static_cast<double>(defaults::max_degree)},
          {"bootstrap", static_cast<double>(defaults::bootstrap)},
          {"level", defaults::level},
          {"horizon", defaults::horizon},
          {"min_max_degree", static_cast<double>(limits::min_max_degree)},
          {"max_search_degree", static_cast<double>(limits::max_search_degree)},
          {"max_sizes", limits::max_sizes},
          {"max_fit_bytes", limits::max_fit_bytes},
          {"max_count", limits::max_count},
          {"coverage_search_multiple", limits::coverage_search_multiple}};
}

// An empty histogram passes: the loop has nothing to refuse. The lengths are compared first
// because the loop indexes h.n with positions of h.j.
void validate_histogram(const CountHistogram &h) {
  if (h.j.size() != h.n.size()) {
    throw ArgumentError("x", "value", "the classes and their counts differ in length");
  }
  double total = 0;
  for (std::size_t k = 0; k < h.j.size(); ++k) {
    const double j = h.j[k], n = h.n[k];
    if (!whole(j) || j < 1) throw ArgumentError("x", "value", "each count class must be a whole number of at least 1");
    if (!whole(n) || n < 1) throw ArgumentError("x", "value", "each class must hold a whole number of at least 1 item");
    // A strict comparison refuses a repeated class as well as a descending one; none_reason()
    // depends on this order when it takes the last class as the largest count.
    if (k > 0 && !(j > h.j[k - 1])) {
      throw ArgumentError("x", "value", "the count classes must be ascending and distinct");
    }
    if (j > limits::max_count || n > limits::max_count) {
      throw ArgumentError("x", "value", "a count above 2^53 is not exact in a double");
    }
    // Classes 1 and 2 holding 3 and 1 items add 3 and then 2, a sample of 5. Both factors are
    // already at most 2^53, so the product cannot overflow a double, and the loop stops at the
    // first term that carries the sum past the limit.
    total += j * n;
    if (!(total <= limits::max_count)) {
      throw ArgumentError("x", "value", "the sample size sum j n_j exceeds 2^53");
    }
  }
}

// Written as a negated range so that NaN, which fails both comparisons, is refused too.
void check_level(double level, const char *argument) {
  if (!(level > 0 && level < 1)) {
    throw ArgumentError(argument, "value", "must lie strictly between 0 and 1");
  }
}

void validate_settings(const Settings &s) {
  // 0 is let through because resolve_max_degree() turns it into the default.
  if (s.max_degree != 0 && s.max_degree < limits::min_max_degree) {
    throw ArgumentError("max_degree", "value",
                        "must be at least " + std::to_string(limits::min_max_degree) +
                            "; smaller degrees give no approximant");
  }
  if (s.method != SearchMethod::histogram && s.method != SearchMethod::powerseries) {
    throw ArgumentError("method", "value", "must be histogram or powerseries");
  }
  // 0 is a valid request for no resamples; intervals that need them refuse such a fit later.
  if (s.bootstrap < 0) throw ArgumentError("bootstrap", "value", "must be 0 or more");
  if (static_cast<double>(s.bootstrap) > MAX_BOOTSTRAP) {
    throw ArgumentError("bootstrap", "value", "must be at most 4294967295");
  }
  check_level(s.level, "level");
  if (!(s.max_bytes > 0)) throw ArgumentError("max_bytes", "value", "must be more than 0");
  if (!s.tuning.valid()) throw ArgumentError("tuning", "value", "holds a constant out of its range");
}

unsigned long long resolve_max_degree(unsigned long long requested, double largest_count) {
  if (requested == 0) return defaults::max_degree;
  // If the default were 100 and the cap 2000, a request of 500 would become 300 for a largest
  // count of 300, and 100 for a largest count of 40, while a request of 30 would stay 30. The
  // bound is clamped before the cast, so the conversion to an integer stays in range.
  const double allowed = std::min(std::max(largest_count, static_cast<double>(defaults::max_degree)),
                                  static_cast<double>(limits::max_search_degree));
  return std::min(requested, static_cast<unsigned long long>(allowed));
}

std::vector<std::string> ladder_step_names(const std::vector<SearchSetting> &ladder,
                                           unsigned long long M) {
  std::vector<std::string> out;
  // The order of the tests decides the name: the first row is "requested" whatever its degree, and
  // a later row at M is "diagonal -1" before its parity is looked at. With M = 100, rows of degree
  // 100, 100, 98 and 99 are named requested, diagonal -1, even degree and odd degree.
  for (std::size_t k = 0; k < ladder.size(); ++k) {
    const unsigned long long d = ladder[k].max_degree;
    out.push_back(k == 0 ? "requested"
                  : d == M ? "diagonal -1"
                  : d % 2 == 0 ? "even degree"
                               : "odd degree");
  }
  return out;
}

}  // namespace lumaris

// bench_main.cpp: the speed of the library against the literal
// transcription of cpp_tests/reference/, every kernel table this CPU runs,
// measured in one run.
//
//   search M D      one histogram search (mean over a fixed set of
//                   realistic histograms); baseline: the reference search
//   curve           a dense 100-term fraction on the 2,000 search-grid
//                   points; baseline: the reference's per-point
//                   evaluation; also Boost.Math's continued-fraction
//                   evaluation (Lentz)
//   qd N=1000       the quotient-difference coefficients of a 1,000-term
//                   series; baseline: the full zero-filled tables
//   floor M D       the searches against their arithmetic floor
//                   (search_floor.h): variant 0 does exactly the floor's
//                   multiplications and additions at this CPU's peak
//                   (peak_arithmetic.h), so the ratio is the share of the
//                   floor each table reaches; at M = 10, 100, 200, 1000
//                   (D = 0) and 500 (D = -1)
//   diagonals       D = -1 against D = 0 at M = 5,000 on the same
//                   histograms, and the divisions D = -1 cannot avoid at
//                   the divider's peak
//   entry M D       the histogram entry point against the selected
//                   table's direct call, at M = 10, 100, 1000, 5000
//   large ...       searches whose answer needs little of a long input:
//                   M = 50,000 with degree 8 accepted (diagonals 0 and -1),
//                   M = 50,000 with nothing accepted, and inputs of 10^5 and
//                   10^6 terms on diagonal -1 (largest degree 100, or the
//                   input's length), and whole constructions of 10^4
//                   terms; through the entry points, against the
//                   library of an earlier revision when --before= names it
//                   (build one with bench/cpp/build_before.sh)
//   model fit K     the Pitman-Yor fit at 10^3, 10^4 and 10^5 count classes;
//                   estimate: default estimates with bootstrap 0 and 200 on a
//                   realistic histogram and on 10^5 classes, with the model
//                   fit's share; both against --before, after a bit-for-bit
//                   check of the fit records and estimates
//                   (estimator_cases.h)
//
// The machine is shared and noisy, so the variants of one comparison are
// timed in interleaved rounds (each round times every variant once, in an
// order that rotates from round to round) and every ratio is the median
// over the rounds of baseline time / variant time within the same round.
// Times printed are medians over the rounds. Nothing here asserts a time.
//
//   lumaris_bench [--rounds=N] [--min-ms=T] [--filter=TEXT] [--before=LIB]
#include "common/strict_fp.h"

#include <dlfcn.h>

#include <boost/math/tools/fraction.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "approximation/continued_fraction_approximation.h"
#include "approximation/search.h"
#include "bench_comparison.h"
#include "bench_support.h"
#include "estimator_cases.h"
#include "peak_arithmetic.h"
#include "search_floor.h"
#include "continued_fraction/curve_evaluation.h"
#include "continued_fraction/quotient_difference.h"
#include "host_interface/lumaris.h"
#include "kernels/kernel_table.h"
#include "reference/literal.h"

namespace {

const unsigned long long kDegrees[] = {10, 20, 50, 100, 200};
const int kDiagonals[] = {0, -1};

// Fewer histograms where the literal search takes tens of milliseconds.
int histogram_count(unsigned long long m) { return m >= 200 ? 4 : (m >= 100 ? 8 : 16); }

std::vector<const KernelTable *> runnable_tables() {
  std::vector<const KernelTable *> out;
  for (const KernelTable *k : kernel_tables())
    if (k->runs_here()) out.push_back(k);
  return out;
}

struct Options {
  int rounds = 11;
  double min_ms = 20.0;  // each timed sample runs at least this long
  std::string filter;
  std::string before;    // shared library of an earlier revision, or empty
};

double seconds_for(const Variant &v, long iterations) {
  const auto start = std::chrono::steady_clock::now();
  for (long i = 0; i < iterations; ++i) v.run();
  const auto end = std::chrono::steady_clock::now();
  return std::chrono::duration<double>(end - start).count();
}

// Iterations so that one sample of `v` takes at least min_ms.
long calibrate(const Variant &v, double min_ms) {
  long n = 1;
  for (;;) {
    const double s = seconds_for(v, n);
    if (s * 1e3 >= min_ms || n > (1L << 40)) return n;
    const double grow = s > 0 ? (min_ms / (s * 1e3)) * 1.2 : 10.0;
    n = static_cast<long>(static_cast<double>(n) * std::min(std::max(grow, 1.5), 10.0)) + 1;
  }
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

struct Ratio {
  double median, low, high;  // over the rounds
};

struct Result {
  std::vector<double> median_us;    // per variant, per unit
  std::vector<Ratio> ratio;         // baseline / variant
  std::vector<Ratio> pair_ratio;    // as Comparison::pairs
};

// Median, lowest and highest over the rounds of a's time / b's.
Ratio per_round_ratio(const std::vector<double> &a, const std::vector<double> &b) {
  std::vector<double> ratios;
  for (std::size_t r = 0; r < a.size(); ++r) ratios.push_back(a[r] / b[r]);
  return {median(ratios), *std::min_element(ratios.begin(), ratios.end()),
          *std::max_element(ratios.begin(), ratios.end())};
}

Result measure(const Comparison &c, const Options &o) {
  const std::size_t nv = c.variants.size();
  const int rounds = c.max_rounds > 0 ? std::min(c.max_rounds, o.rounds) : o.rounds;
  std::vector<long> iterations(nv);
  for (std::size_t v = 0; v < nv; ++v) iterations[v] = calibrate(c.variants[v], o.min_ms);
  std::vector<std::vector<double>> per_unit(nv);  // microseconds, per round
  for (int r = 0; r < rounds; ++r) {
    for (std::size_t i = 0; i < nv; ++i) {
      const std::size_t v = (i + static_cast<std::size_t>(r)) % nv;  // rotating order
      const double s = seconds_for(c.variants[v], iterations[v]);
      per_unit[v].push_back(s * 1e6 / static_cast<double>(iterations[v]) / c.units_per_run);
    }
  }
  Result out;
  for (std::size_t v = 0; v < nv; ++v) {
    out.median_us.push_back(median(per_unit[v]));
    out.ratio.push_back(per_round_ratio(per_unit[0], per_unit[v]));
  }
  for (const auto &[a, b] : c.pairs) out.pair_ratio.push_back(per_round_ratio(per_unit[a], per_unit[b]));
  return out;
}

void print(const Comparison &c, const Result &r) {
  std::printf("\n%s\n", c.title.c_str());
  const bool ns = std::strcmp(c.unit, "ns") == 0;
  std::printf("  %-14s %7s %s %12s %22s\n", "variant", "median", c.unit, "ratio",
              "(rounds: lowest-highest)");
  for (std::size_t v = 0; v < c.variants.size(); ++v) {
    std::printf("  %-14s %10.3f %11.3gx %13.3g-%.3g\n", c.variants[v].name.c_str(),
                r.median_us[v] * (ns ? 1e3 : 1.0), r.ratio[v].median, r.ratio[v].low,
                r.ratio[v].high);
  }
  for (std::size_t i = 0; i < c.pairs.size(); ++i) {
    const Ratio &q = r.pair_ratio[i];
    std::printf("  time %s / %s: %.3g (rounds: %.3g-%.3g)\n",
                c.variants[c.pairs[i].first].name.c_str(),
                c.variants[c.pairs[i].second].name.c_str(), q.median, q.low, q.high);
  }
  std::fflush(stdout);
}

// The dense evaluation case: 100 well-behaved coefficients on the diagonal
// (a fraction of the kind the search builds, with the rescale firing now
// and then), at the 2,000 search-grid points.
constexpr std::size_t kTerms = 100;

literal::Fraction dense_fraction() {
  std::mt19937_64 rng(99);
  literal::Fraction f;
  f.cf_coeffs.resize(kTerms);
  for (double &c : f.cf_coeffs) c = 0.2 + unit_uniform(rng);
  f.degree = kTerms;
  return f;
}

// Boost's fraction_b evaluates b_0 + a_1 / (b_1 + a_2 / (b_2 + ...)); with
// b_0 = 1, a_i = c_i x and b_i = 1 that is the denominator of
// c_0 / (1 + c_1 x / (1 + ...)), run for exactly the fraction's 99 terms.
struct BoostTerms {
  const double *c;
  double x;
  std::size_t i = 0;
  using result_type = std::pair<double, double>;
  result_type operator()() {
    if (i == 0) {
      ++i;
      return {0.0, 1.0};
    }
    return {c[i++] * x, 1.0};
  }
};

// The two estimation entry points of one build of the library: this one,
// or an earlier revision's shared library loaded with --before= (its own
// symbols bound within it, RTLD_DEEPBIND, so that nothing of this build
// stands in for it).
using EstimateFn = void (*)(const double *, const int *, const int *, const int *, double *,
                            int *, double *, int *, double *, int *, int *, int *);
using PowerSeriesFn = void (*)(const int *, const int *, const double *, const int *, double *,
                               int *, double *, int *, double *, int *, int *, int *);
struct EntryPoints {
  EstimateFn estimate;
  PowerSeriesFn powerseries;
};

const EntryPoints THIS_BUILD{&c_continued_fraction_estimate, &c_powerseries_to_cont_frac};

bool load_before(const std::string &path, EntryPoints &out) {
  void *lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_DEEPBIND);
  if (lib == nullptr) {
    std::fprintf(stderr, "cannot load %s: %s\n", path.c_str(), dlerror());
    return false;
  }
  out.estimate = reinterpret_cast<EstimateFn>(dlsym(lib, "c_continued_fraction_estimate"));
  out.powerseries = reinterpret_cast<PowerSeriesFn>(dlsym(lib, "c_powerseries_to_cont_frac"));
  return out.estimate != nullptr && out.powerseries != nullptr;
}

// One search through an entry point, with the host's arrays allocated once.
struct EntryCall {
  std::vector<double> input;  // histogram (entry 0 unused) or power series
  bool histogram;
  int diagonal, max_degree;
  std::vector<double> ps, cf, off;
  int ps_size = 0, cf_size = 0, diagonal_out = 0, degree_out = 0, valid = 0;

  EntryCall(std::vector<double> in, bool is_histogram, int d, int m)
      : input(std::move(in)), histogram(is_histogram), diagonal(d), max_degree(m),
        ps(input.size()), cf(input.size()), off(16) {}

  void run(const EntryPoints &e) {
    const int n = static_cast<int>(input.size());
    if (histogram) {
      e.estimate(input.data(), &n, &diagonal, &max_degree, ps.data(), &ps_size, cf.data(),
                 &cf_size, off.data(), &diagonal_out, &degree_out, &valid);
    } else {
      e.powerseries(&diagonal, &max_degree, input.data(), &n, ps.data(), &ps_size, cf.data(),
                    &cf_size, off.data(), &diagonal_out, &degree_out, &valid);
    }
  }

  // What the host receives, as text: the degree, or "none".
  std::string outcome() const { return valid ? "degree " + std::to_string(degree_out) : "none"; }
  std::vector<double> result() const {
    std::vector<double> r(ps.begin(), ps.begin() + ps_size);
    r.insert(r.end(), cf.begin(), cf.begin() + cf_size);
    r.push_back(static_cast<double>(degree_out));
    r.push_back(static_cast<double>(valid));
    return r;
  }
};

// Doubles per vector of a table, by name (the peak is measured at the
// widest the CPU runs).
int table_width(const KernelTable &k) {
  if (std::strcmp(k.name, "avx512") == 0) return 8;
  if (std::strcmp(k.name, "avx2") == 0) return 4;
  if (std::strcmp(k.name, "sse2") == 0) return 2;
  return 1;
}

std::vector<Comparison> comparisons(const Options &o) {
  std::vector<Comparison> out;
  const std::vector<const KernelTable *> tables = runnable_tables();
  EntryPoints before{};
  const bool with_before = !o.before.empty() && load_before(o.before, before);
  for (unsigned long long m : kDegrees) {
    for (int d : kDiagonals) {
      auto hs = std::make_shared<std::vector<std::vector<double>>>(
          realistic_histograms(m, histogram_count(m)));
      Comparison c{"search M=" + std::to_string(m) + " D=" + std::to_string(d) +
                       ": time per histogram search, ratio literal / variant",
                   static_cast<double>(hs->size()), {}};
      c.variants.push_back({"literal", [hs, m, d] {
                              for (const auto &h : *hs) keep(literal::search_histogram(d, m, h));
                            }});
      for (const KernelTable *k : tables) {
        c.variants.push_back({k->name, [hs, m, d, k] {
                                const ContinuedFractionApproximation settings(d, m);
                                for (const auto &h : *hs) keep(search_histogram(settings, h, *k));
                              }});
      }
      if (with_before) {
        // The same searches through the entry points of both builds.
        auto calls = std::make_shared<std::vector<EntryCall>>();
        for (const auto &h : *hs) calls->emplace_back(h, true, d, static_cast<int>(m));
        c.variants.push_back({"before entry", [calls, before] {
                                for (EntryCall &e : *calls) e.run(before);
                              }});
        c.variants.push_back({"after entry", [calls] {
                                for (EntryCall &e : *calls) e.run(THIS_BUILD);
                              }});
        c.pairs = {{c.variants.size() - 2, c.variants.size() - 1}};
      }
      out.push_back(std::move(c));
    }
  }

  auto f = std::make_shared<literal::Fraction>(dense_fraction());
  auto t = std::make_shared<std::vector<double>>(search_grid_points());
  auto buffer = std::make_shared<std::vector<double>>(t->size());
  const double term_points = static_cast<double>(kTerms - 1) * static_cast<double>(t->size());
  Comparison curve{"curve: 100-term fraction at 2000 points, time per term and point, "
                   "ratio literal / variant",
                   term_points, {}, "ns"};
  curve.variants.push_back({"literal", [f, t, buffer] {
                              for (std::size_t k = 0; k < t->size(); ++k)
                                (*buffer)[k] = literal::evaluate(*f, (*t)[k]) * (*t)[k];
                              keep(buffer->data());
                            }});
  curve.variants.push_back({"boost", [f, t, buffer] {
                              for (std::size_t k = 0; k < t->size(); ++k) {
                                BoostTerms g{f->cf_coeffs.data(), (*t)[k]};
                                std::uintmax_t max_terms = kTerms - 1;
                                const double den =
                                    boost::math::tools::continued_fraction_b(g, 1e-300, max_terms);
                                (*buffer)[k] = f->cf_coeffs[0] / den * (*t)[k];
                              }
                              keep(buffer->data());
                            }});
  for (const KernelTable *k : tables) {
    curve.variants.push_back({k->name, [f, t, buffer, k] {
                                const FractionView v{f->cf_coeffs.data(), kTerms, nullptr, 0,
                                                     Side::on};
                                evaluate_curve(*k, v, t->data(), t->size(), buffer->data());
                                keep(buffer->data());
                              }});
  }
  {
    // The recurrence's own floor: 3 multiplications and 3 additions a step
    // and point, and 2 operations for each value (search_floor.h), at the
    // peak rate; its time against the widest table's.
    const int width = table_width(*tables.back());
    const double ops = 6.0 * term_points + 2.0 * static_cast<double>(t->size());
    const auto iterations =
        static_cast<std::int64_t>(ops / peak_operations_per_iteration(width)) + 1;
    curve.variants.push_back({"floor", [iterations, width] {
                                keep(peak_arithmetic(iterations, width));
                              }});
    curve.pairs = {{curve.variants.size() - 1, curve.variants.size() - 2}};  // floor / widest
  }
  out.push_back(std::move(curve));

  std::mt19937_64 rng(1000);
  auto p = std::make_shared<std::vector<double>>(1000);
  for (double &x : *p) x = unit_uniform(rng) + 0.1;
  Comparison qd{"qd N=1000: full tables (2 N (N + 1) doubles, 16 MB) against rolling rows "
                "(2 N doubles, 16 kB), ratio full / variant",
                1.0, {}};
  qd.variants.push_back({"full", [p] { keep(literal::quotient_difference(*p)); }});
  for (const KernelTable *k : tables) {
    qd.variants.push_back({k->name, [p, k] {
                             std::vector<double> r;
                             quotient_difference(*p, r, *k);
                             keep(r.data());
                           }});
  }
  out.push_back(std::move(qd));
  return out;
}

// Long inputs whose answer needs little: zero-padded realistic histograms
// (the one whose degree 8 passes on both diagonals, and one that nothing
// accepts), and 10^5 or 10^6 terms on diagonal -1.
std::vector<Comparison> large_comparisons(const Options &o) {
  EntryPoints before{};
  const bool with_before = !o.before.empty() && load_before(o.before, before);
  std::vector<Comparison> out;
  // Variants "before" (if loaded) and "after" of one search, the results
  // checked to agree bit for bit first.
  auto add = [&](Comparison &c, const std::string &what, std::shared_ptr<EntryCall> call,
                 bool before_too) {
    call->run(THIS_BUILD);
    std::string outcome = call->outcome();
    if (with_before && before_too) {
      const std::vector<double> mine = call->result();
      call->run(before);
      const bool same = std::memcmp(mine.data(), call->result().data(),
                                    mine.size() * sizeof(double)) == 0 &&
                        mine.size() == call->result().size();
      outcome += same ? ", before: the same result" : ", before: A DIFFERENT RESULT";
      c.variants.push_back({"before " + what, [call, before] { call->run(before); }});
      c.pairs.push_back({c.variants.size() - 1, c.variants.size()});  // before / after
    }
    c.variants.push_back({"after " + what, [call] { call->run(THIS_BUILD); }});
    c.title += "\n  " + what + ": " + outcome;
  };
  const std::size_t m = 50000;
  {
    Comparison c{"large M=50000, a realistic histogram (50,001 entries, zero-padded) "
                 "whose degree 8 passes; ratio first variant / variant",
                 1.0, {}};
    const std::vector<double> h = large_histogram(1, m + 1);
    add(c, "D=0", std::make_shared<EntryCall>(h, true, 0, static_cast<int>(m)), true);
    add(c, "D=-1", std::make_shared<EntryCall>(h, true, -1, static_cast<int>(m)), true);
    // Variants: [before D=0, after D=0, before D=-1, after D=-1] or
    // [after D=0, after D=-1]. Besides before / after: D=-1 / D=0 in each
    // build.
    if (with_before) c.pairs.insert(c.pairs.end(), {{3, 1}, {2, 0}});
    else c.pairs = {{1, 0}};
    c.max_rounds = 5;
    out.push_back(std::move(c));
  }
  for (int d : {0, -1}) {
    Comparison c{"large M=50000 D=" + std::to_string(d) +
                     ", a realistic histogram (zero-padded) that nothing accepts; "
                     "ratio first variant / variant",
                 1.0, {}};
    auto h = std::make_shared<std::vector<double>>(large_histogram(3, m + 1));
    add(c, "entry", std::make_shared<EntryCall>(*h, true, d, static_cast<int>(m)), true);
    for (const KernelTable *k : runnable_tables()) {
      c.variants.push_back({k->name, [h, d, m, k] {
                              keep(search_histogram(ContinuedFractionApproximation(d, m), *h, *k));
                            }});
    }
    c.max_rounds = 5;
    out.push_back(std::move(c));
  }
  {
    // Largest degree 6: the interface hands back the whole fraction, so the
    // whole expansion is computed (one band from the first term on).
    Comparison c{"large whole constructions: power series of 10^4 terms, largest degree 6; "
                 "ratio first variant / variant",
                 1.0, {}};
    const std::vector<double> h = large_histogram(1, 10001);
    std::vector<double> series(h.begin() + 1, h.end());
    for (std::size_t j = 1; j < series.size(); j += 2) series[j] = -series[j];
    add(c, "D=0", std::make_shared<EntryCall>(series, false, 0, 6), true);
    add(c, "D=-1", std::make_shared<EntryCall>(series, false, -1, 6), true);
    c.max_rounds = 5;
    out.push_back(std::move(c));
  }
  for (std::size_t n : {std::size_t{100000}, std::size_t{1000000}}) {
    // The quadratic reciprocal series of the earlier revision takes minutes
    // at 10^6 terms: the before runs at 10^5 only.
    const bool before_too = n <= 100000;
    const std::string terms = n == 100000 ? "10^5" : "10^6";
    Comparison c{"large " + terms + " terms, D=-1: histogram searches (largest degree 100, " +
                     "and the whole length) and the power-series search (largest degree 100); "
                     "ratio first variant / variant",
                 1.0, {}};
    const std::vector<double> h = large_histogram(1, n + 1);
    std::vector<double> series(h.begin() + 1, h.end());
    for (std::size_t j = 1; j < series.size(); j += 2) series[j] = -series[j];
    add(c, "hist M=100", std::make_shared<EntryCall>(h, true, -1, 100), before_too);
    add(c, "hist M=n", std::make_shared<EntryCall>(h, true, -1, static_cast<int>(n)), before_too);
    add(c, "series M=100", std::make_shared<EntryCall>(series, false, -1, 100), before_too);
    c.max_rounds = 5;
    out.push_back(std::move(c));
  }
  return out;
}

// The searches against their arithmetic floor (search_floor.h): variant 0
// does exactly the floor's number of multiplications and additions at
// the CPU's peak rate (peak_arithmetic.h), so its time, taken in the same
// interleaved rounds as the searches, is the floor's time, and the ratio
// floor / variant is the share of the floor a table reaches. Then the
// costs of a search besides its arithmetic: the second diagonal against
// the first on the same histograms, and the entry point against the
// table call.
std::vector<Comparison> floor_comparisons() {
  std::vector<Comparison> out;
  const std::vector<const KernelTable *> tables = runnable_tables();
  const KernelTable &widest = *tables.back();
  const int width = table_width(widest);
  const std::int64_t per_iteration = peak_operations_per_iteration(width);
  const std::pair<unsigned long long, int> settings[] = {
      {10, 0}, {100, 0}, {200, 0}, {1000, 0}, {500, -1}};
  for (const auto &[m, d] : settings) {
    auto hs = std::make_shared<std::vector<std::vector<double>>>(realistic_histograms(m, 16));
    FloorCount floor;
    for (const auto &h : *hs) {
      const FloorCount one = search_floor(h, d, m, widest);
      floor.recurrence += one.recurrence;
      floor.values += one.values;
      floor.expansion += one.expansion;
    }
    const auto iterations = static_cast<std::int64_t>(floor.total() / per_iteration) + 1;
    char title[512];
    std::snprintf(title, sizeof title,
                  "floor M=%llu D=%d: time per histogram search against the arithmetic floor "
                  "at this CPU's peak (%d-wide), ratio floor / variant\n"
                  "  operations per search: %.0f recurrence, %.0f values, %.0f expansion",
                  m, d, width, floor.recurrence / hs->size(), floor.values / hs->size(),
                  floor.expansion / hs->size());
    Comparison c{title, static_cast<double>(hs->size()), {}};
    c.variants.push_back({"floor", [iterations, width] {
                            keep(peak_arithmetic(iterations, width));
                          }});
    for (const KernelTable *k : tables) {
      c.variants.push_back({k->name, [hs, m = m, d = d, k] {
                              const ContinuedFractionApproximation s(d, m);
                              for (const auto &h : *hs) keep(search_histogram(s, h, *k));
                            }});
    }
    out.push_back(std::move(c));
  }
  {
    // The divisions D=-1 cannot avoid (search_floor.h) at the divider's
    // peak rate: where nothing is accepted and every coefficient is finite
    // the whole table is needed, one division per q entry.
    const unsigned long long m = 5000;
    auto hs = std::make_shared<std::vector<std::vector<double>>>(realistic_histograms(m, 16));
    double divisions = 0;
    for (const auto &h : *hs) divisions += search_floor(h, -1, m, widest).divisions;
    const std::int64_t per_division_iteration = peak_divisions_per_iteration(width);
    const auto division_iterations =
        static_cast<std::int64_t>(divisions / per_division_iteration) + 1;
    char title[512];
    std::snprintf(title, sizeof title,
                  "diagonals M=5000: time per histogram search on D=0 and D=-1, the same "
                  "histograms, and the divisions D=-1 needs (%.0f a search) at the "
                  "divider's peak (%d-wide); ratio first variant / variant",
                  divisions / hs->size(), width);
    Comparison c{title, static_cast<double>(hs->size()), {}};
    for (const KernelTable *k : tables) {
      for (int d : {0, -1}) {
        c.variants.push_back({std::string(k->name) + " D=" + std::to_string(d), [hs, m, d, k] {
                                const ContinuedFractionApproximation s(d, m);
                                for (const auto &h : *hs) keep(search_histogram(s, h, *k));
                              }});
      }
      c.pairs.push_back({c.variants.size() - 1, c.variants.size() - 2});  // D=-1 / D=0
    }
    c.variants.push_back({"div floor D=-1", [division_iterations, width] {
                            keep(peak_divisions(division_iterations, width));
                          }});
    // The floor's divisions against the widest table's D=0 search: the
    // least D=-1 / D=0 can be.
    c.pairs.push_back({c.variants.size() - 1, c.variants.size() - 3});
    c.pairs.push_back({c.variants.size() - 2, c.variants.size() - 1});
    out.push_back(std::move(c));
  }
  for (unsigned long long m : {10ull, 100ull, 1000ull, 5000ull}) {
    for (int d : {0, -1}) {
      auto hs = std::make_shared<std::vector<std::vector<double>>>(realistic_histograms(m, 16));
      auto calls = std::make_shared<std::vector<EntryCall>>();
      for (const auto &h : *hs) calls->emplace_back(h, true, d, static_cast<int>(m));
      Comparison c{"entry M=" + std::to_string(m) + " D=" + std::to_string(d) +
                       ": time per histogram search through the entry point and by the "
                       "selected table directly; ratio table / variant",
                   static_cast<double>(hs->size()), {}};
      const KernelTable *k = &selected_kernels();
      c.variants.push_back({"table", [hs, m, d, k] {
                              const ContinuedFractionApproximation s(d, m);
                              for (const auto &h : *hs) keep(search_histogram(s, h, *k));
                            }});
      c.variants.push_back({"entry", [calls] {
                              for (EntryCall &e : *calls) e.run(THIS_BUILD);
                            }});
      c.pairs = {{1, 0}};  // entry / table
      out.push_back(std::move(c));
    }
  }
  return out;
}

Options parse(int argc, char **argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--rounds=", 9) == 0) {
      o.rounds = std::max(1, std::atoi(argv[i] + 9));
    } else if (std::strncmp(argv[i], "--min-ms=", 9) == 0) {
      o.min_ms = std::max(0.1, std::atof(argv[i] + 9));
    } else if (std::strncmp(argv[i], "--filter=", 9) == 0) {
      o.filter = argv[i] + 9;
    } else if (std::strncmp(argv[i], "--before=", 9) == 0) {
      o.before = argv[i] + 9;
    } else {
      std::fprintf(stderr, "usage: %s [--rounds=N] [--min-ms=T] [--filter=TEXT] [--before=LIB]\n", argv[0]);
      std::exit(2);
    }
  }
  return o;
}

}  // namespace

int main(int argc, char **argv) {
  const Options o = parse(argc, argv);
  std::printf("kernel tables this CPU runs:");
  for (const KernelTable *k : runnable_tables()) std::printf(" %s", k->name);
  std::printf(" (selected: %s); %d interleaved rounds, samples of at least %.1f ms\n",
              selected_kernels().name, o.rounds, o.min_ms);
  for (const Comparison &c : comparisons(o)) {
    if (!o.filter.empty() && c.title.find(o.filter) == std::string::npos) continue;
    print(c, measure(c, o));
  }
  for (const Comparison &c : floor_comparisons()) {
    if (!o.filter.empty() && c.title.find(o.filter) == std::string::npos) continue;
    print(c, measure(c, o));
  }
  for (const Comparison &c : estimator_comparisons(o.before)) {
    if (!o.filter.empty() && c.title.find(o.filter) == std::string::npos) continue;
    print(c, measure(c, o));
  }
  // The long inputs are prepared (and checked against --before) only when
  // they may be run: no filter, or one that starts with "large".
  if (o.filter.empty() || o.filter.rfind("large", 0) == 0) {
    for (const Comparison &c : large_comparisons(o)) {
      if (!o.filter.empty() && c.title.find(o.filter) == std::string::npos) continue;
      print(c, measure(c, o));
    }
  }
  return 0;
}

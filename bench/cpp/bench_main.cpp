// bench_main.cpp: the speed of the library against the literal
// transcription of cpp_tests/reference/, in one run.
//
//   search/<path>/M:<M>/D:<D>   one histogram search (mean over a fixed set
//                               of realistic histograms), literal = the
//                               reference search
//   curve/<path>                a dense 100-term fraction on the 2,000
//                               search-grid points; literal = the reference's
//                               per-point evaluation, boost = Boost.Math's
//                               continued-fraction evaluation (Lentz)
//   qd/<linear|full>/N:1000     the quotient-difference coefficients of a
//                               1,000-term series
//
// Times are medians over --benchmark_repetitions (default 9 here); the
// tables at the end divide the literal median by each median of the same
// run. Nothing here asserts a time.
#include "common/strict_fp.h"

#include <benchmark/benchmark.h>

#include <boost/math/tools/fraction.hpp>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "approximation/continued_fraction_approximation.h"
#include "bench_support.h"
#include "continued_fraction/curve_evaluation.h"
#include "continued_fraction/quotient_difference.h"
#include "reference/literal.h"

namespace {

const unsigned long long kDegrees[] = {10, 20, 50, 100, 200};
const int kDiagonals[] = {0, -1};

// Fewer histograms where the literal search takes tens of milliseconds.
int histogram_count(unsigned long long m) { return m >= 200 ? 4 : (m >= 100 ? 8 : 16); }

std::vector<SimdPath> supported_paths() {
  std::vector<SimdPath> out;
  for (SimdPath p : ALL_SIMD_PATHS)
    if (simd_path_supported(p)) out.push_back(p);
  return out;
}

std::string search_name(const std::string &who, unsigned long long m, int d) {
  return "search/" + who + "/M:" + std::to_string(m) + "/D:" + std::to_string(d);
}

void register_searches() {
  for (unsigned long long m : kDegrees) {
    for (int d : kDiagonals) {
      const auto hs = std::make_shared<std::vector<std::vector<double>>>(
          realistic_histograms(m, histogram_count(m)));
      benchmark::RegisterBenchmark(search_name("literal", m, d).c_str(),
                                   [hs, m, d](benchmark::State &state) {
                                     for (auto _ : state) {
                                       for (const auto &h : *hs) {
                                         auto r = literal::search_histogram(d, m, h);
                                         benchmark::DoNotOptimize(r);
                                       }
                                     }
                                     state.SetItemsProcessed(state.iterations() * hs->size());
                                   })
          ->Unit(benchmark::kMicrosecond);
      for (SimdPath p : supported_paths()) {
        benchmark::RegisterBenchmark(
            search_name(simd_path_name(p), m, d).c_str(),
            [hs, m, d, p](benchmark::State &state) {
              on_path(p, [&] {
                const ContinuedFractionApproximation settings(d, m);
                for (auto _ : state) {
                  for (const auto &h : *hs) {
                    auto r = settings.optimal_cont_frac_distinct(h);
                    benchmark::DoNotOptimize(r);
                  }
                }
              });
              state.SetItemsProcessed(state.iterations() * hs->size());
            })
            ->Unit(benchmark::kMicrosecond);
      }
    }
  }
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

std::vector<double> search_grid() {
  std::vector<double> t;
  for (double x = 0.05; x <= 100.0; x = x + 0.05) t.push_back(x);
  return t;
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

void register_curves() {
  const auto f = std::make_shared<literal::Fraction>(dense_fraction());
  const auto t = std::make_shared<std::vector<double>>(search_grid());
  const double steps = static_cast<double>(kTerms - 1) * static_cast<double>(t->size());
  auto per_step = [steps](benchmark::State &state) {
    state.counters["ns_per_term_point"] = benchmark::Counter(
        steps * static_cast<double>(state.iterations()),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  };
  benchmark::RegisterBenchmark("curve/literal", [f, t, per_step](benchmark::State &state) {
    std::vector<double> out(t->size());
    for (auto _ : state) {
      for (std::size_t k = 0; k < t->size(); ++k) out[k] = literal::evaluate(*f, (*t)[k]) * (*t)[k];
      benchmark::DoNotOptimize(out.data());
    }
    per_step(state);
  });
  benchmark::RegisterBenchmark("curve/boost", [f, t, per_step](benchmark::State &state) {
    std::vector<double> out(t->size());
    for (auto _ : state) {
      for (std::size_t k = 0; k < t->size(); ++k) {
        BoostTerms g{f->cf_coeffs.data(), (*t)[k]};
        std::uintmax_t max_terms = kTerms - 1;
        const double den = boost::math::tools::continued_fraction_b(g, 1e-300, max_terms);
        out[k] = f->cf_coeffs[0] / den * (*t)[k];
      }
      benchmark::DoNotOptimize(out.data());
    }
    per_step(state);
  });
  for (SimdPath p : supported_paths()) {
    benchmark::RegisterBenchmark(
        (std::string("curve/") + simd_path_name(p)).c_str(),
        [f, t, p, per_step](benchmark::State &state) {
          const FractionView v{f->cf_coeffs.data(), kTerms, nullptr, 0, 0};
          std::vector<double> out(t->size());
          on_path(p, [&] {
            for (auto _ : state) {
              evaluate_curve(v, t->data(), t->size(), out.data());
              benchmark::DoNotOptimize(out.data());
            }
          });
          per_step(state);
        });
  }
}

void register_construction() {
  std::mt19937_64 rng(1000);
  const auto p = std::make_shared<std::vector<double>>(1000);
  for (double &x : *p) x = unit_uniform(rng) + 0.1;
  benchmark::RegisterBenchmark("qd/full/N:1000", [p](benchmark::State &state) {
    for (auto _ : state) {
      auto r = literal::quotient_difference(*p);
      benchmark::DoNotOptimize(r.data());
    }
  })->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("qd/linear/N:1000", [p](benchmark::State &state) {
    for (auto _ : state) {
      std::vector<double> r;
      quotient_difference(*p, r);
      benchmark::DoNotOptimize(r.data());
    }
  })->Unit(benchmark::kMicrosecond);
}

double ratio(const MedianReporter &r, const std::string &base, const std::string &name) {
  const auto b = r.median.find(base), n = r.median.find(name);
  if (b == r.median.end() || n == r.median.end() || n->second <= 0) return 0.0;
  return b->second / n->second;
}

double median_of(const MedianReporter &r, const std::string &name) {
  const auto n = r.median.find(name);
  return n == r.median.end() ? 0.0 : n->second;
}

void print_tables(const MedianReporter &r) {
  const std::vector<SimdPath> paths = supported_paths();
  std::printf("\nSearch: median time per histogram search (us) and ratio literal / library\n");
  std::printf("%6s %4s %12s", "M", "D", "literal");
  for (SimdPath p : paths) std::printf(" %12s %8s", simd_path_name(p), "ratio");
  std::printf("\n");
  for (unsigned long long m : kDegrees) {
    for (int d : kDiagonals) {
      const double per = static_cast<double>(histogram_count(m));
      std::printf("%6llu %4d %12.2f", m, d, median_of(r, search_name("literal", m, d)) / per);
      for (SimdPath p : paths) {
        const std::string n = search_name(simd_path_name(p), m, d);
        std::printf(" %12.2f %7.0fx", median_of(r, n) / per, ratio(r, search_name("literal", m, d), n));
      }
      std::printf("\n");
    }
  }
  const double steps = static_cast<double>(kTerms - 1) * 2000.0;
  std::printf("\nEvaluation: %zu-term fraction at 2000 points, ns per term per point\n", kTerms);
  std::printf("%10s %10s %14s %12s\n", "", "ns", "literal/this", "boost/this");
  std::vector<std::string> who = {"literal", "boost"};
  for (SimdPath p : paths) who.push_back(simd_path_name(p));
  for (const std::string &w : who) {
    const std::string n = "curve/" + w;
    std::printf("%10s %10.3f %13.1fx %11.1fx\n", w.c_str(), median_of(r, n) / steps,
                ratio(r, "curve/literal", n), ratio(r, "curve/boost", n));
  }
  std::printf("\nConstruction, N = 1000: full tables %.1f us, two rolling rows %.1f us: %.1fx\n",
              median_of(r, "qd/full/N:1000"), median_of(r, "qd/linear/N:1000"),
              ratio(r, "qd/full/N:1000", "qd/linear/N:1000"));
  std::printf("(memory: full tables 2 N (N + 1) doubles = %.1f MB; rolling rows 2 N doubles = %.1f kB)\n",
              2.0 * 1000 * 1001 * 8 / 1e6, 2.0 * 1000 * 8 / 1e3);
}

}  // namespace

int main(int argc, char **argv) {
  // Medians need repetitions; a command-line value overrides this one.
  std::vector<char *> args(argv, argv + argc);
  bool has_reps = false;
  for (int i = 1; i < argc; ++i)
    if (std::strncmp(argv[i], "--benchmark_repetitions", 23) == 0) has_reps = true;
  static char reps[] = "--benchmark_repetitions=9";
  static char only_aggregates[] = "--benchmark_report_aggregates_only=true";
  if (!has_reps) {
    args.push_back(reps);
    args.push_back(only_aggregates);
  }
  int n = static_cast<int>(args.size());
  benchmark::Initialize(&n, args.data());
  register_searches();
  register_curves();
  register_construction();
  std::printf("CPU paths supported: ");
  for (SimdPath p : supported_paths()) std::printf("%s ", simd_path_name(p));
  std::printf("(best: %s)\n", simd_path_name(best_simd_path()));
  MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  print_tables(reporter);
  benchmark::Shutdown();
  return 0;
}

// Writes tests/testthat/fixtures/estimate.tsv and spawn_seeds.tsv (layout in
// estimate_fixture.h) from the cases of cpp_tests/estimate_cases.tsv (case,
// j, n, diagonal, max_degree and bootstrap, one row each), and diversity.tsv
// (layout and cases in diversity_fixture.h), every number from
// lumaris::Estimate. Run after any change that moves the
// numbers, from the repository root:
//   make JOBS=4 cpp-test && build/cpp_tests/lumaris_make_estimate_fixture tests/testthat/fixtures
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

#include "diversity_fixture.h"
#include "estimate_fixture.h"
#include "estimator/estimate.h"

using namespace estimate_fixture;

namespace {

// The incidence and order-q rows: every order at sizes and multiples
// below, at and above the sample, both intervals, then the asymptotes.
int write_diversity(std::ofstream &out) {
  out << diversity_fixture::header << "\n";
  int rows = 0;
  for (const diversity_fixture::Case &c : diversity_fixture::cases) {
    CountHistogram h;
    h.j = numbers(c.j);
    h.n = numbers(c.n);
    lumaris::Settings s;
    s.bootstrap = c.bootstrap;
    const bool incidence = std::string(c.data) == "incidence";
    s.data = incidence ? lumaris::DataKind::incidence : lumaris::DataKind::abundance;
    s.units = c.units;
    const lumaris::Estimate e(h, s);
    // These columns stay the same through a case, so they are joined once. The j and n lists go
    // out as the case's own text, so a reader parses the same strings that numbers() parsed above.
    const std::string lead = std::string(c.name) + "\t" + c.data + "\t" + decimal(c.units) + "\t" +
                             c.j + "\t" + c.n + "\t" + std::to_string(c.bootstrap) + "\t";
    struct At {
      const char *scale;
      double at;
    };
    const At ats[] = {{"sizes", 0.5}, {"sizes", 1},       {"sizes", 2},      {"multiples", 0.5},
                      {"multiples", 1}, {"multiples", 1.5}, {"multiples", 2}, {"multiples", 10},
                      {"multiples", 100}};
    // A case gives 114 rows: for each of 3 orders, 2 intervals x 2 levels x 9 points = 36
    // predictions, then 2 asymptotes.
    for (int order = 0; order <= 2; ++order) {
      for (const char *interval : {"confidence", "prediction"}) {
        const bool confidence = std::string(interval) == "confidence";
        for (double level : {0.5, 0.95}) {
          for (const At &a : ats) {
            const lumaris::SizeScale scale = std::string(a.scale) == "sizes"
                                                 ? lumaris::SizeScale::sizes
                                                 : lumaris::SizeScale::multiples;
            // predict takes lists of points and levels; with one of each, the answer is element 0
            // and its bounds are lower[0] and upper[0].
            const lumaris::Answer r =
                e.predict({a.at}, scale, {level},
                          confidence ? lumaris::Interval::confidence : lumaris::Interval::prediction,
                          order)[0];
            out << lead << order << "\t" << a.scale << "\t" << decimal(a.at) << "\t" << interval
                << "\t" << decimal(level) << "\t" << hex_of(r.estimate) << "\t"
                << hex_of(r.lower[0]) << "\t" << hex_of(r.upper[0]) << "\t" << hex_of(r.coverage)
                << "\n";
            ++rows;
          }
        }
      }
      for (double level : {0.5, 0.95}) {
        const lumaris::Asymptote a = e.asymptote(order, level);
        // An asymptote belongs to no size or interval kind, so 0, "none" and a NaN coverage fill
        // those columns and the row keeps the layout of the prediction rows.
        out << lead << order << "\tasymptote\t0\tnone\t" << decimal(level) << "\t"
            << hex_of(a.estimate) << "\t" << hex_of(a.lower) << "\t" << hex_of(a.upper) << "\t"
            << hex_of(std::nan("")) << "\n";
        ++rows;
      }
    }
  }
  return rows;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    std::cerr << "usage: lumaris_make_estimate_fixture FIXTURE_DIR\n";
    return 2;
  }
  const std::string dir = argv[1];
  std::ifstream cases(LUMARIS_ESTIMATE_CASES);
  std::ofstream out(dir + "/estimate.tsv");
  // Opening the output has already truncated estimate.tsv, so an exit with 2 from here on leaves
  // it incomplete and the run has to be repeated.
  if (!cases || !out) return 2;
  out << header << "\n";
  std::string line;
  std::getline(cases, line);
  int rows = 0;
  while (std::getline(cases, line)) {
    const std::vector<std::string> f = split(line, '\t');
    if (f.size() != 6) {
      std::cerr << "not a case (case, j, n, diagonal, max_degree, bootstrap): " << line << "\n";
      return 2;
    }
    // Both helpers pick fields by position. A fixture row starts with these same six columns in
    // the same order, which is why the consumer test can call them on a row read back from
    // estimate.tsv.
    const CountHistogram h = case_histogram<CountHistogram>(f);
    const lumaris::Settings s = case_settings<lumaris::Settings>(f);
    const lumaris::Estimate e(h, s);
    const std::uint64_t seed = lumaris::data_seed(h);
    struct At {
      const char *scale;
      double at;
    };
    // The points 0.999 and 1.001 bracket multiple 1, so a jump where the size crosses the sample's
    // would show in the table. With 2 intervals and 2 levels, a case gives 2 x 2 x 9 = 36 rows.
    const At ats[] = {{"sizes", 0},         {"sizes", 1},       {"multiples", 0.5},
                      {"multiples", 0.999}, {"multiples", 1},   {"multiples", 1.001},
                      {"multiples", 2},     {"multiples", 10},  {"multiples", 100}};
    for (const char *interval : {"confidence", "prediction"}) {
      const lumaris::Interval which = std::string(interval) == "confidence"
                                          ? lumaris::Interval::confidence
                                          : lumaris::Interval::prediction;
      for (double level : {0.5, 0.95}) {
        for (const At &a : ats) {
          const lumaris::SizeScale scale = std::string(a.scale) == "sizes"
                                               ? lumaris::SizeScale::sizes
                                               : lumaris::SizeScale::multiples;
          const lumaris::Answer r = e.predict({a.at}, scale, {level}, which)[0];
          // The consumer test indexes these columns by number: scale and point are 7 and 8,
          // interval and level 9 and 10, and the four values 11 to 14. Moving or inserting a
          // column breaks it. The results go through hex_of because they are compared by their
          // bits.
          out << f[0] << "\t" << f[1] << "\t" << f[2] << "\t" << f[3] << "\t" << f[4] << "\t"
              << f[5] << "\t" << seed << "\t" << a.scale << "\t" << decimal(a.at) << "\t" << interval
              << "\t" << decimal(level) << "\t" << hex_of(r.estimate) << "\t" << hex_of(r.lower[0]) << "\t"
              << hex_of(r.upper[0]) << "\t" << hex_of(r.coverage) << "\n";
          ++rows;
        }
      }
    }
  }
  std::ofstream seeds(dir + "/spawn_seeds.tsv");
  seeds << "batch_seed\tposition\tseed\n";
  // Several of these need more than 32 bits: 4294967301 is 2^32 + 5, position 4294967296 is 2^32,
  // and 18446744073709551615 is 2^64 - 1. A host that cut them to 32 bits would seed from 5, 0 and
  // 4294967295 instead. The 5 x 5 pairs give 25 rows.
  for (unsigned long long batch : {0ull, 1ull, 47735ull, 4294967301ull, 18446744073709551615ull}) {
    for (unsigned long long position : {0ull, 1ull, 2ull, 1000ull, 4294967296ull}) {
      seeds << batch << "\t" << position << "\t"
            << static_cast<unsigned long long>(lumaris::spawn_seed(batch, position)) << "\n";
    }
  }
  std::ofstream diversity(dir + "/diversity.tsv");
  if (!diversity) return 2;
  const int diversity_rows = write_diversity(diversity);
  std::printf("%d rows written, %d diversity rows\n", rows, diversity_rows);
  return 0;
}

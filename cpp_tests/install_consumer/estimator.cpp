// Uses the installed estimator: every row of the fixture table that the R
// tests read (tests/testthat/fixtures/estimator.tsv, given as the first
// argument) computed from its histogram and settings, and every row of the
// typed result's table (estimate.tsv, the second argument) from
// lumaris::Estimate, each compared bit for bit. Exits non-zero when a value
// is off.
#include <lumaris/estimator/distinct_estimator.h>
#include <lumaris/estimator/estimate.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../estimate_fixture.h"

namespace {

std::vector<double> numbers(const std::string &s) {
  std::vector<double> out;
  std::stringstream in(s);
  std::string item;
  while (std::getline(in, item, ',')) out.push_back(std::stod(item));
  return out;
}

double from_bits(const std::string &hex) {
  const std::uint64_t b = std::stoull(hex, nullptr, 16);
  double v;
  std::memcpy(&v, &b, sizeof v);
  return v;
}

bool same(double a, double b) {
  return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof a) == 0;
}

}  // namespace

// The typed result's table: rows checked, values off (-1: unreadable).
int typed_result_rows(const char *path, int &off) {
  using namespace estimate_fixture;
  std::ifstream in(path);
  std::string line;
  if (!std::getline(in, line) || line != header) return -1;
  int rows = 0;
  while (std::getline(in, line)) {
    const std::vector<std::string> f = split(line, '\t');
    if (f.size() != columns) return -1;
    CountHistogram h;
    h.j = estimate_fixture::numbers(f[1]);
    h.n = estimate_fixture::numbers(f[2]);
    lumaris::Settings s;
    s.diagonal = std::stoi(f[3]);
    s.max_degree = std::stoull(f[4]);
    s.bootstrap = std::stoll(f[5]);
    s.has_seed = true;
    s.seed = std::stoull(f[6]);
    const lumaris::Answer a =
        lumaris::Estimate(h, s).predict(
            {std::stod(f[8])},
            f[7] == "sizes" ? lumaris::SizeScale::sizes : lumaris::SizeScale::multiples,
            {std::stod(f[10])},
            f[9] == "confidence" ? lumaris::Interval::confidence
                                 : lumaris::Interval::prediction)[0];
    const double got[] = {a.estimate, a.lower[0], a.upper[0], a.coverage};
    for (int k = 0; k < 4; ++k) {
      if (!same_bits(from_hex(f[11 + k]), got[k])) {
        std::fprintf(stderr, "%s at %s %s (%s, %s): column %d is %.17g\n", f[0].c_str(),
                     f[7].c_str(), f[8].c_str(), f[9].c_str(), f[10].c_str(), 11 + k, got[k]);
        ++off;
      }
    }
    ++rows;
  }
  return rows;
}

int main(int argc, char **argv) {
  if (argc != 3) return 2;
  int typed_off = 0;
  const int typed = typed_result_rows(argv[2], typed_off);
  std::printf("typed result: %d fixture rows, %d values off\n", typed, typed_off);
  if (typed <= 0 || typed_off != 0) return 1;
  std::ifstream in(argv[1]);
  std::string line;
  if (!std::getline(in, line)) return 2;
  int rows = 0, off = 0;
  while (std::getline(in, line)) {
    std::vector<std::string> f;
    std::stringstream ls(line);
    std::string cell;
    while (std::getline(ls, cell, '\t')) f.push_back(cell);
    if (f.size() != 13) return 2;
    CountHistogram h;
    h.j = numbers(f[1]);
    h.n = numbers(f[2]);
    EstimatorSettings s;
    s.diagonal = std::stoi(f[3]);
    s.max_degree = std::stoull(f[4]);
    s.bootstrap = static_cast<unsigned>(std::stoul(f[5]));
    s.seed = std::stoull(f[6]);
    const std::vector<SizePrediction> p =
        predict_distinct(estimate_distinct(h, s), {std::stod(f[7])}, {std::stod(f[8])});
    const double got[] = {p[0].estimate, p[0].lower[0], p[0].upper[0], p[0].coverage};
    for (int k = 0; k < 4; ++k) {
      const double want = from_bits(f[9 + k]);
      if (k == 3 && std::isnan(want)) continue;  // R reports the sample's own coverage at 1
      if (!same(want, got[k])) {
        std::fprintf(stderr, "%s at %s: column %d is %.17g, R gives %.17g\n", f[0].c_str(),
                     f[7].c_str(), 9 + k, got[k], want);
        ++off;
      }
    }
    ++rows;
  }
  std::printf("estimator: %d fixture rows, %d values off\n", rows, off);
  return rows > 0 && off == 0 ? 0 : 1;
}

// estimate_fixture.h: the layout of tests/testthat/fixtures/estimate.tsv,
// the typed result's numbers that every host's tests assert bit for bit,
// shared by its generator (make_estimate_fixture.cpp) and its C++ readers.
//
// One row per case, size, interval and level:
//   case, j, n (the classes and their counts, comma-separated), diagonal,
//   max_degree, bootstrap, seed (data_seed() of the classes), scale
//   ("sizes" or "multiples"), at (the size or multiple, the shortest decimal
//   that reads back to it), interval
//   ("confidence" or "prediction"), level, then estimate, lower, upper and
//   coverage as the 16 hex digits of their IEEE bits (big-endian order).
// The sizes asked for: 0 and 1 draw, then 0.5, 0.999, 1, 1.001, 2, 10 and
// 100 times the sample.
//
// tests/testthat/fixtures/spawn_seeds.tsv: batch_seed, position, seed
// (spawn_seed()), decimal.
#ifndef LUMARIS_ESTIMATE_FIXTURE_H
#define LUMARIS_ESTIMATE_FIXTURE_H

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace estimate_fixture {

inline const char *const header =
    "case\tj\tn\tdiagonal\tmax_degree\tbootstrap\tseed\tscale\tat\tinterval\tlevel\testimate\tlower"
    "\tupper\tcoverage";
constexpr std::size_t columns = 15;

inline std::vector<std::string> split(const std::string &line, char sep) {
  std::vector<std::string> out;
  std::stringstream in(line);
  std::string cell;
  while (std::getline(in, cell, sep)) out.push_back(cell);
  return out;
}

inline std::vector<double> numbers(const std::string &s) {
  std::vector<double> out;
  for (const std::string &v : split(s, ',')) out.push_back(std::stod(v));
  return out;
}

inline std::string hex_of(double v) {
  std::uint64_t b;
  std::memcpy(&b, &v, sizeof b);
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(b));
  return buf;
}

// The shortest decimal that reads back to v.
inline std::string decimal(double v) {
  char buf[32];
  for (int digits = 1; digits <= 17; ++digits) {
    std::snprintf(buf, sizeof buf, "%.*g", digits, v);
    if (std::stod(buf) == v) break;
  }
  return buf;
}

inline double from_hex(const std::string &s) {
  const std::uint64_t b = std::stoull(s, nullptr, 16);
  double v;
  std::memcpy(&v, &b, sizeof v);
  return v;
}

inline bool same_bits(double a, double b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// The classes of a row's case (columns j and n), as the library's
// CountHistogram.
template <class Histogram>
Histogram case_histogram(const std::vector<std::string> &f) {
  Histogram h;
  h.j = numbers(f[1]);
  h.n = numbers(f[2]);
  return h;
}

// Its settings (diagonal, max_degree, bootstrap), as lumaris::Settings,
// with the row's seed where it has one (the table's rows; the case list
// leaves it to the data).
template <class Settings>
Settings case_settings(const std::vector<std::string> &f) {
  Settings s;
  s.diagonal = std::stoi(f[3]);
  s.max_degree = std::stoull(f[4]);
  s.bootstrap = std::stoll(f[5]);
  if (f.size() > 6) {
    s.has_seed = true;
    s.seed = std::stoull(f[6]);
  }
  return s;
}

}  // namespace estimate_fixture

#endif  // LUMARIS_ESTIMATE_FIXTURE_H

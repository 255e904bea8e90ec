// Uses the installed estimator the way a C++ project would, through
// <lumaris/estimator/estimate.h> alone: every row of the typed result's
// fixture table (tests/testthat/fixtures/estimate.tsv, the first argument)
// fitted from its histogram and settings and predicted by lumaris::Estimate,
// the same fit read back from its saved state and predicted again, and
// every batch key of spawn_seeds.tsv (the second argument), each compared
// bit for bit with what every host's tests assert. Exits non-zero when a
// value is off.
#include <lumaris/estimator/estimate.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "../estimate_fixture.h"

namespace {

using namespace estimate_fixture;

lumaris::Answer answer_of(const lumaris::Estimate &e, const std::vector<std::string> &f) {
  return e.predict({std::stod(f[8])},
                   f[7] == "sizes" ? lumaris::SizeScale::sizes : lumaris::SizeScale::multiples,
                   {std::stod(f[10])},
                   f[9] == "confidence" ? lumaris::Interval::confidence
                                        : lumaris::Interval::prediction)[0];
}

// Rows checked, values off (-1: unreadable). Each case is fitted once and
// read back once from its serialized state.
int typed_result_rows(const char *path, int &off) {
  std::ifstream in(path);
  std::string line;
  if (!std::getline(in, line) || line != header) return -1;
  struct Fitted {
    lumaris::Estimate fit, restored;
  };
  std::map<std::string, Fitted> fits;
  int rows = 0;
  while (std::getline(in, line)) {
    const std::vector<std::string> f = split(line, '\t');
    if (f.size() != columns) return -1;
    auto it = fits.find(f[0]);
    if (it == fits.end()) {
      const CountHistogram h = case_histogram<CountHistogram>(f);
      lumaris::Estimate fit(h, case_settings<lumaris::Settings>(f));
      const std::vector<double> state = fit.serialize();
      lumaris::Estimate restored = lumaris::Estimate::deserialize(state.data(), state.size(), h);
      it = fits.emplace(f[0], Fitted{std::move(fit), std::move(restored)}).first;
    }
    for (const lumaris::Estimate *e : {&it->second.fit, &it->second.restored}) {
      const lumaris::Answer a = answer_of(*e, f);
      const double got[] = {a.estimate, a.lower[0], a.upper[0], a.coverage};
      for (int k = 0; k < 4; ++k) {
        if (!same_bits(from_hex(f[11 + k]), got[k])) {
          std::fprintf(stderr, "%s at %s %s (%s, %s)%s: column %d is %.17g\n", f[0].c_str(),
                       f[7].c_str(), f[8].c_str(), f[9].c_str(), f[10].c_str(),
                       e == &it->second.fit ? "" : " read back", 11 + k, got[k]);
          ++off;
        }
      }
    }
    ++rows;
  }
  return rows;
}

// Keys checked, keys off (-1: unreadable).
int spawn_seed_rows(const char *path, int &off) {
  std::ifstream in(path);
  std::string line;
  if (!std::getline(in, line) || line != "batch_seed\tposition\tseed") return -1;
  int rows = 0;
  while (std::getline(in, line)) {
    const std::vector<std::string> f = split(line, '\t');
    if (f.size() != 3) return -1;
    if (lumaris::spawn_seed(std::stoull(f[0]), std::stoull(f[1])) != std::stoull(f[2])) {
      std::fprintf(stderr, "spawn_seed(%s, %s) is not %s\n", f[0].c_str(), f[1].c_str(),
                   f[2].c_str());
      ++off;
    }
    ++rows;
  }
  return rows;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s estimate.tsv spawn_seeds.tsv\n", argv[0]);
    return 2;
  }
  int off = 0, keys_off = 0;
  const int rows = typed_result_rows(argv[1], off);
  const int keys = spawn_seed_rows(argv[2], keys_off);
  std::printf("typed result: %d fixture rows (fitted and read back), %d values off; "
              "%d batch keys, %d off\n",
              rows, off, keys, keys_off);
  return rows > 0 && keys > 0 && off == 0 && keys_off == 0 ? 0 : 1;
}

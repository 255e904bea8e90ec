// fit_dump.cpp: every number of a set of fits written in hexadecimal
// floating point, for a bit-for-bit comparison of two builds:
//
//   lumaris_fit_dump [FILE...] > dump.txt
//
// and `cmp` of the dumps of the two builds. Each FILE holds one histogram a
// line as "j:n j:n ..." (for example vegan's BCI plots, written from R).
// Built in are small histograms (the test fixtures), seeded Zipf samples, a
// heavy-tailed one, finite populations seen many times over, and 10^4 and
// 10^5 count classes. Per histogram: the Pitman-Yor fit record; the fit's
// serialized state with bootstrap 0 and with the default band; the
// predictions without interval (orders 0, 1, 2) and with both intervals
// (order 0) at levels 0.8 and 0.95, and the confidence interval of orders
// 1 and 2, at multiples below, at and above the sample; the size at 90 %
// coverage. The two largest histograms are dumped with a band of 20
// resamples, and the 10^5 classes at order 0 only (the entropy's
// interpolation at each size there takes minutes).
#include "common/strict_fp.h"

#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "estimator/estimate.h"
#include "estimator/pitman_yor.h"
#include "estimator_histograms.h"
#include "sample_histograms.h"

namespace {

void put(double x) { std::printf(" %a", x); }

void put_answers(const std::vector<lumaris::Answer> &answers) {
  for (const lumaris::Answer &a : answers) {
    for (double x : {a.multiple, a.size, a.estimate, a.coverage, a.resampled, a.model,
                     a.model_weight, a.spread.resamples, a.spread.candidates, a.spread.observed,
                     a.spread.unanswered})
      put(x);
    for (double x : a.lower) put(x);
    for (double x : a.upper) put(x);
  }
  std::printf("\n");
}

CountHistogram merged(const std::vector<CountClass> &classes) {
  std::vector<std::pair<double, double>> c;
  for (const CountClass &x : classes)
    if (x.items > 0) c.push_back({x.count, x.items});
  std::sort(c.begin(), c.end());
  CountHistogram h;
  for (const auto &[j, n] : c) {
    if (!h.j.empty() && h.j.back() == j) {
      h.n.back() += n;
    } else {
      h.j.push_back(j);
      h.n.push_back(n);
    }
  }
  return h;
}

void dump_fit(const CountHistogram &h, long long bootstrap) {
  lumaris::Settings s;
  s.bootstrap = bootstrap;
  std::printf("bootstrap %lld:", bootstrap);
  try {
    const lumaris::Estimate e(h, s);
    for (double x : e.serialize()) put(x);
    std::printf("\n");
    const std::vector<double> multiples = {0.01, 0.3, 1, 1.5, 2, 5, 10, 100};
    const std::vector<double> levels = {0.8, 0.95};
    const int top_order = h.j.size() > 20000 ? 0 : 2;
    for (int order = 0; order <= top_order; ++order) {
      put_answers(e.predict(multiples, lumaris::SizeScale::multiples, levels,
                            lumaris::Interval::none, order));
    }
    if (bootstrap > 0) {
      put_answers(e.predict(multiples, lumaris::SizeScale::multiples, levels,
                            lumaris::Interval::confidence, 0));
      put_answers(e.predict(multiples, lumaris::SizeScale::multiples, levels,
                            lumaris::Interval::prediction, 0));
      for (int order = 1; order <= top_order; ++order) {
        put_answers(e.predict(multiples, lumaris::SizeScale::multiples, levels,
                              lumaris::Interval::confidence, order));
      }
    }
    std::printf("coverage");
    put(e.size_at_coverage(0.9));
    std::printf("\n");
  } catch (const std::exception &err) {
    std::printf(" error: %s\n", err.what());
  }
}

void dump(const std::string &name, const CountHistogram &h, bool large) {
  std::printf("== %s (%zu classes)\n", name.c_str(), h.j.size());
  std::vector<CountClass> c;
  for (std::size_t k = 0; k < h.j.size(); ++k) c.push_back({h.j[k], h.n[k]});
  const PitmanYorFit f = fit_pitman_yor(c);
  std::printf("model %d", static_cast<int>(f.status));
  for (double x : {f.sigma, f.theta, f.theta_excess, f.species, f.log_likelihood, f.distinct,
                   f.sample_size, f.cov_zz, f.cov_zt, f.cov_tt})
    put(x);
  std::printf("\n");
  dump_fit(h, 0);
  dump_fit(h, large ? 20 : lumaris::defaults::bootstrap);
}

std::vector<CountHistogram> read_lines(const std::string &path) {
  std::ifstream in(path);
  std::string line;
  std::vector<CountHistogram> out;
  while (std::getline(in, line)) {
    std::istringstream row(line);
    std::string cell;
    std::vector<CountClass> c;
    while (row >> cell) {
      const std::size_t colon = cell.find(':');
      c.push_back({std::stod(cell.substr(0, colon)), std::stod(cell.substr(colon + 1))});
    }
    if (!c.empty()) out.push_back(merged(c));
  }
  return out;
}

}  // namespace

int main(int argc, char **argv) {
  for (int a = 1; a < argc; ++a) {
    const std::vector<CountHistogram> hs = read_lines(argv[a]);
    for (std::size_t k = 0; k < hs.size(); ++k)
      dump(std::string(argv[a]) + " line " + std::to_string(k + 1), hs[k], false);
  }
  dump("butterflies-like", histogram({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
                                     {118, 74, 44, 24, 29, 22, 20, 19, 20, 15, 12, 14, 6, 12, 6}),
       false);
  dump("few classes", histogram({1, 2, 5}, {3, 2, 1}), false);
  dump("singletons only", histogram({1}, {40}), false);
  dump("no singletons", histogram({2, 3}, {4, 1}), false);
  std::mt19937_64 rng(2027);
  for (int i = 0; i < 12; ++i) {
    const int species = 50 + static_cast<int>(rng() % 5000);
    const int draws = 100 + static_cast<int>(rng() % 20000);
    const double exponent = 0.3 + 1.2 * unit_uniform(rng);
    dump("zipf " + std::to_string(i),
         merged(classes_of(zipf_sample_histogram(rng(), species, draws, exponent, 1.0, 2))),
         false);
  }
  dump("heavy tail", merged(classes_of(zipf_sample_histogram(7, 200000, 30000, 0.4, 1.0, 2))),
       false);
  for (int i = 0; i < 3; ++i) {
    const int items = 60 + 200 * i;
    dump("finite population " + std::to_string(i),
         merged(uniform_sample_classes(items, items * (30 + 300 * i), 900 + i)), false);
  }
  dump("10^4 classes", merged(many_classes(10000, 10000)), true);
  dump("10^5 classes", merged(many_classes(100000, 100000)), true);
  return 0;
}

// Fuzzes the estimator's entry points: c_estimator_fit on sparse histograms
// decoded by structure (up to 64 count classes, counts and multiplicities
// anywhere from 0 to beyond 2^53, NaN and infinities sprinkled in, classes
// out of order), any diagonal, small and extreme largest degrees and
// resample counts; then c_estimator_predict at multiples and levels of
// every kind, c_estimator_describe and c_estimator_single_fit on the state,
// and c_estimator_predict again on a state with one value changed. Every
// output array is guarded by canaries; a fit either writes a whole state
// within its capacity or reports failure, and its bands hold their
// estimates and the observed count.
#include "common/strict_fp.h"

#include <algorithm>

#include "fuzz_input.h"
#include "host_interface/lumaris.h"

namespace {

constexpr int kMaxClasses = 64;
constexpr int kMaxDegree = 200;
constexpr int kMaxResamples = 12;

double class_value(FuzzInput &in, double previous) {
  const std::uint8_t sel = in.byte();
  if (sel < 160) return previous + 1 + in.byte() % 7;  // ascending, small steps
  if (sel < 200) return 1 + in.byte();                 // anywhere small, perhaps out of order
  return in.value();                                   // any double, special values included
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  FuzzInput in(data, size);
  const int classes = static_cast<int>(in.byte() % (kMaxClasses + 1));
  std::vector<double> j(static_cast<std::size_t>(classes)), n(j.size());
  double previous = 0;
  for (int k = 0; k < classes; ++k) {
    j[k] = previous = class_value(in, previous);
    const std::uint8_t sel = in.byte();
    n[k] = sel < 200 ? 1 + sel % 40 : in.value();
  }
  const int diagonal = in.host_int(3);
  const std::uint8_t dsel = in.byte();
  const int max_degree = dsel < 230 ? 3 + dsel % (kMaxDegree - 2) : in.host_int(kMaxDegree);
  const int method = in.byte() % 2, fallback = in.byte() % 2, odd = in.byte() % 2;
  const std::uint8_t bsel = in.byte();
  const int bootstrap = bsel < 240 ? bsel % (kMaxResamples + 1) : in.host_int(kMaxResamples);
  const int seed[2] = {static_cast<int>(in.u32()), static_cast<int>(in.u32())};

  double capacity = -1;
  c_estimator_state_capacity(&max_degree, &diagonal, &bootstrap, &capacity);
  FUZZ_REQUIRE(capacity >= 0);
  // A capacity beyond what this harness would allocate: skip the fit.
  if (capacity > 4e6) return 0;
  GuardedOutput state(static_cast<std::size_t>(capacity));
  double state_size = -1;
  int status = -1;
  c_estimator_fit(j.data(), n.data(), &classes, &diagonal, &max_degree, &method, &fallback, &odd,
                  &bootstrap, seed, state.data(), &capacity, &state_size, &status);
  FUZZ_REQUIRE(state.untouched_from(static_cast<std::size_t>(capacity)));
  FUZZ_REQUIRE(status == 0 || status == 2 || status == 3 || status == 4);
  if (status != 0) {
    FUZZ_REQUIRE(state_size == 0);
    return 0;
  }
  FUZZ_REQUIRE(state_size >= 1 && state_size <= capacity);
  FUZZ_REQUIRE(state.untouched_from(static_cast<std::size_t>(state_size)));

  // Predictions at multiples and levels of every kind.
  const int k = 1 + in.byte() % 6, L = in.byte() % 3;
  std::vector<double> multiples(static_cast<std::size_t>(k)), levels(static_cast<std::size_t>(L));
  for (double &m : multiples) {
    const std::uint8_t sel = in.byte();
    m = sel < 200 ? 1 + sel / 2.0 : in.value();
  }
  for (double &l : levels) {
    const std::uint8_t sel = in.byte();
    l = sel < 220 ? (1 + sel) / 222.0 : in.value();
  }
  auto predict = [&](const double *st, double st_size) {
    GuardedOutput e(k), lo(k * L), hi(k * L), cov(k), res(k), mod(k), w(k), parts(4 * k);
    int valid = -1;
    c_estimator_predict(st, &st_size, multiples.data(), &k, levels.data(), &L, e.data(),
                        lo.data(), hi.data(), cov.data(), res.data(), mod.data(), w.data(),
                        parts.data(), &valid);
    FUZZ_REQUIRE(valid == 0 || valid == 1);
    for (const GuardedOutput *g : {&e, &cov, &res, &mod, &w}) {
      FUZZ_REQUIRE(g->untouched_from(static_cast<std::size_t>(k)));
    }
    FUZZ_REQUIRE(lo.untouched_from(static_cast<std::size_t>(k * L)) &&
                 hi.untouched_from(static_cast<std::size_t>(k * L)) &&
                 parts.untouched_from(static_cast<std::size_t>(4 * k)));
    return std::make_tuple(valid, std::move(e), std::move(lo), std::move(hi), std::move(cov));
  };
  auto [valid, e, lo, hi, cov] = predict(state.data(), state_size);
  FUZZ_REQUIRE(valid == 1);
  double distinct = 0;
  for (double v : n) distinct += v;
  for (int i = 0; i < k; ++i) {
    const double est = e.data()[i];
    if (!(multiples[i] >= 1) || !std::isfinite(est)) continue;
    FUZZ_REQUIRE(est >= distinct * (1 - 1e-12));
    const double c = cov.data()[i];
    FUZZ_REQUIRE(std::isnan(c) || (c >= 0 && c <= 1));
    for (int l = 0; l < L; ++l) {
      const double a = lo.data()[l * k + i], b = hi.data()[l * k + i];
      if (std::isnan(a) || std::isnan(b)) continue;
      FUZZ_REQUIRE(a <= est && est <= b && a >= distinct * (1 - 1e-12));
    }
  }

  double summary[ESTIMATOR_SUMMARY_SIZE];
  int ladder[3 * 8], described = -1;
  c_estimator_describe(state.data(), &state_size, summary, ladder, &described);
  FUZZ_REQUIRE(described == 1);
  const int room = max_degree > 0 ? max_degree : 1;
  GuardedOutput ps(room), cf(room), off(room);
  int ps_size = -1, cf_size = -1, d_out = 0, degree_out = 0, single = -1;
  c_estimator_single_fit(state.data(), &state_size, &room, ps.data(), &ps_size, cf.data(),
                         &cf_size, off.data(), &d_out, &degree_out, &single);
  FUZZ_REQUIRE(single == 0 || single == 1);
  FUZZ_REQUIRE(ps.untouched_from(static_cast<std::size_t>(room)) &&
               cf.untouched_from(static_cast<std::size_t>(room)) &&
               off.untouched_from(static_cast<std::size_t>(room)));

  // A state with one value changed: a refusal or any numbers, never a crash.
  std::vector<double> changed(state.data(), state.data() + static_cast<std::size_t>(state_size));
  const std::size_t at = in.u32() % changed.size();
  changed[at] = in.value();
  predict(changed.data(), static_cast<double>(changed.size()));
  return 0;
}

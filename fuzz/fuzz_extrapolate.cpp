// Fuzzes c_extrapolate_distinct. The harness walks the grid itself, with
// the same accumulated additions, to learn how many values the call must
// write: a grid that ends within kMaxPoints gets an output array of exactly
// that many values plus canaries and must come back bit for bit equal to
// the literal reference; a grid whose step stops advancing t must come back
// with a count of 0 and the array untouched; a longer grid is not called
// (no caller could supply its array within the fuzzer's memory).
//
// Fractions of up to 50,000 coefficients are decoded by structure; a grid
// whose points times fraction terms exceed kMaxWork is skipped (it would
// only slow the fuzzer down), and the literal reference, which copies the
// fraction at every point, is run up to kReferenceWork. The same grid is
// then evaluated on the kernel table under test, when that is not the one
// the entry point ran on, and must give the same bits.
#include "common/strict_fp.h"

#include "continued_fraction/curve_evaluation.h"
#include "continued_fraction/evaluation.h"
#include "fuzz_input.h"
#include "fuzz_kernels.h"
#include "host_interface/lumaris.h"
#include "reference/literal.h"

namespace {

constexpr int kMaxOffsets = 48;
constexpr std::size_t kMaxPoints = 4096;
constexpr std::uint64_t kMaxWork = std::uint64_t{1} << 23;
constexpr std::uint64_t kReferenceWork = std::uint64_t{1} << 20;

enum class Walk { ends, stalls, too_long };

Walk walk_grid(double start, double step, double max_value, std::size_t &points) {
  points = 0;
  for (double t = start; t <= max_value;) {
    if (points == kMaxPoints) return Walk::too_long;
    ++points;
    const double next = t + step;
    if (next <= max_value && !(next > t)) return Walk::stalls;
    t = next;
  }
  return Walk::ends;
}

bool same(double a, double b) {
  return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof a) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  FuzzInput in(data, size);
  const int cf_size = in.length(kMaxTerms);
  int diagonal = in.host_int(12);
  if (magnitude(diagonal) > static_cast<std::size_t>(kMaxOffsets)) diagonal %= kMaxOffsets + 1;
  const int degree = in.degree_for(cf_size);
  const double start = in.grid_value();
  const double step = in.grid_value();
  const double max_value = in.grid_value() * ((in.byte() & 1) ? 1.0 : 64.0);
  const std::size_t n_cf = cf_size > 0 ? static_cast<std::size_t>(cf_size) : 0;
  const auto cf = series(in, n_cf);
  const auto offsets = series(in, magnitude(diagonal));

  std::size_t points = 0;
  const Walk walk = walk_grid(start, step, max_value, points);
  if (walk == Walk::too_long) return 0;
  const std::size_t room = walk == Walk::ends ? points : 0;
  const std::size_t p = magnitude(diagonal);
  const FractionView view = fraction_view(cf.get(), n_cf, offsets.get(), p, diagonal,
                                          static_cast<unsigned long long>(static_cast<long long>(degree)));
  const std::uint64_t work = room * (view.terms + p + 1);
  if (work > kMaxWork) return 0;
  note_terms(room ? static_cast<std::size_t>(view.terms) : 0);

  GuardedOutput estimates(room);
  int estimates_size = -99;
  c_extrapolate_distinct(cf.get(), &cf_size, offsets.get(), &diagonal, &degree, &start, &step,
                         &max_value, estimates.data(), &estimates_size);
  FUZZ_REQUIRE(estimates_size == static_cast<int>(room));
  FUZZ_REQUIRE(estimates.untouched_from(room));
  if (room == 0) return 0;

  if (testing_another_table()) {
    GuardedOutput again(room);
    evaluate_curve_on_grid(tested_kernels(), view, start, step, room, again.data());
    FUZZ_REQUIRE(again.untouched_from(room));
    for (std::size_t k = 0; k < room; ++k) FUZZ_REQUIRE(same(estimates.data()[k], again.data()[k]));
  }
  if (room * (n_cf + p + 1) > kReferenceWork) return 0;
  const std::vector<double> expected = literal::host_extrapolate(
      {cf.get(), cf.get() + n_cf}, {offsets.get(), offsets.get() + magnitude(diagonal)}, diagonal,
      degree, start, step, max_value);
  FUZZ_REQUIRE(expected.size() == room);
  for (std::size_t k = 0; k < room; ++k) FUZZ_REQUIRE(same(expected[k], estimates.data()[k]));
  return 0;
}

// Fuzzes c_evaluate_curves: up to 6 approximants (negative counts included)
// of up to 10,000 fraction coefficients each (decoded by structure), each on
// its own diagonal and degree, read in place from concatenated arrays that
// are exactly as long as the call may read, at up to 64 points of any
// value. Every value must be the literal reference's f_k(t) times t, bit for
// bit; the values array is followed by canaries. The table under test, when
// it is not the one the entry point ran on, must give the same bits.
#include "common/strict_fp.h"

#include "continued_fraction/curve_evaluation.h"
#include "continued_fraction/evaluation.h"
#include "fuzz_input.h"
#include "fuzz_kernels.h"
#include "host_interface/lumaris.h"
#include "reference/literal.h"

namespace {

constexpr int kMaxFractions = 6;
constexpr int kMaxCurveTerms = 10000;
constexpr int kMaxOffsets = 48;
constexpr int kMaxCurvePoints = 64;

bool same(double a, double b) {
  return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof a) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  FuzzInput in(data, size);
  const int fractions = in.host_count(kMaxFractions);
  const int points_size = in.host_count(kMaxCurvePoints);
  const std::size_t n_fractions = fractions > 0 ? static_cast<std::size_t>(fractions) : 0;
  const std::size_t n_points = points_size > 0 ? static_cast<std::size_t>(points_size) : 0;

  std::vector<int> sizes(n_fractions), diagonals(n_fractions), degrees(n_fractions);
  std::size_t total_cf = 0, total_offsets = 0;
  for (std::size_t k = 0; k < n_fractions; ++k) {
    sizes[k] = in.length(kMaxCurveTerms);
    diagonals[k] = in.host_int(12);
    if (magnitude(diagonals[k]) > static_cast<std::size_t>(kMaxOffsets))
      diagonals[k] %= kMaxOffsets + 1;
    degrees[k] = in.degree_for(sizes[k]);
    total_cf += sizes[k] > 0 ? static_cast<std::size_t>(sizes[k]) : 0;
    total_offsets += magnitude(diagonals[k]);
  }
  std::vector<double> points(n_points);
  for (double &t : points) t = in.value();
  // Concatenated exactly, each approximant's part decoded on its own.
  std::unique_ptr<double[]> cf(new double[total_cf]), offsets(new double[total_offsets]);
  for (std::size_t k = 0, at_cf = 0, at_off = 0; k < n_fractions; ++k) {
    const std::size_t n = sizes[k] > 0 ? static_cast<std::size_t>(sizes[k]) : 0;
    fill_series(in, cf.get() + at_cf, n);
    fill_series(in, offsets.get() + at_off, magnitude(diagonals[k]));
    at_cf += n;
    at_off += magnitude(diagonals[k]);
  }

  GuardedOutput values(n_fractions * n_points);
  int is_valid = -99;
  c_evaluate_curves(&fractions, cf.get(), sizes.data(), offsets.get(), diagonals.data(),
                    degrees.data(), points.data(), &points_size, values.data(), &is_valid);
  FUZZ_REQUIRE(is_valid == 1);
  FUZZ_REQUIRE(values.untouched_from(n_fractions * n_points));

  GuardedOutput again(n_points);
  std::size_t longest = 0;
  for (std::size_t k = 0, at_cf = 0, at_off = 0; k < n_fractions; ++k) {
    const std::size_t n = sizes[k] > 0 ? static_cast<std::size_t>(sizes[k]) : 0;
    const std::size_t p = magnitude(diagonals[k]);
    literal::Fraction f;
    f.cf_coeffs.assign(cf.get() + at_cf, cf.get() + at_cf + n);
    f.offset_coeffs.assign(offsets.get() + at_off, offsets.get() + at_off + p);
    f.diagonal = diagonals[k];
    f.degree = static_cast<unsigned long long>(static_cast<long long>(degrees[k]));
    const FractionView view =
        fraction_view(cf.get() + at_cf, n, offsets.get() + at_off, p, diagonals[k], f.degree);
    if (view.terms > longest) longest = static_cast<std::size_t>(view.terms);
    const double *row = values.data() + k * n_points;
    for (std::size_t i = 0; i < n_points; ++i)
      FUZZ_REQUIRE(same(literal::evaluate(f, points[i]) * points[i], row[i]));
    if (testing_another_table() && n_points > 0) {
      evaluate_curve(tested_kernels(), view, points.data(), n_points, again.data());
      FUZZ_REQUIRE(again.untouched_from(n_points));
      for (std::size_t i = 0; i < n_points; ++i) FUZZ_REQUIRE(same(row[i], again.data()[i]));
    }
    at_cf += n;
    at_off += p;
  }
  note_terms(n_points ? longest : 0);
  return 0;
}

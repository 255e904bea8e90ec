// Fuzzes c_calculate_continued_fraction: any sizes (up to 50,000 fraction
// coefficients, decoded by structure), diagonals, degrees, coefficients and
// points. The result slot is followed by canaries, the input arrays are
// exactly as long as the call may read, and the value must equal the
// literal reference's bit for bit (any NaN matching any NaN). The same
// fraction is then evaluated by the curve kernel of the table under test at
// that point and up to 16 more: every value must be the reference's f(t)
// times t, whatever lane and partial block the point falls in.
#include "common/strict_fp.h"

#include "continued_fraction/curve_evaluation.h"
#include "continued_fraction/evaluation.h"
#include "fuzz_input.h"
#include "fuzz_kernels.h"
#include "host_interface/lumaris.h"
#include "reference/literal.h"

namespace {

// Offsets the caller must supply: |diagonal| values. Larger diagonals are
// folded into this range, since no caller can hold 2^31 offsets.
constexpr int kMaxOffsets = 48;
constexpr std::size_t kMaxExtraPoints = 16;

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
  std::vector<double> points(1 + in.byte() % (kMaxExtraPoints + 1));
  for (double &t : points) t = in.value();
  const std::size_t n_cf = cf_size > 0 ? static_cast<std::size_t>(cf_size) : 0;
  const auto cf = series(in, n_cf);
  const auto offsets = series(in, magnitude(diagonal));

  GuardedOutput result(1);
  c_calculate_continued_fraction(cf.get(), &cf_size, offsets.get(), &diagonal, &degree,
                                 &points[0], result.data());
  FUZZ_REQUIRE(result.untouched_from(1));

  literal::Fraction f;
  f.cf_coeffs.assign(cf.get(), cf.get() + n_cf);
  f.offset_coeffs.assign(offsets.get(), offsets.get() + magnitude(diagonal));
  f.diagonal = diagonal;
  f.degree = static_cast<unsigned long long>(static_cast<long long>(degree));
  FUZZ_REQUIRE(same(literal::evaluate(f, points[0]), result.data()[0]));

  GuardedOutput curve(points.size());
  const FractionView view =
      fraction_view(cf.get(), n_cf, offsets.get(), magnitude(diagonal), diagonal, f.degree);
  note_terms(static_cast<std::size_t>(view.terms));
  evaluate_curve(tested_kernels(), view, points.data(), points.size(), curve.data());
  FUZZ_REQUIRE(curve.untouched_from(points.size()));
  for (std::size_t k = 0; k < points.size(); ++k)
    FUZZ_REQUIRE(same(literal::evaluate(f, points[k]) * points[k], curve.data()[k]));
  return 0;
}

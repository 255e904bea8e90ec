// Fuzzes c_calculate_continued_fraction: any sizes, diagonals, degrees,
// coefficients and points. The result slot is followed by canaries, the
// input arrays are exactly as long as the call may read, and the value must
// equal the literal reference's bit for bit (any NaN matching any NaN).
#include "common/strict_fp.h"

#include "fuzz_input.h"
#include "host_interface/lumaris.h"
#include "reference/literal.h"

namespace {

// Offsets the caller must supply: |diagonal| values. Larger diagonals are
// folded into this range, since no caller can hold 2^31 offsets.
constexpr int kMaxOffsets = 48;

bool same(double a, double b) {
  return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof a) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  FuzzInput in(data, size);
  const int cf_size = in.host_count(56);
  int diagonal = in.host_int(12);
  if (magnitude(diagonal) > static_cast<std::size_t>(kMaxOffsets)) diagonal %= kMaxOffsets + 1;
  const int degree = in.host_int(64);
  const double point = in.value();
  const std::size_t n_cf = cf_size > 0 ? static_cast<std::size_t>(cf_size) : 0;
  const auto cf = exact_array(in, n_cf);
  const auto offsets = exact_array(in, magnitude(diagonal));

  GuardedOutput result(1);
  c_calculate_continued_fraction(cf.get(), &cf_size, offsets.get(), &diagonal, &degree, &point,
                                 result.data());
  FUZZ_REQUIRE(result.untouched_from(1));

  literal::Fraction f;
  f.cf_coeffs.assign(cf.get(), cf.get() + n_cf);
  f.offset_coeffs.assign(offsets.get(), offsets.get() + magnitude(diagonal));
  f.diagonal = diagonal;
  f.degree = static_cast<unsigned long long>(static_cast<long long>(degree));
  FUZZ_REQUIRE(same(literal::evaluate(f, point), result.data()[0]));
  return 0;
}

// Fuzzes c_powerseries_to_cont_frac: series of any values and length
// (negative lengths included), any diagonal, any largest degree.
#include "common/strict_fp.h"

#include "fuzz_estimation.h"
#include "host_interface/lumaris.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  FuzzInput in(data, size);
  const int diagonal = in.host_int(12);
  const int max_degree = in.host_int(kMaxInput);
  const int ps_size = in.host_count(kMaxInput);
  const std::size_t n = ps_size > 0 ? static_cast<std::size_t>(ps_size) : 0;
  const auto series = exact_array(in, n);

  EstimationOutputs o(n, std::min(magnitude(diagonal), n));
  c_powerseries_to_cont_frac(&diagonal, &max_degree, series.get(), &ps_size, o.ps.data(),
                             &o.ps_size, o.cf.data(), &o.cf_size, o.off.data(), &o.diagonal,
                             &o.degree, &o.valid);
  const literal::Fraction expected = literal::search_powerseries(
      diagonal, static_cast<unsigned long long>(static_cast<long long>(max_degree)),
      {series.get(), series.get() + n});
  check_estimation(o, expected, diagonal);
  return 0;
}

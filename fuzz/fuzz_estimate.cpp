// Fuzzes c_continued_fraction_estimate: histograms of any values and
// length (negative lengths included), any diagonal, any largest degree.
#include "common/strict_fp.h"

#include "fuzz_estimation.h"
#include "host_interface/lumaris.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  FuzzInput in(data, size);
  const int histogram_size = in.host_count(kMaxInput);
  const int diagonal = in.host_int(12);
  const int max_degree = in.host_int(kMaxInput);
  const std::size_t n = histogram_size > 0 ? static_cast<std::size_t>(histogram_size) : 0;
  const auto histogram = exact_array(in, n);

  EstimationOutputs o(clamp_room(max_degree, n),
                      std::min(magnitude(diagonal), n));
  c_continued_fraction_estimate(histogram.get(), &histogram_size, &diagonal, &max_degree,
                                o.ps.data(), &o.ps_size, o.cf.data(), &o.cf_size, o.off.data(),
                                &o.diagonal, &o.degree, &o.valid);
  const literal::Fraction expected = literal::search_histogram(
      diagonal, static_cast<unsigned long long>(static_cast<long long>(max_degree)),
      {histogram.get(), histogram.get() + n});
  check_estimation(o, expected, diagonal);
  return 0;
}

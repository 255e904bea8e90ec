// Fuzzes c_continued_fraction_estimate: histograms of up to 50,000 classes
// decoded by structure (sample-like, mostly empty, geometric, wild, with
// special values sprinkled in), negative lengths included, any diagonal,
// largest degrees small, near the length or anywhere up to it.
#include "common/strict_fp.h"

#include "fuzz_estimation.h"
#include "host_interface/lumaris.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  FuzzInput in(data, size);
  const int histogram_size = in.length(kMaxTerms);
  const int diagonal = in.host_int(12);
  const int max_degree = in.degree_for(histogram_size);
  const std::size_t n = histogram_size > 0 ? static_cast<std::size_t>(histogram_size) : 0;
  const auto histogram = series(in, n);

  EstimationOutputs o(clamp_room(max_degree, n), std::min(magnitude(diagonal), n));
  c_continued_fraction_estimate(histogram.get(), &histogram_size, &diagonal, &max_degree,
                                o.ps.data(), &o.ps_size, o.cf.data(), &o.cf_size, o.off.data(),
                                &o.diagonal, &o.degree, &o.valid);
  check_outputs(o, diagonal, max_degree);

  const std::vector<double> h(histogram.get(), histogram.get() + n);
  const unsigned long long m = static_cast<unsigned long long>(static_cast<long long>(max_degree));
  note_terms(n > m && m > 2 ? static_cast<std::size_t>(m) : 0);
  if (testing_another_table()) {
    const ContinuedFractionApproximation settings(diagonal, m);
    check_estimation(o, on_tested_table([&](const KernelTable &k) {
                       return search_histogram(settings, h, k);
                     }),
                     diagonal);
  }
  // The search reads h_1 .. h_M only.
  if (m <= kReferenceTerms) check_estimation(o, literal::search_histogram(diagonal, m, h), diagonal);
  return 0;
}

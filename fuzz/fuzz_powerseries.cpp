// Fuzzes c_powerseries_to_cont_frac: series of up to 50,000 coefficients
// decoded by structure (alternating sample-like counts, geometric, wild,
// constant, with special values sprinkled in), negative lengths included,
// any diagonal, largest degrees small, near the length or anywhere up to it.
#include "common/strict_fp.h"

#include "fuzz_estimation.h"
#include "host_interface/lumaris.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  FuzzInput in(data, size);
  const int diagonal = in.host_int(12);
  const int ps_size = in.length(kMaxTerms);
  const int max_degree = in.degree_for(ps_size);
  const std::size_t n = ps_size > 0 ? static_cast<std::size_t>(ps_size) : 0;
  const auto series_in = series(in, n);

  EstimationOutputs o(n, std::min(magnitude(diagonal), n));
  c_powerseries_to_cont_frac(&diagonal, &max_degree, series_in.get(), &ps_size, o.ps.data(),
                             &o.ps_size, o.cf.data(), &o.cf_size, o.off.data(), &o.diagonal,
                             &o.degree, &o.valid);
  check_outputs(o, diagonal, max_degree);

  const std::vector<double> c(series_in.get(), series_in.get() + n);
  const unsigned long long m = static_cast<unsigned long long>(static_cast<long long>(max_degree));
  note_terms(n >= m && m > 2 ? n : 0);
  if (testing_another_table()) {
    const ContinuedFractionApproximation settings(diagonal, m);
    check_estimation(o, on_tested_table([&](const KernelTable &k) {
                       return search_powerseries(settings, c, k);
                     }),
                     diagonal);
  }
  // The reference builds its full-length fraction from every coefficient.
  if (n <= kReferenceTerms) check_estimation(o, literal::search_powerseries(diagonal, m, c), diagonal);
  return 0;
}

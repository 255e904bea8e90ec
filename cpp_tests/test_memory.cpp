// Peak memory of the largest constructions: a 50,000-term series turned
// into a continued fraction, directly and through the estimation entry
// points. Full quotient-difference tables would take 2 x N x (N + 1)
// doubles, about 40 GB for N = 50,000; the rolling rows take a few
// megabytes, so the peak resident size stays far below kPeakLimitMb.
//
// Its own executable, one measurement per process (the peak resident size
// of a process only ever grows):
//   lumaris_memory MODE [TERMS]
// MODE: construct, construct-below (diagonal -1: the reciprocal series
// first), powerseries-entry, powerseries-entry-below, histogram-entry. Prints the peak resident size
// and the elapsed time, and fails when the peak exceeds the limit. The time
// is printed, never judged. Under AddressSanitizer (whose shadow memory
// distorts resident sizes) it exits with 77, which CTest reports as skipped.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "approximation/continued_fraction_approximation.h"
#include "host_interface/lumaris.h"
#include "sample_histograms.h"
#include "sanitizers.h"


namespace {

// Generous against the few MB expected, and 400 times below what the full
// tables would need.
constexpr long kPeakLimitMb = 100;

long peak_rss_kb() {
  struct rusage u;
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;  // kilobytes on Linux
}

// A realistic histogram padded with zeros: every zero divisor of the
// padding flows through the tables as the library's arithmetic defines.
// Its candidate of degree 8 passes, and with largest degree 6 so does the
// full-length fraction, so both searches return a result at once.
std::vector<double> histogram(std::size_t length) {
  return zipf_sample_histogram(3, 3000, 8000, 0.8, 4.0, length);
}

}  // namespace

int main(int argc, char **argv) {
#ifdef LUMARIS_UNDER_ASAN
  std::puts("skipped: resident sizes are meaningless under AddressSanitizer");
  return 77;
#endif
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s MODE [TERMS]\n", argv[0]);
    return 2;
  }
  const std::string mode = argv[1];
  const int terms = argc > 2 ? std::atoi(argv[2]) : 50000;
  std::vector<double> h = histogram(static_cast<std::size_t>(terms) + 1);
  h.resize(static_cast<std::size_t>(terms) + 1);
  std::vector<double> series(h.begin() + 1, h.end());
  for (std::size_t j = 1; j < series.size(); j += 2) series[j] = -series[j];
  std::vector<double> ps_out(terms), cf_out(terms), off_out(1);
  int ps_size = 0, cf_size = 0, diagonal_out = 0, degree_out = 0, valid = 0;
  const long before_kb = peak_rss_kb();
  const auto t0 = std::chrono::steady_clock::now();

  std::size_t cf_terms = 0;
  if (mode == "construct" || mode == "construct-below") {
    const ContinuedFraction cf(series, mode == "construct" ? 0 : -1, terms);
    cf_terms = cf.cf_coeffs.size();
  } else if (mode == "powerseries-entry" || mode == "powerseries-entry-below") {
    // M = 6: the search constructs from every input coefficient (below the
    // diagonal after the reciprocal series, n^2 / 2 products), and an
    // accepted full-length fraction hands all of them back.
    const int diagonal = mode == "powerseries-entry" ? 0 : -1, m = 6;
    c_powerseries_to_cont_frac(&diagonal, &m, series.data(), &terms, ps_out.data(), &ps_size,
                               cf_out.data(), &cf_size, off_out.data(), &diagonal_out,
                               &degree_out, &valid);
    cf_terms = static_cast<std::size_t>(cf_size);
  } else if (mode == "histogram-entry") {
    // M = terms: the full-length fraction of 50,000 terms, then the trial
    // degrees from 8 on; the first is accepted.
    const int size = terms + 1, diagonal = 0, m = terms;
    c_continued_fraction_estimate(h.data(), &size, &diagonal, &m, ps_out.data(), &ps_size,
                                  cf_out.data(), &cf_size, off_out.data(), &diagonal_out,
                                  &degree_out, &valid);
    cf_terms = static_cast<std::size_t>(cf_size);
  } else {
    std::fprintf(stderr, "unknown mode %s\n", mode.c_str());
    return 2;
  }

  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  const long peak_kb = peak_rss_kb();
  std::printf("%s, %d terms: peak resident %.1f MB (%.1f MB before the call), %.2f s, "
              "%zu fraction terms, valid %d, degree %d\n",
              mode.c_str(), terms, peak_kb / 1024.0, before_kb / 1024.0, seconds, cf_terms,
              valid, degree_out);
  if (peak_kb > kPeakLimitMb * 1024) {
    std::printf("FAILED: peak above %ld MB\n", kPeakLimitMb);
    return 1;
  }
  return 0;
}

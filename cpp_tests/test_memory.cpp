// Peak memory of the largest constructions and searches: a 50,000-term
// series turned into a continued fraction, directly and through the
// estimation entry points, and a histogram search that expands its
// fraction over thousands of terms. Full quotient-difference tables would
// take 2 x N x (N + 1) doubles, about 40 GB for N = 50,000 (4 GB for the
// search's 15,748 terms); the rolling rows take a few megabytes, so the
// peak resident size stays far below kPeakLimitMb.
//
// Its own executable, one measurement per process (the peak resident size
// of a process only ever grows):
//   lumaris_memory MODE [TERMS]
// MODE: construct, construct-below (diagonal -1: the reciprocal series
// first), powerseries-entry, powerseries-entry-below, histogram-entry.
// Prints the peak resident size and the elapsed time, and fails when the
// peak exceeds the limit or when the histogram search did not do the work
// it is here to measure. The time is printed, never judged. Under
// AddressSanitizer (whose shadow memory distorts resident sizes) it exits
// with 77, which CTest reports as skipped.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "approximation/continued_fraction_approximation.h"
#include "continued_fraction/quotient_difference.h"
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

// A histogram no candidate accepts and whose fraction stays finite for
// thousands of terms: h_j = (-1)^(j-1) C_(j-1) / 4^(j-1) (C_k the Catalan
// numbers), so that the alternating series is sum C_k (x / 4)^k, whose
// fraction has every coefficient after the first equal to -1/4 (exactly,
// before rounding). Every cut has a pole in the search's range of t and
// fails, so the search judges every trial degree and expands the fraction
// until rounding makes a coefficient infinite (15,748 terms).
std::vector<double> rejected_histogram(std::size_t length) {
  std::vector<double> h(length, 0.0);
  double c = 1.0;  // C_k / 4^k
  for (std::size_t j = 1; j < length; ++j) {
    const double k = static_cast<double>(j - 1);
    h[j] = j % 2 ? c : -c;
    c = c * (2.0 * k + 1.0) / (2.0 * (k + 2.0));
  }
  return h;
}

// The number of leading coefficients of the series' fraction that are
// finite: how far a search on it expands.
std::size_t finite_fraction_terms(const std::vector<double> &series) {
  QuotientDifferenceExpansion q(series.data(), series.size());
  q.extend(series.size());
  const std::vector<double> &c = q.coefficients();
  std::size_t k = 0;
  while (k < c.size() && std::fabs(c[k]) < HUGE_VAL) ++k;
  return k;
}

// The histogram search must have judged candidates over at least this many
// fraction terms (or all TERMS) for its peak to mean anything.
constexpr std::size_t kSearchTermsMin = 10000;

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
  const bool search = mode == "histogram-entry";
  std::vector<double> h = search ? rejected_histogram(static_cast<std::size_t>(terms) + 1)
                                 : histogram(static_cast<std::size_t>(terms) + 1);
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
  } else if (search) {
    // M = terms: every trial degree from 8 on is judged and fails, the
    // fraction expanded as far as it is finite.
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
  int failed = 0;
  if (peak_kb > kPeakLimitMb * 1024) {
    std::printf("FAILED: peak above %ld MB\n", kPeakLimitMb);
    failed = 1;
  }
  if (search) {
    // After the measurement: this expansion has a peak of its own.
    const std::size_t expanded = finite_fraction_terms(series);
    std::printf("the search judged candidates over %zu finite fraction terms\n", expanded);
    const std::size_t wanted = std::min<std::size_t>(kSearchTermsMin, static_cast<std::size_t>(terms));
    if (valid != 0 || expanded < wanted) {
      std::printf("FAILED: the search must reject every candidate over at least %zu terms\n", wanted);
      failed = 1;
    }
  }
  return failed;
}

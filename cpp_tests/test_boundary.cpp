// The host boundary under forced failures: an exhausted heap at every
// allocation of a call, negative sizes, grids that never end or are too long
// to report, extreme diagonals and degrees. Each entry point must return its
// "nothing found" outputs, write nothing past what it reports, and release
// everything it built.
//
// This file is its own executable: it replaces the global operator new with
// one that can be told to fail from the n-th allocation on, and the heap
// then stays exhausted, so that the failure path itself is proven not to
// allocate.
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "approximation/continued_fraction_approximation.h"
#include "host_interface/estimation_status.h"
#include "host_interface/lumaris.h"
#include "host_interface/many_searches.h"
#include "sample_histograms.h"
#include "test_support.h"

namespace {

// -1: allocations never fail; n >= 0: n more allocations succeed, every
// later one throws std::bad_alloc.
std::atomic<long> g_allocations_left{-1};
std::atomic<long> g_live_blocks{0};
std::atomic<bool> g_failed{false};

void *allocate(std::size_t n) {
  long left = g_allocations_left.load();
  while (left > 0 && !g_allocations_left.compare_exchange_weak(left, left - 1)) {
  }
  if (left == 0) {
    g_failed = true;
    throw std::bad_alloc();
  }
  void *p = std::malloc(n ? n : 1);
  if (!p) throw std::bad_alloc();
  ++g_live_blocks;
  return p;
}

void release(void *p) noexcept {
  if (!p) return;
  --g_live_blocks;
  std::free(p);
}

}  // namespace

void *operator new(std::size_t n) { return allocate(n); }
void *operator new[](std::size_t n) { return allocate(n); }
void *operator new(std::size_t n, const std::nothrow_t &) noexcept {
  try {
    return allocate(n);
  } catch (...) {
    return nullptr;
  }
}
void *operator new[](std::size_t n, const std::nothrow_t &) noexcept {
  try {
    return allocate(n);
  } catch (...) {
    return nullptr;
  }
}
void operator delete(void *p) noexcept { release(p); }
void operator delete[](void *p) noexcept { release(p); }
void operator delete(void *p, std::size_t) noexcept { release(p); }
void operator delete[](void *p, std::size_t) noexcept { release(p); }
void operator delete(void *p, const std::nothrow_t &) noexcept { release(p); }
void operator delete[](void *p, const std::nothrow_t &) noexcept { release(p); }

namespace {

// Arms the failure for the lifetime of the guard; reports whether it fired.
class HeapRunsOutAfter {
 public:
  explicit HeapRunsOutAfter(long n) {
    g_failed = false;
    g_allocations_left = n;
  }
  ~HeapRunsOutAfter() { g_allocations_left = -1; }
  bool fired() const { return g_failed; }
};

struct Outputs {
  explicit Outputs(std::size_t n) : ps(n + 2, kCanary), cf(n + 2, kCanary), off(n + 2, kCanary) {}
  std::vector<double> ps, cf, off;
  int ps_size = -7, cf_size = -7, diagonal = -7, degree = -7, valid = -7;
};

::testing::AssertionResult NothingFound(const Outputs &o) {
  if (o.valid != 0 || o.ps_size != 0 || o.cf_size != 0 || o.diagonal != 0 || o.degree != 0)
    return ::testing::AssertionFailure()
           << "valid " << o.valid << ", sizes " << o.ps_size << "/" << o.cf_size << ", diagonal "
           << o.diagonal << ", degree " << o.degree;
  for (const auto *v : {&o.ps, &o.cf, &o.off})
    for (double x : *v)
      if (!SameDouble(kCanary, x)) return ::testing::AssertionFailure() << "an array was written";
  return ::testing::AssertionSuccess();
}

void call_estimate(const std::vector<double> &h, int diagonal, int max_degree, Outputs &o) {
  const int size = static_cast<int>(h.size());
  c_continued_fraction_estimate(h.data(), &size, &diagonal, &max_degree, o.ps.data(), &o.ps_size,
                                o.cf.data(), &o.cf_size, o.off.data(), &o.diagonal, &o.degree,
                                &o.valid);
}

void call_powerseries(const std::vector<double> &c, int diagonal, int max_degree, Outputs &o) {
  const int size = static_cast<int>(c.size());
  c_powerseries_to_cont_frac(&diagonal, &max_degree, c.data(), &size, o.ps.data(), &o.ps_size,
                             o.cf.data(), &o.cf_size, o.off.data(), &o.diagonal, &o.degree,
                             &o.valid);
}

const std::vector<double> &sample_histogram() {
  static const std::vector<double> h = zipf_sample_histogram(2, 3000, 6000, 0.8, 5.0, 120);
  return h;
}

// Runs `call` with the heap running out after n = 0, 1, 2, ... allocations
// until a run completes without failing. Every failed run must report
// nothing and leave no block allocated; the first complete run must equal
// `expected`. Returns the number of allocation points proven.
template <class Call>
long exhaust_every_allocation(std::size_t room, Call call, const Outputs &expected) {
  for (long n = 0;; ++n) {
    Outputs o(room);
    const long live = g_live_blocks;
    bool fired;
    {
      HeapRunsOutAfter guard(n);
      call(o);
      fired = guard.fired();
    }
    EXPECT_EQ(g_live_blocks, live) << "allocation " << n << ": blocks left behind";
    if (!fired) {
      EXPECT_EQ(o.valid, expected.valid);
      EXPECT_EQ(o.ps, expected.ps);
      EXPECT_EQ(o.cf, expected.cf);
      EXPECT_EQ(o.off, expected.off);
      return n;
    }
    const auto nothing = NothingFound(o);
    EXPECT_TRUE(nothing) << "heap exhausted at allocation " << n;
    if (!nothing) return n;
  }
}

// A histogram whose searches reject the candidates of degree 8 to 18 and
// accept degree 20 (M = 30, diagonals 0 and -1).
const std::vector<double> &late_histogram() {
  static const std::vector<double> h = zipf_sample_histogram(42, 2000, 5000, 0.9, 3.0, 60);
  return h;
}

std::vector<double> alternating_series(const std::vector<double> &h, std::size_t n) {
  std::vector<double> s(n);
  for (std::size_t j = 1; j <= n; ++j) s[j - 1] = (j % 2 ? 1.0 : -1.0) * h[j];
  return s;
}

struct SearchCase {
  const std::vector<double> *input;
  int diagonal, m, accepted_degree;
};

// Both fixtures' searches succeed, the second after rejecting six
// candidates, so the failures fall in the copy, the series, the
// construction, rejected candidates and the accepted one.
TEST(HeapExhaustion, HistogramSearchFindsNothingAtEveryAllocation) {
  const SearchCase cases[] = {{&sample_histogram(), 0, 40, 8},
                              {&sample_histogram(), -1, 13, 7},
                              {&late_histogram(), 0, 30, 20},
                              {&late_histogram(), -1, 30, 20}};
  for (const SearchCase &c : cases) {
    Outputs expected(c.m);
    call_estimate(*c.input, c.diagonal, c.m, expected);
    ASSERT_EQ(expected.valid, 1) << "the fixture must find something, diagonal " << c.diagonal;
    ASSERT_EQ(expected.degree, c.accepted_degree);
    const long points = exhaust_every_allocation(
        c.m, [&](Outputs &o) { call_estimate(*c.input, c.diagonal, c.m, o); }, expected);
    EXPECT_GE(points, 8) << "diagonal " << c.diagonal << " M " << c.m;
  }
}

// Many searches in one call: with the heap exhausted at any allocation the
// call reports failure (is_valid 0), not a rejected setting, and leaves no
// block behind; the first complete run finds what the single searches find.
TEST(HeapExhaustion, ManySearchesReportFailureAtEveryAllocation) {
  const std::vector<double> &a = sample_histogram();
  const std::vector<double> &b = late_histogram();
  const int m = 30, n = 2, stride = m, offsets = 1, keep = 1;
  std::vector<double> all(a.begin(), a.end());
  all.insert(all.end(), b.begin(), b.end());
  const int sizes[] = {static_cast<int>(a.size()), static_cast<int>(b.size())};
  const int tries[] = {2, 2}, diagonals[] = {0, -1, 0, -1}, max_degrees[] = {m, m, m, m};
  // The single searches first: what the library sets up once is set up.
  Outputs expected[] = {Outputs(m), Outputs(m)};
  call_estimate(a, 0, m, expected[0]);
  call_estimate(b, 0, m, expected[1]);
  for (long k = 0;; ++k) {
    std::vector<double> ps(n * stride, kCanary), cf(n * stride, kCanary), off(n * offsets, kCanary);
    int ps_sizes[2], cf_sizes[2], diag[2], degree[2], accepted[2] = {-7, -7}, valid = -7;
    const long live = g_live_blocks;
    bool fired;
    {
      const HeapRunsOutAfter guard(k);
      c_continued_fraction_estimates(&n, all.data(), sizes, tries, diagonals, max_degrees,
                                     &stride, &offsets, &keep, ps.data(), ps_sizes, cf.data(),
                                     cf_sizes, off.data(), diag, degree, accepted, &valid);
      fired = guard.fired();
    }
    EXPECT_EQ(g_live_blocks, live) << "allocation " << k << ": blocks left behind";
    if (fired) {
      ASSERT_EQ(valid, 0) << "heap exhausted at allocation " << k;
      continue;
    }
    ASSERT_EQ(valid, 1);
    std::size_t at = 0;
    for (int i = 0; i < n; ++i) {
      const Outputs &single = expected[i];
      EXPECT_EQ(accepted[i], 1) << i;
      EXPECT_EQ(degree[i], single.degree) << i;
      EXPECT_TRUE(SameDoubles({single.cf.begin(), single.cf.begin() + single.cf_size},
                              {cf.begin() + at, cf.begin() + at + cf_sizes[i]}));
      at += cf_sizes[i];
    }
    EXPECT_GE(k, 8);
    break;
  }
}

TEST(HeapExhaustion, PowerSeriesSearchFindsNothingAtEveryAllocation) {
  const std::vector<double> early = alternating_series(sample_histogram(), 45);
  const std::vector<double> late = alternating_series(late_histogram(), 34);
  const SearchCase cases[] = {{&early, 0, 40, 8}, {&early, -1, 40, 8}, {&late, 0, 30, 20}};
  for (const SearchCase &c : cases) {
    Outputs expected(c.input->size());
    call_powerseries(*c.input, c.diagonal, c.m, expected);
    ASSERT_EQ(expected.valid, 1) << "diagonal " << c.diagonal;
    ASSERT_EQ(expected.degree, c.accepted_degree);
    const long points = exhaust_every_allocation(
        c.input->size(), [&](Outputs &o) { call_powerseries(*c.input, c.diagonal, c.m, o); },
        expected);
    EXPECT_GE(points, 8) << "diagonal " << c.diagonal;
  }
}

// The status the R glue reads: an exhausted heap is said to be one, at
// every allocation of a search, and is never confused with a search that
// ran and found nothing.
TEST(HeapExhaustion, TheStatusSaysMemoryRanOut) {
  const std::vector<double> &h = sample_histogram();
  const std::vector<double> s = alternating_series(h, 45);
  struct Row {
    const char *name;
    int diagonal, m, unexhausted;  // status with the heap as it is
  };
  const Row rows[] = {{"histogram found", -1, 40, ESTIMATION_FOUND},
                      {"histogram not found", 0, 2, ESTIMATION_NOT_FOUND},
                      {"power series found", 0, 40, ESTIMATION_FOUND},
                      {"power series, whole fraction", -1, 5, -1}};
  for (const Row &r : rows) {
    const bool histogram = r.name[0] == 'h';
    const std::vector<double> &input = histogram ? h : s;
    const int size = static_cast<int>(input.size());
    for (long n = 0;; ++n) {
      Outputs o(input.size());
      int status;
      bool fired;
      {
        HeapRunsOutAfter guard(n);
        status = histogram
                     ? estimate_from_histogram(input.data(), &size, &r.diagonal, &r.m, o.ps.data(),
                                               &o.ps_size, o.cf.data(), &o.cf_size, o.off.data(),
                                               &o.diagonal, &o.degree, &o.valid)
                     : estimate_from_powerseries(&r.diagonal, &r.m, input.data(), &size,
                                                 o.ps.data(), &o.ps_size, o.cf.data(), &o.cf_size,
                                                 o.off.data(), &o.diagonal, &o.degree, &o.valid);
        fired = guard.fired();
      }
      if (fired) {
        EXPECT_EQ(status, ESTIMATION_OUT_OF_MEMORY) << r.name << ", allocation " << n;
        EXPECT_TRUE(NothingFound(o)) << r.name << ", allocation " << n;
        continue;
      }
      if (r.unexhausted >= 0) {
        EXPECT_EQ(status, r.unexhausted) << r.name;
      }
      EXPECT_EQ(status == ESTIMATION_FOUND, o.valid == 1) << r.name;
      EXPECT_TRUE(status == ESTIMATION_FOUND || status == ESTIMATION_NOT_FOUND) << r.name;
      break;
    }
  }
}

// The entry points read only the part of their input that the result can
// depend on: the histogram search h[0 .. M], the power-series search its
// first M coefficients when it judges cuts (M >= 7). The input is placed
// so that the next value would lie on a page that cannot be read, and the
// host claims 1,000 values more: any read past what the search needs
// crashes the test.
TEST(InputReading, EntryPointsReadNoFurtherThanTheResultNeeds) {
  const long page = sysconf(_SC_PAGESIZE);
  const std::size_t bytes = 16 * static_cast<std::size_t>(page);
  void *region = mmap(nullptr, bytes + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS,
                      -1, 0);
  ASSERT_NE(region, MAP_FAILED);
  char *base = static_cast<char *>(region);
  ASSERT_EQ(mprotect(base + bytes, page, PROT_NONE), 0);
  double *end = reinterpret_cast<double *>(base + bytes);  // first unreadable value
  const std::vector<double> &h = sample_histogram();
  struct Row {
    bool histogram;
    int diagonal, m;
  };
  const Row rows[] = {{true, 0, 40}, {true, -1, 13}, {false, 0, 40}, {false, -1, 7}};
  for (const Row &r : rows) {
    SCOPED_TRACE(std::string(r.histogram ? "histogram" : "power series") + ", M " +
                 std::to_string(r.m) + ", diagonal " + std::to_string(r.diagonal));
    // What the search needs, ending just before the unreadable page.
    const std::vector<double> needed =
        r.histogram ? std::vector<double>(h.begin(), h.begin() + r.m + 1)
                    : alternating_series(h, static_cast<std::size_t>(r.m));
    double *first = end - needed.size();
    std::copy(needed.begin(), needed.end(), first);
    const int claimed = static_cast<int>(needed.size()) + 1000;
    Outputs o(static_cast<std::size_t>(claimed)), expected(static_cast<std::size_t>(claimed));
    if (r.histogram) {
      call_estimate(needed, r.diagonal, r.m, expected);
      c_continued_fraction_estimate(first, &claimed, &r.diagonal, &r.m, o.ps.data(), &o.ps_size,
                                    o.cf.data(), &o.cf_size, o.off.data(), &o.diagonal, &o.degree,
                                    &o.valid);
    } else {
      call_powerseries(needed, r.diagonal, r.m, expected);
      c_powerseries_to_cont_frac(&r.diagonal, &r.m, first, &claimed, o.ps.data(), &o.ps_size,
                                 o.cf.data(), &o.cf_size, o.off.data(), &o.diagonal, &o.degree,
                                 &o.valid);
    }
    EXPECT_EQ(expected.valid, 1);
    EXPECT_EQ(o.valid, expected.valid);
    EXPECT_EQ(o.degree, expected.degree);
    EXPECT_TRUE(SameDoubles(expected.ps, o.ps));
    EXPECT_TRUE(SameDoubles(expected.cf, o.cf));
    EXPECT_TRUE(SameDoubles(expected.off, o.off));
  }
  munmap(region, bytes + page);
}

TEST(HeapExhaustion, EvaluationReportsNaNOrAnEmptyGrid) {
  const double cf[] = {2.0, 0.5, -0.1, 0.25};
  const double off[] = {1.0, -0.5};
  const int size = 4, degree = 6;
  const double start = 0.5, step = 0.5, max_value = 3.0;
  for (int diagonal : {0, 2, -2}) {
    for (long n = 0;; ++n) {
      double result = kCanary;
      const long live = g_live_blocks;
      bool fired;
      {
        HeapRunsOutAfter guard(n);
        c_calculate_continued_fraction(cf, &size, off, &diagonal, &degree, &start, &result);
        fired = guard.fired();
      }
      EXPECT_EQ(g_live_blocks, live);
      if (!fired) {
        EXPECT_TRUE(std::isfinite(result)) << "diagonal " << diagonal;
        EXPECT_GE(n, diagonal == 0 ? 1 : 2);  // the fraction copy, then the offsets
        break;
      }
      EXPECT_TRUE(std::isnan(result)) << "diagonal " << diagonal << " allocation " << n;
    }
    for (long n = 0;; ++n) {
      double estimates[7] = {kCanary, kCanary, kCanary, kCanary, kCanary, kCanary, kCanary};
      int count = -7;
      const long live = g_live_blocks;
      bool fired;
      {
        HeapRunsOutAfter guard(n);
        c_extrapolate_distinct(cf, &size, off, &diagonal, &degree, &start, &step, &max_value,
                               estimates, &count);
        fired = guard.fired();
      }
      EXPECT_EQ(g_live_blocks, live);
      if (!fired) {
        EXPECT_EQ(count, 6) << "diagonal " << diagonal;
        EXPECT_EQ(estimates[6], kCanary);
        break;
      }
      EXPECT_EQ(count, 0) << "diagonal " << diagonal << " allocation " << n;
      for (double v : estimates) EXPECT_EQ(v, kCanary);
    }
  }
}

TEST(HeapExhaustion, ClassExtrapolationLeavesTheCallersCurveAsItWas) {
  ContinuedFraction cf = assembled({2.0, 0.5, -0.1}, {}, 0, 3);
  std::vector<double> curve = {1.0, 2.0, 3.0};
  {
    HeapRunsOutAfter guard(0);
    EXPECT_THROW(cf.extrapolate_distinct(100.0, 0.05, curve), std::bad_alloc);
  }
  EXPECT_EQ(curve, (std::vector<double>{1.0, 2.0, 3.0}));
}

// A real allocation failure, not an injected one: a child process limits
// its address space to just above what it holds, then asks for the search
// on an input too large to copy (or, with more room, too large to turn into
// the series). AddressSanitizer reserves terabytes of shadow memory and
// cannot run under such a limit, so sanitized builds skip this test.

#ifndef LUMARIS_UNDER_ASAN
long address_space_bytes() {
  long pages = 0;
  if (std::FILE *f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld", &pages) != 1) pages = 0;
    std::fclose(f);
  }
  return pages * sysconf(_SC_PAGESIZE);
}
#endif

TEST(HeapExhaustion, RealAddressSpaceLimitEndsInNothingFound) {
#ifdef LUMARIS_UNDER_ASAN
  GTEST_SKIP() << "address-space limits do not work under AddressSanitizer";
#else
  constexpr int kTerms = 16 * 1024 * 1024;  // 128 MiB of doubles
  struct Row {
    const char *name;
    bool histogram;
    long headroom;  // bytes of address space left once the call begins
  };
  const Row rows[] = {{"histogram copy", true, 32l << 20},
                      {"histogram series", true, 160l << 20},
                      {"power-series copy", false, 32l << 20},
                      {"power-series construction", false, 160l << 20}};
  for (const Row &r : rows) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      std::vector<double> input(static_cast<std::size_t>(kTerms) + 1, 1.0);
      // Untouched output pages cost no memory; the canaries sit at the ends.
      double *ps = static_cast<double *>(std::calloc(kTerms + 1, sizeof(double)));
      double *cf = static_cast<double *>(std::calloc(kTerms + 1, sizeof(double)));
      double off = kCanary;
      if (!ps || !cf) _exit(3);
      ps[0] = cf[0] = ps[kTerms] = cf[kTerms] = kCanary;
      int ps_size = -7, cf_size = -7, diagonal_out = -7, degree_out = -7, valid = -7;
      const int size = kTerms + (r.histogram ? 1 : 0), diagonal = 0, m = kTerms;
      const rlim_t limit = static_cast<rlim_t>(address_space_bytes() + r.headroom);
      const struct rlimit rl = {limit, limit};
      if (setrlimit(RLIMIT_AS, &rl) != 0) _exit(4);
      if (r.histogram) {
        c_continued_fraction_estimate(input.data(), &size, &diagonal, &m, ps, &ps_size, cf,
                                      &cf_size, &off, &diagonal_out, &degree_out, &valid);
      } else {
        c_powerseries_to_cont_frac(&diagonal, &m, input.data(), &size, ps, &ps_size, cf,
                                   &cf_size, &off, &diagonal_out, &degree_out, &valid);
      }
      const bool nothing = valid == 0 && ps_size == 0 && cf_size == 0 && diagonal_out == 0 &&
                           degree_out == 0 && off == kCanary && ps[0] == kCanary &&
                           cf[0] == kCanary && ps[1] == 0.0 && cf[1] == 0.0;
      _exit(nothing ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << r.name << ": the child died (signal "
                                   << (WIFSIGNALED(status) ? WTERMSIG(status) : 0) << ")";
    EXPECT_EQ(WEXITSTATUS(status), 0) << r.name;
  }
#endif
}

TEST(NegativeSizes, ReadNothingAndFindNothing) {
  // Null input arrays: any read would crash the test.
  for (int size : {-1, -5, INT_MIN}) {
    for (int diagonal : {0, 1, -1}) {
      Outputs o(8);
      const int m = 4;
      c_continued_fraction_estimate(nullptr, &size, &diagonal, &m, o.ps.data(), &o.ps_size,
                                    o.cf.data(), &o.cf_size, o.off.data(), &o.diagonal,
                                    &o.degree, &o.valid);
      EXPECT_TRUE(NothingFound(o)) << "histogram size " << size;
      Outputs p(8);
      for (int m2 : {0, 3, -1}) {
        c_powerseries_to_cont_frac(&diagonal, &m2, nullptr, &size, p.ps.data(), &p.ps_size,
                                   p.cf.data(), &p.cf_size, p.off.data(), &p.diagonal,
                                   &p.degree, &p.valid);
        EXPECT_TRUE(NothingFound(p)) << "series size " << size << " M " << m2;
      }
    }
    const int diagonal = 0, degree = 5;
    const double x = 0.5;
    double result = 0.0;
    c_calculate_continued_fraction(nullptr, &size, nullptr, &diagonal, &degree, &x, &result);
    EXPECT_TRUE(std::isnan(result)) << size;
    // A grid over a fraction with no terms: every value is NaN, nothing read.
    double estimates[3] = {kCanary, kCanary, kCanary};
    int count = -7;
    const double start = 1.0, step = 1.0, max_value = 2.0;
    c_extrapolate_distinct(nullptr, &size, nullptr, &diagonal, &degree, &start, &step,
                           &max_value, estimates, &count);
    EXPECT_EQ(count, 2);
    EXPECT_TRUE(std::isnan(estimates[0]) && std::isnan(estimates[1]));
    EXPECT_EQ(estimates[2], kCanary);
  }
}

TEST(ExtremeSettings, SearchesFindNothingAndWriteNoOffset) {
  const auto &h = sample_histogram();
  std::vector<double> s(h.begin() + 1, h.begin() + 41);
  struct Row {
    const char *name;
    int diagonal, max_degree;
  };
  const Row rows[] = {
      {"int_min_diagonal", INT_MIN, 40},      {"int_min_plus_one", INT_MIN + 1, 40},
      {"int_max_diagonal", INT_MAX, 40},      {"diagonal_equals_M", -40, 40},
      {"negative_max_degree", 0, -1},         {"int_min_max_degree", 0, INT_MIN},
      {"int_max_max_degree", 0, INT_MAX},     {"max_degree_zero", 0, 0},
      {"max_degree_two", -1, 2},              {"both_extreme", INT_MIN, INT_MIN},
  };
  for (const Row &r : rows) {
    Outputs o(40);
    call_estimate(h, r.diagonal, r.max_degree, o);
    EXPECT_TRUE(NothingFound(o)) << r.name << " (histogram)";
    Outputs p(40);
    call_powerseries(s, r.diagonal, r.max_degree, p);
    EXPECT_TRUE(NothingFound(p)) << r.name << " (power series)";
  }
}

TEST(ExtremeSettings, EveryCandidateRejectedFindsNothing) {
  // Counts that grow with j make the alternating series' curve fall or
  // blow up for every trial degree.
  std::vector<double> h(42);
  for (std::size_t j = 0; j < h.size(); ++j) h[j] = static_cast<double>(j * j * j);
  // NaN and infinite histograms, and one of all zeros (0/0 everywhere).
  const std::vector<double> nan_h(42, kNaN), inf_h(42, kInf), zero_h(42, 0.0);
  for (const std::vector<double> *hist : std::initializer_list<const std::vector<double> *>{&h, &nan_h, &inf_h, &zero_h}) {
    for (int m : {3, 6, 7, 40}) {
      ASSERT_TRUE(ContinuedFractionApproximation(0, m).optimal_cont_frac_distinct(*hist)
                      .cf_coeffs.empty());
      Outputs o(40);
      call_estimate(*hist, 0, m, o);
      EXPECT_TRUE(NothingFound(o)) << "M " << m;
    }
  }
}

TEST(ExtremeDegrees, EvaluationUsesAtMostTheStoredCoefficients) {
  // A degree from a negative host value is huge; INT_MIN widens to
  // -2^31 as a 64-bit count. The input arrays are exactly as long as stated.
  const std::vector<double> cf = {2.0, 0.5, -0.1};
  const std::vector<double> off = {1.0, -0.5};
  const int size = 3;
  for (int diagonal : {0, 2, -2}) {
    for (int degree : {-1, INT_MIN, INT_MAX}) {
      const double x = 0.75;
      double all = 0, extreme = 0;
      const int full = 5;
      c_calculate_continued_fraction(cf.data(), &size, off.data(), &diagonal, &full, &x, &all);
      c_calculate_continued_fraction(cf.data(), &size, off.data(), &diagonal, &degree, &x,
                                     &extreme);
      EXPECT_TRUE(SameDouble(all, extreme)) << diagonal << " " << degree;
    }
  }
}

}  // namespace

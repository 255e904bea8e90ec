// Stopping long work: every long loop of the library asks the thread's
// cancellation hook and stops with Cancelled when it says so, the entry
// points report a stopped call as "nothing found" (and, to R's glue, as
// cancelled) without touching their coefficient arrays, and a hook that
// never stops changes no result, bit for bit.
#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "approximation/continued_fraction_approximation.h"
#include "approximation/search.h"
#include "common/cancellation.h"
#include "counting_hook.h"
#include "common/cancellation_poll.h"
#include "continued_fraction/construction.h"
#include "continued_fraction/curve_evaluation.h"
#include "continued_fraction/evaluation.h"
#include "continued_fraction/quotient_difference.h"
#include "host_interface/estimation_status.h"
#include "host_interface/lumaris.h"
#include "kernels/kernel_table.h"
#include "sample_histograms.h"
#include "test_support.h"

namespace {


// A series whose fraction and curves are long enough to need many
// questions: a realistic histogram padded with zeros, as a series.
std::vector<double> long_series(std::size_t n) {
  std::vector<double> h = zipf_sample_histogram(3, 3000, 8000, 0.8, 4.0, n + 1);
  h.resize(n + 1);
  std::vector<double> s(h.begin() + 1, h.end());
  for (std::size_t j = 1; j < s.size(); j += 2) s[j] = -s[j];
  return s;
}

// The same with every zero term replaced by one: the reciprocal series'
// sums then have no zero terms to leave out, and take n^2 / 2 updates.
std::vector<double> dense_series(std::size_t n) {
  std::vector<double> s = long_series(n);
  for (double &x : s)
    if (x == 0.0) x = 1.0;
  return s;
}

std::vector<double> long_histogram(std::size_t n) {
  std::vector<double> h = zipf_sample_histogram(3, 3000, 8000, 0.8, 4.0, n + 1);
  h.resize(n + 1);
  return h;
}

// A histogram that no candidate accepts and whose fraction stays finite
// for thousands of coefficients (5,290 of 6,000): a decaying count with
// every other multiplicity raised by 50, so that no curve passes and the
// search judges, and expands, degree after degree. (A search stops at the
// first coefficient that is not finite, so a zero-padded histogram or one
// without singletons would be short work.)
std::vector<double> rugged_histogram(std::size_t n) {
  std::vector<double> h(n + 1, 0.0);
  for (std::size_t j = 1; j <= n; ++j) h[j] = 1000.0 / static_cast<double>(j) + 50.0 * static_cast<double>(j % 2);
  return h;
}

// A fraction of n terms whose recurrence neither overflows nor stops
// early, and a grid of `points` points.
ContinuedFraction long_fraction(std::size_t n, int diagonal) {
  std::vector<double> cf(n);
  for (std::size_t i = 0; i < n; ++i) cf[i] = (i % 2 ? -0.3 : 0.2) + 1e-6 * static_cast<double>(i % 7);
  cf[0] = 1.0;
  std::vector<double> offset(diagonal < 0 ? -diagonal : diagonal, 0.5);
  return assembled(cf, offset, diagonal, n + offset.size());
}

std::vector<double> points(std::size_t count) {
  std::vector<double> t(count);
  for (std::size_t i = 0; i < count; ++i) t[i] = 0.05 * static_cast<double>(i + 1);
  return t;
}

// Each long operation of the library, run on `kernels` where it takes a
// table. Every one does far more than POLL_INTERVAL units of work.
struct LongWork {
  const char *name;
  std::function<void(const KernelTable &)> run;
};

std::vector<LongWork> long_work() {
  return {
      {"quotient-difference rows", [](const KernelTable &k) {
         std::vector<double> cf;
         quotient_difference(long_series(6000), cf, k);
       }},
      {"reciprocal series", [](const KernelTable &k) { reciprocal_series(dense_series(6000), k); }},
      {"histogram search (expansion and candidates)", [](const KernelTable &k) {
         search_histogram(ContinuedFractionApproximation(0, 6000),
                          rugged_histogram(6000), k);
       }},
      {"power-series search, whole fraction", [](const KernelTable &k) {
         search_powerseries(ContinuedFractionApproximation(-1, 5), long_series(6000), k);
       }},
      {"acceptance of long candidates on the grid", [](const KernelTable &k) {
         // Long enough to need several questions in one block of points,
         // whether or not the candidates fail there.
         const ContinuedFraction f = long_fraction(3000000, -2);
         const std::vector<double> &t = search_grid_points();
         const std::vector<std::uint64_t> terms = {1500000, 3000000};
         k.first_accepted(view_of(f), terms.data(), terms.size(), t.data(), t.size());
       }},
      {"curve at many points", [](const KernelTable &k) {
         const ContinuedFraction f = long_fraction(100000, 2);
         const std::vector<double> t = points(100);
         std::vector<double> out(t.size());
         evaluate_curve(k, view_of(f), t.data(), t.size(), out.data());
       }},
      {"curve on a long grid", [](const KernelTable &k) {
         const ContinuedFraction f = long_fraction(50, 0);
         std::vector<double> out(200000);
         evaluate_curve_on_grid(k, view_of(f), 0.001, 0.001, out.size(), out.data());
       }},
  };
}

TEST(Cancellation, EveryLongLoopStopsWhenTheHookSaysSoOnEveryTable) {
  for (const KernelTable *k : kernel_tables()) {
    if (!k->runs_here()) continue;
    for (const LongWork &w : long_work()) {
      SCOPED_TRACE(std::string(k->name) + ": " + w.name);
      CountingHook hook;
      hook.stop_at = 2;
      const CancellationScope scope(&hook.hook);
      EXPECT_THROW(w.run(*k), Cancelled);
      // No question after the one that stopped it.
      EXPECT_EQ(hook.asked, 2);
    }
  }
}

TEST(Cancellation, AHookThatNeverStopsChangesNoResult) {
  const std::vector<double> s = long_series(3000);
  const ContinuedFraction f = long_fraction(30000, -1);
  const std::vector<double> t = points(64);
  struct Row {
    const char *name;
    std::function<ContinuedFraction()> run;
  };
  const Row rows[] = {
      {"construction on the diagonal", [&] { return ContinuedFraction(s, 0, 3000); }},
      {"construction below the diagonal", [&] { return ContinuedFraction(s, -1, 3000); }},
      {"power-series search", [&] {
         return ContinuedFractionApproximation(0, 5).optimal_powerseries_to_cont_frac(s);
       }},
      {"curve", [&] {
         ContinuedFraction v;
         v.ps_coeffs.resize(t.size());
         evaluate_curve(selected_kernels(), view_of(f), t.data(), t.size(), v.ps_coeffs.data());
         return v;
       }},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.name);
    const ContinuedFraction plain = r.run();
    CountingHook hook;
    ContinuedFraction asked;
    {
      const CancellationScope scope(&hook.hook);
      asked = r.run();
    }
    EXPECT_TRUE(SameValue(plain, asked));
    EXPECT_GT(hook.asked, 0) << "the work never asked its hook";
  }
}

TEST(Cancellation, ScopesNestAndANullHookAsksNothing) {
  const std::vector<double> s = long_series(6000);
  CountingHook outer;
  outer.stop_at = 1;
  const CancellationScope outer_scope(&outer.hook);
  {
    CountingHook inner;
    const CancellationScope inner_scope(&inner.hook);
    EXPECT_NO_THROW(ContinuedFraction(s, -1, 6000));
    EXPECT_GT(inner.asked, 0);
    const CancellationScope none(nullptr);
    EXPECT_NO_THROW(ContinuedFraction(s, -1, 6000));
  }
  EXPECT_EQ(outer.asked, 0);
  EXPECT_THROW(ContinuedFraction(s, -1, 6000), Cancelled);
  EXPECT_EQ(outer.asked, 1);
}

// A hook for one of two threads that work at the same time. On its first
// question it marks its thread as working and waits until the other
// thread has reached the point it needs (`wait_for`, or the other thread
// has finished), so that both threads are inside the library at once
// whatever the machine's speed; it answers "stop" when `stop` is set.
struct MeetingHook {
  std::atomic<bool> &working;
  const std::atomic<bool> &wait_for;
  const std::atomic<bool> &other_done;
  bool stop;
  std::atomic<long> asked{0};
  CancellationHook hook{&MeetingHook::requested, this};

  static bool requested(void *self) {
    auto *h = static_cast<MeetingHook *>(self);
    if (h->asked.fetch_add(1) == 0) {
      h->working.store(true);
      while (!h->wait_for.load() && !h->other_done.load()) std::this_thread::yield();
    }
    return h->stop;
  }
};

TEST(Cancellation, OneThreadsHookStopsNothingInAnother) {
  const std::vector<double> s = long_series(6000);
  const ContinuedFraction plain(s, -1, 6000);
  // The stopped thread is asked first and stops only once the other is
  // working; the other goes on only once the first has been stopped.
  std::atomic<bool> stopped_working{false}, other_working{false};
  std::atomic<bool> stopped_done{false}, other_done{false};
  MeetingHook stopping{stopped_working, other_working, other_done, true};
  MeetingHook going_on{other_working, stopped_done, stopped_done, false};
  bool cancelled = false;
  ContinuedFraction result;
  std::thread first([&] {
    const CancellationScope scope(&stopping.hook);
    try {
      ContinuedFraction(s, -1, 6000);
    } catch (const Cancelled &) {
      cancelled = true;
    }
    stopped_done.store(true);
  });
  std::thread second([&] {
    // Started once the first thread waits in its hook, inside its work.
    while (!stopped_working.load() && !stopped_done.load()) std::this_thread::yield();
    const CancellationScope scope(&going_on.hook);
    result = ContinuedFraction(s, -1, 6000);
    other_done.store(true);
  });
  first.join();
  second.join();
  EXPECT_TRUE(cancelled);
  EXPECT_EQ(stopping.asked.load(), 1);
  // The second thread was asked while the first was stopped, went on and
  // gave the whole result, bit for bit.
  EXPECT_GT(going_on.asked.load(), 1);
  EXPECT_TRUE(SameValue(plain, result));
}

TEST(Cancellation, ShortWorkIsNeverAsked) {
  // Well under one interval: a realistic search asks nothing.
  CountingHook hook;
  hook.stop_at = 1;
  const CancellationScope scope(&hook.hook);
  const ContinuedFraction cf =
      ContinuedFractionApproximation(0, 20).optimal_cont_frac_distinct(long_histogram(30));
  EXPECT_FALSE(cf.cf_coeffs.empty());
  EXPECT_EQ(hook.asked, 0);
}

struct Outputs {
  explicit Outputs(std::size_t n) : ps(n, kCanary), cf(n, kCanary), off(4, kCanary) {}
  std::vector<double> ps, cf, off;
  int ps_size = -7, cf_size = -7, diagonal = -7, degree = -7, valid = -7;
  bool nothing_written() const {
    for (const auto *v : {&ps, &cf, &off})
      for (double x : *v)
        if (!SameDouble(kCanary, x)) return false;
    return valid == 0 && ps_size == 0 && cf_size == 0 && diagonal == 0 && degree == 0;
  }
};

TEST(Cancellation, StoppedEntryPointsWriteNothingAndSayWhy) {
  const std::vector<double> h = rugged_histogram(6000);
  const std::vector<double> s = long_series(6000);
  const int h_size = static_cast<int>(h.size()), s_size = static_cast<int>(s.size());
  const int below = -1, big = 6000, whole = 5;
  struct Row {
    const char *name;
    std::function<int(Outputs &)> run;  // the status, or -1 for a public entry point
  };
  const Row rows[] = {
      {"histogram, status", [&](Outputs &o) {
         return estimate_from_histogram(h.data(), &h_size, &below, &big, o.ps.data(), &o.ps_size,
                                        o.cf.data(), &o.cf_size, o.off.data(), &o.diagonal,
                                        &o.degree, &o.valid);
       }},
      {"power series, status", [&](Outputs &o) {
         return estimate_from_powerseries(&below, &whole, s.data(), &s_size, o.ps.data(),
                                          &o.ps_size, o.cf.data(), &o.cf_size, o.off.data(),
                                          &o.diagonal, &o.degree, &o.valid);
       }},
      {"histogram, public", [&](Outputs &o) {
         c_continued_fraction_estimate(h.data(), &h_size, &below, &big, o.ps.data(), &o.ps_size,
                                       o.cf.data(), &o.cf_size, o.off.data(), &o.diagonal,
                                       &o.degree, &o.valid);
         return -1;
       }},
      {"power series, public", [&](Outputs &o) {
         c_powerseries_to_cont_frac(&below, &whole, s.data(), &s_size, o.ps.data(), &o.ps_size,
                                    o.cf.data(), &o.cf_size, o.off.data(), &o.diagonal,
                                    &o.degree, &o.valid);
         return -1;
       }},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.name);
    Outputs o(s.size() + 2);
    CountingHook hook;
    hook.stop_at = 1;
    int status;
    {
      const CancellationScope scope(&hook.hook);
      status = r.run(o);
    }
    EXPECT_EQ(hook.asked, 1);
    EXPECT_TRUE(o.nothing_written());
    if (status != -1) {
      EXPECT_EQ(status, ESTIMATION_CANCELLED);
    }
  }
}

TEST(Cancellation, StoppedEvaluationEntryPointsReportNoValue) {
  const ContinuedFraction f = long_fraction(3000000, 1);
  const int size = static_cast<int>(f.cf_coeffs.size()), diagonal = 1;
  const int degree = static_cast<int>(f.degree);
  CountingHook hook;
  hook.stop_at = 1;
  const CancellationScope scope(&hook.hook);
  // One point of a three-million-term fraction.
  double result = 0.0;
  const double x = 0.5;
  c_calculate_continued_fraction(f.cf_coeffs.data(), &size, f.offset_coeffs.data(), &diagonal,
                                 &degree, &x, &result);
  EXPECT_TRUE(std::isnan(result));
  // A curve of it at a block of points.
  const std::vector<double> t = points(16);
  std::vector<double> values(t.size(), kCanary);
  const int fractions = 1, count = static_cast<int>(t.size());
  int valid = -7;
  c_evaluate_curves(&fractions, f.cf_coeffs.data(), &size, f.offset_coeffs.data(), &diagonal,
                    &degree, t.data(), &count, values.data(), &valid);
  EXPECT_EQ(valid, 0);
  // And on a grid.
  const double start = 0.05, step = 0.05, max_value = 1.0;
  std::vector<double> estimates(20, kCanary);
  int estimates_size = -7;
  c_extrapolate_distinct(f.cf_coeffs.data(), &size, f.offset_coeffs.data(), &diagonal, &degree,
                         &start, &step, &max_value, estimates.data(), &estimates_size);
  EXPECT_EQ(estimates_size, 0);
  EXPECT_EQ(hook.asked, 3);
}

TEST(Cancellation, TheExceptionSaysWhatHappened) {
  const Cancelled c;
  EXPECT_STREQ(c.what(), "lumaris: the call was cancelled");
}

}  // namespace

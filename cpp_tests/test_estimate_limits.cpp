// The typed result at its limits: a fit, a restore and a prediction that
// run long are stopped by the thread's cancellation hook and report the
// stop, and rarefaction stays sound at sample sizes and counts of 2^53.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "common/cancellation.h"
#include "counting_hook.h"
#include "estimator/estimate.h"
#include "estimator/rarefaction.h"

namespace {

using lumaris::Estimate;
using lumaris::Interval;
using lumaris::Settings;
using lumaris::SizeScale;


// Every count from 1 to `top` once: thousands of large classes, so that
// the rarefied size grid alone is many blocks of work, and from about
// 20,000 on the fit's model and searches too.
CountHistogram many_large_classes(int top = 3000) {
  CountHistogram h;
  for (int j = 1; j <= top; ++j) {
    h.j.push_back(j);
    h.n.push_back(1);
  }
  return h;
}

Settings small_band() {
  Settings s;
  s.bootstrap = 20;
  return s;
}

// The long calls: a fit of many classes, and the first prediction with an
// interval of a fit (restored from its state, so that each call is a first
// one), which makes the size grid.
TEST(EstimateCancellation, FitAndFirstIntervalStopWhenTheHookSaysSo) {
  const CountHistogram large = many_large_classes(40000);
  const CountHistogram h = many_large_classes();
  const std::vector<double> state = Estimate(h, small_band()).serialize();
  // A hundred subsample sizes (each an exact rarefaction over every class)
  // and a few far beyond the fit's own curve.
  std::vector<double> far;
  for (int k = 1; k <= 100; ++k) far.push_back(k / 200.0);
  for (double m : {2.0, 50.0, 1000.0, 9000.0}) far.push_back(m);
  auto first_interval = [&] {
    Estimate::deserialize(state.data(), state.size(), h)
        .predict(far, SizeScale::multiples, {0.95}, Interval::prediction);
  };
  // What each call asks when never stopped.
  CountingHook fit_count, predict_count;
  {
    const CancellationScope scope(&fit_count.hook);
    const Estimate again(large, small_band());
  }
  {
    const CancellationScope scope(&predict_count.hook);
    first_interval();
  }
  EXPECT_GT(fit_count.asked, 1);
  EXPECT_GT(predict_count.asked, 10);
  struct Case {
    const char *call;
    long questions;
  };
  const Case cases[] = {{"fit", fit_count.asked}, {"first interval", predict_count.asked}};
  for (const Case &c : cases) {
    const std::string call = c.call;
    for (long stop_at : {1L, c.questions / 2, c.questions}) {
      CountingHook stop;
      stop.stop_at = stop_at;
      const CancellationScope scope(&stop.hook);
      if (call == "fit") {
        EXPECT_THROW(Estimate(large, small_band()), Cancelled) << stop_at;
      } else {
        EXPECT_THROW(first_interval(), Cancelled) << stop_at;
      }
      EXPECT_EQ(stop.asked, stop_at) << call;  // stopped at once, asked no more
    }
  }
}

// A first interval that was stopped leaves no part of the size grid behind:
// the same fit, asked again, answers as one never stopped.
TEST(EstimateCancellation, AStoppedFirstIntervalIsMadeWholeNextTime) {
  const CountHistogram h = many_large_classes();
  const Estimate plain(h, small_band());
  const Estimate stopped(h, small_band());
  const std::vector<double> at = {0.01, 0.5, 1, 2, 100};
  {
    CountingHook stop;
    stop.stop_at = 2;
    const CancellationScope scope(&stop.hook);
    EXPECT_THROW(stopped.predict(at, SizeScale::multiples, {0.95}, Interval::confidence),
                 Cancelled);
  }
  const auto a = plain.predict(at, SizeScale::multiples, {0.95}, Interval::confidence);
  const auto b = stopped.predict(at, SizeScale::multiples, {0.95}, Interval::confidence);
  for (std::size_t i = 0; i < at.size(); ++i) {
    EXPECT_EQ(a[i].estimate, b[i].estimate);
    EXPECT_EQ(a[i].lower, b[i].lower);
    EXPECT_EQ(a[i].upper, b[i].upper);
  }
}

TEST(EstimateCancellation, AHookThatNeverStopsChangesNoNumber) {
  const CountHistogram h = many_large_classes();
  const Estimate plain(h, small_band());
  CountingHook never;
  const CancellationScope scope(&never.hook);
  const Estimate asked(h, small_band());
  const std::vector<double> at = {0.5, 1, 2, 100};
  const auto a = plain.predict(at, SizeScale::multiples, {0.95}, Interval::confidence);
  const auto b = asked.predict(at, SizeScale::multiples, {0.95}, Interval::confidence);
  for (std::size_t i = 0; i < at.size(); ++i) {
    EXPECT_EQ(a[i].estimate, b[i].estimate);
    EXPECT_EQ(a[i].lower, b[i].lower);
    EXPECT_EQ(a[i].upper, b[i].upper);
  }
}

// ---- rarefaction at 2^53 -----------------------------------------------------

constexpr double TWO_53 = 9007199254740992.0;

CountHistogram classes(std::vector<double> j, std::vector<double> n) {
  CountHistogram h;
  h.j = std::move(j);
  h.n = std::move(n);
  return h;
}

TEST(RarefactionAtTheLargestSize, HugeClassesStaySound) {
  // A huge class is missed only by a subsample of fewer than n - j + 1
  // draws; there the small gamma argument (n - j + 1) - M must keep its
  // fraction, which n - M rounded at the scale of n would lose.
  struct Case {
    const char *name;
    CountHistogram h;
  };
  const Case cases[] = {
      {"1, 2^53 - 1", classes({1, TWO_53 - 1}, {1, 1})},
      {"2^53", classes({TWO_53}, {1})},
      {"2^53 - 1", classes({TWO_53 - 1}, {1})},
      {"1, 2^53 - 2", classes({1, TWO_53 - 2}, {1, 1})},
      {"2, 2^53 - 2", classes({2, TWO_53 - 2}, {1, 1})},
  };
  for (const Case &c : cases) {
    const double n = c.h.sample_size(), S = c.h.distinct();
    for (double M : {0.0, 0.25, 0.5, 1.0, 1.5, 1.75, 2.0, 2.5, 3.0, 3.5, 1e6, n / 2, n - 1, n}) {
      const RarefiedPoint r = rarefy(c.h, M);
      EXPECT_TRUE(r.expected >= 0 && r.expected <= S) << c.name << " at " << M;
      EXPECT_TRUE(std::isfinite(r.slope) && r.slope >= 0) << c.name << " at " << M;
      EXPECT_TRUE(r.variance >= 0 && r.variance <= S) << c.name << " at " << M;
    }
    Settings s;
    s.bootstrap = 10;
    const Estimate e(c.h, s);
    const auto a = e.predict({0.5, 1, 2}, SizeScale::multiples, {0.95}, Interval::confidence);
    EXPECT_EQ(a[1].estimate, S) << c.name;
    EXPECT_TRUE(a[0].estimate >= 1 && a[0].estimate <= S) << c.name;
  }
  // One class holding every draw is seen by the first draw, and the second
  // finds a new item with chance 0: the slope there is B(1, n) = 1 / n, not
  // the 1 a difference of two log-gamma values at n would give.
  for (double n : {TWO_53, TWO_53 - 1, 1000.0}) {
    EXPECT_NEAR(rarefy(classes({n}, {1}), 1).slope * n, 1, 1e-15) << n;
  }
  // Two items: M / n of the single one, and the huge one sure from two
  // draws on; below that it is missed with chance about n^-M / Gamma(2 - M).
  const CountHistogram pair = classes({1, TWO_53 - 1}, {1, 1});
  EXPECT_NEAR(rarefy(pair, 1.5).expected, 1, 1e-15);
  EXPECT_EQ(rarefy(pair, 2).expected, 1 + 2 / TWO_53);
}

}  // namespace

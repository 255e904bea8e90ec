// test_estimate_threads.cpp: lumaris::Estimate from several threads at
// once: fits made side by side (the first of them choosing the kernel table)
// and one fit read by all (predictions past the curve's stored reach, which
// extend copies of it, the size at a coverage, the description, the saved
// state) give the bits one thread gets. Run under ThreadSanitizer by
// `make cpp-test-tsan`.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "estimator/estimate.h"

namespace {

using lumaris::Answer;
using lumaris::Estimate;

constexpr int kThreads = 4;

CountHistogram butterflies() {
  CountHistogram h;
  h.j = {3, 5, 6, 9, 10, 11, 12, 14, 15, 19, 20, 22, 24, 29, 44, 74, 118};
  h.n = {2, 1, 3, 2, 2, 1, 2, 1, 1, 1, 2, 1, 1, 1, 1, 1, 1};
  return h;
}

lumaris::Settings settings() {
  lumaris::Settings s;
  s.bootstrap = 12;
  return s;
}

std::uint64_t bits_of(double v) {
  std::uint64_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

// Every number a reader sees, as bit patterns: answers below, at and far
// above the sample (500 times: past the stored curve) with both intervals,
// the size at a coverage, the description's numbers and the saved state.
std::vector<std::uint64_t> everything(const Estimate &e) {
  std::vector<std::uint64_t> out;
  for (lumaris::Interval interval : {lumaris::Interval::confidence, lumaris::Interval::prediction}) {
    for (const Answer &a : e.predict({0.5, 1, 2, 10, 500}, lumaris::SizeScale::multiples,
                                     {0.5, 0.95}, interval)) {
      for (double v : {a.estimate, a.coverage, a.lower[0], a.upper[0], a.lower[1], a.upper[1]}) {
        out.push_back(bits_of(v));
      }
    }
  }
  out.push_back(bits_of(e.size_at_coverage(0.99)));
  for (const auto &named : e.describe().numbers()) out.push_back(bits_of(named.second));
  for (double v : e.serialize()) out.push_back(bits_of(v));
  return out;
}

template <class Work>
void on_threads(Work work) {
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) threads.emplace_back(work, t);
  for (std::thread &t : threads) t.join();
}

TEST(EstimateThreads, ConcurrentFitsAndReadsGiveOneThreadsBits) {
  const CountHistogram h = butterflies();
  std::vector<std::vector<std::uint64_t>> fitted(kThreads), read(kThreads);
  on_threads([&](int t) { fitted[t] = everything(Estimate(h, settings())); });
  const Estimate shared(h, settings());
  const std::vector<std::uint64_t> alone = everything(shared);
  on_threads([&](int t) { read[t] = everything(shared); });
  ASSERT_GT(alone.size(), 60u);
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(fitted[t], alone) << "fitted on thread " << t;
    EXPECT_EQ(read[t], alone) << "read on thread " << t;
  }
}

}  // namespace

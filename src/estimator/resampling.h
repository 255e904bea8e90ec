// resampling.h: Poisson resamples of a count histogram.
//
// Each observed item is drawn a Poisson(1) number of times, every copy
// keeping the item's count: the resample's class j holds h*_j ~ Poisson(h_j)
// items, independently over classes (the Poisson bootstrap). Class j of
// resample b is drawn from its own cell of the counter-based stream (key,
// purpose, b, j), so resamples are the same in any order and on any number
// of processes. Only h*_1 ... h*_M are drawn: the searches read nothing else.
#ifndef LUMARIS_RESAMPLING_H
#define LUMARIS_RESAMPLING_H

#include <cstdint>
#include <vector>

#include "histogram_input.h"
#include "random_stream.h"

// The resamples of one histogram: the Poisson law of each distinct class
// size formed once (random_stream.h), for any number of resamples.
class PoissonResampler {
 public:
  explicit PoissonResampler(const std::vector<double> &dense);
  const std::vector<double> &dense() const noexcept { return dense_; }
  // Resample b (entry 0 unused, kept 0).
  std::vector<double> resample(std::uint64_t key, RandomPurpose purpose, std::uint32_t b) const;

 private:
  static constexpr std::uint32_t kNone = 0xffffffffu;
  std::vector<double> dense_;
  std::vector<PoissonLaw> laws_;     // one per distinct positive h_j
  std::vector<std::uint32_t> law_;   // law_[j]: its index in laws_, or kNone
};

// Resample b of `dense` (entry 0 unused, kept 0): the same numbers as
// PoissonResampler(dense).resample(key, purpose, b). The calling thread
// keeps the resampler of the last histogram it was given, so the many
// resamples of one histogram share its laws.
std::vector<double> poisson_resample(const std::vector<double> &dense, std::uint64_t key,
                                     RandomPurpose purpose, std::uint32_t b);

// Resample b of the whole sparse histogram, every class drawn from the same
// cell as in poisson_resample() (so its classes up to the dense prefix's
// length are that resample's, bit for bit), classes drawn empty left out.
// A class above 2^32 - 1 (a count no cell word holds) is drawn from cell
// 2^32 - 1: such classes share their uniforms, each still Poisson.
CountHistogram poisson_resample_classes(const CountHistogram &histogram, std::uint64_t key,
                                        RandomPurpose purpose, std::uint32_t b);

// Resample b of the counts themselves: every item keeps its place and is
// seen Poisson(j) times, j its count (the sample drawn again from its own
// relative frequencies, each draw a Poisson process), at most `cap` times
// (the units T of incidence data; +Inf for draws); items drawn 0 times are
// left out. The items of class j are drawn in turn from the class's cell;
// a class of more than COUNT_RESAMPLE_ITEMS items is represented by that
// many, each standing for h_j / COUNT_RESAMPLE_ITEMS of them (a resample
// costs at most that many draws per class).
inline constexpr double COUNT_RESAMPLE_ITEMS = 65536;
CountHistogram poisson_resample_counts(const CountHistogram &histogram, std::uint64_t key,
                                       std::uint32_t b, double cap);

#endif  // LUMARIS_RESAMPLING_H

// random_stream.h: the estimator's counter-based random numbers.
//
// Every random number the estimator uses is a pure function of a 64-bit key
// and a 128-bit counter: Philox4x32-10 (Salmon, Moraes, Dror & Shaw, "Parallel
// random numbers: as easy as 1, 2, 3", SC 2011), ten rounds of the 4x32
// multiply-and-xor bijection keyed by a Weyl sequence. The estimator numbers
// its draws (which stream, which resample, which count class, which
// attempt), so a draw never depends on how many were made before it, in what
// order, or by how many processes: resample b of a seed is the same whether
// it is drawn alone or among thousands.
//
// Counter layout used by the estimator: word 0 the draw's purpose
// (RandomPurpose), word 1 the resample, word 2 the count class, word 3 the
// attempt within that class's draw.
#ifndef LUMARIS_RANDOM_STREAM_H
#define LUMARIS_RANDOM_STREAM_H

#include <array>
#include <cstdint>
#include <vector>

using PhiloxBlock = std::array<std::uint32_t, 4>;

// The Philox4x32-10 bijection of `counter` under `key`.
PhiloxBlock philox4x32_10(PhiloxBlock counter, std::array<std::uint32_t, 2> key) noexcept;

// What a block of random numbers is for: separate counter spaces, so that a
// band's resamples never reuse the draws of another purpose.
enum class RandomPurpose : std::uint32_t {
  band_resample = 1,
  design_resample = 2,
  spawned_seed = 3,
  count_resample = 4
};

// A stream of uniform numbers for one (purpose, resample, class) cell: the
// attempt word counts up as values are taken, four per block.
class CellStream {
 public:
  CellStream(std::uint64_t key, RandomPurpose purpose, std::uint32_t resample,
             std::uint32_t cell) noexcept;

  // The next uniform number in (0, 1): the top 53 bits of two 32-bit words,
  // plus half a unit in the last place, so neither 0 nor 1 occurs.
  double uniform() noexcept;

 private:
  std::array<std::uint32_t, 2> key_;
  PhiloxBlock counter_;
  PhiloxBlock block_{};
  int used_ = 4;  // values of block_ already taken, in pairs of words
};

// A Poisson(mean) variate from `stream`, for mean >= 0 (0 for a mean of 0 or
// below and for a NaN mean). Below INVERSION_MEAN_LIMIT by inversion of the
// distribution function (one uniform); above it by Hormann's transformed
// rejection with squeeze (PTRS, "The transformed rejection method for
// generating Poisson random variables", Insurance: Mathematics and Economics
// 12, 1993), two uniforms per attempt.
double poisson_variate(double mean, CellStream &stream);

// The same law, with what depends on the mean alone formed once for many
// draws: the distribution function's values as the inversion's recurrence
// forms them (up to where adding a term no longer changes it), or the
// rejection's constants. draw() gives poisson_variate(mean, stream), the
// same number from the same uniforms.
class PoissonLaw {
 public:
  explicit PoissonLaw(double mean);
  double mean() const noexcept { return mean_; }
  double draw(CellStream &stream) const noexcept;

 private:
  double mean_;
  bool inversion_ = false;
  std::vector<double> cdf_;  // F(0), F(1), ... until F stops changing
  double last_ = 0;          // where the recurrence's term underflows to 0
  double slam_ = 0, loglam_ = 0, b_ = 0, a_ = 0, inv_alpha_ = 0, vr_ = 0, log_inv_alpha_ = 0;
};

#endif  // LUMARIS_RANDOM_STREAM_H

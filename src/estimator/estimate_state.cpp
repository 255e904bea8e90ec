/*
 * Flattens a DistinctEstimate into one array of doubles and rebuilds it. encode_state() writes the
 * scalars, the ladder, the sample's own fit, the candidates and the two lists of resample fits,
 * and decode_state() takes them back in the same order through a Reader, a bounds-checked cursor.
 * Apart from a tagged tuning block at the end, nothing in the array says which field a value
 * belongs to, so a change to the order or number of values on one side must be mirrored on the
 * other. Input that does not fit the layout ends in std::invalid_argument.
 */
#include "../common/strict_fp.h"

#include "estimate_state.h"

#include <cmath>
#include <stdexcept>

#include "../common/cancellation_poll.h"

namespace {

// Ladder rows at most: requested, diagonal -1, three even, three odd.
constexpr std::size_t LADDER_MAX = 8;
// The diagonals a state may hold: every 32-bit int, as a fit accepts.
constexpr double INT_LOWEST = -2147483648.0;
constexpr double INT_HIGHEST = 2147483647.0;

// A fit's power series is kept for the sample's own fit only (hosts hand it
// to their users); a resample's is dropped.
void put_fit(std::vector<double> &out, const LadderFit &f, bool with_series) {
  out.push_back(static_cast<double>(f.kind));
  out.push_back(f.step);
  out.push_back(f.approximant.diagonal);
  out.push_back(static_cast<double>(f.approximant.degree));
  // The length goes ahead of the coefficients because Reader::fit() has to know how many values to
  // take before it meets them.
  out.push_back(static_cast<double>(f.approximant.cf_coeffs.size()));
  out.insert(out.end(), f.approximant.cf_coeffs.begin(), f.approximant.cf_coeffs.end());
  // Written without a length: Reader::fit() takes |diagonal| values here, so the vector must hold
  // exactly that many, one for diagonal -1 and none for diagonal 0. Any other length would shift
  // everything after it.
  out.insert(out.end(), f.approximant.offset_coeffs.begin(), f.approximant.offset_coeffs.end());
  const std::vector<double> &ps = f.approximant.ps_coeffs;
  // A dropped series still writes its length as 0, which keeps the layout the same for both kinds
  // of fit.
  out.push_back(with_series ? static_cast<double>(ps.size()) : 0.0);
  if (with_series) out.insert(out.end(), ps.begin(), ps.end());
}

// Borrows the array without copying it, so the caller's data must outlive the reader. The position
// only moves forward, one value per next().
class Reader {
 public:
  Reader(const double *data, std::size_t size) : data_(data), size_(size) {}
  double next() {
    if (at_ >= size_) throw std::invalid_argument("truncated estimate state");
    return data_[at_++];
  }
  std::size_t whole(double limit) {
    const double v = next();
    // The range is checked before the cast, since converting an out-of-range double to an integer
    // is undefined. The negated form also refuses NaN.
    if (!(v >= 0 && v <= limit && v == std::floor(v))) {
      throw std::invalid_argument("malformed estimate state");
    }
    return static_cast<std::size_t>(v);
  }
  // A whole number in [lowest, highest] (a diagonal, a ladder step); a
  // NaN, a fraction or a value out of range is no state.
  int signed_whole(double lowest, double highest) {
    const double v = next();
    if (!(v >= lowest && v <= highest && v == std::floor(v))) {
      throw std::invalid_argument("malformed estimate state");
    }
    return static_cast<int>(v);
  }
  // Mirrors put_fit() value for value. Kind is limited to 0..2 before it is cast to the enum.
  LadderFit fit() {
    LadderFit f;
    const std::size_t kind = whole(2);
    f.kind = static_cast<LadderFit::Kind>(kind);
    f.step = signed_whole(-static_cast<double>(LADDER_MAX), static_cast<double>(LADDER_MAX));
    const int d = signed_whole(INT_LOWEST, INT_HIGHEST);
    f.approximant.diagonal = d;
    f.approximant.degree = static_cast<unsigned long long>(whole(9007199254740992.0));
    // The limit is taken before the length itself is read, so it can be one too generous: with 5
    // values left, a length of 5 passes, and the fifth next() then throws as truncated. What
    // matters is that a corrupt length cannot drive a loop far beyond the data.
    const std::size_t c = whole(static_cast<double>(size_ - at_));
    for (std::size_t k = 0; k < c; ++k) f.approximant.cf_coeffs.push_back(next());
    // The absolute value is taken as a double because the lowest int, -2147483648, has no positive
    // counterpart in an int.
    const std::size_t p = static_cast<std::size_t>(std::fabs(static_cast<double>(d)));
    // The diagonal may be any int, so unlike the two stored lengths this one is not yet bounded by
    // the data; the check refuses it before any coefficient is stored.
    if (p > size_ - at_) throw std::invalid_argument("truncated estimate state");
    for (std::size_t k = 0; k < p; ++k) f.approximant.offset_coeffs.push_back(next());
    const std::size_t q = whole(static_cast<double>(size_ - at_));
    for (std::size_t k = 0; k < q; ++k) f.approximant.ps_coeffs.push_back(next());
    // Counts work in proportion to the values read; the extra 1 makes a fit without coefficients
    // count as well, so a long list of empty fits still advances the poll.
    poll_.tick(c + p + q + 1);
    return f;
  }
  bool done() const { return at_ == size_; }
  std::size_t left() const { return size_ - at_; }

 private:
  const double *data_;
  std::size_t size_;
  std::size_t at_ = 0;
  CancellationPoll poll_;
};

}  // namespace

std::vector<double> encode_state(const DistinctEstimate &f) {
  std::vector<double> out;
  const EstimatorSettings &s = f.settings;
  // The seed is split into two 32-bit halves because a double holds whole numbers exactly only up
  // to 2^53: the seed 2^32 + 5 is stored as 5 and then 1.
  out = {STATE_VERSION,
         f.distinct,
         f.sample_size,
         f.observed_variance,
         static_cast<double>(static_cast<int>(f.status)),
         static_cast<double>(s.diagonal),
         static_cast<double>(s.max_degree),
         s.fallback ? 1.0 : 0.0,
         s.odd_degrees ? 1.0 : 0.0,
         static_cast<double>(static_cast<int>(s.method)),
         static_cast<double>(s.bootstrap),
         static_cast<double>(s.seed & 0xffffffffu),
         static_cast<double>(s.seed >> 32),
         static_cast<double>(static_cast<int>(f.model.fit.status)),
         f.model.fit.sigma,
         f.model.fit.theta,
         f.model.fit.theta_excess,
         f.model.fit.species,
         f.model.fit.log_likelihood,
         f.model.fit.cov_zz,
         f.model.fit.cov_zt,
         f.model.fit.cov_tt,
         static_cast<double>(f.ladder.size())};
  for (const SearchSetting &r : f.ladder) {
    out.push_back(r.diagonal);
    out.push_back(static_cast<double>(r.max_degree));
  }
  put_fit(out, f.single, true);
  // No count is written for the candidates: decode_state() reads one for each ladder row, so the
  // two lists must have equal length.
  for (const LadderFit &c : f.candidates) put_fit(out, c, false);
  out.push_back(static_cast<double>(f.design.size()));
  for (const LadderFit &c : f.design) put_fit(out, c, false);
  out.push_back(static_cast<double>(f.band.size()));
  for (const LadderFit &c : f.band) put_fit(out, c, false);
  const CombinationTuning &k = s.tuning;
  // Default tuning adds nothing, so the array simply ends after the band's fits. The model's
  // deviance is stored only together with this block.
  if (!k.is_default()) {
    out.insert(out.end(), {TUNING_TAG, k.tail_weight, k.tail_sigma_low, k.tail_sigma_span,
                           k.tail_full_multiple, k.share_full, k.fit_weight, k.fit_scale,
                           k.fit_sigma_low, k.fit_sigma_span, k.smooth_growth ? 1.0 : 0.0, f.model_deviance});
  }
  return out;
}

// Every read moves the cursor, so the statements below must keep the order in which encode_state()
// writes.
DistinctEstimate decode_state(const double *state, std::size_t size) {
  Reader in(state, size);
  if (in.next() != STATE_VERSION) throw std::invalid_argument("estimate state of another version");
  DistinctEstimate f;
  f.distinct = in.next();
  f.sample_size = in.next();
  f.observed_variance = in.next();
  f.status = static_cast<EstimateStatus>(in.whole(3));
  EstimatorSettings &s = f.settings;
  s.diagonal = in.signed_whole(INT_LOWEST, INT_HIGHEST);
  s.max_degree = in.whole(9007199254740992.0);
  s.fallback = in.next() != 0;
  s.odd_degrees = in.next() != 0;
  s.method = static_cast<SearchMethod>(in.whole(1));
  s.bootstrap = static_cast<unsigned>(in.whole(4294967295.0));
  // The two declarators are initialised from left to right, so the low half is read first, as it
  // was written.
  const std::uint64_t lo = in.whole(4294967295.0), hi = in.whole(4294967295.0);
  s.seed = lo | (hi << 32);
  PitmanYorFit &m = f.model.fit;
  m.status = static_cast<PitmanYorStatus>(in.whole(5));
  m.sigma = in.next();
  m.theta = in.next();
  m.theta_excess = in.next();
  m.species = in.next();
  m.log_likelihood = in.next();
  m.cov_zz = in.next();
  m.cov_zt = in.next();
  m.cov_tt = in.next();
  // These two are not stored a second time for the model; they are copied from the fit's own
  // values.
  m.distinct = f.distinct;
  m.sample_size = f.sample_size;
  const std::size_t L = in.whole(LADDER_MAX);
  for (std::size_t k = 0; k < L; ++k) {
    const int d = in.signed_whole(INT_LOWEST, INT_HIGHEST);
    f.ladder.push_back({d, static_cast<unsigned long long>(in.whole(9007199254740992.0))});
  }
  f.single = in.fit();
  for (std::size_t k = 0; k < L; ++k) f.candidates.push_back(in.fit());
  // A fit takes at least six values, so a count above the number of values left cannot be genuine
  // and is refused before the loop.
  const std::size_t K = in.whole(static_cast<double>(in.left()));
  for (std::size_t k = 0; k < K; ++k) f.design.push_back(in.fit());
  const std::size_t B = in.whole(static_cast<double>(in.left()));
  for (std::size_t k = 0; k < B; ++k) f.band.push_back(in.fit());
  if (!in.done()) {
    // The tag is consumed before left() is evaluated, so exactly TUNING_VALUES values must follow
    // it. A state that ended earlier skips this block and keeps the tuning the settings were
    // constructed with.
    if (in.next() != TUNING_TAG || in.left() != TUNING_VALUES) {
      throw std::invalid_argument("estimate state with trailing values");
    }
    CombinationTuning &t = s.tuning;
    t.tail_weight = in.next();
    t.tail_sigma_low = in.next();
    t.tail_sigma_span = in.next();
    t.tail_full_multiple = in.next();
    t.share_full = in.next();
    t.fit_weight = in.next();
    t.fit_scale = in.next();
    t.fit_sigma_low = in.next();
    t.fit_sigma_span = in.next();
    t.smooth_growth = in.whole(1) == 1;
    f.model_deviance = in.next();
    // Each number was read without a range check of its own, so the tuning is validated as a whole
    // before the fit is returned.
    if (!t.valid()) throw std::invalid_argument("malformed estimate state");
  }
  if (!in.done()) throw std::invalid_argument("estimate state with trailing values");
  return f;
}

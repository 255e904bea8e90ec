// Fuzzes the distinct-count estimator, lumaris::Estimate: a fit from a
// sparse histogram (classes ascending in small steps, anywhere, out of
// order or any double; counts small, large or any double) and settings of
// every kind (refused ones included: a largest degree below 3, negative or
// excessive resamples, levels outside (0, 1), a byte budget too small for
// the fit); then predictions at sizes or multiples of every kind, at up to
// three levels, with no interval, a confidence or a prediction interval;
// Chao1 and the size at a coverage; and the fit saved, read back, and read
// back again after one mutation of its state or of its histogram.
//
// A refusal is an ArgumentError naming a known argument and class; any other
// exception escapes and is a finding. Every answer keeps the shape the
// class promises: the curve within [0, S] below the sample and at least S
// above it, the coverage in [0, 1], each interval holding its estimate (a
// prediction exactly [S, S] at the sample), a size's answer the same
// asked alone or among others, a saved fit answering as the fit itself, and
// a state saved from another histogram refused.
#include "common/strict_fp.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "estimator/estimate.h"
#include "fuzz_input.h"

namespace {

constexpr int kMaxClasses = 64;
constexpr unsigned long long kMaxDegree = 200;
constexpr long long kMaxResamples = 12;
// The largest class for which a wild largest degree is asked for: the fit
// lowers it to max(largest class, the default), which stays cheap here.
constexpr double kWildDegreeClass = 1000;
// version 2's header (the histogram's fingerprint, level, seed origin)
// precedes the version-1 fit in a saved state.
constexpr std::size_t kVersion2Header = 6;

double class_value(FuzzInput &in, double previous) {
  const std::uint8_t sel = in.byte();
  if (sel < 160) return previous + 1 + in.byte() % 7;  // ascending, small steps
  if (sel < 200) return 1 + in.byte();                 // anywhere small, perhaps out of order
  return in.value();                                   // any double, special values included
}

double count_value(FuzzInput &in) {
  const std::uint8_t sel = in.byte();
  if (sel < 200) return 1 + sel % 40;
  if (sel < 230) return 1 + in.u32() % 100000;
  return in.value();
}

bool same(double a, double b) {
  return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof a) == 0;
}

bool same_answer(const lumaris::Answer &a, const lumaris::Answer &b) {
  if (!same(a.estimate, b.estimate) || !same(a.coverage, b.coverage) ||
      a.lower.size() != b.lower.size() || a.upper.size() != b.upper.size()) {
    return false;
  }
  for (std::size_t l = 0; l < a.lower.size(); ++l) {
    if (!same(a.lower[l], b.lower[l]) || !same(a.upper[l], b.upper[l])) return false;
  }
  return true;
}

bool same_answers(const std::vector<lumaris::Answer> &a, const std::vector<lumaris::Answer> &b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!same_answer(a[i], b[i])) return false;
  }
  return true;
}

// A refusal names an argument the hosts know and one of the three classes.
void check_refusal(const lumaris::ArgumentError &e) {
  static const char *const arguments[] = {"x",     "diagonal", "max_degree", "bootstrap",
                                          "level", "seed",     "sizes",      "multiples",
                                          "levels", "state",   "interval",   "coverage",
                                          "method", "max_bytes"};
  bool known = false;
  for (const char *a : arguments) known = known || e.argument() == a;
  FUZZ_REQUIRE(known);
  FUZZ_REQUIRE(e.kind() == "type" || e.kind() == "value" || e.kind() == "memory");
}

// Within rounding of a bound: the curve is summed and integrated, so its
// bounds hold to a few ulps of the numbers involved.
bool at_most(double a, double b) { return a <= b + 1e-9 * std::max(1.0, std::fabs(b)); }

struct Query {
  std::vector<double> at;
  lumaris::SizeScale scale;
  std::vector<double> levels;
  lumaris::Interval interval;
};

Query decode_query(FuzzInput &in, double n) {
  Query q;
  q.scale = in.byte() % 2 ? lumaris::SizeScale::sizes : lumaris::SizeScale::multiples;
  const int k = 1 + in.byte() % 6;
  for (int i = 0; i < k; ++i) {
    // A size in draws, then read in the scale asked for.
    const std::uint8_t sel = in.byte();
    double M;
    if (sel < 64) {
      M = n * (sel / 16.0);  // 0 to 4 times the sample
    } else if (sel < 128) {
      M = n * (1 + (sel - 64) * 1.6);  // up to about 100 times
    } else if (sel < 160) {
      M = in.byte();  // a few draws
    } else if (sel < 176) {
      M = n + (sel % 3) - 1;  // at the sample and one draw either side
    } else {
      q.at.push_back(in.value());  // any value in either scale
      continue;
    }
    q.at.push_back(q.scale == lumaris::SizeScale::sizes ? M : M / n);
  }
  const int L = in.byte() % 4;
  for (int l = 0; l < L; ++l) {
    const std::uint8_t sel = in.byte();
    q.levels.push_back(sel < 240 ? (1 + sel) / 242.0 : in.value());
  }
  q.interval = static_cast<lumaris::Interval>(in.byte() % 3);
  return q;
}

// The answers' shape (see the top of this file), on a fit read as such.
void check_answers(const lumaris::Estimate &e, const Query &q,
                   const std::vector<lumaris::Answer> &answers) {
  const double n = e.sample_size(), S = e.distinct();
  FUZZ_REQUIRE(answers.size() == q.at.size());
  const std::size_t ends = q.interval == lumaris::Interval::none ? 0 : q.levels.size();
  for (const lumaris::Answer &a : answers) {
    FUZZ_REQUIRE(a.lower.size() == ends && a.upper.size() == ends);
    const double M = a.size;
    if (!(M >= 0) || !std::isfinite(M)) {
      FUZZ_REQUIRE(std::isnan(a.estimate));
      continue;
    }
    FUZZ_REQUIRE(std::isnan(a.coverage) || (a.coverage >= 0 && a.coverage <= 1));
    if (M <= n) {
      // Rarefaction is the histogram's own: defined for every fit.
      FUZZ_REQUIRE(std::isfinite(a.estimate) && a.estimate >= 0 && at_most(a.estimate, S));
      FUZZ_REQUIRE(at_most(a.estimate, std::max(1.0, M)));
      if (n > 0) FUZZ_REQUIRE(!std::isnan(a.coverage));
    } else if (!std::isnan(a.estimate)) {
      FUZZ_REQUIRE(at_most(S, a.estimate));
    }
    for (std::size_t l = 0; l < ends; ++l) {
      const double lo = a.lower[l], hi = a.upper[l];
      if (std::isnan(lo) || std::isnan(hi) || std::isnan(a.estimate)) continue;
      FUZZ_REQUIRE(lo <= hi && at_most(lo, a.estimate) && at_most(a.estimate, hi));
      if (M >= 1) FUZZ_REQUIRE(at_most(1, lo) && at_most(hi, M));
      if (q.interval == lumaris::Interval::prediction) {
        if (M == n) FUZZ_REQUIRE(lo == S && hi == S);
        if (M > n) FUZZ_REQUIRE(at_most(S, lo));
        if (M < n) FUZZ_REQUIRE(at_most(hi, S));
      }
    }
  }
}

// The answers, or nothing when the query is refused (a level outside
// (0, 1), an interval from a fit without a band).
bool predict(const lumaris::Estimate &e, const Query &q, std::vector<lumaris::Answer> &out) {
  try {
    out = e.predict(q.at, q.scale, q.levels, q.interval);
    return true;
  } catch (const lumaris::ArgumentError &err) {
    check_refusal(err);
    return false;
  }
}

void check_chao1_and_coverage(FuzzInput &in, const lumaris::Estimate &e) {
  const std::uint8_t sel = in.byte();
  const double level = sel < 240 ? (1 + sel) / 242.0 : in.value();
  try {
    const lumaris::Chao1 c = e.chao1(level);
    FUZZ_REQUIRE(std::isnan(c.estimate) || at_most(e.distinct(), c.estimate));
    if (!std::isnan(c.lower) && !std::isnan(c.upper)) FUZZ_REQUIRE(c.lower <= c.upper);
  } catch (const lumaris::ArgumentError &err) {
    check_refusal(err);
  }
  const std::uint8_t tsel = in.byte();
  const double target = tsel < 240 ? (1 + tsel) / 242.0 : in.value();
  try {
    const double size = e.size_at_coverage(target);
    if (std::isnan(size)) return;
    FUZZ_REQUIRE(size >= 0);
    const lumaris::Answer a =
        e.predict({size}, lumaris::SizeScale::sizes, {}, lumaris::Interval::none)[0];
    FUZZ_REQUIRE(a.coverage >= target);
  } catch (const lumaris::ArgumentError &err) {
    check_refusal(err);
  }
}

// The saved fit read back answers as the fit; version 1's part alone is
// read too; a state with one mutation, or saved from another histogram, is
// refused or read, and a read one answers with the shape of any answer.
void check_saved(FuzzInput &in, const lumaris::Estimate &e, const Query &q,
                 const std::vector<lumaris::Answer> &answers, bool answered) {
  const std::vector<double> state = e.serialize();
  const CountHistogram &h = e.histogram();
  const lumaris::Estimate back = lumaris::Estimate::deserialize(state.data(), state.size(), h);
  const std::vector<double> resaved = back.serialize();
  FUZZ_REQUIRE(resaved.size() == state.size() &&
               std::memcmp(resaved.data(), state.data(), state.size() * sizeof(double)) == 0);
  std::vector<lumaris::Answer> again;
  FUZZ_REQUIRE(predict(back, q, again) == answered);
  if (answered) FUZZ_REQUIRE(same_answers(answers, again));
  FUZZ_REQUIRE(state.size() > kVersion2Header);
  const lumaris::Estimate v1 = lumaris::Estimate::deserialize(
      state.data() + kVersion2Header, state.size() - kVersion2Header, h);
  FUZZ_REQUIRE(same(v1.distinct(), e.distinct()));

  std::vector<double> changed = state;
  CountHistogram other = h;
  bool must_refuse = false;
  const std::size_t at = in.u32() % changed.size();
  switch (in.byte() % 6) {
    case 0:
      changed[at] = in.value();
      break;
    case 1:  // a whole-number field nudged, so that it may pass its checks
      changed[at] += static_cast<double>(static_cast<int>(in.byte() % 9) - 4);
      break;
    case 2:
      changed.resize(at);
      break;
    case 3:
      changed.push_back(in.value());
      break;
    case 4:
      std::swap(changed[at], changed[in.u32() % changed.size()]);
      break;
    default:  // saved from another histogram: one class's count changed
      if (other.n.empty()) {
        other.j = {1};
        other.n = {1};
      } else {
        other.n[at % other.n.size()] += 1;
      }
      must_refuse = true;
      break;
  }
  try {
    const lumaris::Estimate read =
        lumaris::Estimate::deserialize(changed.data(), changed.size(), other);
    FUZZ_REQUIRE(!must_refuse);
    read.describe().numbers();
    std::vector<lumaris::Answer> out;
    if (predict(read, q, out)) FUZZ_REQUIRE(out.size() == q.at.size());
    read.serialize();
  } catch (const lumaris::ArgumentError &err) {
    check_refusal(err);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  FuzzInput in(data, size);
  const int classes = in.byte() % (kMaxClasses + 1);
  CountHistogram h;
  double previous = 0;
  for (int k = 0; k < classes; ++k) {
    h.j.push_back(previous = class_value(in, previous));
    h.n.push_back(count_value(in));
  }
  lumaris::Settings s;
  s.diagonal = in.host_int(3);
  const std::uint8_t dsel = in.byte();
  const double largest = h.j.empty() ? 0 : *std::max_element(h.j.begin(), h.j.end());
  if (dsel < 40) {
    s.max_degree = 0;  // the default
  } else if (dsel < 230) {
    s.max_degree = 3 + dsel % (kMaxDegree - 2);
  } else if (dsel < 245 || !(largest <= kWildDegreeClass)) {
    s.max_degree = dsel % 3;  // 0 (the default), or 1 and 2, refused
  } else {
    s.max_degree = in.u64();  // lowered to what the sample allows
  }
  s.method = in.byte() % 2 ? SearchMethod::powerseries : SearchMethod::histogram;
  s.fallback = in.byte() % 2;
  s.odd_degrees = in.byte() % 2;
  const std::uint8_t bsel = in.byte();
  if (bsel < 240) {
    s.bootstrap = bsel % (kMaxResamples + 1);
  } else {
    // Refused: negative, or past the 32-bit resample counter.
    static const long long refused[] = {-1, -2, -9223372036854775807LL - 1, 4294967296LL,
                                        9223372036854775807LL};
    s.bootstrap = refused[bsel % 5];
  }
  s.has_seed = in.byte() % 2;
  s.seed = in.u64();
  const std::uint8_t lsel = in.byte();
  s.level = lsel < 240 ? (1 + lsel) / 242.0 : in.value();
  const std::uint8_t msel = in.byte();
  // A budget too small for some fits: refused as "memory", never exceeded.
  if (msel >= 224) s.max_bytes = static_cast<double>(in.u32() % 200000);

  std::unique_ptr<lumaris::Estimate> fit;
  try {
    fit = std::make_unique<lumaris::Estimate>(h, s);
  } catch (const lumaris::ArgumentError &err) {
    check_refusal(err);
    return 0;
  }
  const lumaris::Estimate &e = *fit;
  double distinct = 0;
  for (double v : h.n) distinct += v;
  FUZZ_REQUIRE(e.distinct() == distinct);
  const lumaris::Description d = e.describe();
  FUZZ_REQUIRE(d.status == "none" || d.status == "combined" || d.status == "model" ||
               d.status == "observed");
  d.numbers();

  const Query q = decode_query(in, e.sample_size());
  std::vector<lumaris::Answer> answers;
  const bool answered = predict(e, q, answers);
  if (answered) {
    check_answers(e, q, answers);
    // A size's answer does not depend on the other sizes asked for.
    for (std::size_t i = 0; i < q.at.size(); ++i) {
      const std::vector<lumaris::Answer> alone = e.predict({q.at[i]}, q.scale, q.levels, q.interval);
      FUZZ_REQUIRE(same_answer(alone[0], answers[i]));
    }
  }
  check_chao1_and_coverage(in, e);
  check_saved(in, e, q, answers, answered);
  return 0;
}

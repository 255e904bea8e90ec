// diversity_fixture.h: the layout and the cases of
// tests/testthat/fixtures/diversity.tsv, the typed result's incidence and
// order-q numbers that every host's tests assert bit for bit, shared by
// its generator (make_estimate_fixture.cpp) and its C++ reader.
//
// One row per case, order, size, interval and level:
//   case, data ("abundance" or "incidence"), units (T, 0 for abundance),
//   j, n (comma-separated), bootstrap, order (0, 1, 2), scale ("sizes",
//   "multiples", or "asymptote" for the asymptote's row, at 0), at,
//   interval ("confidence", "prediction"; "none" on an asymptote row),
//   level, then estimate, lower, upper and coverage as the 16 hex digits
//   of their IEEE bits (coverage NaN on an asymptote row).
// The fits take the default settings but `bootstrap`; the seed comes from
// the data.
#ifndef LUMARIS_DIVERSITY_FIXTURE_H
#define LUMARIS_DIVERSITY_FIXTURE_H

#include <cstddef>

namespace diversity_fixture {

inline const char *const header =
    "case\tdata\tunits\tj\tn\tbootstrap\torder\tscale\tat\tinterval\tlevel\testimate\tlower\tupper"
    "\tcoverage";
constexpr std::size_t columns = 15;

struct Case {
  const char *name, *data;
  double units;
  const char *j, *n;
  long long bootstrap;
};

// Incidence samples of a few units and many, and an abundance sample.
inline const Case cases[] = {
    {"incidence 8 units", "incidence", 8, "1,2,3,4,6", "7,2,1,1,1", 60},
    {"incidence 40 units", "incidence", 40, "1,2,3,4,5,7,9,12,20,31",
     "14,6,5,3,2,2,1,1,1,1", 60},
    {"incidence singletons", "incidence", 5, "1", "6", 30},
    {"abundance small", "abundance", 0, "1,2,3,4,6", "7,2,1,1,1", 60},
};

}  // namespace diversity_fixture

#endif  // LUMARIS_DIVERSITY_FIXTURE_H

// incidence_data.cpp: the checks of an incidence sample's units
// (incidence_data.h).
#include "../common/strict_fp.h"

#include "incidence_data.h"

#include <cmath>

#include "estimate.h"

namespace lumaris {

void validate_units(const CountHistogram &h, DataKind kind, double units) {
  if (kind == DataKind::abundance) {
    if (units != 0) {
      throw ArgumentError("units", "value", "is the number of sampling units of incidence data; "
                                            "abundance data take none");
    }
    return;
  }
  if (kind != DataKind::incidence) {
    throw ArgumentError("data", "value", "must be abundance or incidence");
  }
  // Infinity equals its own floor, so the whole-number test alone would not stop it here.
  if (!std::isfinite(units) || units != std::floor(units) || units < 1) {
    throw ArgumentError("units", "value", "must be a whole number of sampling units, at least 1");
  }
  if (units > limits::max_count) {
    throw ArgumentError("units", "value", "above 2^53 is not exact in a double");
  }
  // The classes ascend, so back() is the largest; the empty test comes first because back() needs
  // an element. With a largest class of 7, units = 6 throws and units = 7 passes.
  if (!h.j.empty() && units < h.j.back()) {
    throw ArgumentError("units", "value",
                        "must be at least the largest incidence count: a species cannot be found "
                        "in more units than were sampled");
  }
}

// Checks nothing itself: a kind other than incidence is read as draws and its units are ignored,
// so validate_units() has to run first.
FrequencySample frequency_sample(const CountHistogram &h, DataKind kind, double units) {
  return kind == DataKind::incidence ? FrequencySample::incidence(h, units)
                                     : FrequencySample::abundance(h);
}

}  // namespace lumaris

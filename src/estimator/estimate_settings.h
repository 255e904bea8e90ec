// estimate_settings.h: the checks of a fit's input and settings, and what
// the settings resolve to for a given sample. Internal to the typed result
// (estimate.h), which calls them in this order.
#ifndef LUMARIS_ESTIMATE_SETTINGS_H
#define LUMARIS_ESTIMATE_SETTINGS_H

#include <string>
#include <vector>

#include "estimate.h"

namespace lumaris {

// Throws ArgumentError naming the first offending setting, in the order of
// Settings' members.
void validate_settings(const Settings &settings);

// The largest degree searched: the default for 0, else the request lowered
// to what the sample allows, max(largest count, the default), at most
// limits::max_search_degree (a request above it searches zero counts only).
unsigned long long resolve_max_degree(unsigned long long requested, double largest_count);

// The names of the ladder's steps (settings_ladder.h): "requested" for the
// first, "diagonal -1" for a step at the resolved largest degree M, then
// "even degree" or "odd degree" by the step's parity.
std::vector<std::string> ladder_step_names(const std::vector<SearchSetting> &ladder,
                                           unsigned long long M);

// A level in (0, 1), else ArgumentError (value) for `argument`.
void check_level(double level, const char *argument);

}  // namespace lumaris

#endif  // LUMARIS_ESTIMATE_SETTINGS_H

// evaluation.h: what evaluation reads of an approximant. Internal to the
// library (not installed).
//
// ContinuedFraction::operator() runs the kernels' recurrence (recurrence.h)
// on one lane; the curves run it on many. Both read the value through the
// view formed here, so that every caller uses the same terms.
#ifndef LUMARIS_EVALUATION_H
#define LUMARIS_EVALUATION_H

#include <cstddef>

#include "../common/fraction_view.h"
#include "continued_fraction.h"

// The number n of fraction terms evaluation uses: on the diagonal
// min(cf_size, degree); above and below it min(cf_size, degree - offsets),
// and none when the degree does not exceed the offset count.
unsigned long long fraction_terms_in_use(std::size_t cf_size, std::size_t offsets, Side side,
                                         unsigned long long degree) noexcept;

// The view of an approximant held as arrays (read in place): cf_size
// fraction coefficients, `offsets` offset coefficients, its diagonal and
// degree.
FractionView fraction_view(const double *cf, std::size_t cf_size, const double *offset,
                           std::size_t offsets, int diagonal,
                           unsigned long long degree) noexcept;

// The view of `cf`: its fraction terms in use and its offset list.
FractionView view_of(const ContinuedFraction &cf) noexcept;

#endif  // LUMARIS_EVALUATION_H

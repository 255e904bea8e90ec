// pitman_yor.h: the two-parameter Pitman-Yor model of a sample's count
// classes, fitted by maximum likelihood, and its prediction of the number
// of new distinct items in more draws. Installed with the estimator.
//
// Model. Under PY(sigma, theta) a sample of n draws showing K distinct
// items, n_j of them seen exactly j times, has the exchangeable partition
// probability (Pitman 1995)
//
//   p = prod_{i=1}^{K-1} (theta + i sigma) / prod_{i=1}^{n-1} (theta + i)
//       * prod_j [ prod_{l=1}^{j-1} (l - sigma) ]^{n_j}.
//
// Its parameter space, the one used here:
//   0 <= sigma < 1, theta > -sigma          (infinitely many items), and
//   sigma < 0,      theta = -sigma N, N >= K (N items, all equally likely
//                                             a priori: a finite population).
// N is treated as a continuous parameter (a relaxation of the integer
// number of items; every factor above stays positive for real N >= K).
// As sigma -> -infinity with N fixed the model becomes uniform sampling
// with replacement from N items, with the probability prod_{i<K} (N - i) /
// N^{n-1}; that limit is a point of the model as well (the "uniform
// limit").
//
// Fit. The log-likelihood is maximised over the whole space, without
// bounds: for fixed sigma its theta score has one root (or, for sigma < 0,
// none above N = K, where the maximum is on that edge), found by a
// bracketed root search in log(theta - theta_min(sigma)); the profile over
// sigma is searched on log(1 - sigma) by a scan that widens until the best
// point is inside it, then Brent's minimiser between its neighbours (see
// pitman_yor.cpp).
//
// Prediction (Favaro, Lijoi, Mena & Pruenster 2009, J. R. Statist. Soc. B
// 71, 993-1008, Proposition 1): the expected number of new distinct items
// in m more draws (m >= 0 real, the rising factorials through the gamma
// function) is
//
//   E[K_m | data] = (K + theta / sigma) [ (theta + n + sigma)_m / (theta + n)_m - 1 ]
//
// for sigma != 0, theta [psi(theta + n + m) - psi(theta + n)] for sigma = 0,
// and (N - K) [1 - (1 - 1/N)^m] in the uniform limit.
#ifndef LUMARIS_ESTIMATOR_PITMAN_YOR_H
#define LUMARIS_ESTIMATOR_PITMAN_YOR_H

#include "../common/export.h"

#include <vector>

// A count class of the sparse histogram: `items` distinct items (n_j) were
// seen exactly `count` times (j). Both are whole numbers, count >= 1 and
// items >= 0; classes may come in any order and a count may repeat.
struct CountClass {
  double count;
  double items;
};

// What a fit found. The numbers match the C interface's (lumaris.h).
enum class PitmanYorStatus : int {
  fitted = 0,          // an interior maximum
  exhausted = 1,       // sigma < 0 with N = K: the maximum is on that edge
                       // (no item is left unseen)
  uniform_limit = 2,   // sigma = -inf, theta = +inf, N finite
  not_identified = 3,  // every item seen once (n = K >= 2): the likelihood
                       // rises towards sigma -> 1 and towards theta -> inf
  single_item = 4,     // K = 1: any sigma with theta -> -sigma attains the
                       // supremum
  invalid_input = 5,   // no items, a count or multiplicity that is negative,
                       // fractional or not finite, or n above 2^53
};

struct PitmanYorFit {
  PitmanYorStatus status = PitmanYorStatus::invalid_input;
  double sigma;   // -inf in the uniform limit; NaN without a fit
  double theta;   // +inf in the uniform limit; NaN without a fit
  // theta - theta_min(sigma): theta + sigma for sigma >= 0, theta + K sigma
  // = -sigma (N - K) for sigma < 0 (0 when exhausted). Kept as its own
  // number: recomputed from theta it would lose its digits where theta is
  // close to its least value.
  double theta_excess;
  double species;         // N for sigma < 0 (and the uniform limit); +inf otherwise
  double log_likelihood;  // at the fit; the supremum 0 for not_identified and
                          // single_item; NaN for invalid_input
  double distinct;        // K
  double sample_size;     // n
  // Covariance of (log(1 - sigma), log(theta + sigma)) from the inverse of
  // the observed information (a numerical Hessian of the log-likelihood);
  // NaN unless the status is `fitted` and the Hessian is negative definite.
  double cov_zz, cov_zt, cov_tt;
};

// The log-likelihood above at (sigma, theta), in O(number of classes):
// -inf outside the parameter space (sigma >= 1; theta <= -sigma for
// sigma >= 0; theta < -K sigma for sigma < 0), NaN for invalid input.
LUMARIS_API double pitman_yor_log_likelihood(const std::vector<CountClass> &classes, double sigma,
                                 double theta);

// The maximum-likelihood fit. Deterministic: the same histogram, in any
// order of its classes, gives the same fit bit for bit, whatever the
// order of the calls. (Its logarithms and exponentials come from the C
// library, so another platform's libm may change last bits.) Polls the
// calling thread's cancellation hook (it throws Cancelled when that asks
// to stop).
LUMARIS_API PitmanYorFit fit_pitman_yor(const std::vector<CountClass> &classes);

// Expected number of new distinct items in `draws` more draws (real, >= 0)
// under the fit; NaN without a fit (status not_identified, single_item,
// invalid_input) or for a negative or NaN `draws`.
LUMARIS_API double pitman_yor_new_items(const PitmanYorFit &fit, double draws);

// Its delta-method variance from the fit's covariance; NaN where that is
// not known.
LUMARIS_API double pitman_yor_new_items_variance(const PitmanYorFit &fit, double draws);

#endif  // LUMARIS_ESTIMATOR_PITMAN_YOR_H

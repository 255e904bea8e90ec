"""Below the observed sample: exact rarefaction and sample coverage.

A subsample of m of the n observations, drawn without replacement, misses
an item seen j times with probability C(n - j, m) / C(n, m), so

    E[S(m)] = sum_j h_j (1 - C(n - j, m) / C(n, m)),      0 <= m <= n,

and its coverage (the chance that the next draw is of an item already in
it) is

    C(m) = 1 - sum_j (j h_j / n) C(n - j, m) / C(n - 1, m),   m < n.

At n the coverage is the Good-Turing estimate with Chao and Jost's (2012)
correction, C(n) = 1 - (f1 / n) A. The binomial ratios are ratios of beta
functions, C(n - j, m) / C(n, m) = B(n - j + 1, j) / B(n - m - j + 1, j),
taken as exp of a difference of log-beta values that are computed with
the log-gamma correction terms for large arguments (as R's lbeta()), so the
difference keeps its relative accuracy at sample sizes where differences
of log-gamma values would cancel to a few digits. Sizes that are not whole
numbers take the gamma-function continuation. The sums run over the
classes with items only, a block of sizes at a time.
"""
import math

import numpy as np

# log(sqrt(2 pi))
LN_SQRT_2PI = 0.918938533204672741780329736406

# Chebyshev coefficients of the log-gamma correction
# lgamma(x) - ((x - 0.5) log x - x + log sqrt(2 pi)) for x >= 10; five
# terms give double precision there.
_ALGMCS = np.array([
    +.1666389480451863247205729650822e+0,
    -.1384948176067563840732986059135e-4,
    +.9810825646924729426157171547487e-8,
    -.1809129475572494194263306266719e-10,
    +.6221098041892605227126015543416e-13,
])
# Beyond this the correction is 1 / (12 x) to double precision.
_XBIG = 94906265.62425156

# Sizes times classes per block of the sums.
BLOCK = 2 ** 18


def _chebyshev(x, coef):
    """sum_k' coef[k] T_k(x) (Clenshaw), vectorised over x."""
    twox = 2 * x
    b0 = np.zeros_like(x)
    b1 = np.zeros_like(x)
    b2 = np.zeros_like(x)
    for c in coef[::-1]:
        b2 = b1
        b1 = b0
        b0 = twox * b1 - b2 + c
    return (b0 - b2) * 0.5


def _lgammacor(x):
    """The correction term of log-gamma for x >= 10."""
    small = x < _XBIG
    t = 10 / np.where(small, x, 10.0)
    return np.where(small, _chebyshev(t * t * 2 - 1, _ALGMCS) / np.where(small, x, 1.0),
                    1 / (x * 12))


_lgamma = np.frompyfunc(math.lgamma, 1, 1)
_gamma = np.frompyfunc(math.gamma, 1, 1)


def lbeta(a, b):
    """log B(a, b) for positive a, b (arrays of one shape)."""
    p = np.minimum(a, b)
    q = np.maximum(a, b)
    out = np.empty_like(p)
    big = p >= 10
    if big.any():
        pb, qb = p[big], q[big]
        corr = _lgammacor(pb) + _lgammacor(qb) - _lgammacor(pb + qb)
        out[big] = (np.log(qb) * -0.5 + LN_SQRT_2PI + corr + (pb - 0.5) * np.log(pb / (pb + qb))
                    + qb * np.log1p(-pb / (pb + qb)))
    mid = ~big & (q >= 10)
    if mid.any():
        pm, qm = p[mid], q[mid]
        corr = _lgammacor(qm) - _lgammacor(pm + qm)
        out[mid] = (_lgamma(pm).astype(np.float64) + corr + pm - pm * np.log(pm + qm)
                    + (qm - 0.5) * np.log1p(-pm / (pm + qm)))
    low = ~big & ~mid
    if low.any():
        pl, ql = p[low], q[low]
        out[low] = np.log(_gamma(pl).astype(np.float64)
                          * (_gamma(ql).astype(np.float64) / _gamma(pl + ql).astype(np.float64)))
    return out


def _log_miss(n, j, m):
    """log C(n - j, m) / C(n, m) for sizes m (rows) and classes j (columns);
    -inf where a subsample of size m cannot miss the class."""
    first = np.broadcast_to(n - j + 1, (len(m), len(j)))
    jj = np.broadcast_to(j, first.shape)
    rest = first - m[:, None]
    out = np.full(first.shape, -np.inf)
    can = rest > 0
    if can.any():
        out[can] = lbeta(first[can], jj[can]) - lbeta(rest[can], jj[can])
    return out


def _sum(n, j, w, sizes, g):
    """sum_k w_k g(log miss(m, j_k)) for each size m, in blocks of sizes."""
    out = np.zeros(len(sizes))
    if len(sizes) == 0 or len(j) == 0:
        return out
    per = max(1, BLOCK // len(j))
    for start in range(0, len(sizes), per):
        k = slice(start, start + per)
        out[k] = g(_log_miss(n, j, sizes[k])) @ w
    return out


def rarefy_distinct(histogram, sizes):
    """Expected distinct count of a subsample of each size (0 <= size <= n)."""
    sizes = np.asarray(sizes, dtype=np.float64)
    return _sum(histogram.sample_size, histogram.j, histogram.n, sizes,
                lambda log_miss: -np.expm1(log_miss))


def coverage_base(n, f1, f2):
    """Chao and Jost's A: how much of the singletons' share the next draw still
    finds unseen."""
    if f1 == 0:
        return 0.0
    if f2 > 0:
        return (n - 1) * f1 / ((n - 1) * f1 + 2 * f2)
    return (n - 1) * (f1 - 1) / ((n - 1) * (f1 - 1) + 2)


def coverage_at(histogram, sizes):
    """Coverage of a sample of each size: exact below n, Chao and Jost's
    estimate at (and above) n; 0 at size 0."""
    n = histogram.sample_size
    f1, f2 = histogram.prefix(2)
    a = coverage_base(n, f1, f2)
    sizes = np.asarray(sizes, dtype=np.float64)
    with np.errstate(divide="ignore", over="ignore"):
        out = 1 - f1 / n * np.power(a, sizes - n + 1)
    below = sizes < n
    more = histogram.j >= 2
    j, h = histogram.j[more], histogram.n[more]
    out[below] = 1 - f1 / n - _sum(n - 1, j - 1, j * h / n, sizes[below], np.exp)
    out[sizes == 0] = 0.0
    return out


def chao1(histogram, level):
    """Chao1 with its log-normal interval (as the R package's summary)."""
    from statistics import NormalDist
    n, s_obs = histogram.sample_size, histogram.distinct
    f1, f2 = histogram.prefix(2)
    a = (n - 1) / n
    unseen = a * f1 * (f1 - 1) / (2 * (f2 + 1))
    estimate = s_obs + unseen
    if f2 > 0:
        variance = (a * f1 * (f1 - 1) / (2 * (f2 + 1)) + a ** 2 * f1 * (2 * f1 - 1) ** 2
                    / (4 * (f2 + 1) ** 2) + a ** 2 * f1 ** 2 * f2 * (f1 - 1) ** 2
                    / (4 * (f2 + 1) ** 4))
    else:
        variance = (a * f1 * (f1 - 1) / 2 + a ** 2 * f1 * (2 * f1 - 1) ** 2 / 4
                    - a ** 2 * f1 ** 4 / (4 * estimate))
    variance = max(variance, 0.0)
    z = NormalDist().inv_cdf((1 + level) / 2)
    if unseen > 0:
        k = math.exp(z * math.sqrt(math.log(1 + variance / unseen ** 2)))
        lower, upper = s_obs + unseen / k, s_obs + unseen * k
    else:
        lower, upper = s_obs, s_obs + z * math.sqrt(variance)
    return {"estimate": estimate, "se": math.sqrt(variance), "lower": lower, "upper": upper,
            "level": level}

"""lumaris.fit(): counts in, one answer out.

The estimator is the library's; Python reads the data, checks the
arguments in the R package's order, keeps the library's fit (its state
array) and reads it back. At and above the observed sample every number is
the library's, bit for bit the R package's; below it, the exact rarefaction
(_rarefaction.py) with a band scaled from the band at the observed size.
"""
import math
import numbers
import warnings

import numpy as np
import pandas as pd

try:
    from . import _native
except ImportError as e:  # the source tree, or a build that failed
    raise ImportError("lumaris's extension module is not built here: install the package with "
                      "`pip install --no-build-isolation ./python` and import it from outside "
                      "the python/ directory.") from e
from ._errors import (InvalidTypeError, InvalidValueError, MemoryLimitError, MissingValueError,
                      NativeError, NoBootstrapError, NoEstimateWarning, HorizonWarning)
from ._rarefaction import chao1, coverage_at, rarefy_distinct
from ._read import as_histogram, data_seed

# The curves are checked up to 1 + 100 times the observed sample.
HORIZON = 101.0
DEFAULT_MAX_DEGREE = 100
MIN_MAX_DEGREE = 3
# A requested largest degree is lowered to at most this (the searches read
# a dense prefix h_1 ... h_M of every resample).
MAX_SEARCH_DEGREE = 100000
DEFAULT_BOOTSTRAP = 200
DEFAULT_MULTIPLES = (2.0, 5.0, 10.0, 20.0, 50.0, 100.0)
INT_MAX = 2147483647

# Bytes the library's fit of one sample may hold (refused before anything
# is allocated), and sizes one predict() call may ask for; both as in R.
MAX_FIT_BYTES = 2 ** 31
MAX_PREDICT_SIZES = 10 ** 7

SUMMARY_FIELDS = ("status", "distinct", "sample_size", "observed_variance", "design_share",
                  "design_resamples", "band_share", "band_resamples", "single_kind",
                  "single_step", "single_diagonal", "single_degree", "model_identified",
                  "sigma", "theta", "log_likelihood", "ladder_length")
ESTIMATE_STATUS = ("none", "combined", "model", "observed")

# --------------------------------------------------------------------------
# Argument checks
# --------------------------------------------------------------------------


def check_int(x, arg):
    """A whole number that fits the library's 32-bit integers."""
    if isinstance(x, bool) or not isinstance(x, numbers.Real):
        raise InvalidTypeError(f"{arg} must be a whole number, not {type(x).__name__}.", arg)
    if not math.isfinite(x):
        raise MissingValueError(f"{arg} must be a finite number, not {x!r}.", arg)
    if x != math.trunc(x) or abs(x) > INT_MAX:
        raise InvalidValueError(f"{arg} must be a whole number between -{INT_MAX} and "
                                f"{INT_MAX}, not {x!r}.", arg)
    return int(x)


def check_flag(x, arg):
    if not isinstance(x, (bool, np.bool_)):
        raise InvalidTypeError(f"{arg} must be True or False, not {x!r}.", arg)
    return bool(x)


def check_level(x, arg="level"):
    if isinstance(x, bool) or not isinstance(x, numbers.Real):
        raise InvalidTypeError(f"{arg} must be a number, not {type(x).__name__}.", arg)
    if not math.isfinite(x):
        raise MissingValueError(f"{arg} must be a finite number, not {x!r}.", arg)
    if not 0 < x < 1:
        raise InvalidValueError(f"{arg} must lie strictly between 0 and 1, not {x!r}.", arg)
    return float(x)


def check_choice(x, choices, arg):
    if x not in choices:
        shown = ", ".join(repr(c) for c in choices)
        raise InvalidValueError(f"{arg} must be one of {shown}, not {x!r}.", arg)
    return x


def check_sizes(x, arg):
    """Sizes or multiples: a number or a 1-D sequence of finite numbers >= 0."""
    try:
        arr = np.asarray(x)
    except Exception:  # noqa: BLE001 - anything numpy cannot hold is refused below
        arr = np.asarray(None, dtype=object)
    if arr.ndim == 0:
        arr = arr.reshape(1)
    if arr.ndim != 1 or arr.dtype == bool or not (np.issubdtype(arr.dtype, np.integer)
                                                  or np.issubdtype(arr.dtype, np.floating)):
        raise InvalidTypeError(f"{arg} must be a number or a sequence of numbers.", arg)
    arr = arr.astype(np.float64)
    if arr.size == 0:
        raise InvalidValueError(f"{arg} must not be empty.", arg)
    if not np.isfinite(arr).all():
        raise MissingValueError(f"{arg} must not contain NaN or infinite values.", arg)
    if (arr < 0).any():
        raise InvalidValueError(f"{arg} must each be at least 0.", arg)
    if arr.size > MAX_PREDICT_SIZES:
        raise MemoryLimitError(f"{arg} asks for {arr.size:,} sizes; at most "
                               f"{MAX_PREDICT_SIZES:,} are predicted in one call: predict in "
                               "pieces.", arg)
    return arr


def check_max_degree(max_degree):
    if max_degree is None:
        return None
    m = check_int(max_degree, "max_degree")
    if m < MIN_MAX_DEGREE:
        raise InvalidValueError(f"max_degree must be at least {MIN_MAX_DEGREE}; smaller degrees "
                                "give no approximant.", "max_degree")
    return m


def resolve_max_degree(max_degree, largest):
    """The largest degree searched: None and the default are the same; a larger
    request is lowered to what the sample allows (its largest count, or the
    default where that is shorter), never above MAX_SEARCH_DEGREE."""
    if max_degree is None:
        return DEFAULT_MAX_DEGREE
    allowed = min(max(largest, DEFAULT_MAX_DEGREE), MAX_SEARCH_DEGREE)
    return int(min(max_degree, allowed))


def check_fit_args(diagonal, max_degree, method, fallback, odd_degrees, bootstrap, level, seed):
    """The checks of fit()'s arguments other than the data, in R's order."""
    out = {"diagonal": check_int(diagonal, "diagonal"),
           "method": check_choice(method, ("histogram", "powerseries"), "method"),
           "fallback": check_flag(fallback, "fallback"),
           "odd_degrees": check_flag(odd_degrees, "odd_degrees"),
           "bootstrap": check_int(bootstrap, "bootstrap")}
    if out["bootstrap"] < 0:
        raise InvalidValueError("bootstrap must be 0 or more.", "bootstrap")
    out["level"] = check_level(level)
    out["seed"] = None if seed is None else check_int(seed, "seed")
    out["max_degree"] = check_max_degree(max_degree)
    return out


# --------------------------------------------------------------------------
# The fit
# --------------------------------------------------------------------------

def fit(counts, type=None, diagonal=-1, max_degree=None, bootstrap=DEFAULT_BOOTSTRAP,
        level=0.95, seed=None, *, method="histogram", fallback=True, odd_degrees=False):
    """Fit the distinct-count extrapolation of one sample.

    Builds the count histogram of `counts` and returns the library's one
    answer for every size at and above the observed sample: the expected
    number of distinct items, its band at any level and the coverage of
    the curve. Below the observed size, :meth:`Fit.predict` gives the exact
    rarefaction. For the same data, seed and settings the numbers are the
    R package's ``lumaris_fit()``, bit for bit.

    Parameters
    ----------
    counts : dict, collections.Counter, pandas.Series, numpy.ndarray, list or iterable
        The sample, in one of these forms:

        * ``{item: count}`` (a dict or a Counter): how often each item was
          seen. Keys that are all numbers are ambiguous (numeric item codes,
          or the counts j of a histogram) and need `type`.
        * a pandas Series of counts whose index holds item labels (text):
          per-item counts. A Series of text or a categorical Series holds
          raw observations.
        * a numpy array or list of numbers: per-item counts
          (``type="abundances"``), a histogram h1, h2, ... (``type="histogram"``)
          or observations of numeric codes (``type="observations"``).
          Plain numbers say nothing about which, so `type` is required.
        * a sequence of text, or any iterable of hashable values with
          ``type="observations"``: one entry per observation, counted by
          pandas/numpy (no Python-level loop over the items).
        * a two-column DataFrame ``(item, count)`` or ``(j, items)``, told
          apart by the column names as in R.

        Counts are whole numbers from 0 to 2**53 (zeros: items not seen).
    type : {None, "abundances", "histogram", "observations"}, optional
        How to read `counts`. None reads it where the form says it, and
        raises :class:`AmbiguousInputError` where it does not.
    diagonal : int, default -1
        Diagonal of the Pade table searched first: 0 on it, positive above,
        negative below.
    max_degree : int, optional
        Largest degree tried, at least 3. None and 100 are the same; a larger
        request is lowered to the sample's largest count (at least 100, at
        most 100,000).
    bootstrap : int, default 200
        Resamples of the band (0: no band, same estimate).
    level : float, default 0.95
        Default level of the band that :meth:`Fit.predict` and ``repr`` show.
    seed : int, optional
        Key of the band's random stream. None derives it from the data as R
        does, so the same data always give the same band (in R and Python).
    method : {"histogram", "powerseries"}, keyword-only
        The search of the histogram's series.
    fallback : bool, keyword-only, default True
        Search the further settings of the ladder and combine with the
        Pitman-Yor model.
    odd_degrees : bool, keyword-only, default False
        Also try odd largest degrees, last.

    Returns
    -------
    Fit
        The fit: ``predict()``, ``summary()``, ``status``, ``components``,
        ``plot()``.

    Raises
    ------
    AmbiguousInputError
        The input can be read in two ways; the message names both and
        ``type=``.
    InvalidCountsError
        Negative, non-whole or too large counts.
    MissingValueError, EmptyInputError, InvalidTypeError, OrderError, DuplicateItemError
        Missing values, no item seen, a wrong form, unordered or repeated
        classes j, an item twice.
    InvalidValueError
        An argument out of range.
    MemoryLimitError
        A fit that would need more than 2 GiB (fewer `bootstrap` or a lower
        `max_degree` help).
    KeyboardInterrupt
        Ctrl-C during the fit, which stops it within a fraction of a second.

    Warns
    -----
    NoEstimateWarning
        The fit has no estimate (status "none"); its predictions at and
        above the sample are NaN.

    Examples
    --------
    >>> import lumaris
    >>> f = lumaris.fit({"oak": 12, "ash": 3, "elm": 1, "yew": 1, "fir": 2})
    >>> f.predict(multiples=[2, 10], interval="confidence")  # doctest: +SKIP
    """
    histogram = as_histogram(counts, type)
    a = check_fit_args(diagonal, max_degree, method, fallback, odd_degrees, bootstrap, level,
                       seed)
    settings = {"type": type, "diagonal": diagonal, "max_degree": max_degree, "method": method,
                "fallback": fallback, "odd_degrees": odd_degrees, "bootstrap": bootstrap,
                "level": level, "seed": seed}
    a["M"] = resolve_max_degree(a["max_degree"], histogram.largest)
    if a["seed"] is None:
        a["seed"] = data_seed(histogram)
    return _fit_native(histogram, a, settings)


def _check_state_memory(capacity, bootstrap, max_degree):
    need = 8 * capacity
    if need > MAX_FIT_BYTES:
        raise MemoryLimitError(
            f"bootstrap={bootstrap:,} with largest degree {max_degree} would need about "
            f"{math.ceil(need / 2 ** 20):,} MB; the limit is {MAX_FIT_BYTES // 2 ** 20:,} MB "
            "(lumaris._fit.MAX_FIT_BYTES): ask for fewer resamples or a lower max_degree.",
            "bootstrap")


def _fit_native(histogram, a, settings):
    capacity = _native.state_capacity(a["M"], a["diagonal"], a["bootstrap"])
    _check_state_memory(capacity, a["bootstrap"], a["M"])
    state, status = _native.fit(histogram.j, histogram.n, a["diagonal"], a["M"],
                                1 if a["method"] == "powerseries" else 0, a["fallback"],
                                a["odd_degrees"], a["bootstrap"], a["seed"])
    if status == 2:
        raise MemoryLimitError("the library ran out of memory while fitting.", "bootstrap")
    if status != 0:
        raise NativeError("the library could not fit the histogram.")
    return Fit(histogram, state, a, settings)


def _describe(state):
    out = _native.describe(state)
    if out is None:
        raise NativeError("the library could not read the fit.")
    summary, ladder = out
    d = dict(zip(SUMMARY_FIELDS, summary.tolist()))
    d["status"] = ESTIMATE_STATUS[int(d["status"])]
    d["ladder"] = ladder
    return d


def _predict_native(state, multiples, levels=()):
    out = _native.predict(state, np.asarray(multiples, dtype=np.float64),
                          np.asarray(levels, dtype=np.float64))
    if out is None:
        raise NativeError("the library could not read the fit.")
    return out


def _none_reason(histogram):
    if histogram.largest < 2:
        return ("every item was seen exactly once, so the sample says nothing about how fast "
                "new items stop appearing")
    return ("no approximant of any setting tried gives an acceptable curve for the sample or "
            "its resamples, and the sample does not identify the model")


def _step_names(ladder, m):
    names = []
    for k, (_, degree, _) in enumerate(ladder):
        names.append("requested" if k == 0 else "diagonal -1" if degree == m
                     else "even degree" if degree % 2 == 0 else "odd degree")
    return names


def _format_count(x):
    return f"{x:,.0f}" if float(x).is_integer() else f"{x:,}"


class Fit:
    """A fitted distinct-count extrapolation (made by :func:`lumaris.fit`).

    Attributes
    ----------
    histogram : Histogram
        The sample's count histogram (classes ``j`` and items ``n``).
    sample_size, distinct : float
        Observations and distinct items of the sample.
    status : str
        ``"combined"`` (resampled fits, with the model's share),
        ``"model"`` (the Pitman-Yor model alone), ``"observed"`` (no
        singletons: the observed count at every size) or ``"none"`` (no
        estimate; `reason` says why).
    used : dict
        Setting of the sample's own fit on the ladder (diagonal, max_degree,
        degree (0: none), method).
    tried : pandas.DataFrame
        Each ladder setting searched alone on the sample and the degree it
        accepts (0: none).
    resampled : dict
        Fixed resamples of the estimate and the share with a prediction.
    model : dict or None
        The Pitman-Yor model (sigma, theta, log_likelihood), None when the
        sample does not identify it.
    bootstrap : dict or None
        The band's resamples (B, seed, share, level); None for
        ``bootstrap=0``.
    settings : dict
        The arguments as given.
    state : numpy.ndarray
        The library's fit, which predict() reads.
    """

    horizon = HORIZON

    def __init__(self, histogram, state, a, settings):
        d = _describe(state)
        ladder = d["ladder"]
        self.histogram = histogram
        self.state = state
        self.settings = settings
        self.sample_size = histogram.sample_size
        self.distinct = histogram.distinct
        self.status = d["status"]
        self.reason = _none_reason(histogram) if self.status == "none" else None
        self.tried = pd.DataFrame({
            "step": _step_names(ladder, a["M"]),
            "diagonal": ladder[:, 0], "max_degree": ladder[:, 1],
            "method": [a["method"]] * len(ladder), "degree": ladder[:, 2]})
        single = d["single_kind"] == 2
        self.used = {
            "diagonal": int(d["single_diagonal"]) if single else a["diagonal"],
            "max_degree": int(ladder[int(d["single_step"]), 1]) if single else a["M"],
            "degree": int(d["single_degree"]) if single else 0,
            "method": a["method"]}
        self.resampled = {"resamples": int(d["design_resamples"]), "share": d["design_share"]}
        self.model = ({"sigma": d["sigma"], "theta": d["theta"],
                       "log_likelihood": d["log_likelihood"]}
                      if d["model_identified"] == 1 else None)
        self.bootstrap = ({"B": a["bootstrap"], "seed": a["seed"], "share": d["band_share"],
                           "level": a["level"]} if a["bootstrap"] > 0 else None)
        self.observed_variance = d["observed_variance"]
        if self.status == "none":
            warnings.warn(f"No estimate: {self.reason}.", NoEstimateWarning, stacklevel=3)

    # ---- predictions ---------------------------------------------------

    def predict(self, multiples=None, sizes=None, interval=None, level=None):
        """Expected distinct items of smaller and larger samples.

        Parameters
        ----------
        multiples : float or sequence of float, optional
            Multiples of the observed sample size, each at least 0 (below 1:
            a subsample). Default 2, 5, 10, 20, 50, 100.
        sizes : float or sequence of float, optional
            Target sample sizes, each at least 0; used instead of
            `multiples` when given.
        interval : {None, "confidence"}, optional
            "confidence" adds the band (columns ``lower`` and ``upper``); a
            fit made with ``bootstrap=0`` has none. Giving `level` alone
            also asks for the band.
        level : float, optional
            Level of the band; default the fit's `level` (0.95).

        Returns
        -------
        pandas.DataFrame
            Columns ``multiple``, ``sample_size``, ``estimate``, with the
            band ``lower`` and ``upper``, and ``coverage``. Below the
            observed size the estimate is the exact rarefaction and the
            coverage the exact subsample coverage; at it, the observed
            count and the Good-Turing coverage with Chao and Jost's
            correction; above it, the library's estimate, band and the
            coverage of its curve (1 - E'(m)/n).

        Raises
        ------
        NoBootstrapError
            A band asked of a fit without resamples.

        Warns
        -----
        HorizonWarning
            Multiples above 101, beyond the sizes the curve was checked at.
        NoEstimateWarning
            The fit has no estimate: NaN at and above the observed size.
        """
        if interval is None and level is not None:
            interval = "confidence"
        check_choice(interval, (None, "none", "confidence"), "interval")
        n = self.sample_size
        if sizes is not None:
            sizes = check_sizes(sizes, "sizes")
            multiples = sizes / n
        else:
            multiples = check_sizes(DEFAULT_MULTIPLES if multiples is None else multiples,
                                    "multiples")
            sizes = multiples * n
        banded = interval == "confidence"
        if banded and self.bootstrap is None:
            raise NoBootstrapError("interval='confidence' needs bootstrap resamples; fit with "
                                   "bootstrap > 0 for a confidence band.", "interval")
        level = check_level(level) if level is not None else (
            self.bootstrap["level"] if self.bootstrap else 0.95)
        above = multiples >= 1
        if self.status == "none" and above.any():
            warnings.warn(f"No estimate: {self.reason}.", NoEstimateWarning, stacklevel=2)
        if (multiples > self.horizon).any():
            warnings.warn(f"Multiples above {self.horizon:g} are beyond the horizon: the curve "
                          f"was checked only up to {self.horizon:g} times the observed sample.",
                          HorizonWarning, stacklevel=2)
        ahead = _predict_native(self.state, multiples[above], [level] if banded else [])
        estimate = np.empty(len(multiples))
        estimate[above] = ahead["estimate"]
        estimate[~above] = rarefy_distinct(self.histogram, sizes[~above])
        out = {"multiple": multiples, "sample_size": sizes, "estimate": estimate}
        if banded:
            lower = np.empty(len(multiples))
            upper = np.empty(len(multiples))
            lower[above] = np.minimum(ahead["lower"][0], estimate[above])
            upper[above] = np.maximum(ahead["upper"][0], estimate[above])
            if (~above).any():
                lower[~above], upper[~above] = self._band_below(sizes[~above],
                                                                estimate[~above], level)
            out["lower"] = lower
            out["upper"] = upper
        coverage = np.empty(len(multiples))
        coverage[above] = ahead["coverage"]
        at_or_below = multiples <= 1
        coverage[at_or_below] = coverage_at(self.histogram, sizes[at_or_below])
        out["coverage"] = coverage
        return pd.DataFrame(out)

    def _band_below(self, sizes, estimate, level):
        """The band below the observed size n: the upper half-width at n scaled
        by sqrt(V(m) / V(n)), V(m) = E[S(2m)] - E[S(m)] from the curve (exact
        for 2m < n, the estimate above), or by m / n where V(n) is 0; kept
        within [0, m]."""
        n = self.sample_size
        twice = 2 * sizes
        inside = twice < n
        at = _predict_native(self.state, np.concatenate(([1.0, 2.0], twice[~inside] / n)),
                             [level])
        half = max(at["upper"][0][0] - self.distinct, 0.0)
        e_twice = np.empty(len(sizes))
        e_twice[inside] = rarefy_distinct(self.histogram, twice[inside])
        e_twice[~inside] = at["estimate"][2:]
        v_n = at["estimate"][1] - self.distinct
        if math.isfinite(v_n) and v_n > 0:
            scale = np.sqrt(np.maximum(e_twice - estimate, 0) / v_n)
        else:
            scale = sizes / n
        lower = estimate - half * scale
        upper = estimate + half * scale
        return (np.minimum(np.maximum(lower, 0), estimate),
                np.maximum(np.minimum(upper, sizes), estimate))

    def components_at(self, multiples=DEFAULT_MULTIPLES):
        """The estimate's components at `multiples` (each at least 1): the
        resampled fits' median, the model, the model's share and the
        estimate the library combines from them."""
        multiples = check_sizes(multiples, "multiples")
        if (multiples < 1).any():
            raise InvalidValueError("multiples must be at least 1 for the components.",
                                    "multiples")
        p = _predict_native(self.state, multiples)
        return pd.DataFrame({"multiple": multiples, "resampled": p["resampled"],
                             "model": p["model"], "model_share": p["model_weight"],
                             "estimate": p["estimate"]})

    @property
    def components(self):
        """:meth:`components_at` at 2, 5, 10, 20, 50 and 100 times the sample."""
        return self.components_at()

    # ---- text ----------------------------------------------------------

    def _describe_status(self):
        r, m = self.resampled, self.model
        if self.status == "combined":
            tail = ("; the model is not identified" if m is None else
                    ", combined with the Pitman-Yor model (sigma %.3g, theta %.4g)"
                    % (m["sigma"], m["theta"]))
            return "median of %d resampled fits (%.0f%% with a prediction)%s" % (
                r["resamples"], 100 * r["share"], tail)
        if self.status == "model":
            return ("the Pitman-Yor model fitted by maximum likelihood (sigma %.3g, theta %.4g): "
                    "no resampled fit has a prediction" % (m["sigma"], m["theta"]))
        if self.status == "observed":
            return ("the observed distinct count: the sample has no singletons, so no unseen "
                    "items are predicted")
        return "none: " + self.reason

    def _horizon_line(self):
        return (f"Checked up to {self.horizon:g} times the observed sample (sample size "
                f"{_format_count(self.horizon * self.sample_size)}); predictions beyond it warn.")

    def _band_line(self, variance=False):
        b = self.bootstrap
        if b is None:
            return "Band: none (bootstrap=0)."
        tail = "; Var(S_obs) = %.4g" % self.observed_variance if variance else "."
        return "Band: %d resamples (seed %d), %.1f%% with a prediction; %.0f%% level%s" % (
            b["B"], b["seed"], 100 * b["share"], 100 * b["level"], tail)

    def _default_predictions(self):
        with warnings.catch_warnings():
            warnings.simplefilter("ignore", NoEstimateWarning)
            return self.predict(interval=None if self.bootstrap is None else "confidence")

    def __repr__(self):
        lines = ["Distinct-count extrapolation (lumaris)",
                 "Sample: %s distinct items in %s observations (%s seen once)" % (
                     _format_count(self.distinct), _format_count(self.sample_size),
                     _format_count(self.histogram.prefix(1)[0])),
                 "Estimate: " + self._describe_status()]
        if self.status in ("combined", "model"):
            share = self.components_at([2, 10, 100])["model_share"]
            lines.append("Model's share: %s at 2, 10 and 100 times the sample." % ", ".join(
                "%.0f%%" % (100 * s) for s in share))
        lines += [self._horizon_line(), self._band_line()]
        if self.status != "none":
            lines += ["", "Expected distinct items:",
                      _format_predictions(self._default_predictions())]
        return "\n".join(lines)

    def summary(self, level=None):
        """The fit in full: settings searched, components, band, coverage of
        the sample and, as a different quantity, the Chao1 lower bound of the
        population's distinct items.

        Parameters
        ----------
        level : float, optional
            Level of the Chao1 interval; default the fit's level.

        Returns
        -------
        Summary
            With ``predictions``, ``components``, ``tried``, ``coverage`` and
            ``chao1`` (a dict); its repr prints them.
        """
        level = check_level(level) if level is not None else (
            self.bootstrap["level"] if self.bootstrap else 0.95)
        return Summary(self, level)

    def plot(self, max_multiple=None, ax=None, band=None, log=True):
        """The curve against sample size, as the R package draws it: solid
        where exact (below the sample), dashed where extrapolated, dotted
        beyond the horizon, the band shaded; sizes on a log axis from 1.

        Needs matplotlib (Debian: python3-matplotlib), imported only here.

        Parameters
        ----------
        max_multiple : float, optional
            Largest multiple drawn (above 1); default the horizon, 101.
        ax : matplotlib.axes.Axes, optional
            Axes to draw on; default a new figure's.
        band : bool, optional
            Draw the band; default when the fit has one.
        log : bool, default True
            A logarithmic sample-size axis from 1; False for a linear one
            from 0.

        Returns
        -------
        matplotlib.axes.Axes
        """
        from ._plot import plot_fit
        return plot_fit(self, max_multiple=max_multiple, ax=ax, band=band, log=log)


def _format_predictions(p):
    p = p.copy()
    p["sample_size"] = [_format_count(v) for v in p["sample_size"]]
    for col in ("estimate", "lower", "upper"):
        if col in p:
            p[col] = p[col].round(1)
    p["coverage"] = p["coverage"].round(4)
    return p.to_string(index=False)


class Summary:
    """The full account of a :class:`Fit` (see :meth:`Fit.summary`)."""

    def __init__(self, fit, level):
        self.fit = fit
        self.predictions = None if fit.status == "none" else fit._default_predictions()
        self.components = fit.components if fit.status in ("combined", "model") else None
        self.tried = fit.tried
        self.coverage = float(coverage_at(fit.histogram, [fit.sample_size])[0])
        self.chao1 = chao1(fit.histogram, level)

    def __repr__(self):
        f, s = self.fit, self.fit.settings
        lines = ["Distinct-count extrapolation (lumaris)", "",
                 "Sample size %s, %s distinct items, counts up to %s; h[1..5] = %s" % (
                     _format_count(f.sample_size), _format_count(f.distinct),
                     _format_count(f.histogram.largest),
                     ", ".join(_format_count(v) for v in f.histogram.prefix(5))),
                 "Coverage of the sample: %.4f (Good-Turing, Chao-Jost corrected)" % self.coverage,
                 "Requested: diagonal %s, largest degree %s, %s search, fallback %s" % (
                     s["diagonal"], "default" if s["max_degree"] is None else s["max_degree"],
                     s["method"], "on" if s["fallback"] else "off"),
                 "Status: " + f.status, "Estimate: " + f._describe_status(), f._horizon_line()]
        if len(self.tried):
            lines += ["", "Candidates: each setting of the ladder on the sample (degree 0: "
                      "nothing accepted):", self.tried.to_string(index=False)]
        if self.components is not None:
            c = self.components.copy()
            for col in ("resampled", "model", "estimate"):
                c[col] = c[col].round(1)
            c["model_share"] = ["%.0f%%" % (100 * v) for v in c["model_share"]]
            lines += ["", "Components of the estimate (resampled fits' median, model, the "
                      "model's share):", c.to_string(index=False)]
        lines += ["", f._band_line(variance=True)]
        if self.predictions is not None:
            lines += ["", "Expected distinct items:", _format_predictions(self.predictions)]
        ch = self.chao1
        lines += ["", "A different quantity: Chao1 lower bound of the distinct items in the "
                  "whole population", "(not a sample size on the curve): %.1f, %.0f%% interval "
                  "%.1f to %.1f" % (ch["estimate"], 100 * ch["level"], ch["lower"], ch["upper"])]
        return "\n".join(lines)

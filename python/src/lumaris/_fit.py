"""lumaris.fit(): counts in, one answer out.

Python reads the data and checks the arguments' types; the fit and every
number read from it (the curve below, at and above the sample, its
coverage, both intervals, Chao1) are the library's lumaris::Estimate, held
by the extension module and read back through it, so they are the R
package's numbers bit for bit. The defaults are the library's constants.
"""
from __future__ import annotations

import math
import numbers
import warnings
from typing import Any, Dict, Optional, Sequence, Union

import numpy as np
import pandas as pd

try:
    from . import _native
except ImportError as e:  # the source tree, or a build that failed
    raise ImportError("lumaris's extension module is not built here: install the package with "
                      "`pip install --no-build-isolation ./python` and import it from outside "
                      "the python/ directory.") from e
from ._errors import (HorizonWarning, InvalidTypeError, InvalidValueError, MissingValueError,
                      NoBootstrapError, NoEstimateWarning)
from ._incidence import as_incidence
from ._read import Histogram, as_histogram

# The library's defaults and limits, read once: no other copy exists here.
CONSTANTS: Dict[str, float] = _native.constants()
HORIZON = CONSTANTS["horizon"]
DEFAULT_DIAGONAL = int(CONSTANTS["diagonal"])
DEFAULT_BOOTSTRAP = int(CONSTANTS["bootstrap"])
DEFAULT_LEVEL = CONSTANTS["level"]
# Bytes one fit may hold (refused before anything is allocated); read at
# each fit, so a session may change it.
MAX_FIT_BYTES = CONSTANTS["max_fit_bytes"]
# The sizes predict() and print show by default, as R's predict().
DEFAULT_MULTIPLES = (2.0, 5.0, 10.0, 20.0, 50.0, 100.0)

Numbers = Union[float, Sequence[float], np.ndarray]

# --------------------------------------------------------------------------
# Argument checks: types and missing values. Ranges are the library's (its
# ArgumentError names the argument and arrives as the matching class).
# --------------------------------------------------------------------------


def check_int(x: Any, arg: str) -> int:
    """A whole number, as a Python int."""
    if isinstance(x, (bool, np.bool_)) or not isinstance(x, numbers.Real):
        raise InvalidTypeError(f"{arg} must be a whole number, not {type(x).__name__}.", arg)
    if not math.isfinite(x):
        raise MissingValueError(f"{arg} must be a finite number, not {x!r}.", arg)
    if x != math.trunc(x):
        raise InvalidValueError(f"{arg} must be a whole number, not {x!r}.", arg)
    return int(x)


def check_flag(x: Any, arg: str) -> bool:
    if not isinstance(x, (bool, np.bool_)):
        raise InvalidTypeError(f"{arg} must be True or False, not {x!r}.", arg)
    return bool(x)


def check_level(x: Any, arg: str = "level") -> float:
    if isinstance(x, (bool, np.bool_)) or not isinstance(x, numbers.Real):
        raise InvalidTypeError(f"{arg} must be a number, not {type(x).__name__}.", arg)
    if not math.isfinite(x):
        raise MissingValueError(f"{arg} must be a finite number, not {x!r}.", arg)
    if not 0 < x < 1:
        raise InvalidValueError(f"{arg} must lie strictly between 0 and 1, not {x!r}.", arg)
    return float(x)


def check_choice(x: Any, choices: Sequence[Any], arg: str) -> Any:
    if x not in choices:
        shown = ", ".join(repr(c) for c in choices)
        raise InvalidValueError(f"{arg} must be one of {shown}, not {x!r}.", arg)
    return x


def check_sizes(x: Any, arg: str) -> np.ndarray:
    """Sizes or multiples: a number or a 1-D sequence of finite numbers >= 0
    (the library caps how many one call takes)."""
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
    return arr


def check_fit_args(diagonal: Any, max_degree: Any, method: Any, fallback: Any, odd_degrees: Any,
                   bootstrap: Any, level: Any, seed: Any) -> Dict[str, Any]:
    """fit()'s settings other than the data, as the library's keywords."""
    return {"diagonal": check_int(diagonal, "diagonal"),
            "method": check_choice(method, ("histogram", "powerseries"), "method"),
            "fallback": check_flag(fallback, "fallback"),
            "odd_degrees": check_flag(odd_degrees, "odd_degrees"),
            "bootstrap": check_int(bootstrap, "bootstrap"),
            "level": check_level(level),
            "seed": None if seed is None else check_int(seed, "seed"),
            # None: the library's default largest degree
            "max_degree": None if max_degree is None else check_int(max_degree, "max_degree")}


def data_seed(histogram: Histogram) -> int:
    """The band's key when no seed is given: the library's fixed mixing of
    the histogram's classes, so the same data always draw the same band (in
    R and Python)."""
    return _native.data_seed(histogram.j, histogram.n)


def spawn_seed(batch_seed: int, position: int) -> int:
    """The key of sample `position` (0-based) of a batch seeded with
    `batch_seed`: the library's counter-based stream, the same in R."""
    return _native.spawn_seed(check_int(batch_seed, "seed"), check_int(position, "position"))


# --------------------------------------------------------------------------
# The fit
# --------------------------------------------------------------------------

def fit(counts: Any, type: Optional[str] = None, diagonal: int = DEFAULT_DIAGONAL,
        max_degree: Optional[int] = None, bootstrap: int = DEFAULT_BOOTSTRAP,
        level: float = DEFAULT_LEVEL, seed: Optional[int] = None, *, method: str = "histogram",
        fallback: bool = True, odd_degrees: bool = False, units: Any = None) -> "Fit":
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
    type : {None, "abundances", "histogram", "observations", "incidence"}, optional
        How to read `counts`. None reads it where the form says it, and
        raises :class:`AmbiguousInputError` where it does not.
        "incidence": `counts` is an incidence sample of `units` sampling
        units: each species' incidence frequency (the number of units it
        was found in), or the 0/1 (boolean) table of species x units or
        units x species (a numpy array, a list of rows or a DataFrame).
        Sizes are then numbers of units and multiples are of the units.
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
    units : int or {"rows", "columns"}, keyword-only, optional
        Incidence data only: the number of sampling units T (for
        frequencies, and for a table whose one axis has T entries), or the
        axis of a table that holds the units. A DataFrame's one text
        column of distinct labels labels its rows. A table whose orientation
        neither `units`, its axes' names (``index.name`` / ``columns.name``
        such as "species", "site") nor its labels (unit labels such as
        "site_A", species labels such as "sp_12" or "Poa pratensis")
        decide is refused with :class:`AmbiguousInputError` naming both
        readings.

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
    if type == "incidence":
        histogram, T = as_incidence(counts, units)
        data = {"data": "incidence", "units": float(T)}
    else:
        if units is not None:
            raise InvalidValueError("units is the number of sampling units of incidence data; "
                                    "give type='incidence' with it.", "units")
        histogram = as_histogram(counts, type)
        data = {"data": "abundance", "units": 0.0}
    a = check_fit_args(diagonal, max_degree, method, fallback, odd_degrees, bootstrap, level,
                       seed)
    settings = {"type": type, "diagonal": diagonal, "max_degree": max_degree, "method": method,
                "fallback": fallback, "odd_degrees": odd_degrees, "bootstrap": bootstrap,
                "level": level, "seed": seed, "units": units}
    a.update(data)
    return _fit_native(histogram, a, settings)


def _fit_native(histogram: Histogram, a: Dict[str, Any], settings: Dict[str, Any]) -> "Fit":
    """The library's fit of `histogram` (GIL released, Ctrl-C stops it)."""
    native = _native.Estimate(histogram.j, histogram.n, max_bytes=MAX_FIT_BYTES, **a)
    return Fit(histogram, native, settings)


def check_orders(order: Any) -> list:
    """Orders of diversity: 0, 1 or 2, one or a sequence of them."""
    values = [order] if isinstance(order, numbers.Number) or np.ndim(order) == 0 else list(order)
    if not values:
        raise InvalidValueError("order must not be empty.", "order")
    out = []
    for q in values:
        q = check_int(q, "order")
        if q not in (0, 1, 2):
            raise InvalidValueError(f"order must be 0, 1 or 2, not {q}.", "order")
        out.append(q)
    return out


def _prediction_frame(p: Dict[str, Any], interval: str) -> pd.DataFrame:
    out = {"multiple": p["multiple"], "sample_size": _size_column(p["size"]),
           "estimate": p["estimate"]}
    if interval != "none":
        out["lower"] = p["lower"][0]
        out["upper"] = p["upper"][0]
    out["coverage"] = p["coverage"]
    return pd.DataFrame(out)


def _format_count(x: float) -> str:
    return f"{x:,.0f}" if float(x).is_integer() else f"{x:,}"


def _size_column(sizes: np.ndarray) -> np.ndarray:
    """Sizes in draws as integers where each is whole (as they are at whole
    multiples of the sample), the library's doubles otherwise."""
    if (np.isfinite(sizes).all() and (sizes == np.floor(sizes)).all()
            and (np.abs(sizes) < 2.0 ** 63).all()):
        return sizes.astype(np.int64)
    return sizes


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
    description : dict
        Every number of the library's description of the fit.
    settings : dict
        The arguments as given.
    state : numpy.ndarray
        The library's fit as one array (what pickling saves).
    """

    horizon: float = HORIZON

    def __init__(self, histogram: Histogram, native: Any, settings: Dict[str, Any],
                 warn: bool = True) -> None:
        self.histogram = histogram
        self.settings = settings
        self._native = native
        self._read_description()
        if warn and self.status == "none":
            warnings.warn(f"No estimate: {self.reason}.", NoEstimateWarning, stacklevel=4)

    def _read_description(self) -> None:
        d = self._native.describe()
        ladder = d["ladder"]
        self.description = d
        self.sample_size = d["sample_size"]
        self.data = d["data"]
        # Incidence data: the sampling units T and the incidences U.
        self.units = int(d["sample_size"]) if self.data == "incidence" else None
        self.incidences = d["weight"] if self.data == "incidence" else None
        self.distinct = d["distinct"]
        self.status = d["status"]
        self.reason = d["reason"] or None
        self.horizon = d["horizon"]
        self.level = d["level"]
        self.tried = pd.DataFrame({"step": ladder["name"], "diagonal": ladder["diagonal"],
                                   "max_degree": ladder["max_degree"],
                                   "method": [d["method"]] * len(ladder["name"]),
                                   "degree": ladder["degree"]})
        self.used = {"diagonal": int(d["used_diagonal"]), "max_degree": d["used_max_degree"],
                     "degree": int(d["used_degree"]), "method": d["method"]}
        self.resampled = {"resamples": int(d["design_resamples"]), "share": d["design_share"]}
        self.model = ({"sigma": d["sigma"], "theta": d["theta"],
                       "log_likelihood": d["log_likelihood"]} if d["model_identified"] else None)
        self.bootstrap = ({"B": int(d["band_resamples"]), "seed": d["seed"],
                           "share": d["band_share"], "level": d["level"]}
                          if d["band_resamples"] > 0 else None)
        self.observed_variance = d["observed_variance"]

    @property
    def state(self) -> np.ndarray:
        return self._native.serialize()

    # ---- pickling: the histogram and the library's state, read back
    # through the library, which refuses a state of another histogram ----

    def __getstate__(self) -> Dict[str, Any]:
        return {"j": self.histogram.j, "n": self.histogram.n, "state": self.state,
                "settings": self.settings}

    def __setstate__(self, saved: Dict[str, Any]) -> None:
        self.histogram = Histogram(saved["j"], saved["n"])
        self.settings = saved["settings"]
        self._native = _native.Estimate.from_state(self.histogram.j, self.histogram.n,
                                                   saved["state"])
        self._read_description()

    # ---- predictions ---------------------------------------------------

    def predict(self, multiples: Optional[Numbers] = None, sizes: Optional[Numbers] = None,
                interval: Optional[str] = None, level: Optional[float] = None,
                order: Any = None) -> pd.DataFrame:
        """Expected distinct items (or diversity of order q) of smaller and
        larger samples.

        Parameters
        ----------
        multiples : float or sequence of float, optional
            Multiples of the observed sample size, each at least 0 (below 1:
            a subsample). Default 2, 5, 10, 20, 50, 100.
        sizes : float or sequence of float, optional
            Target sample sizes in draws, each at least 0; used instead of
            `multiples` when given.
        interval : {None, "none", "confidence", "prediction"}, optional
            "confidence": the band of the population's expected count at
            each size; "prediction": of the count this sample, extended by
            further draws (or subsampled), will show (exactly the observed
            count at the sample). Both add ``lower`` and ``upper``; a fit
            made with ``bootstrap=0`` has neither. Giving `level` alone asks
            for "confidence".
        level : float, optional
            Level of the interval; default the fit's `level`.
        order : int or sequence of {0, 1, 2}, optional
            Diversity of order q: 0 the distinct count (the default's
            numbers), 1 the exponential of Shannon entropy, 2 the inverse
            Simpson concentration (Hill numbers: interpolated below the
            sample, extrapolated above it; either interval, as R's
            ``predict()``: the prediction interval is exactly the sample's
            own value at the sample). Given, the frame has an ``order``
            column first, one block of rows per order.

        Returns
        -------
        pandas.DataFrame
            Columns ``multiple``, ``sample_size`` (integers where every
            size is whole), ``estimate``, with an interval ``lower`` and
            ``upper``, and ``coverage``: R's ``predict()``. Below the sample
            the estimate is the exact rarefaction; the coverage is the
            chance that the next draw is of an item already seen.

        Raises
        ------
        NoBootstrapError
            An interval asked of a fit without resamples.

        Warns
        -----
        HorizonWarning
            Multiples above the horizon, beyond the sizes the curve was
            checked at.
        NoEstimateWarning
            The fit has no estimate: NaN above the observed size.
        """
        if interval is None:
            interval = "none" if level is None else "confidence"
        check_choice(interval, ("none", "confidence", "prediction"), "interval")
        if sizes is not None:
            at, scale = check_sizes(sizes, "sizes"), "sizes"
        else:
            at = check_sizes(DEFAULT_MULTIPLES if multiples is None else multiples, "multiples")
            scale = "multiples"
        if interval != "none" and self.bootstrap is None:
            raise NoBootstrapError(f"interval={interval!r} needs bootstrap resamples; fit with "
                                   "bootstrap > 0 for an interval.", "interval")
        level = self.level if level is None else check_level(level)
        if order is None:
            p = self._native.predict(at, scale, [level], interval)
            self._warn(p["multiple"], stacklevel=3)
            return _prediction_frame(p, interval)
        orders = check_orders(order)
        frames = []
        for q in orders:
            p = self._native.predict(at, scale, [level], interval, q)
            frame = _prediction_frame(p, interval)
            frame.insert(0, "order", q)
            frames.append(frame)
        self._warn(p["multiple"], stacklevel=3, distinct=0 in orders)
        return pd.concat(frames, ignore_index=True)

    def asymptote(self, order: Any = (0, 1, 2), level: Optional[float] = None) -> pd.DataFrame:
        """The limits of the diversity of each order as the sample grows.

        Order 0 is Chao1 (Chao2 for incidence data) with its log-normal
        interval, a lower bound of the population's distinct items; order 1
        the exponential of Chao, Wang and Jost's entropy estimate; order 2
        the unbiased Simpson inverse; their intervals from the bootstrap
        resamples (none without resamples).

        Returns
        -------
        pandas.DataFrame
            Columns ``order``, ``estimator``, ``estimate``, ``lower``,
            ``upper``.

        Warns
        -----
        NoEstimateWarning
            An order without a value (order 2 when no item was seen twice).
        """
        orders = check_orders(order)
        level = self.level if level is None else check_level(level)
        rows = [self._native.asymptote(q, level) for q in orders]
        frame = pd.DataFrame({k: [r[k] for r in rows]
                              for k in ("order", "estimator", "estimate", "lower", "upper")})
        missing = [r["order"] for r in rows if r["estimate"] != r["estimate"]]
        if missing:
            warnings.warn(f"No asymptote of order {', '.join(map(str, missing))}: no item was "
                          "seen twice, so the concentration has no finite estimate.",
                          NoEstimateWarning, stacklevel=2)
        return frame

    def _warn(self, multiples: np.ndarray, stacklevel: int, distinct: bool = True) -> None:
        if distinct and self.status == "none" and (multiples > 1).any():
            warnings.warn(f"No estimate: {self.reason}.", NoEstimateWarning,
                          stacklevel=stacklevel)
        if (multiples > self.horizon).any():
            warnings.warn(f"Multiples above {self.horizon:g} are beyond the horizon: the curve "
                          f"was checked only up to {self.horizon:g} times the observed sample.",
                          HorizonWarning, stacklevel=stacklevel)

    def components_at(self, multiples: Numbers = DEFAULT_MULTIPLES) -> pd.DataFrame:
        """The estimate's components at `multiples` (each at least 1): the
        resampled fits' median, the model, the model's share and the
        estimate the library combines from them."""
        multiples = check_sizes(multiples, "multiples")
        if (multiples < 1).any():
            raise InvalidValueError("multiples must be at least 1 for the components.",
                                    "multiples")
        p = self._native.predict(multiples, "multiples", [], "none")
        return pd.DataFrame({"multiple": p["multiple"], "resampled": p["resampled"],
                             "model": p["model"], "model_share": p["model_weight"],
                             "estimate": p["estimate"]})

    @property
    def components(self) -> pd.DataFrame:
        """:meth:`components_at` at 2, 5, 10, 20, 50 and 100 times the sample."""
        return self.components_at()

    def chao1(self, level: Optional[float] = None) -> Dict[str, float]:
        """Chao1, the bias-corrected lower bound of the population's distinct
        items, with its standard error and log-normal interval."""
        return self._native.chao1(self.level if level is None else check_level(level))

    def size_at_coverage(self, target: float) -> float:
        """The smallest sample size whose coverage reaches `target` in (0, 1);
        NaN when none within the library's search range does."""
        return self._native.size_at_coverage(check_level(target, "target"))

    # ---- text ----------------------------------------------------------

    def _describe_status(self) -> str:
        r, m = self.resampled, self.model
        if self.status == "combined":
            d = self.description
            shares = (d["model_share_2"], d["model_share_10"], d["model_share_100"])
            model = "the Pitman-Yor model (sigma %.3g, theta %.4g)" % (m["sigma"], m["theta"]) \
                if m is not None else ""
            tail = ("; the model is not identified" if m is None else
                    ", combined with " + model if max(shares) > 0 else
                    "; " + model + " has no share (its tail is not heavy)")
            return "median of %d resampled fits (%.0f%% with a prediction)%s" % (
                r["resamples"], 100 * r["share"], tail)
        if self.status == "model":
            return ("the Pitman-Yor model fitted by maximum likelihood (sigma %.3g, theta %.4g): "
                    "no resampled fit has a prediction" % (m["sigma"], m["theta"]))
        if self.status == "observed":
            return ("the observed distinct count: the sample has no singletons, so no unseen "
                    "items are predicted")
        return "none: " + str(self.reason)

    def _sample_line(self) -> str:
        if self.data == "incidence":
            return "Sample: %s species in %s sampling units, %s incidences (%s in one unit)" % (
                _format_count(self.distinct), _format_count(self.sample_size),
                _format_count(self.incidences), _format_count(self.histogram.prefix(1)[0]))
        return "Sample: %s distinct items in %s observations (%s seen once)" % (
            _format_count(self.distinct), _format_count(self.sample_size),
            _format_count(self.histogram.prefix(1)[0]))

    def _horizon_line(self) -> str:
        size = self._native.predict([self.horizon], "multiples", [], "none")["size"][0]
        return (f"Checked up to {self.horizon:g} times the observed sample (sample size "
                f"{_format_count(size)}); predictions beyond it warn.")

    def _band_line(self, variance: bool = False) -> str:
        b = self.bootstrap
        if b is None:
            return "Intervals: none (bootstrap=0)."
        tail = "; Var(S_obs) = %.4g" % self.observed_variance if variance else "."
        origin = ", from the data" if self.description.get("seed_from_data") else ""
        return "Intervals: %d resamples (seed %d%s), %.1f%% with a prediction; %.0f%% level%s" % (
            b["B"], b["seed"], origin, 100 * b["share"], 100 * b["level"], tail)

    def _interval_line(self, interval: str) -> Optional[str]:
        if interval == "none" or self.bootstrap is None:
            return None
        level = "%.0f%%" % (100 * self.bootstrap["level"])
        if interval == "confidence":
            return (f"lower, upper: {level} confidence interval for the population's expected "
                    "distinct count at each size.")
        return (f"lower, upper: {level} prediction interval for the count this sample, extended "
                "to each size, will show.")

    def _default_predictions(self) -> pd.DataFrame:
        with warnings.catch_warnings():
            warnings.simplefilter("ignore", NoEstimateWarning)
            return self.predict(interval="none" if self.bootstrap is None else "confidence")

    def __repr__(self) -> str:
        lines = ["Distinct-count extrapolation (lumaris)",
                 self._sample_line(),
                 "Estimate: " + self._describe_status()]
        if self.status in ("combined", "model"):
            d = self.description
            share = (d["model_share_2"], d["model_share_10"], d["model_share_100"])
            lines.append("Model's share: %s at 2, 10 and 100 times the sample." % ", ".join(
                "%.0f%%" % (100 * s) for s in share))
        lines += [self._horizon_line(), self._band_line()]
        if self.status != "none":
            lines += ["", "Expected distinct items:",
                      _format_predictions(self._default_predictions())]
            said = self._interval_line("confidence")
            if said:
                lines.append(said)
        return "\n".join(lines)

    def summary(self, level: Optional[float] = None) -> "Summary":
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
        return Summary(self, self.level if level is None else check_level(level))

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

    def __init__(self, fit: Fit, level: float) -> None:
        self.fit = fit
        self.predictions = None if fit.status == "none" else fit._default_predictions()
        self.components = fit.components if fit.status in ("combined", "model") else None
        self.tried = fit.tried
        self.coverage = float(fit._native.predict([1.0], "multiples", [], "none")["coverage"][0])
        self.chao1 = fit.chao1(level)

    def __repr__(self) -> str:
        f, s = self.fit, self.fit.settings
        lines = ["Distinct-count extrapolation (lumaris)", "",
                 "Sample size %s, %s distinct items, counts up to %s; h[1..5] = %s" % (
                     _format_count(f.sample_size), _format_count(f.distinct),
                     _format_count(f.histogram.largest),
                     ", ".join(_format_count(v) for v in f.histogram.prefix(5))),
                 "Coverage of the sample: %.4f (the chance that the next draw is of an item seen)"
                 % self.coverage,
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
            said = f._interval_line("confidence")
            if said:
                lines.append(said)
        ch = self.chao1
        lines += ["", "A different quantity: Chao1 lower bound of the distinct items in the "
                  "whole population", "(not a sample size on the curve): %.1f, %.0f%% interval "
                  "%.1f to %.1f" % (ch["estimate"], 100 * ch["level"], ch["lower"], ch["upper"])]
        return "\n".join(lines)

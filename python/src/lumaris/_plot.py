"""Fit.plot(): the distinct-count curve of a fit, drawn as the R package
draws it.

The expected distinct count against sample size, on a logarithmic size
axis from 1 by default (linear from 0 on request), to `max_multiple` times
the observed sample (default: the horizon, 101): solid where it is exact
(up to the observed sample, which is marked), dashed where it is
extrapolated, dotted beyond the horizon, the band shaded beneath, a key to
the line types under the title instead of a legend over the data, and
every axis label in full numbers with thousands separators. Every number
drawn is from Fit.predict(); this module only chooses where to read the
curve and draws it. Needs matplotlib (Debian: python3-matplotlib).
"""
import math
import warnings

import numpy as np

from ._errors import HorizonWarning, InvalidValueError, NoEstimateWarning

# Points of the drawn curve on each side of the observed sample.
PLOT_POINTS = 120
COLOUR = "#36648B"  # R's steelblue4
PART_STYLE = {"interpolated": "-", "extrapolated": "--", "beyond horizon": ":"}
PART_KEY = {"interpolated": "solid: exact (below the sample)",
            "extrapolated": "dashed: extrapolated",
            "beyond horizon": "dotted: beyond the horizon"}


def curve_sizes(n, horizon, max_multiple, log=True, points=PLOT_POINTS):
    """Sizes at which the curve is read: below the sample n log-spaced from
    1 (or evenly from 0), above it log-spaced to max_multiple * n; n itself
    and the horizon among them, so that each part ends where the next one
    begins."""
    below = (np.exp(np.linspace(0.0, math.log(n), points)) if log
             else np.linspace(0.0, n, points))
    above = np.exp(np.linspace(0.0, math.log(max_multiple), points)) * n
    above[-1] = max_multiple * n
    sizes = np.unique(np.concatenate((below[below < n], [n], above, [horizon * n])))
    return sizes[sizes <= max_multiple * n]


def curve_parts(sizes, n, horizon):
    """The part of the curve each size lies on."""
    return np.where(sizes <= n, "interpolated",
                    np.where(sizes <= horizon * n, "extrapolated", "beyond horizon"))


def format_count(v, _pos=None):
    """A tick label in full, with thousands separators."""
    return f"{v:,.0f}" if float(v).is_integer() else f"{v:,g}"


def _check_max_multiple(max_multiple):
    try:
        value = float(max_multiple)
    except (TypeError, ValueError):
        value = math.nan
    if isinstance(max_multiple, bool) or not math.isfinite(value) or value <= 1:
        raise InvalidValueError("max_multiple must be a finite number above 1.", "max_multiple")
    return value


def plot_fit(fit, max_multiple=None, ax=None, band=None, log=True,
             title="Distinct-count curve", xlabel="Sample size",
             ylabel="Expected distinct items"):
    """Draws `fit`'s curve into `ax` (default: a new figure's) and returns
    the axes. See Fit.plot()."""
    try:
        import matplotlib.pyplot as plt
        from matplotlib.ticker import FuncFormatter, LogLocator, NullFormatter
    except ImportError as e:
        raise ModuleNotFoundError(
            "Fit.plot() needs matplotlib (Debian: python3-matplotlib).") from e
    max_multiple = _check_max_multiple(fit.horizon if max_multiple is None else max_multiple)
    if band is not None and not isinstance(band, (bool, np.bool_)):
        raise InvalidValueError("band must be True or False.", "band")
    band = fit.bootstrap is not None and (True if band is None else bool(band))
    if not isinstance(log, (bool, np.bool_)):
        raise InvalidValueError("log must be True or False.", "log")
    n, horizon = fit.sample_size, fit.horizon
    sizes = curve_sizes(n, horizon, max_multiple, bool(log))
    # Horizon and no-estimate warnings belong to predict(); the figure
    # shows both (the dotted part, the missing curve) instead.
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", (NoEstimateWarning, HorizonWarning))
        p = fit.predict(sizes=sizes, interval="confidence" if band else None)
    x = p["sample_size"].to_numpy()
    y = p["estimate"].to_numpy()
    parts = curve_parts(x, n, horizon)
    if ax is None:
        _, ax = plt.subplots(figsize=(8.2, 5.1))
    if band:
        ok = np.isfinite(p["lower"].to_numpy()) & np.isfinite(p["upper"].to_numpy())
        ax.fill_between(x[ok], p["lower"][ok], p["upper"][ok], color=COLOUR, alpha=0.25,
                        linewidth=0)
    drawn = []
    for name, style in PART_STYLE.items():
        k = (parts == name) & np.isfinite(y)
        if not k.any():
            continue
        # Each part starts at the last point of the one before: no gap.
        first = int(np.argmax(k))
        if first > 0:
            k[first - 1] = True
        ax.plot(x[k], y[k], style, color=COLOUR, linewidth=2, label=name)
        drawn.append(name)
    ax.plot([n], [fit.distinct], "o", color=COLOUR, markersize=6)
    if max_multiple >= horizon:
        ax.axvline(horizon * n, linestyle=":", color="0.4", linewidth=1)
        ax.annotate("horizon", (horizon * n, 0), xycoords=("data", "axes fraction"),
                    xytext=(-4, 4), textcoords="offset points", ha="right", va="bottom",
                    fontsize="small", color="0.4")
    if log:
        ax.set_xscale("log")
        ax.xaxis.set_major_locator(LogLocator(base=10))
        ax.xaxis.set_minor_formatter(NullFormatter())
    ax.xaxis.set_major_formatter(FuncFormatter(format_count))
    ax.yaxis.set_major_formatter(FuncFormatter(format_count))
    ax.set_xlim(x[0], x[-1])
    ax.set_ylim(bottom=0)
    ax.set_xlabel(xlabel)
    ax.set_ylabel(ylabel)
    key = [PART_KEY[name] for name in drawn]
    if band:
        key.append(f"{100 * fit.bootstrap['level']:.0f}% band")
    ax.set_title(title, fontweight="bold", pad=20)
    ax.text(0.5, 1.015, "; ".join(key), transform=ax.transAxes, ha="center", va="bottom",
            fontsize="small")
    if fit.status == "none":
        ax.text(0.5, 0.08, f"No estimate above the sample: {fit.reason}",
                transform=ax.transAxes, ha="center", fontsize="small")
    return ax

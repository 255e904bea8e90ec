"""lumaris.compare(): several samples' diversity at a common size or
coverage, with bands.

Every number is the library's: the size at which a sample reaches a
coverage (Fit.size_at_coverage), and the diversity, its band and the
coverage at a size (Fit.predict). This module picks the common point,
lays the answers out and draws them.
"""
from __future__ import annotations

import warnings
from typing import Any, Dict, List, Optional, Sequence

import numpy as np
import pandas as pd

from ._errors import (HorizonWarning, InvalidTypeError, InvalidValueError, NoEstimateWarning,
                      UnreachableCoverageWarning)
from ._fit import CONSTANTS, Fit, check_choice, check_level, check_orders, check_sizes

# How far the library looks for a size that reaches a coverage.
SEARCH_MULTIPLE = CONSTANTS["coverage_search_multiple"]


def _named_fits(fits: Any) -> Dict[str, Fit]:
    if isinstance(fits, Fit):
        fits = [fits]
    if isinstance(fits, dict):
        named = {str(k): v for k, v in fits.items()}
    elif isinstance(fits, (list, tuple)):
        named = {f"sample {i + 1}": f for i, f in enumerate(fits)}
    else:
        raise InvalidTypeError("fits must be a list or a dict of lumaris.fit() results.", "fits")
    if not named:
        raise InvalidValueError("fits must hold at least one fit.", "fits")
    for name, f in named.items():
        if not isinstance(f, Fit):
            raise InvalidTypeError(f"fits[{name!r}] is not a lumaris.fit() result.", "fits")
    return named


def _own_coverage(f: Fit) -> float:
    return float(f._native.predict([1.0], "multiples", [], "none")["coverage"][0])


def compare(fits: Any, by: str = "size", order: Any = 0, at: Any = None,
            level: Optional[float] = None) -> "Comparison":
    """Each sample's diversity at a common sample size or coverage.

    Parameters
    ----------
    fits : list or dict of Fit
        The samples (a dict's keys name them; a list's are "sample 1", ...).
    by : {"size", "coverage"}
        Compare at common sizes (draws, or units for incidence data: the
        samples must then be of one kind) or at common coverages (the size
        at which each sample reaches the coverage is its own).
    order : int or sequence of {0, 1, 2}
        Orders of diversity (see Fit.predict).
    at : float or sequence of float, optional
        The common sizes or coverages. Default the smallest sample's size
        (by size) or the lowest coverage of the samples at their own sizes
        (by coverage): every sample is then read at or below its size.
    level : float, optional
        Level of the confidence bands; default each fit's level. Fits
        without bootstrap resamples have no band (NaN ends).

    Returns
    -------
    Comparison
        ``table``: one row per sample, point and order (``sample``,
        ``order``, ``size`` or ``target_coverage``, ``sample_size``,
        ``estimate``, ``lower``, ``upper``, ``coverage``); ``plot()``.

    Warns
    -----
    UnreachableCoverageWarning
        A coverage a sample does not reach (its rows are NaN).
    """
    named = _named_fits(fits)
    check_choice(by, ("size", "coverage"), "by")
    orders = check_orders(order)
    level = None if level is None else check_level(level)
    kinds = {f.data for f in named.values()}
    if by == "size" and len(kinds) > 1:
        raise InvalidValueError("by='size' compares sizes of one kind: these fits mix draws and "
                                "sampling units; compare them by='coverage'.", "by")
    if at is None:
        points = np.array([min(f.sample_size for f in named.values())]) if by == "size" else \
            np.array([min(_own_coverage(f) for f in named.values())])
    elif by == "size":
        points = check_sizes(at, "at")
    else:
        points = np.array([check_level(c, "at") for c in np.atleast_1d(np.asarray(at, float))])
    rows: List[pd.DataFrame] = []
    for name, f in named.items():
        if by == "size":
            sizes = points.astype(float)
        else:
            sizes = np.array([f.size_at_coverage(c) for c in points])
            for c in points[np.isnan(sizes)]:
                warnings.warn(f"{name} does not reach coverage {c:g} at any size up to "
                              f"{SEARCH_MULTIPLE:g} times its sample; its rows are NaN.",
                              UnreachableCoverageWarning, stacklevel=2)
        rows.append(_rows(name, f, by, points, sizes, orders, level))
    table = pd.concat(rows, ignore_index=True)
    return Comparison(table, named, by, orders, level)


def _rows(name: str, f: Fit, by: str, points: np.ndarray, sizes: np.ndarray,
          orders: Sequence[int], level: Optional[float]) -> pd.DataFrame:
    interval = "none" if f.bootstrap is None else "confidence"
    known = ~np.isnan(sizes)
    frames = []
    if known.any():
        with warnings.catch_warnings():
            warnings.simplefilter("ignore", HorizonWarning)
            p = f.predict(sizes=sizes[known], order=list(orders), interval=interval, level=level)
        p.insert(1, "point", np.tile(np.flatnonzero(known), len(orders)))
        frames.append(p)
    missing = np.flatnonzero(~known)
    if missing.size:
        frames.append(pd.DataFrame({"order": np.repeat(list(orders), missing.size),
                                    "point": np.tile(missing, len(orders)),
                                    "sample_size": np.nan, "estimate": np.nan}))
    p = pd.concat(frames, ignore_index=True)
    out = pd.DataFrame({"sample": name, "order": p["order"].to_numpy()})
    out["target_coverage" if by == "coverage" else "size"] = points[p["point"].to_numpy()]
    out["sample_size"] = p["sample_size"].to_numpy(dtype=float)
    out["estimate"] = p["estimate"].to_numpy()
    out["lower"] = p["lower"].to_numpy() if "lower" in p else np.nan
    out["upper"] = p["upper"].to_numpy() if "upper" in p else np.nan
    out["coverage"] = p["coverage"].to_numpy() if "coverage" in p else np.nan
    return out.sort_values(["order", out.columns[2]], kind="stable").reset_index(drop=True)


class Comparison:
    """Samples compared at common sizes or coverages (see lumaris.compare)."""

    def __init__(self, table: pd.DataFrame, fits: Dict[str, Fit], by: str,
                 orders: Sequence[int], level: Optional[float]) -> None:
        self.table = table
        self.fits = fits
        self.by = by
        self.orders = list(orders)
        self.level = level

    def __repr__(self) -> str:
        what = "coverage" if self.by == "coverage" else "sample size"
        return f"Diversity compared at common {what} (lumaris)\n" + self.table.to_string(
            index=False)

    def plot(self, order: Optional[int] = None, ax=None, band: bool = True):
        """Each sample's curve of one order against the sample size (log
        axis: solid up to the sample, dashed above it), its band, and the
        compared points.

        Needs matplotlib (Debian: python3-matplotlib), imported only here.
        """
        try:
            import matplotlib.pyplot as plt
        except ImportError as e:
            raise ModuleNotFoundError(
                "Comparison.plot() needs matplotlib (Debian: python3-matplotlib).") from e
        q = self.orders[0] if order is None else check_orders(order)[0]
        if ax is None:
            _, ax = plt.subplots()
        points = self.table[self.table["order"] == q]
        top = max([2 * f.sample_size for f in self.fits.values()] +
                  list(points["sample_size"].dropna()))
        for name, f in self.fits.items():
            sizes = np.unique(np.concatenate((np.geomspace(1, top, 120), [f.sample_size])))
            interval = "confidence" if band and f.bootstrap is not None else "none"
            with warnings.catch_warnings():
                warnings.simplefilter("ignore", (HorizonWarning, NoEstimateWarning))
                p = f.predict(sizes=sizes, order=q, interval=interval, level=self.level)
            below = p["sample_size"] <= f.sample_size
            line, = ax.plot(p["sample_size"][below], p["estimate"][below], "-", label=name)
            ax.plot(p["sample_size"][~below | (p["sample_size"] == f.sample_size)],
                    p["estimate"][~below | (p["sample_size"] == f.sample_size)], "--",
                    color=line.get_color())
            if interval != "none":
                ax.fill_between(p["sample_size"], p["lower"], p["upper"], alpha=0.2,
                                linewidth=0, color=line.get_color())
            mine = points[points["sample"] == name]
            ax.plot(mine["sample_size"], mine["estimate"], "o", color=line.get_color())
        ax.set_xscale("log")
        ax.set_xlabel("sampling units" if next(iter(self.fits.values())).data == "incidence"
                      and self.by == "size" else "sample size")
        ax.set_ylabel({0: "distinct items", 1: "diversity of order 1 (exp Shannon)",
                       2: "diversity of order 2 (inverse Simpson)"}[q])
        ax.legend()
        return ax

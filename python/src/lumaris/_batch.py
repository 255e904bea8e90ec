"""lumaris.fit_batch(): every sample of a table fitted and predicted at once.

The table is read as the R package's lumaris_fit_batch() reads it (wide,
one column or one row per sample, or long); sample k's fit is
``lumaris.fit(input_k, ..., seed=status.seed[k])``, so a sample gets the
answer it gets alone, and a sample that cannot be fitted is recorded in
the status table without stopping the others.
"""
from __future__ import annotations

import warnings
from typing import Any, Dict, Optional, Sequence, Tuple

import numpy as np
import pandas as pd

from ._errors import (AllFailedWarning, BatchWarning, InvalidValueError, MemoryLimitError,
                      NoEstimateWarning)
from ._fit import (CONSTANTS, DEFAULT_BOOTSTRAP, DEFAULT_DIAGONAL, DEFAULT_LEVEL, DEFAULT_MULTIPLES,
                   _fit_native, check_choice, check_fit_args, check_int, check_orders,
                   check_sizes, spawn_seed)
from ._incidence import as_incidence
from ._layout import read_sample_inputs
from ._read import as_histogram

FIT_ARGS = ("diagonal", "max_degree", "bootstrap", "level", "method", "fallback", "odd_degrees")


def fit_batch(table: Any, samples: Optional[str] = None, *, format: str = "auto",
              type: Optional[str] = None, sample: Any = None, item: Any = None,
              count: Optional[str] = None, multiples: Sequence[float] = DEFAULT_MULTIPLES,
              sizes: Optional[Sequence[float]] = None, seed: Optional[int] = None,
              client: Any = None, order: Any = 0, unit_column: Optional[str] = None,
              units: Any = None, **fit_args: Any) -> Tuple[pd.DataFrame, pd.DataFrame]:
    """Fit every sample of a table and predict each at the same targets.

    Parameters
    ----------
    table : pandas.DataFrame, numpy 2-D array or dict of samples
        Read as :func:`read_samples` reads it (see there): a wide table with
        one column per sample or one row per sample, a long table (sample,
        item and count columns, found by their names), or a dict
        {sample name: counts}.
    samples : {"columns", "rows"}, optional
        Orientation of a wide table. By default it is decided from the
        table's names, and a table that does not say which way it runs is
        refused (AmbiguousInputError naming ``samples=``).
    format : {"auto", "wide", "long", "list"}, keyword-only
    type : {None, "abundances", "histogram", "observations", "incidence"}, keyword-only
        What the numbers are; by default "histogram" when the item column
        is named j or times, "observations" for a long table without
        counts, else "abundances". "incidence": each sample is fitted as
        incidence data of its T units (see "Incidence data" in
        :func:`read_samples`), and multiples and sizes are of units: a wide
        0/1 table is one sample ``sample_1`` (see `units`), a dict one
        sample per value, a long table of occurrences has its units in
        `unit_column`.
    sample, item, count : str, keyword-only
        Column names (`sample` in a wide table: the samples to fit);
        ``item=False`` says that every column of a wide table is a sample.
    unit_column : str, keyword-only, optional
        With ``type="incidence"``: the column of a long table naming each
        row's sampling unit (see :func:`read_samples`); each sample is then
        fitted as incidence data of T units, T its number of distinct units,
        and multiples and sizes are of units.
    units : {"rows", "columns"} or int, keyword-only, optional
        With ``type="incidence"``: the axis of a wide 0/1 table that holds
        the units, or the number of units T (of the table, or of every
        sample of a dict of frequencies), as in :func:`fit`. A wide table
        that neither `units` nor its names orient is refused
        (AmbiguousInputError naming ``units=``); the sample's numbers are
        ``fit(table, type="incidence", units=units)``'s, bit for bit.
        Refused with a long table (its units are `unit_column`'s) and
        without ``type="incidence"`` (InvalidValueError naming ``units``).
    multiples, sizes : sequence of float, keyword-only
        Targets: multiples of each sample's size, or absolute sizes (which
        win when given), each at least 0; below a sample's size the answer
        is its exact rarefaction.
    seed : int, optional
        None: each sample's band seed is derived from its data, as fit()
        does. An int: sample k (0-based, in the table's order) gets the key
        ``spawn_seed(seed, k)`` of the library's counter-based stream, as in
        R's batch, whatever the number of workers.
    client : dask.distributed.Client, optional
        Fit the samples on this cluster's workers, in one task per block of
        consecutive samples (two blocks per worker), each carrying only its
        own samples' counts. The result is the serial run's, bit for bit.
        A dask DataFrame as ``table`` is read into this process first (it
        is the input), and needs no client of its own: without one it is
        fitted here.
    order : int or sequence of {0, 1, 2}, keyword-only
        Orders of diversity, as in :meth:`Fit.predict`: 0 the distinct
        count, 1 the exponential of Shannon entropy, 2 the inverse Simpson
        concentration, or several (e.g. ``[0, 1, 2]``). With ``order=0``
        (the default) the predictions are as described below; any other
        value adds an ``order`` column after ``sample``, each sample having
        a row per order and target (one block of targets per order, as
        :meth:`Fit.predict` gives them).
    **fit_args
        diagonal, max_degree, bootstrap, level, method, fallback,
        odd_degrees, as in :func:`fit`.

    Returns
    -------
    predictions : pandas.DataFrame
        One row per sample and target (and order, see `order`): sample,
        order (unless ``order=0``), sample_size,
        observed_distinct, multiple, target_size, estimate, model_share and,
        with a band, lower and upper (NaN for samples without an estimate).
    status : pandas.DataFrame
        One row per sample: sample, status ("error" when it could not be
        fitted), sample_size, observed_distinct, diagonal, max_degree,
        degree, method, resampled_share, seed, message, warning.

    Warns
    -----
    NoEstimateWarning, AllFailedWarning, BatchWarning
        One warning for the samples without an estimate, and one for the
        samples' own warnings.
    """
    unknown = set(fit_args) - set(FIT_ARGS)
    if unknown:
        raise TypeError(f"fit_batch() got unexpected keyword arguments {sorted(unknown)}; "
                        f"it passes on {', '.join(FIT_ARGS)}.")
    args = {"diagonal": DEFAULT_DIAGONAL, "max_degree": None, "bootstrap": DEFAULT_BOOTSTRAP,
            "level": DEFAULT_LEVEL,
            "method": "histogram", "fallback": True, "odd_degrees": False, **fit_args}
    checked = check_fit_args(args["diagonal"], args["max_degree"], args["method"],
                             args["fallback"], args["odd_degrees"], args["bootstrap"],
                             args["level"], None)
    if seed is not None:
        seed = check_int(seed, "seed")
        spawn_seed(seed, 0)  # a seed out of the stream's range is refused before any fit
    if sizes is not None:
        sizes = check_sizes(sizes, "sizes")
        if (sizes < 0).any():
            raise InvalidValueError("sizes must each be at least 0.", "sizes")
    else:
        multiples = check_sizes(multiples, "multiples")
        if (multiples < 0).any():
            raise InvalidValueError("multiples must each be at least 0 (below 1: a subsample, "
                                    "rarefied).", "multiples")
    max_sizes = CONSTANTS["max_sizes"]
    if len(multiples if sizes is None else sizes) > max_sizes:
        raise MemoryLimitError(f"{'multiples' if sizes is None else 'sizes'} asks for more than "
                               f"{max_sizes:.0f} targets, the most one prediction takes.",
                               "multiples" if sizes is None else "sizes")
    check_choice(format, ("auto", "wide", "long", "list"), "format")
    # The default keeps the distinct count's table, without an order column.
    orders = check_orders(order)
    orders = None if orders == [0] else orders
    if _is_dask_frame(table):
        table = table.compute()
    samples_given = samples is not None
    samples = check_choice("columns" if samples is None else samples, ("columns", "rows"),
                           "samples")
    inputs = read_sample_inputs(table, format, samples, type, sample, item, count,
                                samples_given, unit_column, units)
    names = list(inputs)
    seeds = ([spawn_seed(seed, k) for k in range(len(names))] if seed is not None
             else [None] * len(names))
    items = [inputs[name] for name in names]
    del inputs
    if client is None:
        results = _fit_block(items, seeds, checked, multiples, sizes, orders)
    else:
        results = _fit_on_cluster(client, items, seeds, checked, multiples, sizes, orders)
    predictions, status = _collect(names, results, seeds, multiples, sizes,
                                   checked["bootstrap"] > 0, orders)
    _warn(status)
    return predictions, status


# --------------------------------------------------------------------------
# Fitting
# --------------------------------------------------------------------------

def _is_dask_frame(table):
    module = type(table).__module__
    return module.startswith("dask.") and hasattr(table, "compute") and hasattr(table, "npartitions")


def _fit_block(items, seeds, checked, multiples, sizes, orders=None):
    """The compact answers of consecutive samples, in their order."""
    return [_fit_one(item, checked, s, multiples, sizes, orders)
            for item, s in zip(items, seeds)]


def _fit_on_cluster(client, items, seeds, checked, multiples, sizes, orders=None):
    """_fit_block() of blocks of consecutive samples on a dask cluster's
    workers, gathered in order. Which block a sample is in does not change
    its answer (its band key is spawned from its position beforehand)."""
    workers = max(1, len(client.scheduler_info().get("workers", {})))
    blocks = min(len(items), 2 * workers) or 1
    bounds = np.linspace(0, len(items), blocks + 1).round().astype(int)
    futures = [client.submit(_fit_block, items[lo:hi], seeds[lo:hi], checked, multiples, sizes,
                             orders, pure=False)
               for lo, hi in zip(bounds[:-1], bounds[1:])]
    try:
        parts = client.gather(futures)
    finally:
        for f in futures:
            f.release()
    return [r for part in parts for r in part]


# One sample's answer, the fit dropped: the status values and the
# predictions at the targets (None without them).
_STATUS = ("status", "message", "sample_size", "observed_distinct", "diagonal", "max_degree",
           "degree", "method", "resampled_share", "band_seed")


def _fit_one(input, checked, seed, multiples, sizes, orders=None):
    """(status values, predictions, error, warnings) of one sample; the fit,
    which holds the library's state, is not kept. Any error is the sample's
    (KeyboardInterrupt, not an Exception, stops the batch)."""
    counts, type = input[0], input[1]
    notes = []
    fit = None
    values = None
    try:
        with warnings.catch_warnings(record=True) as caught:
            warnings.simplefilter("always")
            if type == "incidence":
                # Incidence samples carry their units (T, or the axis of a
                # 0/1 table), read as lumaris.fit(type="incidence") reads them.
                histogram, T = as_incidence(counts, input[2])
                data = {"data": "incidence", "units": float(T)}
            else:
                histogram = as_histogram(counts, type)
                data = {"data": "abundance", "units": 0.0}
            settings = {k: checked[k] for k in ("diagonal", "max_degree", "method", "fallback",
                                                "odd_degrees", "bootstrap", "level")}
            fit = _fit_native(histogram, dict(checked, seed=seed, **data), settings)
            values = (fit.status, fit.reason, fit.sample_size, fit.distinct, fit.used["diagonal"],
                      fit.used["max_degree"], fit.used["degree"], fit.used["method"],
                      fit.resampled["share"], fit.bootstrap["seed"] if fit.bootstrap else None)
            answer = _compact(_answer(fit, multiples, sizes, notes, orders))
        notes += [str(w.message) for w in caught if not issubclass(w.category, NoEstimateWarning)]
        return values, answer, None, notes
    except Exception as e:  # noqa: BLE001 - one sample's failure never stops the others
        message = str(e) if fit is None else f"predictions failed: {e}"
        return values, None, message, notes


# The prediction columns of a sample, in this order, as the rows of one
# array (a sample's answer is then one object, not seven).
_ANSWER = ("multiple", "target_size", "estimate", "model_share", "lower", "upper")


def _compact(answer):
    r = len(answer["estimate"])
    return np.vstack([answer[f] if answer[f] is not None else np.full(r, np.nan)
                      for f in _ANSWER]).astype(float)


def _answer(fit, multiples, sizes, notes, orders=None):
    """The library's answer at the batch's targets: rarefied below the
    sample, extrapolated above it. With `orders`, one block of targets per
    order, each the library's answer of that order."""
    at, scale = (multiples, "multiples") if sizes is None else (sizes, "sizes")
    banded = fit.bootstrap is not None
    if orders is not None and len(at):
        blocks = [_answer_of(fit, at, scale, banded, notes, q) for q in orders]
        return {f: (None if blocks[0][f] is None else np.concatenate([b[f] for b in blocks]))
                for f in blocks[0]}
    if len(at) == 0:
        empty = np.zeros(0)
        return {"multiple": empty, "target_size": empty, "estimate": empty,
                "model_share": empty, "lower": empty if banded else None,
                "upper": empty if banded else None}
    return _answer_of(fit, at, scale, banded, notes)


def _answer_of(fit, at, scale, banded, notes, order=None):
    """The library's answer at the targets `at`, of one order (None: the
    distinct count, as predict() without an order asks for it)."""
    interval = "confidence" if banded else "none"
    p = (fit._native.predict(at, scale, [fit.level], interval) if order is None
         else fit._native.predict(at, scale, [fit.level], interval, order))
    if (p["multiple"] > fit.horizon).any():
        notes.append(f"Multiples above {fit.horizon:g} are beyond the horizon: the curve was "
                     f"checked only up to {fit.horizon:g} times the observed sample.")
    return {"multiple": p["multiple"], "target_size": p["size"], "estimate": p["estimate"],
            "model_share": p["model_weight"],
            "lower": p["lower"][0] if banded else None, "upper": p["upper"][0] if banded else None}


def _collect(names, results, seeds, multiples, sizes, banded, orders=None):
    rows = []
    preds = []
    counts, sizes_seen, distinct_seen = [], [], []
    # A sample's rows: its targets once per order.
    blocks = 1 if orders is None else len(orders)
    k = (len(multiples) if sizes is None else len(sizes)) * blocks
    for name, (values, answer, error, notes), seed in zip(names, results, seeds):
        fit = dict(zip(_STATUS, values)) if values is not None else None
        status = "error" if error else fit["status"]
        message = error if error else fit["message"]
        rows.append({
            "sample": name, "status": status,
            "sample_size": fit["sample_size"] if fit else np.nan,
            "observed_distinct": fit["observed_distinct"] if fit else np.nan,
            "diagonal": fit["diagonal"] if fit else pd.NA,
            "max_degree": fit["max_degree"] if fit else pd.NA,
            "degree": fit["degree"] if fit else pd.NA,
            "method": fit["method"] if fit else None,
            "resampled_share": fit["resampled_share"] if fit else np.nan,
            "seed": seed if seed is not None else (fit["band_seed"] if fit and
                                                   fit["band_seed"] is not None else pd.NA),
            "message": message,
            "warning": "; ".join(dict.fromkeys(notes)) if notes else None})
        if answer is None:
            na = np.full(k, np.nan)
            answer = np.vstack([np.tile(multiples, blocks) if sizes is None else na,
                                na if sizes is None else np.tile(sizes, blocks),
                                na, na, na, na]).astype(float)
        preds.append(answer)
        counts.append(answer.shape[1])
        sizes_seen.append(fit["sample_size"] if fit else np.nan)
        distinct_seen.append(fit["observed_distinct"] if fit else np.nan)
    status = pd.DataFrame(rows, columns=["sample", "status", "sample_size", "observed_distinct",
                                         "diagonal", "max_degree", "degree", "method",
                                         "resampled_share", "seed", "message", "warning"])
    for col in ("diagonal", "max_degree", "degree"):
        status[col] = status[col].astype("Int64")
    # the band's keys are 64-bit
    status["seed"] = status["seed"].astype("UInt64")
    # The prediction table built once, from one array of all samples' rows.
    every = np.hstack(preds) if preds else np.zeros((len(_ANSWER), 0))
    del preds
    counts = np.asarray(counts, dtype=np.int64)
    columns = {"sample": np.repeat(np.asarray(names, dtype=object), counts)}
    if orders is not None:
        # Made here from the orders, not kept per sample.
        per_sample = np.repeat(np.asarray(orders, dtype=np.int64), k // blocks)
        columns["order"] = np.tile(per_sample, len(names))
    columns.update({"sample_size": np.repeat(np.asarray(sizes_seen, dtype=float), counts),
               "observed_distinct": np.repeat(np.asarray(distinct_seen, dtype=float), counts)})
    for f, row in zip(_ANSWER, every):
        if banded or f not in ("lower", "upper"):
            columns[f] = row
    predictions = pd.DataFrame(columns)
    return predictions, status


def _warn(status):
    n = len(status)

    def listed(k, column):
        shown = "; ".join(f"sample {status['sample'][i]!r}: {status[column][i]}" for i in k[:3])
        return shown + (f"; and {len(k) - 3} more" if len(k) > 3 else "")

    failed = list(np.flatnonzero(status["status"].to_numpy() == "error"))
    none = list(np.flatnonzero(status["status"].isin(["none", "error"]).to_numpy()))
    if n and len(failed) == n:
        warnings.warn(f"No sample of the {n} could be fitted (the status table's message column "
                      f"says why): {listed(failed, 'message')}", AllFailedWarning, stacklevel=3)
    elif none:
        warnings.warn(f"{len(none)} of {n} samples have no estimate (NaN in the predictions; the "
                      f"status table's message column says why): {listed(none, 'message')}",
                      NoEstimateWarning, stacklevel=3)
    warned = list(np.flatnonzero(status["warning"].notna().to_numpy()))
    if warned:
        warnings.warn(f"{len(warned)} of {n} samples gave warnings (all in the status table's "
                      f"warning column): {listed(warned, 'warning')}", BatchWarning, stacklevel=3)

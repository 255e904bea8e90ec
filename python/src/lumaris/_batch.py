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

from ._errors import (AllFailedWarning, AmbiguousInputError, BatchWarning, DuplicateItemError,
                      EmptyInputError, InvalidTypeError, InvalidValueError,
                      MissingValueError, NoEstimateWarning, OrientationWarning)
from ._fit import (DEFAULT_BOOTSTRAP, DEFAULT_DIAGONAL, DEFAULT_LEVEL, DEFAULT_MULTIPLES,
                   _fit_native, check_choice, check_fit_args, check_int, check_sizes,
                   spawn_seed)
from ._read import (ITEM_COLUMNS, J_COLUMNS, _all_numbers, _kind, _numeric, as_histogram,
                    check_counts)

# A wide table with more sample columns than item rows suggests the other
# orientation; with fewer columns than this it is just a small table.
ORIENTATION_MIN_SAMPLES = 10
SAMPLE_NAME_COLUMNS = ("sample", "site", "plot", "station", "quadrat")
FIT_ARGS = ("diagonal", "max_degree", "bootstrap", "level", "method", "fallback", "odd_degrees")


def fit_batch(table: Any, samples: Optional[str] = None, *, format: str = "auto",
              type: Optional[str] = None, sample: Any = None, item: Any = None,
              count: Optional[str] = None, multiples: Sequence[float] = DEFAULT_MULTIPLES,
              sizes: Optional[Sequence[float]] = None, seed: Optional[int] = None,
              **fit_args: Any) -> Tuple[pd.DataFrame, pd.DataFrame]:
    """Fit every sample of a table and predict each at the same targets.

    Parameters
    ----------
    table : pandas.DataFrame, numpy 2-D array or dict of samples
        * wide, ``samples="columns"`` (the default): one column per sample
          and one row per item. A column of item labels (for histograms: of
          j) is found by its name (item, taxon, otu, asv, id, label, name,
          word, token, gene, feature; j, times) or as a first column of text;
          `item` names it, ``item=False`` says there is none. A first column
          of numbers stored as text, or of 1, 2, ..., n, is ambiguous
          (item codes or counts?) and needs `item`.
        * wide, ``samples="rows"``: one row per sample (a community matrix,
          one row per site), sample names in a first column of text or the
          index, items (for histograms: j) as the column names.
        * long: columns ``sample``, ``item`` (or ``j``) and ``count``; without
          a count column each row is one observation of its item. Chosen
          when `table` has a `sample` column and a `count` column, or only a
          sample and an item column (``format="auto"``).
        * a dict {sample name: counts}: each value anything :func:`fit` reads.
    samples : {"columns", "rows"}, optional
        Orientation of a wide table (default "columns"). Giving it also
        silences the warning about a table that looks the other way round.
    format : {"auto", "wide", "long", "list"}, keyword-only
    type : {None, "abundances", "histogram", "observations"}, keyword-only
        What the numbers are; by default "histogram" when the item column
        is named j or times, "observations" for a long table without
        counts, else "abundances".
    sample, item, count : str, keyword-only
        Column names (`sample` in a wide table: the samples to fit).
    multiples, sizes : sequence of float, keyword-only
        Targets: multiples of each sample's size (at least 1), or absolute
        sizes (which win when given; sizes below a sample's size are left
        out for it, with a note in its ``warning``).
    seed : int, optional
        None: each sample's band seed is derived from its data, as fit()
        does. An int: sample k (0-based, in the table's order) gets the key
        ``spawn_seed(seed, k)`` of the library's counter-based stream, as in
        R's batch, whatever the number of workers.
    **fit_args
        diagonal, max_degree, bootstrap, level, method, fallback,
        odd_degrees, as in :func:`fit`.

    Returns
    -------
    predictions : pandas.DataFrame
        One row per sample and target: sample, sample_size,
        observed_distinct, multiple, target_size, estimate, model_share and,
        with a band, lower and upper (NaN for samples without an estimate).
    status : pandas.DataFrame
        One row per sample: sample, status ("error" when it could not be
        fitted), sample_size, observed_distinct, diagonal, max_degree,
        degree, method, resampled_share, seed, message, warning.

    Warns
    -----
    NoEstimateWarning, AllFailedWarning, BatchWarning, OrientationWarning
        One warning for the samples without an estimate, one for the
        samples' own warnings, and one for a table that looks transposed.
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
        if (sizes <= 0).any():
            raise InvalidValueError("sizes must be positive.", "sizes")
    else:
        multiples = check_sizes(multiples, "multiples")
        if (multiples < 1).any():
            raise InvalidValueError("multiples must be at least 1 (1 is the observed sample).",
                                    "multiples")
    check_choice(format, ("auto", "wide", "long", "list"), "format")
    samples_given = samples is not None
    samples = check_choice("columns" if samples is None else samples, ("columns", "rows"),
                           "samples")
    inputs = read_sample_inputs(table, format, samples, type, sample, item, count,
                                samples_given)
    names = list(inputs)
    seeds = ([spawn_seed(seed, k) for k in range(len(names))] if seed is not None
             else [None] * len(names))
    results = []
    for name, s in zip(names, seeds):
        results.append(_fit_one(inputs[name], checked, s, multiples, sizes))
    predictions, status = _collect(names, results, seeds, multiples, sizes,
                                   checked["bootstrap"] > 0)
    _warn(status)
    return predictions, status


# --------------------------------------------------------------------------
# Fitting
# --------------------------------------------------------------------------

def _fit_one(input, checked, seed, multiples, sizes):
    """(fit, predictions, error, warnings) of one sample. Any error is the
    sample's (KeyboardInterrupt, not an Exception, stops the batch)."""
    counts, type = input
    notes = []
    fit = None
    try:
        with warnings.catch_warnings(record=True) as caught:
            warnings.simplefilter("always")
            histogram = as_histogram(counts, type)
            settings = {k: checked[k] for k in ("diagonal", "max_degree", "method", "fallback",
                                                "odd_degrees", "bootstrap", "level")}
            fit = _fit_native(histogram, dict(checked, seed=seed), settings)
            answer = _answer(fit, multiples, sizes, notes)
        notes += [str(w.message) for w in caught if not issubclass(w.category, NoEstimateWarning)]
        return fit, answer, None, notes
    except Exception as e:  # noqa: BLE001 - one sample's failure never stops the others
        message = str(e) if fit is None else f"predictions failed: {e}"
        return fit, None, message, notes


def _answer(fit, multiples, sizes, notes):
    """The library's answer at the batch's targets; sizes below the sample
    are left out for it."""
    if sizes is None:
        at, scale = multiples, "multiples"
    else:
        low = sizes < fit.sample_size
        if low.any():
            notes.append(f"target sizes below the observed sample size {fit.sample_size:g} "
                         "left out: " + ", ".join(f"{v:g}" for v in sizes[low]))
        at, scale = sizes[~low], "sizes"
    banded = fit.bootstrap is not None
    if len(at) == 0:
        empty = np.zeros(0)
        return {"multiple": empty, "target_size": empty, "estimate": empty,
                "model_share": empty, "lower": empty if banded else None,
                "upper": empty if banded else None}
    p = fit._native.predict(at, scale, [fit.level], "confidence" if banded else "none")
    if (p["multiple"] > fit.horizon).any():
        notes.append(f"Multiples above {fit.horizon:g} are beyond the horizon: the curve was "
                     f"checked only up to {fit.horizon:g} times the observed sample.")
    return {"multiple": p["multiple"], "target_size": p["size"], "estimate": p["estimate"],
            "model_share": p["model_weight"],
            "lower": p["lower"][0] if banded else None, "upper": p["upper"][0] if banded else None}


def _collect(names, results, seeds, multiples, sizes, banded):
    rows = []
    preds = []
    k = len(multiples) if sizes is None else len(sizes)
    for name, (fit, answer, error, notes), seed in zip(names, results, seeds):
        status = "error" if error else fit.status
        message = error if error else fit.reason
        rows.append({
            "sample": name, "status": status,
            "sample_size": fit.sample_size if fit else np.nan,
            "observed_distinct": fit.distinct if fit else np.nan,
            "diagonal": fit.used["diagonal"] if fit else pd.NA,
            "max_degree": fit.used["max_degree"] if fit else pd.NA,
            "degree": fit.used["degree"] if fit else pd.NA,
            "method": fit.used["method"] if fit else None,
            "resampled_share": fit.resampled["share"] if fit else np.nan,
            "seed": seed if seed is not None else (fit.bootstrap["seed"] if fit and fit.bootstrap
                                                   else pd.NA),
            "message": message,
            "warning": "; ".join(dict.fromkeys(notes)) if notes else None})
        if answer is None:
            na = np.full(k, np.nan)
            answer = {"multiple": multiples if sizes is None else na,
                      "target_size": na if sizes is None else sizes, "estimate": na,
                      "model_share": na, "lower": na, "upper": na}
        r = len(answer["estimate"])
        part = {"sample": [name] * r,
                "sample_size": np.full(r, fit.sample_size if fit else np.nan),
                "observed_distinct": np.full(r, fit.distinct if fit else np.nan),
                "multiple": answer["multiple"], "target_size": answer["target_size"],
                "estimate": answer["estimate"], "model_share": answer["model_share"]}
        if banded:
            for col in ("lower", "upper"):
                part[col] = answer[col] if answer[col] is not None else np.full(r, np.nan)
        preds.append(pd.DataFrame(part))
    status = pd.DataFrame(rows, columns=["sample", "status", "sample_size", "observed_distinct",
                                         "diagonal", "max_degree", "degree", "method",
                                         "resampled_share", "seed", "message", "warning"])
    for col in ("diagonal", "max_degree", "degree"):
        status[col] = status[col].astype("Int64")
    # the band's keys are 64-bit
    status["seed"] = status["seed"].astype("UInt64")
    predictions = (pd.concat(preds, ignore_index=True) if preds else
                   pd.DataFrame(columns=["sample", "sample_size", "observed_distinct",
                                         "multiple", "target_size", "estimate", "model_share"]
                                + (["lower", "upper"] if banded else [])))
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


# --------------------------------------------------------------------------
# Reading the samples
# --------------------------------------------------------------------------

def read_sample_inputs(table, format, samples, type, sample, item, count, samples_given):
    """{sample name: (counts, type)} in the table's order."""
    if format == "auto":
        format = _batch_format(table, sample, item, count)
    if samples_given and format != "wide":
        raise InvalidValueError(f"samples applies to wide tables only; this input is read as "
                                f"format={format!r}.", "samples")
    if format == "list":
        if not isinstance(table, dict):
            raise InvalidTypeError("table must be a dict of samples for format='list'.", "table")
        _check_type(type, ("abundances", "histogram", "observations"))
        inputs = {str(k): (v, type) for k, v in table.items()}
    elif format == "wide":
        inputs = (_wide_rows(table, type, sample) if samples == "rows" else
                  _wide_columns(table, type, sample, item, samples_given))
    else:
        inputs = _long(table, type, sample or "sample", item, count)
    if not inputs:
        raise EmptyInputError("table holds no samples.", "table")
    return inputs


def _check_type(type, allowed):
    if type is not None and type not in allowed:
        raise InvalidValueError(f"type must be None or one of {', '.join(map(repr, allowed))} "
                                f"here, not {type!r}.", "type")
    return type


def _batch_format(table, sample, item, count):
    if isinstance(table, dict):
        return "list"
    if not isinstance(table, pd.DataFrame):
        return "wide"
    sample = sample or "sample"
    if not isinstance(sample, str) or sample not in table.columns:
        return "wide"
    if (count or "count") in table.columns or set(table.columns) == {sample, item or "item"}:
        return "long"
    return "wide"


def _frame(table):
    if isinstance(table, np.ndarray):
        if table.ndim != 2:
            raise InvalidTypeError("table must be a 2-D array or a DataFrame.", "table")
        return pd.DataFrame(table, columns=[f"sample_{k + 1}" for k in range(table.shape[1])])
    if not isinstance(table, pd.DataFrame):
        raise InvalidTypeError(f"table must be a pandas DataFrame, a 2-D numpy array or a dict "
                               f"of samples, not a {table.__class__.__name__}.", "table")
    if table.columns.duplicated().any():
        name = table.columns[table.columns.duplicated()][0]
        raise InvalidValueError(f"table has the column {name!r} more than once.", "table")
    return table.rename(columns=str)


def _column_counts(values, name, lower=0.0):
    """One column as counts: numbers, or text made of numbers."""
    arg = f"table[{name!r}]"
    kind = _kind(values)
    if kind in ("text", "other"):
        num = pd.to_numeric(pd.Series(values, dtype=object).str.strip(), errors="coerce")
        bad = num.isna().to_numpy() & pd.notna(np.asarray(values, dtype=object))
        if bad.any():
            k = int(np.argmax(bad))
            raise InvalidTypeError(f"{arg} cannot be read as counts: row {k} is "
                                   f"{values[k]!r}.", arg)
        values = num.to_numpy(dtype=np.float64, na_value=np.nan)
    elif kind != "numeric":
        raise InvalidTypeError(f"{arg} cannot be read as counts.", arg)
    x = _numeric(values, arg)
    return check_counts(x, arg, lower=lower, what=lambda k: f"{arg} row {k}")


def _check_unique(labels, column):
    dup = pd.Series(labels).duplicated().to_numpy()
    if dup.any():
        k = int(np.argmax(dup))
        first = next(i for i, v in enumerate(labels) if v == labels[k])
        raise DuplicateItemError(f"table[{column!r}] lists {labels[k]!r} twice (rows {first} "
                                 f"and {k}): one row per item.", f"table[{column!r}]")


def _wide_item_column(frame, item):
    if item is False:
        return None
    if item is not None:
        if item not in frame.columns:
            raise InvalidValueError(f"item names no column of table: {item!r} (the columns are "
                                    f"{', '.join(map(repr, frame.columns))}).", "item")
        return item
    named = [c for c in frame.columns if c.lower() in ITEM_COLUMNS + J_COLUMNS]
    if len(named) > 1:
        raise AmbiguousInputError(f"table has several columns that may hold item labels "
                                  f"({', '.join(map(repr, named))}); say which with item=.",
                                  "item")
    if named:
        return named[0]
    if frame.shape[1] < 2:
        return None
    first_name = frame.columns[0]
    first = frame.iloc[:, 0]
    kind = _kind(first.array)
    if kind in ("text", "category", "other"):
        if not _all_numbers(pd.unique(first.to_numpy(dtype=object))):
            return first_name
        raise AmbiguousInputError(
            f"table has a first column {first_name!r} of numbers stored as text. It can be read "
            f"as item labels (item={first_name!r}) or as the counts of a sample (item=False); "
            "say which with item=.", "item")
    if (kind == "numeric" and len(first) >= 3 and not first.isna().any()
            and (first.to_numpy() == np.arange(1, len(first) + 1)).all()):
        raise AmbiguousInputError(
            f"table has a first column {first_name!r} holding 1, 2, ..., {len(first)}. It can be "
            f"read as numeric item codes (item={first_name!r}) or as the counts of a sample "
            "(item=False); say which with item=.", "item")
    return None


def _wide_columns(table, type, sample, item, samples_given):
    frame = _frame(table)
    item = _wide_item_column(frame, item)
    type = _check_type(type, ("abundances", "histogram")) or (
        "histogram" if item is not None and item.lower() in J_COLUMNS else "abundances")
    if sample is None:
        names = [c for c in frame.columns if c != item]
    else:
        names = [sample] if isinstance(sample, str) else list(sample)
        missing = [s for s in names if s not in frame.columns]
        if missing:
            raise InvalidValueError(f"sample names no column of table: {missing[0]!r}.", "sample")
        if item in names:
            raise InvalidValueError(f"sample names the item column {item!r}.", "sample")
    if (not samples_given and type == "abundances" and len(names) > len(frame)
            and len(names) >= ORIENTATION_MIN_SAMPLES):
        warnings.warn(f"The table has {len(names)} sample columns but only {len(frame)} item "
                      "rows. If each row is a sample (a community matrix, one row per site), "
                      "use samples='rows'; say samples='columns' to keep this reading.",
                      OrientationWarning, stacklevel=4)
    if not samples_given and item is not None and item.lower() in SAMPLE_NAME_COLUMNS:
        warnings.warn(f"The column of item labels is named {item!r}, like a column of sample "
                      "names. If each row is a sample, use samples='rows'; say "
                      "samples='columns' to keep this reading.", OrientationWarning, stacklevel=4)
    values = {s: _column_counts(frame[s].array, s) for s in names}
    if item is None:
        return {s: (v, type) for s, v in values.items()}
    labels = frame[item].to_numpy(dtype=object)
    if type == "histogram":
        j = _column_counts(frame[item].array, item, lower=1.0)
        _check_unique(list(j), item)
        order = np.argsort(j, kind="stable")
        return {s: (pd.DataFrame({"j": j[order], "items": v[order]}), "histogram")
                for s, v in values.items()}
    _check_unique(list(labels), item)
    return {s: (v, "abundances") for s, v in values.items()}


def _wide_rows(table, type, sample):
    frame = _frame(table)
    type = _check_type(type, ("abundances", "histogram")) or "abundances"
    if frame.shape[1] > 1 and _kind(frame.iloc[:, 0].array) in ("text", "category"):
        names = [str(v) for v in frame.iloc[:, 0]]
        items = frame.iloc[:, 1:]
    else:
        index = frame.index
        default = isinstance(index, pd.RangeIndex)
        names = ([f"sample_{k + 1}" for k in range(len(frame))] if default
                 else [str(v) for v in index])
        items = frame
    if len(set(names)) != len(names):
        dup = pd.Series(names)[pd.Series(names).duplicated()].iloc[0]
        raise InvalidValueError(f"table has the sample name {dup!r} more than once.", "table")
    if len(names) == 0 or items.shape[1] == 0:
        return {}
    matrix = np.column_stack([_column_counts(items[c].array, c) for c in items.columns])
    keep = range(len(names))
    if sample is not None:
        wanted = [sample] if isinstance(sample, str) else list(sample)
        missing = [s for s in wanted if s not in names]
        if missing:
            raise InvalidValueError(f"sample names no sample (row) of table: {missing[0]!r}.",
                                    "sample")
        keep = [names.index(s) for s in wanted]
    if type == "histogram":
        try:
            j = np.array([float(c) for c in items.columns])
        except ValueError:
            bad = next(c for c in items.columns if not _all_numbers([c]))
            raise InvalidValueError(f"table has the item column {bad!r}; with type='histogram' "
                                    "the columns are the counts j.", "table") from None
        check_counts(j, "table", lower=1.0, what=lambda k: f"table column {items.columns[k]!r}")
        order = np.argsort(j, kind="stable")
        return {names[k]: (pd.DataFrame({"j": j[order], "items": matrix[k, order]}), "histogram")
                for k in keep}
    return {names[k]: (matrix[k, :].copy(), "abundances") for k in keep}


def _long(table, type, sample, item, count):
    if not isinstance(table, pd.DataFrame):
        raise InvalidTypeError("table must be a DataFrame for format='long'.", "table")
    frame = table.rename(columns=str)
    cols = list(frame.columns)

    def need(name, arg):
        if name not in cols:
            raise InvalidValueError(f"{arg} names no column of table: {name!r} (the columns are "
                                    f"{', '.join(map(repr, cols))}).", arg)

    need(sample, "sample")
    if item is not None:
        need(item, "item")
    else:
        item = next((c for c in ("item",) + J_COLUMNS if c in cols), None)
    if count is not None:
        need(count, "count")
    elif "count" in cols:
        count = "count"
    if count is None and (item is None or set(cols) != {sample, item}):
        raise InvalidValueError(f"count must name the column of counts: table has no column "
                                f"'count' (the columns are {', '.join(map(repr, cols))}). A "
                                "long table of observations has only a sample and an item "
                                "column.", "count")
    type = _check_type(type, ("abundances", "histogram", "observations")) or (
        "observations" if count is None else
        "histogram" if item is not None and item.lower() in J_COLUMNS else "abundances")
    if type == "observations" and item is None:
        raise InvalidValueError("item must name the column of observed items for a long table "
                                "of observations.", "item")
    if type != "observations" and count is None:
        raise InvalidValueError("count must name the column of counts; without counts each row "
                                "is one observation: type='observations'.", "count")
    if type == "histogram" and item is None:
        raise InvalidValueError("item must name the column of j (times seen) for a long "
                                "histogram.", "item")
    s = frame[sample]
    if s.isna().any():
        k = int(np.argmax(s.isna().to_numpy()))
        raise MissingValueError(f"table[{sample!r}] has a missing sample name in row {k}.",
                                "table")
    codes, uniques = pd.factorize(s, sort=False)
    names = [str(u) for u in uniques]
    if len(set(names)) != len(names):
        raise InvalidValueError(f"table[{sample!r}] has sample names that are equal as text.",
                                "table")
    order = np.argsort(codes, kind="stable")
    bounds = np.searchsorted(codes[order], np.arange(len(names) + 1))
    rows = [order[bounds[k]:bounds[k + 1]] for k in range(len(names))]
    if type == "observations":
        labels = frame[item].to_numpy(dtype=object)
        return {names[k]: (labels[r], "observations") for k, r in enumerate(rows)}
    counts = _column_counts(frame[count].array, count)
    if item is not None:
        labels = frame[item]
        if labels.isna().any():
            k = int(np.argmax(labels.isna().to_numpy()))
            raise MissingValueError(f"table[{item!r}] has a missing item in row {k}.", "table")
        item_codes, _ = pd.factorize(labels)
        dup = pd.DataFrame({"s": codes, "i": item_codes}).duplicated().to_numpy()
        if dup.any():
            k = int(np.argmax(dup))
            first = int(np.flatnonzero((codes == codes[k]) & (item_codes == item_codes[k]))[0])
            raise DuplicateItemError(f"table lists item {labels.iloc[k]!r} of sample "
                                     f"{names[codes[k]]!r} twice (rows {first} and {k}).",
                                     "table")
    if type == "histogram":
        j = _column_counts(frame[item].array, item, lower=1.0)
        out = {}
        for k, r in enumerate(rows):
            o = r[np.argsort(j[r], kind="stable")]
            out[names[k]] = (pd.DataFrame({"j": j[o], "items": counts[o]}), "histogram")
        return out
    return {names[k]: (counts[r], "abundances") for k, r in enumerate(rows)}

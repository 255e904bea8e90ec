"""lumaris.fit_batch(): every sample of a table fitted and predicted at once.

The table is read as the R package's lumaris_fit_batch() reads it (wide,
one column or one row per sample, or long); sample k's fit is
``lumaris.fit(input_k, ..., seed=status.seed[k])``, so a sample gets the
answer it gets alone, and a sample that cannot be fitted is recorded in
the status table without stopping the others.
"""
import warnings

import numpy as np
import pandas as pd

from ._errors import AllFailedWarning, BatchWarning, InvalidValueError, NoEstimateWarning
from ._fit import (DEFAULT_MULTIPLES, HORIZON, _fit_native, _predict_native, check_choice,
                   check_fit_args, check_int, check_sizes, resolve_max_degree)
from ._layout import read_sample_inputs
from ._read import as_histogram, data_seed
FIT_ARGS = ("diagonal", "max_degree", "bootstrap", "level", "method", "fallback", "odd_degrees")


def fit_batch(table, samples=None, *, format="auto", type=None, sample=None, item=None,
              count=None, multiples=DEFAULT_MULTIPLES, sizes=None, seed=None, **fit_args):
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
    type : {None, "abundances", "histogram", "observations"}, keyword-only
        What the numbers are; by default "histogram" when the item column
        is named j or times, "observations" for a long table without
        counts, else "abundances".
    sample, item, count : str, keyword-only
        Column names (`sample` in a wide table: the samples to fit);
        ``item=False`` says that every column of a wide table is a sample.
    multiples, sizes : sequence of float, keyword-only
        Targets: multiples of each sample's size (at least 1), or absolute
        sizes (which win when given; sizes below a sample's size are left
        out for it, with a note in its ``warning``).
    seed : int, optional
        None: each sample's band seed is derived from its data, as fit()
        does. An int: one seed per sample is drawn up front from R's
        Mersenne-Twister stream started by ``set.seed(seed)``, as R's batch
        draws them.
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
    NoEstimateWarning, AllFailedWarning, BatchWarning
        One warning for the samples without an estimate, and one for the
        samples' own warnings.
    """
    unknown = set(fit_args) - set(FIT_ARGS)
    if unknown:
        raise TypeError(f"fit_batch() got unexpected keyword arguments {sorted(unknown)}; "
                        f"it passes on {', '.join(FIT_ARGS)}.")
    args = {"diagonal": -1, "max_degree": None, "bootstrap": 200, "level": 0.95,
            "method": "histogram", "fallback": True, "odd_degrees": False, **fit_args}
    checked = check_fit_args(args["diagonal"], args["max_degree"], args["method"],
                             args["fallback"], args["odd_degrees"], args["bootstrap"],
                             args["level"], None)
    if sizes is not None:
        sizes = check_sizes(sizes, "sizes")
        if (sizes <= 0).any():
            raise InvalidValueError("sizes must be positive.", "sizes")
    else:
        multiples = check_sizes(multiples, "multiples")
        if (multiples < 1).any():
            raise InvalidValueError("multiples must be at least 1 (1 is the observed sample).",
                                    "multiples")
    if seed is not None:
        seed = check_int(seed, "seed")
    check_choice(format, ("auto", "wide", "long", "list"), "format")
    samples_given = samples is not None
    samples = check_choice("columns" if samples is None else samples, ("columns", "rows"),
                           "samples")
    inputs = read_sample_inputs(table, format, samples, type, sample, item, count,
                                samples_given)
    names = list(inputs)
    seeds = batch_seeds(len(names), seed) if seed is not None else [None] * len(names)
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
            a = dict(checked)
            a["seed"] = data_seed(histogram) if seed is None else seed
            a["M"] = resolve_max_degree(a["max_degree"], histogram.largest)
            settings = {k: checked[k] for k in ("diagonal", "max_degree", "method", "fallback",
                                                "odd_degrees", "bootstrap", "level")}
            fit = _fit_native(histogram, a, settings)
            answer = _answer(fit, multiples, sizes, notes)
        notes += [str(w.message) for w in caught if not issubclass(w.category, NoEstimateWarning)]
        return fit, answer, None, notes
    except Exception as e:  # noqa: BLE001 - one sample's failure never stops the others
        message = str(e) if fit is None else f"predictions failed: {e}"
        return fit, None, message, notes


def _answer(fit, multiples, sizes, notes):
    n = fit.sample_size
    if sizes is None:
        m = multiples
    else:
        low = sizes < n
        if low.any():
            notes.append(f"target sizes below the observed sample size {n:g} left out: "
                         + ", ".join(f"{v:g}" for v in sizes[low]))
        m = sizes[~low] / n
    if (m > HORIZON).any():
        notes.append(f"Multiples above {HORIZON:g} are beyond the horizon: the curve was "
                     f"checked only up to {HORIZON:g} times the observed sample.")
    banded = fit.bootstrap is not None
    p = _predict_native(fit.state, m, [fit.bootstrap["level"]] if banded else [])
    return {"multiple": m, "target_size": m * n, "estimate": p["estimate"],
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
    for col in ("diagonal", "max_degree", "degree", "seed"):
        status[col] = status[col].astype("Int64")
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
# Seeds: R's set.seed(seed, kind = "Mersenne-Twister", sample.kind =
# "Rejection") followed by sample.int(.Machine$integer.max, n, replace = TRUE)
# --------------------------------------------------------------------------

def _r_mersenne_twister(seed):
    """numpy's MT19937 in the state R's set.seed(seed) gives it: the seed
    scrambled by 50 steps of the congruential generator 69069 x + 1, then
    the 624 words of the state from further steps."""
    s = seed & 0xFFFFFFFF
    for _ in range(50):
        s = (69069 * s + 1) & 0xFFFFFFFF
    s = (69069 * s + 1) & 0xFFFFFFFF  # the first word is R's position, reset to 624
    key = np.empty(624, dtype=np.uint32)
    for k in range(624):
        s = (69069 * s + 1) & 0xFFFFFFFF
        key[k] = s
    bits = np.random.MT19937()
    bits.state = {"bit_generator": "MT19937", "state": {"key": key, "pos": 624}}
    return bits


def batch_seeds(n, seed):
    """R's sample.int(2147483647, n, replace = TRUE) after set.seed(seed)."""
    bits = _r_mersenne_twister(seed)
    out = []
    dn = 2147483647.0
    while len(out) < n:
        # rbits(31): two 16-bit pieces of unif_rand(), the top bit masked off
        y = bits.random_raw(2).astype(np.float64) * 2.3283064365386963e-10
        y = np.where(y <= 0, 0.5 * 2.328306437080797e-10, y)
        v = (int(np.floor(y[0] * 65536)) * 65536 + int(np.floor(y[1] * 65536))) & (2 ** 31 - 1)
        if v < dn:
            out.append(v + 1)
    return out

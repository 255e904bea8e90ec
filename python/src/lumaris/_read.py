"""Every input form of one sample, read into a count histogram.

The readings and refusals are the R package's (``as_histogram()``): where
the type and the labels of the input do not say which reading is meant, the
reader raises AmbiguousInputError naming the readings and ``type=``; it
never picks one silently. Counting is done by numpy and pandas (hashing,
sorting), never by a Python loop over the items.
"""
import collections.abc
import numbers

import numpy as np
import pandas as pd

from ._errors import (AmbiguousInputError, DuplicateItemError, EmptyInputError,
                      InvalidCountsError, InvalidTypeError, InvalidValueError,
                      MissingValueError, OrderError)

TYPES = (None, "abundances", "histogram", "observations")

# A double holds every whole number only up to 2**53: counts and totals
# above it would not be exact.
MAX_EXACT = 2.0 ** 53

# Column names that mark item labels, and the counts j of a histogram
# (compared in lower case), as in the R package.
ITEM_COLUMNS = ("item", "taxon", "otu", "asv", "id", "label", "name", "word", "token",
                "gene", "feature")
J_COLUMNS = ("j", "times")


class Histogram:
    """A count histogram: ``n[k]`` items were seen exactly ``j[k]`` times.

    Only the classes with at least one item are kept, ``j`` strictly
    increasing; both are float arrays of whole numbers.
    """

    __slots__ = ("j", "n", "sample_size", "distinct", "units")

    def __init__(self, j, n):
        self.j = np.ascontiguousarray(j, dtype=np.float64)
        self.n = np.ascontiguousarray(n, dtype=np.float64)
        if self.j.ndim != 1 or self.j.shape != self.n.shape or self.j.size == 0:
            raise InvalidTypeError("a Histogram needs two non-empty vectors j and n of one "
                                   "length.", "j")
        check_counts(self.j, "j", lower=1.0)
        check_counts(self.n, "n", lower=1.0)
        if (np.diff(self.j) <= 0).any():
            raise OrderError("j must be strictly increasing.", "j")
        total = exact_total(self.j, self.n)
        if total > 2 ** 53:
            raise InvalidCountsError(
                f"counts holds {total:,} observations in all; a double holds every whole "
                f"number only up to 2**53 = {MAX_EXACT:,.0f}, so the sample size would not be "
                "exact.", "counts")
        self.sample_size = float(total)
        self.distinct = float(np.sum(self.n))
        # For incidence data read by read_samples(): the number of sampling
        # units T (the histogram then holds incidence frequencies).
        self.units = None

    @property
    def largest(self):
        """The largest count J."""
        return float(self.j[-1])

    def prefix(self, m):
        """h_1, ..., h_m as a dense float array (0 for classes without items)."""
        h = np.zeros(m)
        keep = self.j <= m
        h[self.j[keep].astype(np.int64) - 1] = self.n[keep]
        return h

    def __repr__(self):
        shown = ", ".join(f"h{j:.0f}={n:.0f}" for j, n in zip(self.j[:12], self.n[:12]))
        more = f", ... and {len(self.j) - 12} more classes" if len(self.j) > 12 else ""
        return (f"<Histogram: {self.distinct:,.0f} distinct items in a sample of "
                f"{self.sample_size:,.0f}: {shown}{more}>")


def exact_total(j, n):
    """The sample size sum(j * n) as an exact Python integer: a float sum
    would round 2**53 + 1 to 2**53. Products of whole numbers below 2**32
    are exact in uint64 and summed in two 27-bit halves, which cannot
    overflow; the few classes with a larger factor are added as Python
    integers, stopping once the total is past 2**53."""
    j = j.astype(np.uint64)
    n = n.astype(np.uint64)
    big = (j >= 2 ** 32) | (n >= 2 ** 32)
    p = j[~big] * n[~big]
    total = ((int(np.sum(p >> np.uint64(27), dtype=np.uint64)) << 27)
             + int(np.sum(p & np.uint64(2 ** 27 - 1), dtype=np.uint64)))
    for a, b in zip(j[big], n[big]):
        total += int(a) * int(b)
        if total > 2 ** 53:
            break
    return total


def check_type(type):
    if type not in TYPES:
        raise InvalidValueError(
            "type must be None, 'abundances', 'histogram' or 'observations', not "
            f"{type!r}.", "type")
    return type


def as_histogram(counts, type=None, arg="counts"):
    """The count histogram of one sample (see ``lumaris.fit`` for the forms)."""
    check_type(type)
    if isinstance(counts, Histogram):
        if type not in (None, "histogram"):
            raise InvalidTypeError(f"{arg} is already a count histogram; type={type!r} does "
                                   "not apply to it.", arg)
        return counts
    if isinstance(counts, collections.abc.Mapping):
        return _from_mapping(counts, type, arg)
    if isinstance(counts, pd.DataFrame):
        return _from_columns(counts, type, arg)
    if isinstance(counts, pd.Series):
        index = counts.index
        default = isinstance(index, pd.RangeIndex) and index.start == 0 and index.step == 1
        labels = None if default else np.asarray(index, dtype=object)
        return _from_vector(counts.array, labels, type, arg)
    if isinstance(counts, (str, bytes)) or not isinstance(counts, collections.abc.Iterable):
        raise InvalidTypeError(
            f"{arg} must be a dict, a Counter, a pandas Series, a numpy array or a sequence of "
            f"counts or observations, not {_describe(counts)}.", arg)
    if isinstance(counts, np.ndarray):
        if counts.ndim != 1:
            raise InvalidTypeError(
                f"{arg} must be one-dimensional (one sample), not an array of shape "
                f"{counts.shape}; for several samples use lumaris.fit_batch().", arg)
        return _from_vector(counts, None, type, arg)
    if not isinstance(counts, collections.abc.Sequence):
        counts = list(counts)  # a generator, a set, ...: materialised once, in C
    return _from_vector(_sequence_array(counts, arg), None, type, arg)


def _describe(x):
    return f"a {type(x).__name__}"


def _sequence_array(values, arg):
    """A list's values as an array: numbers as a numeric array, anything else
    as an object array (numpy would turn a mix of numbers and text into
    text)."""
    if len(values) == 0:
        return np.zeros(0)
    kind = pd.api.types.infer_dtype(values, skipna=False)
    if kind in ("integer", "floating", "mixed-integer-float"):
        arr = np.asarray(values)
        if arr.dtype == object:  # integers beyond 64 bits
            if any(abs(v) > MAX_EXACT for v in values):
                raise InvalidCountsError(f"{arg} holds a number above 2**53 = {MAX_EXACT:,.0f}; "
                                         "a double holds every whole number only up to there.",
                                         arg)
            arr = arr.astype(np.float64)
        return arr
    if kind == "boolean":
        return np.asarray(values, dtype=bool)
    out = np.empty(len(values), dtype=object)
    out[:] = values
    return out


def _kind(values):
    """'numeric', 'text', 'category', 'bool' or 'other' (any hashables)."""
    if isinstance(values, pd.Categorical) or isinstance(getattr(values, "dtype", None),
                                                        pd.CategoricalDtype):
        return "category"
    dtype = values.dtype
    if dtype == bool or str(dtype) == "boolean":
        return "bool"
    if pd.api.types.is_numeric_dtype(dtype) and not pd.api.types.is_complex_dtype(dtype):
        return "numeric"
    kind = pd.api.types.infer_dtype(values, skipna=True)
    if kind in ("string", "bytes"):
        return "text"
    if kind in ("integer", "floating", "mixed-integer-float", "decimal"):
        return "numeric"
    if kind == "boolean":
        return "bool"
    return "other"


def _all_numbers(labels):
    """True when every label is a number or text that reads as one."""
    for v in labels:
        if isinstance(v, bool):
            return False
        if isinstance(v, numbers.Real):
            continue
        try:
            float(v)
        except (TypeError, ValueError):
            return False
    return True


def _numeric(values, arg):
    """A numeric vector's values as float64, refusing integers beyond 2**53
    before they are rounded."""
    arr = np.asarray(values)
    if arr.dtype == object:
        arr = pd.array(values).to_numpy(dtype=np.float64, na_value=np.nan)
    elif np.issubdtype(arr.dtype, np.integer) and arr.size and arr.max() > MAX_EXACT:
        k = int(np.argmax(arr > MAX_EXACT))
        raise InvalidCountsError(
            f"{arg}[{k}] is {arr[k]}: counts above 2**53 = {MAX_EXACT:,.0f} are refused (a "
            "double holds every whole number only up to there).", arg)
    elif not np.issubdtype(arr.dtype, np.floating) and not np.issubdtype(arr.dtype, np.integer):
        arr = pd.array(values).to_numpy(dtype=np.float64, na_value=np.nan)
    return np.asarray(arr, dtype=np.float64)


def _ambiguous(what, readings, arg):
    raise AmbiguousInputError(f"{arg} {what} It can be read as {readings}; say which with type=.",
                              "type")


def _from_vector(values, labels, type, arg):
    kind = _kind(values)
    if type is None:
        type = _vector_reading(values, kind, labels, arg)
    if type == "observations":
        return from_observations(values, arg)
    if kind in ("text", "category", "other"):
        raise InvalidTypeError(
            f"{arg} must be numbers for type={type!r}, not text or other objects; convert "
            "counts stored as text with pandas.to_numeric(), or use type='observations' when "
            "each entry is one observed item.", arg)
    if kind == "bool":
        raise InvalidTypeError(f"{arg} must hold counts, not True/False values.", arg)
    x = _numeric(values, arg)
    if type == "abundances":
        if labels is not None:
            _check_unique(labels, arg, "names the item {item!r} twice (entries {first} and "
                          "{second}): one entry per item.")
        return from_abundances(x, arg, labels)
    j = None if labels is None else _label_counts(labels, arg)
    return from_values(x, j, arg, labels=labels)


def _vector_reading(values, kind, labels, arg):
    if kind == "category":
        return "observations"
    if kind == "text":
        if len(values) and _all_numbers(pd.unique(np.asarray(values, dtype=object))):
            _ambiguous("is text made of numbers.",
                       "observations of numeric item codes (type='observations') or counts "
                       "stored as text (convert them with pandas.to_numeric() and say "
                       "type='abundances' or type='histogram')", arg)
        return "observations"
    if kind == "other":
        return "observations"
    if kind == "bool":
        raise InvalidTypeError(f"{arg} must hold counts or observations, not True/False values.",
                               arg)
    if labels is not None and not _all_numbers(labels):
        return "abundances"
    what = ("is a plain sequence of numbers." if labels is None
            else "holds numbers labelled by numbers.")
    _ambiguous(what, "per-item counts (type='abundances'), a count histogram h1, h2, ..."
               + ("" if labels is None else " with the counts j as labels")
               + " (type='histogram') or observations of numeric item codes "
               "(type='observations')", arg)


def _from_mapping(mapping, type, arg):
    labels = np.empty(len(mapping), dtype=object)
    labels[:] = list(mapping.keys())
    values = _sequence_array(list(mapping.values()), arg)
    if type == "observations":
        raise InvalidTypeError(
            f"{arg} is a mapping of items to counts, already counted: type='abundances' "
            "reads it as the count of each item.", arg)
    if type is None:
        if len(mapping) and _all_numbers(labels):
            _ambiguous("is a mapping whose keys are numbers.",
                       "the counts of numeric item codes, {item: count} (type='abundances'), "
                       "or a count histogram {j: items seen j times} (type='histogram')", arg)
        type = "abundances"
    kind = _kind(values)
    if kind != "numeric" and len(values):
        raise InvalidTypeError(f"{arg} must map items to counts (numbers), not to "
                               "text or other objects.", arg)
    x = _numeric(values, arg)
    if type == "abundances":
        return from_abundances(x, arg, labels)
    return from_values(x, _label_counts(labels, arg), arg, labels=labels)


def _check_unique(labels, arg, template):
    dup = pd.Series(labels).duplicated(keep="first").to_numpy()
    if dup.any():
        second = int(np.argmax(dup))
        item = labels[second]
        first = next(k for k, v in enumerate(labels) if v == item)
        raise DuplicateItemError(f"{arg} " + template.format(item=item, first=first,
                                                             second=second), arg)


def _label_counts(labels, arg):
    """The labels of a histogram as its counts j."""
    out = np.empty(len(labels))
    for k, v in enumerate(labels):
        try:
            if isinstance(v, bool):
                raise ValueError
            out[k] = float(v)
        except (TypeError, ValueError):
            raise InvalidValueError(
                f"{arg} has the label {v!r}; the labels of a histogram are its counts "
                "j = 1, 2, ...", arg) from None
    return out


def _where(arg, k, labels):
    return f"{arg}[{labels[k]!r}]" if labels is not None else f"{arg}[{k}]"


def check_counts(x, arg, lower=0.0, labels=None, what=None):
    """Whole counts from `lower` to 2**53 (a float array)."""
    def bad(mask, problem, cls):
        k = int(np.argmax(mask))
        where = what(k) if what else _where(arg, k, labels)
        raise cls(f"{where} is {x[k]!r}: {problem}.", arg)

    if x.size == 0:
        return x
    nan = np.isnan(x)
    if nan.any():
        bad(nan, "counts must not be NaN or None", MissingValueError)
    if not np.isfinite(x).all():
        bad(~np.isfinite(x), "counts must be finite", MissingValueError)
    if x.min() < lower:
        bad(x < lower, "counts must not be negative" if lower == 0 else
            f"must be at least {lower:g}", InvalidCountsError)
    if x.max() > MAX_EXACT:
        bad(x > MAX_EXACT, f"counts above 2**53 = {MAX_EXACT:,.0f} are refused (a double "
            "holds every whole number only up to there)", InvalidCountsError)
    frac = x != np.trunc(x)
    if frac.any():
        bad(frac, "counts must be whole numbers", InvalidCountsError)
    return x


def from_abundances(x, arg, labels=None):
    """Per-item counts (zeros: items not seen) -> histogram."""
    check_counts(x, arg, labels=labels)
    if x.size == 0:
        raise EmptyInputError(f"{arg} must not be empty.", arg)
    seen = x[x > 0]
    if seen.size == 0:
        raise EmptyInputError(f"{arg} holds no item: every count is zero.", arg)
    j, n = np.unique(seen, return_counts=True)
    return Histogram(j, n)


def from_values(n, j, arg, j_arg=None, labels=None):
    """A histogram from its values n_j at the counts j (None: 1, 2, ...)."""
    j_arg = j_arg or arg
    check_counts(n, arg, labels=labels)
    if n.size == 0:
        raise EmptyInputError(f"{arg} must not be empty.", arg)
    if j is None:
        j = np.arange(1, n.size + 1, dtype=np.float64)
    else:
        check_counts(j, j_arg, lower=1.0,
                     what=lambda k: f"{j_arg} j = {labels[k]!r}" if labels is not None
                     else f"{j_arg}[{k}]")
        step = np.diff(j)
        if (step == 0).any():
            k = int(np.argmax(step == 0))
            raise OrderError(f"{j_arg} lists j = {j[k]:.0f} more than once.", j_arg)
        if (step < 0).any():
            k = int(np.argmax(step < 0))
            raise OrderError(f"{j_arg} must list j in increasing order (j = {j[k + 1]:.0f} "
                             f"comes after j = {j[k]:.0f}).", j_arg)
    keep = n > 0
    if not keep.any():
        raise EmptyInputError(f"{arg} holds no item: every count is zero.", arg)
    return Histogram(j[keep], n[keep])


def from_observations(values, arg):
    """Raw observations, one entry per observed item, counted by hashing."""
    if len(values) == 0:
        raise EmptyInputError(f"{arg} must not be empty.", arg)
    try:
        codes, _ = pd.factorize(np.asarray(values) if not isinstance(values, pd.Categorical)
                                else values, use_na_sentinel=True)
    except TypeError as e:
        raise InvalidTypeError(f"{arg} must hold hashable observations ({e}).", arg) from None
    missing = codes < 0
    if missing.any():
        k = int(np.argmax(missing))
        raise MissingValueError(f"{arg} has a missing observation ({arg}[{k}] is "
                                f"{values[k]!r}).", arg)
    return from_abundances(np.bincount(codes).astype(np.float64), arg)


def _from_columns(frame, type, arg):
    """A one- or two-column DataFrame: (item, count) or (j, items)."""
    names = [str(c) for c in frame.columns]
    if frame.shape[1] == 1:
        return _from_vector(frame.iloc[:, 0].array, None, type, f"{arg}[{names[0]!r}]")
    if frame.shape[1] != 2:
        raise InvalidTypeError(
            f"{arg} has {frame.shape[1]} columns; one sample is a vector or a two-column "
            "table, (item, count) or (j, items). For several samples use lumaris.fit_batch().",
            arg)
    cols = [frame.iloc[:, k].array for k in range(2)]
    lower = [c.strip().lower() for c in names]
    text = [_kind(c) in ("text", "category", "other") for c in cols]
    is_j = [c in J_COLUMNS for c in lower]
    is_item = [c in ITEM_COLUMNS or t for c, t in zip(lower, text)]
    if type is None:
        if sum(is_j) == 1 and not any(is_item):
            type = "histogram"
        elif sum(is_item) == 1 and not any(is_j):
            type = "abundances"
        else:
            _ambiguous(f"is a two-column table (columns {names[0]!r} and {names[1]!r}) whose "
                       "names do not say what it holds.",
                       "(j, items seen j times) (type='histogram', or name the first column "
                       "'j') or (item, count) (type='abundances', or name the first column "
                       "'item')", arg)
    if type == "observations":
        k = [i for i in range(2) if is_item[i]]
        if len(k) != 1:
            raise InvalidTypeError(
                f"{arg} has two columns; type='observations' reads one column with one row "
                "per observed item (named 'item', or the only text column).", arg)
        return from_observations(cols[k[0]], f"{arg}[{names[k[0]]!r}]")
    flags = is_item if type == "abundances" else is_j
    key = flags.index(True) if sum(flags) == 1 else 0
    other = 1 - key
    value_arg = f"{arg}[{names[other]!r}]"
    key_arg = f"{arg}[{names[key]!r}]"
    if _kind(cols[other]) != "numeric":
        raise InvalidTypeError(f"{value_arg} must be numbers for type={type!r}; convert "
                               "counts stored as text with pandas.to_numeric().", value_arg)
    values = _numeric(cols[other], value_arg)
    if type == "abundances":
        labels = np.asarray(cols[key], dtype=object)
        _check_unique(labels, key_arg, "lists the item {item!r} twice (rows {first} and "
                      "{second}): one row per item.")
        return from_abundances(values, value_arg)
    if _kind(cols[key]) != "numeric":
        raise InvalidTypeError(f"{key_arg} must be the counts j (numbers).", key_arg)
    if len(values) == 0:
        raise EmptyInputError(f"{arg} has no rows.", arg)
    return from_values(values, _numeric(cols[key], key_arg), value_arg, j_arg=key_arg)

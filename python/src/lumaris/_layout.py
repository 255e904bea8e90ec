"""The layout of a table of many samples, and its reading into one input per
sample, for read_samples() and fit_batch().

The readings and refusals are the R package's (``read_samples()``): a table
is long (a column naming the sample of each row and a column of counts, or
only a sample and an item column) or wide; a wide table has at most one
column that labels its rows and runs one column per sample or one row per
sample. Names decide by their words, compared case-insensitively on the
tokens of a name ("SpeciesID", "species_id" and "#OTU ID" are an item word
and a key word), and never alone where the values contradict them. Where
neither names, values nor shape decide, the reader raises
AmbiguousInputError naming the readings and the argument that picks one.
"""
import re

import numpy as np
import pandas as pd

from ._errors import (AmbiguousInputError, DuplicateItemError, EmptyInputError,
                      InvalidTypeError, InvalidValueError, MissingValueError)
from ._read import _all_numbers, _kind, _numeric, check_counts

SAMPLE_WORDS = ("sample", "samples", "site", "sites", "plot", "plots", "station", "quadrat",
                "transect", "trap", "library", "document", "doc", "subject", "replicate",
                "locality")
ITEM_WORDS = ("item", "items", "species", "taxon", "taxa", "otu", "asv", "word", "token",
              "term", "gene", "feature", "sp", "spp")
KEY_WORDS = ("id", "code", "name", "label", "key", "symbol", "no", "nr", "names", "labels")
KEY_ALONE = KEY_WORDS[:5]
COUNT_WORDS = ("count", "counts", "abundance", "abundances", "abund", "n", "freq",
               "frequency", "reads", "value", "values", "total", "individuals", "num", "number")
J_WORDS = ("j", "times")

# Names that readers give a first column whose header cell was empty, as
# row names are written without a header.
ROW_NAME_COLUMNS = ("", "X", "V1", "...1", "Unnamed: 0", "row.names", "rownames")
SECOND_ROW_NAME_COLUMNS = ROW_NAME_COLUMNS + ("V2", "X.1", "...2", "Unnamed: 1")

# A first column of distinct whole numbers that increase runs like a key,
# no count sample: a run without gaps of at least KEY_MIN_ROWS numbers, or
# any increasing run of at least KEY_MIN_SPARSE.
KEY_MIN_ROWS = 3
KEY_MIN_SPARSE = 20

BINOMIAL = re.compile(r"^[A-Z][a-z]+[._ ][a-z]+([._ -][A-Za-z0-9.]+)*$")


# --------------------------------------------------------------------------
# Names and values
# --------------------------------------------------------------------------

def hint(arg, *values):
    """The argument set to each value, joined by "or": item=False says that
    no column labels the rows."""
    return " or ".join(f"{arg}=False" if v is None or v is False else f"{arg}={v!r}"
                       for v in values)


def name_tokens(name):
    s = re.sub(r"([a-z])([A-Z])", r"\1 \2", str(name))
    s = re.sub(r"([A-Za-z])([0-9])", r"\1 \2", s)
    s = re.sub(r"([0-9])([A-Za-z])", r"\1 \2", s)
    return [t for t in re.split(r"[^a-z0-9]+", s.lower()) if t]


def column_role(name):
    """"j", "item", "sample", "count" or None: the role a column's name says."""
    t = name_tokens(name)
    if not t:
        return None
    rest_keys = all(w in KEY_WORDS for w in t[1:])
    if len(t) == 1 and t[0] in J_WORDS:
        return "j"
    if (t[0] in ITEM_WORDS and rest_keys) or (len(t) == 1 and t[0] in KEY_ALONE):
        return "item"
    if t[0] in SAMPLE_WORDS and rest_keys:
        return "sample"
    if all(w in COUNT_WORDS for w in t):
        return "count"
    return None


def _tagged_with(label, words):
    t = name_tokens(label)
    return len(t) >= 2 and t[0] in words


def label_kind(labels):
    """"sample" when every label is a sample word with a label of its own
    ("site_A"), "item" when every one is an item word with a label or a Latin
    binomial, else None."""
    if labels is None or len(labels) < 2 or any(pd.isna(v) for v in labels):
        return None
    labels = [str(v) for v in labels]
    if all(_tagged_with(v, SAMPLE_WORDS) for v in labels):
        return "sample"
    if all(_tagged_with(v, ITEM_WORDS) or BINOMIAL.match(v) for v in labels):
        return "item"
    return None


def _is_text(col):
    return _kind(col.array) in ("text", "category", "other")


def _is_numeric(col):
    return _kind(col.array) == "numeric"


def _whole_values(col):
    """The values of a numeric column as floats, or None when one is
    missing, infinite or not whole."""
    if not _is_numeric(col) or len(col) < KEY_MIN_ROWS:
        return None
    v = col.to_numpy(dtype=np.float64, na_value=np.nan)
    if not np.isfinite(v).all() or (v != np.trunc(v)).any():
        return None
    return v


def is_key_like(col):
    v = _whole_values(col)
    if v is None or (np.diff(v) <= 0).any():
        return False
    return len(v) >= KEY_MIN_SPARSE or v[-1] - v[0] + 1 == len(v)


def is_code_like(col, others):
    """A key run, or distinct whole numbers each above every count of the
    other columns (taxon codes 9606, 10090, ... beside counts of a few
    hundred)."""
    if is_key_like(col):
        return True
    v = _whole_values(col)
    if v is None or len(np.unique(v)) != len(v):
        return False
    tops = [np.nanmax(o.to_numpy(dtype=np.float64, na_value=np.nan)) for o in others
            if _is_numeric(o) and o.notna().any()]
    return bool(tops) and v.min() > max(tops)


def _holds_sample_names(col, others):
    return _is_text(col) or is_code_like(col, others)


def _quote_names(names, most=4):
    shown = ", ".join(f"'{n}'" for n in names[:most])
    return shown + (", ..." if len(names) > most else "")


# --------------------------------------------------------------------------
# Tables
# --------------------------------------------------------------------------

class Table:
    """A table's columns by position: names may repeat or be empty."""

    def __init__(self, names, cols, row_names=None):
        self.names = list(names)
        self.cols = list(cols)
        self.row_names = row_names
        self.nrow = len(cols[0]) if cols else 0

    def at(self, name):
        return self.names.index(name)

    def col(self, name):
        return self.cols[self.at(name)]


def as_table(table):
    if isinstance(table, np.ndarray):
        if table.ndim != 2:
            raise InvalidTypeError("table must be a 2-D array or a DataFrame.", "table")
        cols = [pd.Series(table[:, k]) for k in range(table.shape[1])]
        return Table([""] * table.shape[1], cols)
    if not isinstance(table, pd.DataFrame):
        raise InvalidTypeError(f"table must be a pandas DataFrame, a 2-D numpy array or a dict "
                               f"of samples, not a {table.__class__.__name__}.", "table")
    index = table.index
    row_names = None if isinstance(index, pd.RangeIndex) else [str(v) for v in index]
    cols = [table.iloc[:, k].reset_index(drop=True) for k in range(table.shape[1])]
    return Table(["" if pd.isna(c) else str(c) for c in table.columns], cols, row_names)


def _column_counts(col, name, lower=0.0):
    """One column as counts: numbers, or text made of numbers."""
    arg = f"table[{name!r}]"
    values = col.array
    kind = _kind(values)
    if kind in ("text", "other", "category"):
        text = pd.Series(np.asarray(values, dtype=object), dtype=object)
        num = pd.to_numeric(text.str.strip() if kind != "other" else text, errors="coerce")
        bad = num.isna().to_numpy() & text.notna().to_numpy()
        if bad.any():
            k = int(np.argmax(bad))
            raise InvalidTypeError(f"{arg} cannot be read as counts: row {k} is "
                                   f"{values[k]!r}.", arg)
        values = num.to_numpy(dtype=np.float64, na_value=np.nan)
    elif kind != "numeric" and not col.isna().all():
        raise InvalidTypeError(f"{arg} cannot be read as counts.", arg)
    x = _numeric(values, arg)
    return check_counts(x, arg, lower=lower, what=lambda k: f"{arg} row {k}")


def _check_unique(labels, column):
    dup = pd.Series(labels, dtype=object).duplicated().to_numpy()
    if dup.any():
        k = int(np.argmax(dup))
        first = next(i for i, v in enumerate(labels) if v == labels[k])
        raise DuplicateItemError(f"table[{column!r}] lists {labels[k]!r} twice (rows {first} "
                                 f"and {k}): one row per item.", f"table[{column!r}]")


def _batch_names(names, n):
    names = list(names) if names is not None else [""] * n
    out = [f"sample_{k + 1}" if v is None or v == "" else v for k, v in enumerate(names)]
    seen = set()
    for v in out:
        if v in seen:
            raise InvalidValueError(f"table has the sample name {v!r} more than once.", "table")
        seen.add(v)
    return out


def check_type(type, allowed):
    if type is not None and type not in allowed:
        raise InvalidValueError(f"type must be None or one of {', '.join(map(repr, allowed))} "
                                f"here, not {type!r}.", "type")
    return type


def _check_column(t, name, arg):
    if not isinstance(name, str):
        raise InvalidTypeError(f"{arg} must be one column name.", arg)
    if name not in t.names:
        raise InvalidValueError(f"{arg} names no column of table: {name!r} (the columns are "
                                f"{', '.join(map(repr, t.names))}).", arg)


# --------------------------------------------------------------------------
# Long or wide
# --------------------------------------------------------------------------

def _long_candidates(t, sample, item, count):
    roles = [column_role(n) for n in t.names]

    def given(value, found):
        if value is None:
            return found
        return [value] if isinstance(value, str) else []

    j = [n for n, r in zip(t.names, roles) if r == "j"]
    numeric_items = [n for n, r, c in zip(t.names, roles, t.cols)
                     if r == "item" and _is_numeric(c)]
    return {"sample": given(sample, [n for n, r in zip(t.names, roles) if r == "sample"]),
            "item": given(item, j if j else [n for n, r in zip(t.names, roles) if r == "item"]),
            "count": given(count, [n for n, r in zip(t.names, roles) if r == "count"]
                           + (numeric_items if j else []))}


def batch_format(table, format, sample, item, count):
    """The format of `table` for format="auto"."""
    if format != "auto":
        return format
    if isinstance(table, dict):
        return "list"
    if not isinstance(table, pd.DataFrame):
        return "wide"
    if sample is not None and not isinstance(sample, str) and len(sample) > 1:
        return "wide"
    t = as_table(table)
    cols = _long_candidates(t, sample, item, count)
    s = [n for n in cols["sample"] if n in t.names]
    if len(s) != 1:
        return "wide"
    if any(n in t.names for n in cols["count"]) or (
            len(cols["item"]) == 1 and set(t.names) == {s[0], cols["item"][0]}):
        return "long"
    return "wide"


def _long_column(t, candidates, arg, given):
    if given is not None:
        if given is False:
            return None
        _check_column(t, given, arg)
        return given
    if len(candidates) > 1:
        raise AmbiguousInputError(f"{arg} cannot be told: the columns {_quote_names(candidates)} "
                                  f"all may hold it; say which with {hint(arg, *candidates)}.",
                                  arg)
    return candidates[0] if candidates else None


def _count_hint(names, taken):
    rest = [n for n in names if n not in taken]
    return hint("count", rest[0] if len(rest) == 1 else "COLUMN")


# --------------------------------------------------------------------------
# Wide tables: the label column and the orientation
# --------------------------------------------------------------------------

def _found(t, name, role):
    return {"name": name, "role": role, "index": t.at(name)}


def wide_label_column(t, item, sample=None, refuse=True, samples=None, format_given=False):
    """The column that labels the rows: {name, role, index} with role "item",
    "j", "sample", "rownames" or "unknown"; None when none does."""
    if item is False:
        return None
    if item is not None:
        _check_column(t, item, "item")
        return _found(t, item, "j" if column_role(item) == "j" else "item")
    roles = [column_role(n) for n in t.names]
    j = [n for n, r in zip(t.names, roles) if r == "j"]
    items = [n for n, r in zip(t.names, roles) if r == "item"]
    if len(j) == 1:
        return _found(t, j[0], "j")
    keys = j + items
    if len(keys) > 1:
        raise AmbiguousInputError(f"table has several columns that may hold item labels "
                                  f"({_quote_names(keys)}); say which with {hint('item', *keys)}.",
                                  "item")
    samples_named = [n for n, r in zip(t.names, roles) if r == "sample"]

    def others(name):
        k = t.at(name)
        return [c for i, c in enumerate(t.cols) if i != k]

    names_like = {s: _holds_sample_names(t.col(s), others(s)) for s in samples_named}
    if items:
        labels_repeat = t.col(items[0]).duplicated().any()
        long_like = [s for s in samples_named if names_like[s] or labels_repeat]
        if not format_given and long_like:
            raise AmbiguousInputError(
                f"table has a column of sample names ('{long_like[0]}') and one of item labels "
                f"('{items[0]}'), as a long table has, but no column of counts is known by its "
                "name (count, abundance, n, freq, reads, ...); say which it is with "
                f"{_count_hint(t.names, [long_like[0], items[0]])}.", "count")
        return _found(t, items[0], "item")
    if samples == "columns":
        samples_named = [s for s in samples_named if _is_text(t.col(s))]
    elif samples != "rows":
        for s in samples_named:
            col = t.col(s)
            if not names_like[s] and not col.isna().any() and not col.duplicated().any():
                raise AmbiguousInputError(
                    f"table has a column '{s}' named like sample names but holding distinct "
                    "numbers: they are the names of its rows, one row per sample "
                    f"({hint('samples', 'rows')}), or the counts of a sample, one column per "
                    f"sample ({hint('samples', 'columns')}).", "samples")
        samples_named = [s for s in samples_named if names_like[s]]
    if len(samples_named) > 1:
        raise AmbiguousInputError(
            f"table has several columns that may hold sample names "
            f"({_quote_names(samples_named)}); with one row per sample the sample names are one "
            f"column, and {hint('samples', 'columns')} reads the table the other way.", "samples")
    if samples_named:
        return _found(t, samples_named[0], "sample")
    if len(t.cols) < 2:
        return None
    first, first_name = t.cols[0], t.names[0]
    if (first_name in ROW_NAME_COLUMNS and t.names[1] not in SECOND_ROW_NAME_COLUMNS
            and (_is_text(first) or _is_numeric(first)) and not first.isna().any()
            and not first.duplicated().any()):
        return {"name": first_name, "role": "rownames", "index": 0}
    if _is_text(first):
        if not refuse or not _all_numbers(pd.unique(first.to_numpy(dtype=object))):
            return {"name": first_name, "role": "unknown", "index": 0}
        raise AmbiguousInputError(
            f"table has a first column {first_name!r} of numbers stored as text. It can be read "
            f"as item labels ({hint('item', first_name)}) or as the counts of a sample "
            f"({hint('item', False)}).", "item")
    if (is_code_like(first, t.cols[1:]) and column_role(first_name) is None
            and not _tagged_with(first_name, SAMPLE_WORDS) and not _selected(first_name, sample)):
        if not refuse:
            return {"name": first_name, "role": "rownames", "index": 0}
        v = first.to_numpy(dtype=np.float64)
        raise AmbiguousInputError(
            f"table has a first column "
            f"{repr(first_name) if first_name else 'without a name'} of distinct whole numbers "
            f"that look like codes ({v.min():,.0f} to {v.max():,.0f}), not like the counts of a "
            f"sample. Say which it is: item codes "
            f"({hint('item', first_name) if first_name else 'name the column'}) or a sample "
            f"({hint('item', False)}).", "item")
    return None


def _selected(name, sample):
    if sample is None:
        return False
    return name == sample if isinstance(sample, str) else name in sample


def wide_orientation(t, label, sample, item, type):
    """"columns" or "rows" when `samples` is not given, decided by the label
    column, the arguments, the names of columns and rows, or the shape."""
    if label is not None and label["role"] in ("item", "j"):
        return "columns"
    if label is not None and label["role"] == "sample":
        return "rows"
    if item is False:
        return "columns"
    at = [k for k in range(len(t.cols)) if label is None or k != label["index"]]
    values = [t.names[k] for k in at]
    if sample is not None:
        wanted = [sample] if isinstance(sample, str) else list(sample)
        return "columns" if all(s in values for s in wanted) else "rows"
    if len(values) <= 1:
        return "columns"
    if t.nrow == 1:
        return "rows"
    if type == "histogram" and not all(re.fullmatch(r"[0-9]+", v.strip()) for v in values):
        return "columns"
    row_labels = (list(t.cols[label["index"]]) if label is not None else t.row_names)
    columns_are = {"sample": "columns", "item": "rows"}
    rows_are = {"sample": "rows", "item": "columns"}
    votes = []
    for vote in (columns_are.get(label_kind(values)),
                 rows_are.get(label_kind(row_labels)) if row_labels is not None else None,
                 "columns" if all(column_role(v) == "count" for v in values) else None):
        if vote is not None and vote not in votes:
            votes.append(vote)
    if len(votes) == 1:
        return votes[0]
    # The counts are checked first, so that a bad value is reported as such
    # rather than as a question of orientation.
    for k in at:
        _column_counts(t.cols[k], t.names[k])
    if len(votes) == 2:
        what = (f"its column names ({_quote_names(values, 3)}) and the labels of its rows "
                f"({_quote_names([str(v) for v in row_labels], 3)}) contradict each other")
    elif label is not None:
        what = (f"its first column '{label['name']}' labels the rows, but neither its name nor "
                f"its values say whether they are items ({hint('item', label['name'])}) or "
                "samples")
    else:
        what = "nothing in its names says whether the samples are its rows or its columns"
    raise AmbiguousInputError(
        f"the table does not say which way it runs: it has {t.nrow} rows and {len(values)} "
        f"columns of counts, and {what}. Read it with one column per sample and one row per "
        f"item ({hint('samples', 'columns')}), or with one row per sample and one column per "
        f"item, as a community matrix has one row per site ({hint('samples', 'rows')}).",
        "samples")


# --------------------------------------------------------------------------
# Readings
# --------------------------------------------------------------------------

def read_wide(table, samples, type, sample, item, samples_given, format_given):
    t = as_table(table)
    if not t.cols:
        return {}
    label = wide_label_column(t, item, sample, refuse=not (samples_given and samples == "rows"),
                              samples=samples if samples_given else None,
                              format_given=format_given)
    if not samples_given:
        samples = wide_orientation(t, label, sample, item, type)
    if samples == "rows":
        return _wide_rows(t, type, sample, None if label is None else label["index"])
    return _wide_columns(t, type, sample, label)


def _wide_columns(t, type, sample, label):
    type = check_type(type, ("abundances", "histogram")) or (
        "histogram" if label is not None and label["role"] == "j" else "abundances")
    names = list(t.names)
    label_at = None if label is None else label["index"]
    if label_at is not None and names[label_at] == "":
        names[label_at] = "row names"
    item = None if label_at is None else names[label_at]
    names = _batch_names(names, len(names))
    if sample is None:
        chosen = [k for k in range(len(names)) if k != label_at]
    else:
        wanted = [sample] if isinstance(sample, str) else list(sample)
        missing = [s for s in wanted if s not in names]
        if missing:
            raise InvalidValueError(f"sample names no column of table: {missing[0]!r}.", "sample")
        if item in wanted:
            raise InvalidValueError(f"sample names the item column {item!r}.", "sample")
        chosen = [names.index(s) for s in wanted]
    values = {names[k]: _column_counts(t.cols[k], names[k]) for k in chosen}
    if label_at is None:
        return {s: (v, type) for s, v in values.items()}
    labels = t.cols[label_at]
    if type == "histogram":
        j = _column_counts(labels, item, lower=1.0)
        _check_unique(list(j), item)
        order = np.argsort(j, kind="stable")
        return {s: (pd.DataFrame({"j": j[order], "items": v[order]}), "histogram")
                for s, v in values.items()}
    _check_unique(list(labels.to_numpy(dtype=object)), item)
    return {s: (v, "abundances") for s, v in values.items()}


def _label_text(v):
    if isinstance(v, (float, np.floating)) and float(v).is_integer():
        return str(int(v))
    return str(v)


def _wide_rows(t, type, sample, names_at=None):
    type = check_type(type, ("abundances", "histogram")) or "abundances"
    k = names_at
    if k is None and len(t.cols) > 1 and _is_text(t.cols[0]):
        k = 0
    row_names = [_label_text(v) for v in t.cols[k]] if k is not None else t.row_names
    at = [i for i in range(len(t.cols)) if i != k]
    items = _batch_names([t.names[i] for i in at], len(at))
    row_names = _batch_names(row_names, t.nrow)
    if not row_names or not at:
        return {}
    matrix = np.column_stack([_column_counts(t.cols[i], n) for i, n in zip(at, items)])
    keep = range(len(row_names))
    if sample is not None:
        wanted = [sample] if isinstance(sample, str) else list(sample)
        missing = [s for s in wanted if s not in row_names]
        if missing:
            raise InvalidValueError(f"sample names no sample (row) of table: {missing[0]!r}.",
                                    "sample")
        keep = [row_names.index(s) for s in wanted]
    if type == "histogram":
        try:
            j = np.array([float(c) for c in items])
        except ValueError:
            bad = next(c for c in items if not _all_numbers([c]))
            raise InvalidValueError(f"table has the item column {bad!r}; with type='histogram' "
                                    "the columns are the counts j.", "table") from None
        check_counts(j, "table", lower=1.0, what=lambda i: f"table column {items[i]!r}")
        order = np.argsort(j, kind="stable")
        return {row_names[r]: (pd.DataFrame({"j": j[order], "items": matrix[r, order]}),
                               "histogram") for r in keep}
    return {row_names[r]: (matrix[r, :].copy(), "abundances") for r in keep}


def read_long(table, type, sample, item, count):
    if not isinstance(table, pd.DataFrame):
        raise InvalidTypeError("table must be a DataFrame for format='long'.", "table")
    t = as_table(table)
    cols = _long_candidates(t, sample, item, count)
    shown = _quote_names(t.names, 8)
    sample = _long_column(t, cols["sample"], "sample", sample)
    if sample is None:
        raise InvalidValueError(
            f"sample must name the column of sample names: none of the columns ({shown}) is "
            "known by its name (sample, site, plot, station, quadrat, library, document, ...); "
            f"say which with {hint('sample', 'COLUMN')}.", "sample")
    item = _long_column(t, [c for c in cols["item"] if c != sample], "item", item)
    count = _long_column(t, [c for c in cols["count"] if c not in (sample, item)], "count", count)
    if count is None and (item is None or set(t.names) != {sample, item}):
        raise InvalidValueError(
            f"count must name the column of counts: none of the columns ({shown}) is known by "
            "its name (count, abundance, n, freq, reads, ...); say which with "
            f"{_count_hint(t.names, [sample, item])}. A long table of observations has only a "
            "sample and an item column.", "count")
    type = check_type(type, ("abundances", "histogram", "observations")) or (
        "observations" if count is None else
        "histogram" if item is not None and column_role(item) == "j" else "abundances")
    if type == "observations" and item is None:
        raise InvalidValueError("item must name the column of observed items for a long table "
                                f"of observations: {hint('item', 'COLUMN')}.", "item")
    if type != "observations" and count is None:
        raise InvalidValueError(
            f"count must name the column of counts; say which with "
            f"{_count_hint(t.names, [sample, item])}. Without counts, each row is one "
            "observation: type='observations'.", "count")
    if type == "histogram" and item is None:
        raise InvalidValueError("item must name the column of j (times seen) for a long "
                                f"histogram: {hint('item', 'COLUMN')}.", "item")
    s = t.col(sample)
    if s.isna().any():
        k = int(np.argmax(s.isna().to_numpy()))
        raise MissingValueError(f"table[{sample!r}] has a missing sample name in row {k}.",
                                "table")
    codes, uniques = pd.factorize(s, sort=False)
    names = [_label_text(u) for u in uniques]
    if len(set(names)) != len(names):
        raise InvalidValueError(f"table[{sample!r}] has sample names that are equal as text.",
                                "table")
    order = np.argsort(codes, kind="stable")
    bounds = np.searchsorted(codes[order], np.arange(len(names) + 1))
    rows = [order[bounds[k]:bounds[k + 1]] for k in range(len(names))]
    if type == "observations":
        labels = t.col(item).to_numpy(dtype=object)
        return {names[k]: (labels[r], "observations") for k, r in enumerate(rows)}
    counts = _column_counts(t.col(count), count)
    if item is not None:
        labels = t.col(item)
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
        j = _column_counts(t.col(item), item, lower=1.0)
        out = {}
        for k, r in enumerate(rows):
            o = r[np.argsort(j[r], kind="stable")]
            out[names[k]] = (pd.DataFrame({"j": j[o], "items": counts[o]}), "histogram")
        return out
    return {names[k]: (counts[r], "abundances") for k, r in enumerate(rows)}


def read_sample_inputs(table, format="auto", samples="columns", type=None, sample=None,
                       item=None, count=None, samples_given=False, unit_column=None,
                       units=None):
    """{sample name: (counts, type)} in the table's order; for incidence
    (x, "incidence", units), which as_incidence(x, units) reads."""
    from ._incidence_long import check_unit_column, is_long_incidence
    format_given = format != "auto"
    # A column of units makes a DataFrame a long table of incidence.
    if not format_given and isinstance(table, pd.DataFrame) and (
            unit_column is not None or type == "incidence" and is_long_incidence(table)):
        format = "long"
    else:
        format = batch_format(table, format, sample, item, count)
    if unit_column is not None:
        check_unit_column(unit_column, type, format)
    if samples_given and format != "wide":
        raise InvalidValueError(f"samples applies to wide tables only; this input is read as "
                                f"format={format!r}.", "samples")
    if type == "incidence":
        # A wide table of incidence is one sample: `samples` has no reading
        # there, and is refused rather than ignored where `units` may have
        # been meant.
        if samples_given:
            raise InvalidValueError(
                "samples orients a table of many samples; with type='incidence' a wide 0/1 "
                "table is one sample, whose units are its rows or its columns (units='rows' or "
                "units='columns').", "samples")
        inputs = _incidence_inputs(table, format, units, sample, item, count, unit_column)
        if not inputs:
            raise EmptyInputError("table holds no samples.", "table")
        return inputs
    if units is not None:
        raise InvalidValueError("units is the number of sampling units (or their axis) of "
                                "incidence data; give type='incidence' with it.", "units")
    if format == "list":
        if not isinstance(table, dict):
            raise InvalidTypeError("table must be a dict of samples for format='list'.", "table")
        check_type(type, ("abundances", "histogram", "observations"))
        inputs = {str(k): (v, type) for k, v in table.items()}
    elif format == "wide":
        inputs = read_wide(table, samples, type, sample, item, samples_given, format_given)
    else:
        inputs = read_long(table, type, sample, item, count)
    if not inputs:
        raise EmptyInputError("table holds no samples.", "table")
    return inputs


def _incidence_inputs(table, format, units, sample, item, count, unit_column):
    """Incidence samples: a wide 0/1 table is one community, one sample
    'sample_1' whose units are its rows or columns (`units`, or what its
    names say), read here so that a table that does not say which way it
    runs is refused by the call; a dict holds one incidence sample per value
    (a 0/1 table, or frequencies with units=T), each read when it is fitted;
    a long table names each row's unit in `unit_column`, T counted from it."""
    from ._incidence import as_incidence
    from ._incidence_long import read_long_incidence
    if format == "long":
        if units is not None:
            raise InvalidValueError(
                "units is the axis or number of the units of a wide table or a dict; a long "
                "table's units are counted from its column of units (unit_column).", "units")
        return read_long_incidence(table, sample, item, count, unit_column)
    if format == "list":
        if not isinstance(table, dict):
            raise InvalidTypeError("table must be a dict of samples for format='list'.", "table")
        return {str(k): (v, "incidence", units) for k, v in table.items()}
    if not isinstance(table, (pd.DataFrame, np.ndarray)) or np.ndim(table) != 2:
        raise InvalidTypeError(f"table must be a 0/1 table of species and units (a DataFrame "
                               f"or a 2-D array), not a {table.__class__.__name__}.", "table")
    histogram, T = as_incidence(table, units, arg="table")
    return {"sample_1": (histogram, "incidence", T)}


def read_samples(table, samples=None, *, format="auto", type=None, sample=None, item=None,
                 count=None, unit_column=None, units=None):
    """The count histogram of every sample of a table, as fit_batch() reads it.

    `table` is a wide table (one column per sample and one row per item, or
    one row per sample and one column per item), a long table (a column
    naming the sample of each row, one of items or of j, and one of counts;
    without a count column each row is one observation) or a dict of
    samples. Columns are found by their names, compared word by word
    (``sample``, ``site``, ``plot``...; ``species``, ``taxon``, ``otu``,
    ``OTU_ID``...; ``count``, ``abundance``, ``reads``...; ``j``), and never
    by their names alone where their values contradict them. Which way a
    wide table runs is `samples` ("columns" or "rows"), or else what its
    names say; a table that does not say is refused with
    AmbiguousInputError naming both readings and ``samples=``. A first
    column of codes (1001, 1002, ..., or taxon codes above every count) is
    no sample: ``item=`` names it as item labels, ``item=False`` makes it a
    sample.

    With ``type="incidence"`` each sample is one community observed in T
    sampling units (plots, traps, nights...); its Histogram holds the
    species' incidence frequencies (the number of units each was found
    in), and its ``units`` is T. The table is read as one of three forms:

    - a wide 0/1 (or boolean) table, a DataFrame or a 2-D array, is one
      community, the sample ``sample_1``, its units its rows or its columns:
      ``units="rows"`` or ``"columns"``, or ``units=T`` when one axis has T
      entries, or what its axes' names and labels say (as for
      ``lumaris.fit(table, type="incidence")``); a table that does not say
      is refused (AmbiguousInputError naming ``units=``);
    - a dict holds one incidence sample per value: a 0/1 table, or the
      species' incidence frequencies with ``units=T``;
    - a long table has one row per occurrence of a species in a unit:
      ``unit_column`` names the column of units, which must be given
      (AmbiguousInputError naming ``unit_column=`` otherwise), ``item`` the
      species and ``sample`` the sample (optional: without one the table
      is one sample). A species listed twice in one unit is one incidence,
      a row whose ``count`` is 0 an absence, and T is the number of the
      sample's distinct units; ``units`` with a long table is refused
      (InvalidValueError naming ``units``).

    A ``unit_column`` with any other type, ``units`` without
    ``type="incidence"``, and ``samples`` with it (a 0/1 table is one
    sample; its axis of units is ``units``) are refused (InvalidValueError).

    Returns a dict {sample name: Histogram} in the table's order.
    """
    from ._read import as_histogram
    if format not in ("auto", "wide", "long", "list"):
        raise InvalidValueError(f"format must be 'auto', 'wide', 'long' or 'list', not "
                                f"{format!r}.", "format")
    if samples not in (None, "columns", "rows"):
        raise InvalidValueError(f"samples must be 'columns' or 'rows', not {samples!r}.",
                                "samples")
    from ._incidence import as_incidence
    inputs = read_sample_inputs(table, format, samples or "columns", type, sample, item, count,
                                samples is not None, unit_column, units)
    out = {}
    for name, (counts, kind, *given) in inputs.items():
        if kind == "incidence":
            out[name], T = as_incidence(counts, given[0], arg=f"sample {name!r}")
            out[name].units = T
        else:
            out[name] = as_histogram(counts, kind, arg=f"sample {name!r}")
    return out

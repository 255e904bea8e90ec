"""Long tables of incidence for read_samples() and fit_batch().

One row per occurrence of a species in a sampling unit (plot, trap, night,
document...): a column naming the unit (``unit_column``), one naming the
species (``item``) and, optionally, one naming the sample (``sample``;
without it the table is one sample). A species found twice in one unit is
one incidence; with a column of counts (``count``) a row of count 0 records
an absence, and a unit whose rows are all absences is still one of the
sample's units. Each sample's T is the number of its distinct units, each
species' incidence frequency the number of distinct units it was found in:
the numbers the wide 0/1 table of the same data gives, counted exactly in
integers. The readings and refusals are the R package's.
"""
import numpy as np
import pandas as pd

from ._errors import AmbiguousInputError, EmptyInputError, InvalidTypeError, InvalidValueError, \
    MissingValueError

from ._layout import (_check_column, _column_counts, _label_text, _long_candidates, _long_column,
                      _quote_names, as_table, hint)


def is_long_incidence(table):
    """A DataFrame that no wide 0/1 table can be: two columns of text, or
    one whose labels repeat (a wide table labels each row once)."""
    if not isinstance(table, pd.DataFrame):
        return False
    text = [table.iloc[:, k] for k in range(table.shape[1])
            if not (pd.api.types.is_numeric_dtype(table.iloc[:, k])
                    or pd.api.types.is_bool_dtype(table.iloc[:, k]))]
    return len(text) >= 2 or (len(text) == 1 and text[0].duplicated().any())


def check_unit_column(unit_column, type, format):
    """unit_column names the units of a long table of incidence: one column
    name, with type='incidence', for a table read long."""
    if not isinstance(unit_column, str):
        raise InvalidTypeError("unit_column must be one column name: the column naming each "
                               "row's sampling unit.", "unit_column")
    if type != "incidence":
        read = "counts (type is not given)" if type is None else hint("type", type)
        raise InvalidValueError(
            f"unit_column names the sampling units of a long table of incidence, but the table "
            f"is read as {read}. Read it as incidence, each species counted once per unit it "
            f"was found in ({hint('type', 'incidence')}), or as counts of individuals without "
            "unit_column.", "unit_column")
    if format in ("wide", "list"):
        raise InvalidValueError(
            f"unit_column names a column of a long table, one row per occurrence; with "
            f"{hint('format', format)} the units are the rows or columns of a 0/1 table.",
            "unit_column")


def _refuse_without_units(t, sample, item, count):
    cols = _long_candidates(t, sample, item, count)
    named = sample if isinstance(sample, str) else (cols["sample"][0] if cols["sample"] else None)
    if named is not None:
        readings = (f"its column {named!r} names the sampling units of one community "
                    f"({hint('unit_column', named)}), or the samples, each with its units in "
                    f"another column ({hint('unit_column', 'COLUMN')})")
    else:
        readings = ("one row per occurrence of a species in a sampling unit, the units in a "
                    f"column that {hint('unit_column', 'COLUMN')} names")
    raise AmbiguousInputError(
        "unit_column is needed: a long table of incidence says in which sampling unit (plot, "
        "trap, night, ...) each species was found, and nothing names that column. It reads as "
        f"{readings}; or give the table wide, one 0/1 column per unit "
        f"({hint('format', 'wide')}).", "unit_column")


def read_long_incidence(table, sample, item, count, unit_column):
    """{sample name: (frequencies, "incidence", T)} in the order of the
    samples' first rows."""
    if not isinstance(table, pd.DataFrame):
        raise InvalidTypeError("table must be a DataFrame for a long table of incidence.",
                               "table")
    t = as_table(table)
    if unit_column is None:
        _refuse_without_units(t, sample, item, count)
    _check_column(t, unit_column, "unit_column")
    unit = unit_column
    no_count = count is False
    for arg, given in (("sample", sample), ("item", item), ("count", count)):
        if given == unit:
            raise InvalidValueError(f"{arg} names the column {unit!r}, which holds the sampling "
                                    "units (unit_column).", arg)
    cols = _long_candidates(t, sample, item, count)
    sample = _long_column(t, [c for c in cols["sample"] if c != unit], "sample", sample)
    item = _long_column(t, [c for c in cols["item"] if c not in (sample, unit)], "item", item)
    if item is None:
        raise InvalidValueError(
            "item must name the column of species (the items found in each unit): none of the "
            f"columns ({_quote_names(t.names, 8)}) is known by its name (species, taxon, otu, "
            f"item, ...); say which with {hint('item', 'COLUMN')}.", "item")
    count = _long_column(t, [c for c in cols["count"] if c not in (sample, item, unit)],
                         "count", count)
    rest = [n for n in t.names if n not in (sample, unit, item, count)]
    if count is None and not no_count and rest:
        raise AmbiguousInputError(
            f"count cannot be told: besides the units ({unit!r}) and the species ({item!r}) the "
            f"table has the column {rest[0]!r}. Each row is one occurrence of its species in its "
            f"unit, or {rest[0]!r} says whether the species was present (a count, 0 for "
            f"absent); say which with {hint('count', rest[0])} or remove the column.", "count")
    for col in (c for c in (sample, unit, item) if c is not None):
        missing = t.col(col).isna().to_numpy()
        if missing.any():
            what = "sampling unit" if col == unit else "species" if col == item else "sample"
            raise MissingValueError(
                f"table[{col!r}] is missing in row {int(np.argmax(missing))}: every row of a "
                f"long table of incidence names its {what}.", "table")
    if t.nrow == 0:
        raise EmptyInputError("table holds no rows.", "table")
    present = (np.ones(t.nrow, dtype=bool) if count is None
               else _column_counts(t.col(count), count) > 0)
    if sample is None:
        sample_codes = np.zeros(t.nrow, dtype=np.int64)
        names = ["sample_1"]
    else:
        sample_codes, uniques = pd.factorize(t.col(sample), sort=False)
        names = [_label_text(u) for u in uniques]
        if len(set(names)) != len(names):
            raise InvalidValueError(f"table[{sample!r}] has sample names that are equal as "
                                    "text.", "table")
    unit_codes, _ = pd.factorize(t.col(unit), sort=False)
    item_codes, _ = pd.factorize(t.col(item), sort=False)
    frame = pd.DataFrame({"s": sample_codes, "u": unit_codes, "i": item_codes})
    # T: the distinct units of each sample, all its rows (absences too).
    units = frame.drop_duplicates(["s", "u"]).groupby("s", sort=True).size()
    # A (species, unit) pair found twice is one incidence; each species'
    # distinct pairs are its incidence frequency.
    found = frame[present].drop_duplicates(["s", "u", "i"])
    frequencies = found.groupby(["s", "i"], sort=False).size().reset_index(name="f")
    by_sample = {k: g["f"].to_numpy(dtype=np.float64)
                 for k, g in frequencies.groupby("s", sort=False)}
    return {name: (by_sample.get(k, np.zeros(0)), "incidence", int(units.loc[k]))
            for k, name in enumerate(names)}

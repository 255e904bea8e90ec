"""Incidence samples read for lumaris.fit(type="incidence").

An incidence sample is T sampling units, each recording which species are
present. It arrives as each species' incidence frequency (the number of
units it was found in) with ``units=T``, or as the 0/1 (or boolean) table
itself, species x units or units x species. The table's orientation is
read from ``units="rows"`` or ``"columns"`` (the axis that holds the units),
from ``units=T`` when exactly one axis has T entries, or from the axes'
names and labels (item labels such as "Poa pratensis" or "sp_12" on one
axis, unit labels such as "site_A" on the other, as read_samples() reads
them); otherwise it is refused with both readings named. One text column of
distinct labels labels the rows. Reading a table is counting: each species'
frequency is the number of its 1s (integers, exact).
"""
from __future__ import annotations

import numbers
from typing import Any, Optional, Tuple

import numpy as np
import pandas as pd

from ._errors import (AmbiguousInputError, InvalidCountsError, InvalidTypeError,
                      InvalidValueError, MissingValueError)
from ._layout import _is_text, label_kind
from ._read import Histogram, as_histogram

# Axis names that say what an axis of a table holds.
UNIT_NAMES = frozenset({"unit", "units", "site", "sites", "sample", "samples", "plot", "plots",
                        "trap", "traps", "quadrat", "quadrats", "transect", "transects"})
SPECIES_NAMES = frozenset({"species", "taxon", "taxa", "item", "items", "otu", "otus"})
ORIENTATIONS = ("rows", "columns")


def _is_table(x: Any) -> bool:
    if isinstance(x, pd.DataFrame):
        return True
    if isinstance(x, np.ndarray):
        return x.ndim == 2
    if isinstance(x, (list, tuple)) and x and all(isinstance(r, (list, tuple, np.ndarray))
                                                    for r in x):
        return True
    return False


def _whole_units(units: Any) -> int:
    if isinstance(units, (bool, np.bool_)) or not isinstance(units, numbers.Real):
        raise InvalidTypeError("units must be the number of sampling units (a whole number) "
                               f"or 'rows'/'columns' for a table, not {units!r}.", "units")
    if units != units or units in (float("inf"), float("-inf")):
        raise MissingValueError(f"units must be a finite number, not {units!r}.", "units")
    if units != int(units):
        raise InvalidValueError(f"units must be a whole number, not {units!r}.", "units")
    return int(units)


def _labels_as_index(x: Any) -> Any:
    """A DataFrame whose one text column labels the rows (species or units,
    as a file holds them) with that column as its index; others as they are.
    The index is left unnamed: the labels may say what the rows are, the
    column's name does not (as the R package reads such a table)."""
    if not isinstance(x, pd.DataFrame):
        return x
    text = [k for k in range(x.shape[1]) if _is_text(x.iloc[:, k])]
    if len(text) != 1:
        return x
    labels = x.iloc[:, text[0]]
    if labels.isna().any() or labels.duplicated().any():
        return x
    out = x.drop(columns=x.columns[text[0]])
    out.index = pd.Index([str(v) for v in labels])
    return out


def _axis_says(frame: Any) -> Optional[str]:
    """'rows' or 'columns' where the axes' names, or the labels of the
    columns and of the rows, say which holds the units: unit labels are
    samples in read_samples()' words, species labels its items."""
    if not isinstance(frame, pd.DataFrame):
        return None
    index = str(frame.index.name).strip().lower() if frame.index.name is not None else ""
    columns = str(frame.columns.name).strip().lower() if frame.columns.name is not None else ""
    says = set()
    if columns in UNIT_NAMES or index in SPECIES_NAMES:
        says.add("columns")
    if index in UNIT_NAMES or columns in SPECIES_NAMES:
        says.add("rows")
    column_labels = label_kind([str(c) for c in frame.columns])
    row_labels = (None if isinstance(frame.index, pd.RangeIndex)
                  else label_kind([str(v) for v in frame.index]))
    says.update(filter(None, ({"sample": "columns", "item": "rows"}.get(column_labels),
                              {"sample": "rows", "item": "columns"}.get(row_labels))))
    return says.pop() if len(says) == 1 else None


def _table_values(x: Any, arg: str) -> np.ndarray:
    values = x.to_numpy() if isinstance(x, pd.DataFrame) else np.asarray(x)
    if values.ndim != 2:
        raise InvalidTypeError(f"{arg} must be a table of species and units.", arg)
    if values.dtype == bool:
        return values.astype(np.int64)
    if values.dtype == object:
        try:
            values = values.astype(np.float64)
        except (TypeError, ValueError):
            raise InvalidTypeError(f"{arg}: an incidence table holds 0/1 or True/False.",
                                   arg) from None
    if not (np.issubdtype(values.dtype, np.integer) or np.issubdtype(values.dtype, np.floating)):
        raise InvalidTypeError(f"{arg}: an incidence table holds 0/1 or True/False.", arg)
    if np.issubdtype(values.dtype, np.floating) and np.isnan(values).any():
        raise MissingValueError(f"{arg}: the incidence table has missing values.", arg)
    if not np.isin(values, (0, 1)).all():
        raise InvalidCountsError(f"{arg}: an incidence table holds 0/1 or True/False only "
                                 "(presence or absence of a species in a unit).", arg)
    return values.astype(np.int64)


def _orientation(x: Any, shape: Tuple[int, int], units: Any, arg: str) -> str:
    rows, cols = shape
    if isinstance(units, str):
        if units not in ORIENTATIONS:
            raise InvalidValueError("units must be 'rows', 'columns' or the number of units, "
                                    f"not {units!r}.", "units")
        return units
    named = _axis_says(x)
    if units is not None:
        T = _whole_units(units)
        fits = [o for o, size in (("rows", rows), ("columns", cols)) if size == T]
        if not fits:
            raise InvalidValueError(f"units={T} matches neither axis of the {rows} x {cols} "
                                    f"table {arg}.", "units")
        if len(fits) == 1:
            return fits[0]
    if named is not None:
        return named
    raise AmbiguousInputError(
        f"{arg} is a {rows} x {cols} table of incidences that reads two ways: species in rows "
        f"and units in columns (T = {cols}), or units in rows and species in columns "
        f"(T = {rows}). Say which with units='columns' or units='rows'.", "units")


def as_incidence(x: Any, units: Any, arg: str = "counts") -> Tuple[Histogram, int]:
    """The incidence-frequency histogram of one sample and its units T."""
    if _is_table(x):
        x = _labels_as_index(x)
        values = _table_values(x, arg)
        axis = _orientation(x, values.shape, units, arg)
        T = values.shape[0] if axis == "rows" else values.shape[1]
        frequencies = values.sum(axis=0 if axis == "rows" else 1)
        return as_histogram(frequencies, "abundances", arg), int(T)
    if isinstance(units, str):
        raise InvalidValueError(f"units={units!r} reads a table; {arg} is one value per species: "
                                "give units=T, the number of sampling units.", "units")
    if units is None:
        raise InvalidValueError(f"{arg} holds each species' incidence frequency: give units=T, "
                                "the number of sampling units.", "units")
    # A Histogram is already the incidence-frequency histogram (k, Q_k).
    return as_histogram(x, "histogram" if isinstance(x, Histogram) else "abundances",
                        arg), _whole_units(units)

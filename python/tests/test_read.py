"""Every input form of one sample, and the refusals: R's readings in
Python's types."""
import collections
import math

import numpy as np
import pandas as pd
import pytest

import lumaris

# Five items seen 3, 1, 1, 2 and 1 times: h1 = 3, h2 = 1, h3 = 1.
OBSERVATIONS = ["oak", "oak", "oak", "ash", "elm", "fir", "fir", "yew"]
COUNTS = {"oak": 3, "ash": 1, "elm": 1, "fir": 2, "yew": 1}

FORMS = {
    "dict": (COUNTS, None),
    "Counter": (collections.Counter(OBSERVATIONS), None),
    "Series with labels": (pd.Series(COUNTS), None),
    "Series with a zero": (pd.Series({**COUNTS, "elder": 0}), None),
    "numpy int array": (np.array([3, 1, 1, 2, 1]), "abundances"),
    "numpy float array": (np.array([3.0, 0.0, 1.0, 1.0, 2.0, 1.0]), "abundances"),
    "list of counts": ([3, 1, 1, 2, 1], "abundances"),
    "tuple of counts": ((3, 1, 1, 2, 1), "abundances"),
    "histogram list": ([3, 1, 1], "histogram"),
    "histogram with a trailing zero": (np.array([3, 1, 1, 0]), "histogram"),
    "histogram dict": ({1: 3, 2: 1, 3: 1}, "histogram"),
    "histogram Series": (pd.Series([3, 1, 1], index=[1, 2, 3]), "histogram"),
    "list of observations": (OBSERVATIONS, None),
    "numpy text observations": (np.array(OBSERVATIONS), None),
    "Series of observations": (pd.Series(OBSERVATIONS), None),
    "categorical observations": (pd.Categorical(OBSERVATIONS), None),
    "numeric codes": ([7, 7, 7, 1, 2, 9, 9, 4], "observations"),
    "tuples as items": ([(k, 0) for k in OBSERVATIONS], None),
    "generator": ((o for o in OBSERVATIONS), "observations"),
    "(item, count) table": (pd.DataFrame({"item": list(COUNTS), "count": list(COUNTS.values())}),
                            None),
    "(species, n) table with text labels": (pd.DataFrame({"species": list(COUNTS),
                                                           "n": list(COUNTS.values())}), None),
    "(j, items) table": (pd.DataFrame({"j": [1, 2, 3], "items": [3, 1, 1]}), None),
    "a histogram": (lumaris.Histogram([1, 2, 3], [3, 1, 1]), None),
}


@pytest.mark.parametrize("form", list(FORMS))
def test_every_form_reads_the_same_histogram(form):
    counts, type = FORMS[form]
    h = lumaris.as_histogram(counts, type)
    assert h.j.tolist() == [1, 2, 3] and h.n.tolist() == [3, 1, 1]
    assert (h.sample_size, h.distinct) == (8, 5)


def test_a_million_observations_are_counted_without_a_python_loop():
    # numpy and pandas count them; the check is the result, the size makes a
    # Python-level loop show in the suite's time only
    rng = np.random.default_rng(1)
    codes = rng.integers(0, 5000, 1_000_000)
    h = lumaris.as_histogram(codes, "observations")
    assert h.sample_size == 1_000_000
    assert h.distinct == len(np.unique(codes))
    text = lumaris.as_histogram(codes.astype(str), "observations")
    assert text.j.tolist() == h.j.tolist() and text.n.tolist() == h.n.tolist()


E = lumaris
ERRORS = [
    # counts, type, error, words the message must hold
    ([3, 1, 2], None, E.AmbiguousInputError, ["type='abundances'", "type='histogram'",
                                              "type="]),
    (np.array([3.0, 1.0]), None, E.AmbiguousInputError, ["per-item counts", "histogram"]),
    (pd.Series([3, 1], index=[1, 2]), None, E.AmbiguousInputError, ["labels"]),
    ({1: 3, 2: 1}, None, E.AmbiguousInputError, ["type='abundances'", "type='histogram'"]),
    (collections.Counter([1, 1, 2]), None, E.AmbiguousInputError, ["numeric item codes"]),
    (["1", "2", "2"], None, E.AmbiguousInputError, ["type='observations'", "to_numeric"]),
    (pd.DataFrame({"a": [1, 2], "b": [3, 4]}), None, E.AmbiguousInputError,
     ["type='histogram'", "type='abundances'"]),
    ([3, -1], "abundances", E.InvalidCountsError, ["counts[1]", "negative"]),
    ({"a": 3, "b": -1}, None, E.InvalidCountsError, ["counts['b']", "negative"]),
    ([3, 1.5], "abundances", E.InvalidCountsError, ["whole"]),
    ([2 ** 60], "abundances", E.InvalidCountsError, ["2**53"]),
    ([2 ** 70], "abundances", E.InvalidCountsError, ["2**53"]),
    (np.array([2 ** 60]), "abundances", E.InvalidCountsError, ["2**53"]),
    ([2 ** 52, 2 ** 52], "histogram", E.InvalidCountsError, ["sample size"]),
    # one observation more than 2**53, which a float sum rounds to 2**53
    ([1, 2 ** 53], "abundances", E.InvalidCountsError, ["9,007,199,254,740,993 observations"]),
    ({"a": 1, "b": 2 ** 53}, None, E.InvalidCountsError, ["9,007,199,254,740,993"]),
    ([3, math.nan], "abundances", E.MissingValueError, ["NaN"]),
    ([3, math.inf], "abundances", E.MissingValueError, ["finite"]),
    (pd.Series([3, None], index=["a", "b"]), None, E.MissingValueError, ["NaN"]),
    (["a", None, "b"], "observations", E.MissingValueError, ["counts[1]"]),
    ([0, 0], "abundances", E.EmptyInputError, ["every count is zero"]),
    ([], "abundances", E.EmptyInputError, ["empty"]),
    ([], "observations", E.EmptyInputError, ["empty"]),
    ("oak ash", None, E.InvalidTypeError, ["str"]),
    (5, None, E.InvalidTypeError, ["int"]),
    (np.zeros((2, 2)), "abundances", E.InvalidTypeError, ["fit_batch"]),
    ([True, False], "abundances", E.InvalidTypeError, ["True/False"]),
    (["a", "b"], "abundances", E.InvalidTypeError, ["type='observations'"]),
    ([[1], [2]], "observations", E.InvalidTypeError, ["hashable"]),
    ({"a": 1}, "observations", E.InvalidTypeError, ["type='abundances'"]),
    ({"a": "x"}, None, E.InvalidTypeError, ["numbers"]),
    ([1, 2], "counts", E.InvalidValueError, ["type"]),
    (pd.DataFrame({"j": [2, 1], "items": [1, 1]}), None, E.OrderError, ["increasing"]),
    (pd.DataFrame({"j": [1, 1], "items": [1, 1]}), None, E.OrderError, ["more than once"]),
    (pd.DataFrame({"j": [0, 1], "items": [1, 1]}), None, E.InvalidCountsError, ["at least 1"]),
    (pd.DataFrame({"item": ["a", "a"], "count": [1, 2]}), None, E.DuplicateItemError, ["'a'"]),
    (pd.Series([1, 2], index=["a", "a"]), None, E.DuplicateItemError, ["'a' twice"]),
    (pd.DataFrame({"a": [1], "b": [1], "c": [1]}), None, E.InvalidTypeError, ["3 columns"]),
    (lumaris.Histogram([1], [2]), "abundances", E.InvalidTypeError, ["already"]),
]


def test_sample_sizes_are_checked_in_integers():
    assert lumaris.as_histogram([2 ** 52, 2 ** 52], "abundances").sample_size == 2.0 ** 53
    with pytest.raises(lumaris.InvalidCountsError, match="2\\*\\*53"):
        lumaris.fit([1, 2 ** 53], type="abundances")


@pytest.mark.parametrize("counts,type,error,words", ERRORS,
                         ids=[f"{e[2].__name__}-{k}" for k, e in enumerate(ERRORS)])
def test_bad_input_is_refused_with_its_class(counts, type, error, words):
    with pytest.raises(error) as info:
        lumaris.fit(counts, type=type)
    assert isinstance(info.value, lumaris.LumarisError)
    assert isinstance(info.value, ValueError)
    for w in words:
        assert w in str(info.value)


ARGUMENT_ERRORS = [
    ({"diagonal": 1.5}, E.InvalidValueError, "diagonal"),
    ({"diagonal": "1"}, E.InvalidTypeError, "diagonal"),
    ({"bootstrap": -1}, E.InvalidValueError, "bootstrap"),
    ({"bootstrap": True}, E.InvalidTypeError, "bootstrap"),
    ({"level": 1.0}, E.InvalidValueError, "level"),
    ({"level": math.nan}, E.MissingValueError, "level"),
    ({"max_degree": 2}, E.InvalidValueError, "max_degree"),
    ({"seed": "x"}, E.InvalidTypeError, "seed"),
    ({"seed": 2 ** 64}, E.InvalidValueError, "seed"),
    ({"method": "other"}, E.InvalidValueError, "method"),
    ({"fallback": 1}, E.InvalidTypeError, "fallback"),
    ({"bootstrap": 10 ** 8}, E.MemoryLimitError, "bootstrap"),
]


@pytest.mark.parametrize("kwargs,error,arg", ARGUMENT_ERRORS,
                         ids=[f"{list(a[0])[0]}-{a[1].__name__}" for a in ARGUMENT_ERRORS])
def test_bad_arguments_are_refused_naming_them(kwargs, error, arg):
    with pytest.raises(error) as info:
        lumaris.fit(COUNTS, **kwargs)
    assert info.value.arg == arg and arg in str(info.value)

"""The shared table of layouts (tests/fixtures/layout_cases): each input is
read by read_samples() and fit_batch() to the samples and histograms that R
and the command line read, or refused with the exception of R's class."""
import csv
import pathlib
import shlex
import warnings

import pandas as pd
import pytest

import lumaris
from lumaris._errors import R_CONDITION_CLASSES

CASES = pathlib.Path(__file__).resolve().parents[2] / "tests" / "fixtures" / "layout_cases"


def load_cases():
    with open(CASES / "cases.tsv", newline="") as f:
        return list(csv.DictReader(f, delimiter="\t"))


def arguments(options):
    """The command-line options of a case as keyword arguments."""
    words = shlex.split(options)
    out = {}
    while words:
        option = words.pop(0)
        if option == "--no-item":
            out["item"] = False
        else:
            out[option[2:].replace("-", "_")] = words.pop(0)
    return out


def advice(option):
    """'--samples rows' as Python's readers say it: samples='rows'."""
    if option == "--no-item":
        return "item=False"
    name, value = option[2:].split(" ", 1)
    return f"{name.replace('-', '_')}={value!r}"


def histograms(text):
    out = []
    for sample in text.split("|"):
        pairs = [p.split(":") for p in sample.split()]
        out.append(([float(j) for j, _ in pairs], [float(n) for _, n in pairs]))
    return out


@pytest.mark.parametrize("case", load_cases(), ids=lambda c: c["case"])
def test_each_layout_reads_as_in_r_or_is_refused_alike(case):
    table = pd.read_csv(CASES / case["input"], sep="\t")
    kwargs = arguments(case["options"])
    samples = kwargs.pop("samples", None)
    readers = {
        "read_samples": lambda: lumaris.read_samples(table, samples, **kwargs),
        "fit_batch": lambda: lumaris.fit_batch(table, samples, multiples=[2], bootstrap=0,
                                               **kwargs),
    }
    if case["expect"] != "read":
        error = R_CONDITION_CLASSES[case["expect"]]
        for name, read in readers.items():
            with pytest.raises(error) as info:
                read()
            message = str(info.value)
            if case["arg"].startswith("column:"):
                assert info.value.arg == f"table[{case['arg'][7:]!r}]", name
            else:
                assert info.value.arg == case["arg"], (name, message)
            for option in filter(None, case["advice"].split("|")):
                assert advice(option) in message, (name, message)
        return
    got = readers["read_samples"]()
    assert list(got) == case["samples"].split("|")
    for h, (j, n) in zip(got.values(), histograms(case["histograms"])):
        assert h.j.tolist() == j and h.n.tolist() == n
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")  # samples too small for an estimate
        _, status = readers["fit_batch"]()
    assert status["sample"].tolist() == case["samples"].split("|")
    # Incidence samples are of T units, others of their draws.
    assert status["sample_size"].tolist() == [
        float(h.sample_size if h.units is None else h.units) for h in got.values()]


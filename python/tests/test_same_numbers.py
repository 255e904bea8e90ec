"""Python gives the R package's numbers: the estimator fixture table shared
with the R and C++ tests bit for bit, the same rows from every input form of
a BCI plot, R's default seed, R's rarefaction and coverage, R's batch seeds."""
import collections
import os

import numpy as np
import pytest

import lumaris
from lumaris._batch import batch_seeds
from lumaris._rarefaction import coverage_at, rarefy_distinct

from conftest import DATA, FIXTURES, bits, from_bits, numbers, read_tsv

ROWS = read_tsv(FIXTURES)
CASES = list(dict.fromkeys(r["case"] for r in ROWS))


def check_rows(fit, rows):
    """The fit's predictions against fixture rows: estimate, lower, upper and
    (above the sample) coverage, as 64-bit patterns."""
    failures = []
    for level in sorted({r["level"] for r in rows}):
        at = [r for r in rows if r["level"] == level]
        p = fit.predict(multiples=[float(r["multiple"]) for r in at], interval="confidence",
                        level=float(level))
        for k, r in enumerate(at):
            columns = ["estimate", "lower", "upper"] + (["coverage"] if float(r["multiple"]) > 1
                                                         else [])
            for col in columns:
                if bits(p[col][k]) != r[col]:
                    failures.append(f"{r['case']} m={r['multiple']} level={level} {col}: "
                                    f"{p[col][k]!r} != {from_bits(r[col])!r}")
    assert not failures, "\n".join(failures)


@pytest.mark.parametrize("case", CASES)
def test_the_fixture_table_bit_for_bit(case):
    rows = [r for r in ROWS if r["case"] == case]
    r = rows[0]
    h = lumaris.Histogram(numbers(r["j"]), numbers(r["n"]))
    fit = lumaris.fit(h, diagonal=int(r["diagonal"]), max_degree=int(r["max_degree"]),
                      bootstrap=int(r["bootstrap"]), seed=int(r["seed"]))
    check_rows(fit, rows)


def plot_19_forms(bci):
    counts = bci["plot_19"]
    seen = counts[counts > 0]
    observations = list(np.repeat(seen.index.to_numpy(), seen.to_numpy()))
    return {
        "dict": (dict(seen), None),
        "Series": (counts, None),
        "numpy array": (counts.to_numpy(), "abundances"),
        "list of counts": (counts.tolist(), "abundances"),
        "list of observations": (observations, None),
        "Counter": (collections.Counter(observations), None),
        "numpy array of observations": (np.array(observations), "observations"),
        "generator of observations": ((o for o in observations), "observations"),
    }


@pytest.mark.parametrize("form", ["dict", "Series", "numpy array", "list of counts",
                                  "list of observations", "Counter",
                                  "numpy array of observations", "generator of observations"])
def test_a_bci_plot_gives_the_tables_numbers_in_every_form(bci, form):
    counts, type = plot_19_forms(bci)[form]
    rows = [r for r in ROWS if r["case"] == "bci_plot_19"]
    check_rows(lumaris.fit(counts, type=type, seed=int(rows[0]["seed"])), rows)


def test_the_pooled_bci_gives_the_tables_numbers(bci):
    rows = [r for r in ROWS if r["case"] == "bci_pooled"]
    check_rows(lumaris.fit(bci["pooled"], seed=int(rows[0]["seed"])), rows)


REFERENCE = read_tsv(os.path.join(DATA, "reference.tsv"))


def test_the_default_seed_is_rs(histograms):
    for r in (r for r in REFERENCE if r["quantity"] == "data_seed"):
        assert lumaris.data_seed(histograms[r["case"]]) == from_bits(r["value"]), r["case"]


def test_a_fit_without_seed_draws_the_band_of_the_data_seed(bci):
    counts = dict(bci["plot_19"][bci["plot_19"] > 0])
    default = lumaris.fit(counts)
    seed = lumaris.data_seed(lumaris.as_histogram(counts))
    assert default.bootstrap["seed"] == seed
    explicit = lumaris.fit(counts, seed=seed)
    a = default.predict(multiples=[2, 10], interval="confidence")
    b = explicit.predict(multiples=[2, 10], interval="confidence")
    assert [bits(v) for v in a.to_numpy().ravel()] == [bits(v) for v in b.to_numpy().ravel()]


@pytest.mark.parametrize("quantity", ["rarefaction", "coverage"])
def test_below_the_sample_rs_values_to_1e12(histograms, quantity):
    f = rarefy_distinct if quantity == "rarefaction" else coverage_at
    rows = [r for r in REFERENCE if r["quantity"] == quantity]
    assert rows
    for r in rows:
        want = from_bits(r["value"])
        got = f(histograms[r["case"]], [from_bits(r["x"])])[0]
        assert got == pytest.approx(want, rel=1e-12, abs=1e-300), (r["case"], from_bits(r["x"]))


def test_batch_seeds_are_rs_mersenne_twister_draws():
    for r in read_tsv(os.path.join(DATA, "batch_seeds.tsv")):
        draws = [int(v) for v in r["draws"].split(",")]
        assert batch_seeds(len(draws), int(r["seed"])) == draws, r["seed"]

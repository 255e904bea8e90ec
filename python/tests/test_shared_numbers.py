"""Python reads the library's numbers: the estimator fixture table shared
with the R and C++ tests, bit for bit, from every input form of a BCI plot;
a fit without a seed draws the band of its data's key."""
import collections

import numpy as np
import pytest

import lumaris

from conftest import ESTIMATE_TABLE, SPAWN_TABLE, bits, from_bits, numbers, read_tsv

ROWS = read_tsv(ESTIMATE_TABLE)
CASES = list(dict.fromkeys(r["case"] for r in ROWS))
COLUMNS = ("estimate", "lower", "upper", "coverage")


def check_rows(fit, rows):
    """The fit's predictions against fixture rows, as 64-bit patterns: one
    predict() call per scale (multiples or sizes), interval and level."""
    failures = []
    groups = collections.defaultdict(list)
    for r in rows:
        groups[(r["scale"], r["interval"], r["level"])].append(r)
    for (scale, interval, level), at in groups.items():
        p = fit.predict(**{scale: [float(r["at"]) for r in at]}, interval=interval,
                        level=float(level))
        for k, r in enumerate(at):
            for col in COLUMNS:
                if bits(p[col][k]) != r[col]:
                    failures.append(f"{r['case']} {scale}={r['at']} {interval} level={level} "
                                    f"{col}: {p[col][k]!r} != {from_bits(r[col])!r}")
    assert not failures, "\n".join(failures)


def fit_of(counts, row, type=None):
    return lumaris.fit(counts, type=type, diagonal=int(row["diagonal"]),
                       max_degree=int(row["max_degree"]), bootstrap=int(row["bootstrap"]),
                       seed=int(row["seed"]))


@pytest.mark.parametrize("case", CASES)
def test_the_fixture_table_bit_for_bit(case):
    rows = [r for r in ROWS if r["case"] == case]
    r = rows[0]
    check_rows(fit_of(lumaris.Histogram(numbers(r["j"]), numbers(r["n"])), r), rows)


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
    check_rows(fit_of(counts, rows[0], type), rows)


def test_the_pooled_bci_gives_the_tables_numbers(bci):
    rows = [r for r in ROWS if r["case"] == "bci_pooled"]
    check_rows(fit_of(bci["pooled"], rows[0], "abundances"), rows)


def test_a_fit_without_seed_draws_the_band_of_the_data_seed(bci):
    counts = dict(bci["plot_19"][bci["plot_19"] > 0])
    default = lumaris.fit(counts)
    seed = lumaris.data_seed(lumaris.as_histogram(counts))
    assert default.bootstrap["seed"] == seed and default.description["seed_from_data"]
    explicit = lumaris.fit(counts, seed=seed)
    assert not explicit.description["seed_from_data"]
    for interval in ("confidence", "prediction"):
        a = default.predict(multiples=[0.5, 2, 10], interval=interval)
        b = explicit.predict(multiples=[0.5, 2, 10], interval=interval)
        assert [bits(v) for v in a.to_numpy().ravel()] == [bits(v) for v in b.to_numpy().ravel()]


def test_spawned_batch_keys_are_the_tables():
    for r in read_tsv(SPAWN_TABLE):
        assert lumaris.spawn_seed(int(r["batch_seed"]), int(r["position"])) == int(r["seed"])

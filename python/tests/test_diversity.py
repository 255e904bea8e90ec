"""Incidence data and diversity of order 0, 1 and 2 through the binding:
the library's fixture table bit for bit, order 0 unchanged, the input
forms of an incidence sample and their refusals, the asymptotes, and
compare() at common sizes and coverages."""
import collections
import pickle
import warnings

import numpy as np
import pandas as pd
import pytest

import lumaris

from conftest import DIVERSITY_TABLE, bits, from_bits, numbers, read_tsv

ROWS = read_tsv(DIVERSITY_TABLE)
CASES = list(dict.fromkeys(r["case"] for r in ROWS))
COLUMNS = ("estimate", "lower", "upper", "coverage")

# 6 species (rows) in 6 units (columns): frequencies 1, 1, 2, 4, 6, 2.
TABLE = np.array([[1, 0, 0, 0, 0, 0], [0, 0, 1, 0, 0, 0], [1, 1, 0, 0, 0, 0],
                  [0, 1, 1, 1, 0, 1], [1, 1, 1, 1, 1, 1], [0, 0, 0, 1, 1, 0]])
FREQUENCIES = [1, 1, 2, 4, 6, 2]


def fit_row(r):
    h = lumaris.Histogram(numbers(r["j"]), numbers(r["n"]))
    if r["data"] == "incidence":
        return lumaris.fit(h, type="incidence", units=int(float(r["units"])),
                           bootstrap=int(r["bootstrap"]))
    return lumaris.fit(h, bootstrap=int(r["bootstrap"]))


@pytest.mark.parametrize("case", CASES)
def test_the_diversity_table_bit_for_bit(case):
    rows = [r for r in ROWS if r["case"] == case]
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", lumaris.LumarisWarning)
        f = fit_row(rows[0])
        groups = collections.defaultdict(list)
        for r in rows:
            groups[(r["order"], r["scale"], r["interval"], r["level"])].append(r)
        failures = []
        for (order, scale, interval, level), at in groups.items():
            if scale == "asymptote":
                a = f.asymptote(order=int(order), level=float(level))
                got = [(a["estimate"][0], a["lower"][0], a["upper"][0], float("nan"))]
            else:
                p = f.predict(**{scale: [float(r["at"]) for r in at]}, interval=interval,
                              level=float(level), order=int(order))
                got = list(zip(*(p[c] for c in COLUMNS)))
            for r, values in zip(at, got):
                for col, v in zip(COLUMNS, values):
                    if bits(v) != r[col]:
                        failures.append(f"{case} order {order} {scale}={r['at']} {interval} "
                                        f"{level} {col}: {v!r} != {from_bits(r[col])!r}")
    assert not failures, "\n".join(failures)


@pytest.mark.parametrize("kind", ["abundance", "incidence"])
def test_order_zero_rows_are_todays_predictions(kind):
    counts = [9, 4, 3, 3, 2, 1, 1, 1, 1, 6, 6, 15]
    f = (lumaris.fit(counts, type="abundances", bootstrap=20) if kind == "abundance" else
         lumaris.fit(counts, type="incidence", units=15, bootstrap=20))
    for interval in ("none", "confidence", "prediction"):
        today = f.predict(multiples=[0.3, 1, 2, 10], interval=interval)
        p = f.predict(multiples=[0.3, 1, 2, 10], interval=interval, order=[0, 1, 2])
        zero = p[p["order"] == 0].drop(columns="order").reset_index(drop=True)
        assert list(zero.columns) == list(today.columns)
        for col in today.columns:
            assert [bits(v) for v in zero[col]] == [bits(v) for v in today[col]], col


def incidence_forms():
    frame = pd.DataFrame(TABLE.astype(bool), index=[f"sp{i}" for i in range(6)])
    frame.index.name = "species"
    wide = pd.DataFrame(TABLE.T)
    wide.columns.name = "taxon"
    return {
        "frequencies": (FREQUENCIES, {"units": 6}),
        "frequencies as a Series": (pd.Series(FREQUENCIES, index=list("abcdef")), {"units": 6}),
        "species x units, units='columns'": (TABLE, {"units": "columns"}),
        "units x species, units='rows'": (TABLE.T.tolist(), {"units": "rows"}),
        "boolean frame named by its species axis": (frame, {}),
        "units in rows named by the columns' name": (wide, {}),
        "units=T deciding by the shape": (TABLE[:5], {"units": 6}),
        "a column of species labels": (
            pd.DataFrame(TABLE, columns=[f"u{k}" for k in range(6)]).assign(
                species=[f"sp_{k}" for k in range(6)]), {}),
        "unit labels as column names": (
            pd.DataFrame(TABLE, columns=[f"site_{k}" for k in range(6)]), {}),
    }


SITES = [f"site_{k}" for k in range(6)]


def test_a_long_table_of_incidence_fits_as_its_wide_table_bit_for_bit():
    # The occurrences of TABLE (species x units), shuffled, one listed twice,
    # and a seventh unit where nothing was found (a row of count 0).
    species, units = np.nonzero(TABLE)
    long = pd.DataFrame({"unit": [f"u{u}" for u in units], "species": [f"sp{s}" for s in species],
                         "count": 1}).sample(frac=1, random_state=1)
    long = pd.concat([long, long.iloc[[2]],
                      pd.DataFrame({"unit": ["u9"], "species": ["sp0"], "count": [0]})])
    wide = np.column_stack([TABLE, np.zeros(6, dtype=TABLE.dtype)])
    want = lumaris.fit(wide, type="incidence", units="columns", bootstrap=20).predict(
        multiples=[0.5, 2, 10], interval="confidence")
    predictions, status = lumaris.fit_batch(long, type="incidence", unit_column="unit",
                                            multiples=[0.5, 2, 10], bootstrap=20)
    assert status["sample_size"].tolist() == [7.0]
    for a, b in (("estimate", "estimate"), ("lower", "lower"), ("upper", "upper")):
        assert [bits(v) for v in predictions[a]] == [bits(v) for v in want[b]], a
    h = lumaris.read_samples(long, type="incidence", unit_column="unit")["sample_1"]
    assert h.units == 7 and h.sample_size == TABLE.sum()


def batch_incidence_forms():
    labelled = pd.DataFrame(TABLE, columns=[f"u{k}" for k in range(6)])
    labelled.insert(0, "species", [f"taxon {k}" for k in range(6)])
    return {
        "a species x units array": (TABLE, {"units": "columns"}),
        "a units x species DataFrame": (pd.DataFrame(TABLE.T), {"units": "rows"}),
        "a column of species labels": (labelled, {"units": "columns"}),
        "units=T deciding by the shape": (TABLE[:, :5], {"units": 5}),
    }


@pytest.mark.parametrize("form", list(batch_incidence_forms()))
def test_a_wide_table_in_a_batch_is_fits_one_sample_bit_for_bit(form):
    x, kw = batch_incidence_forms()[form]
    f = lumaris.fit(x, type="incidence", bootstrap=20, **kw)
    want = f.predict(multiples=[0.5, 1, 2, 10], interval="confidence")
    predictions, status = lumaris.fit_batch(x, type="incidence", multiples=[0.5, 1, 2, 10],
                                            bootstrap=20, **kw)
    assert status["sample"].tolist() == ["sample_1"]
    assert status["sample_size"].tolist() == [float(f.units)]
    for col, own in (("target_size", "sample_size"), ("estimate", "estimate"),
                     ("lower", "lower"), ("upper", "upper")):
        assert [bits(v) for v in predictions[col]] == [bits(v) for v in want[own]], col
    h = lumaris.read_samples(x, type="incidence", **kw)["sample_1"]
    assert h.units == f.units
    assert h.j.tolist() == f.histogram.j.tolist() and h.n.tolist() == f.histogram.n.tolist()


def test_a_dict_in_a_batch_is_one_incidence_sample_per_value():
    samples = {"table": TABLE[:5], "frequencies": FREQUENCIES[:5]}
    predictions, status = lumaris.fit_batch(samples, type="incidence", units=6,
                                            multiples=[2], bootstrap=0)
    assert status["sample"].tolist() == ["table", "frequencies"]
    assert status["sample_size"].tolist() == [6.0, 6.0]
    # Five species of TABLE in its six units, as a table and as frequencies.
    alone = lumaris.fit(FREQUENCIES[:5], type="incidence", units=6, bootstrap=0)
    assert [bits(v) for v in predictions["estimate"]] == [
        bits(alone.predict(multiples=[2])["estimate"][0])] * 2
    h = lumaris.read_samples(samples, type="incidence", units=6)
    assert [v.units for v in h.values()] == [6, 6]
    # Both axes of TABLE have 6 entries: the batch records the sample's
    # refusal and fits the others.
    with pytest.warns(lumaris.NoEstimateWarning):
        _, status = lumaris.fit_batch({"square": TABLE, "frequencies": FREQUENCIES},
                                      type="incidence", units=6, multiples=[2], bootstrap=0)
    assert status["status"][0] == "error" and "units='rows'" in status["message"][0]
    assert status["status"][1] != "error"
    # Frequencies without their T are refused when read.
    with pytest.raises(lumaris.InvalidValueError) as e:
        lumaris.read_samples({"a": FREQUENCIES}, type="incidence")
    assert e.value.arg == "units"


@pytest.mark.parametrize("table, kw, error", [
    (TABLE, {"units": 6}, lumaris.AmbiguousInputError),   # both axes have 6
    (TABLE, {"type": "abundances", "units": "rows"}, lumaris.InvalidValueError),
    (TABLE, {"type": None, "units": "columns"}, lumaris.InvalidValueError),
    ({"a": FREQUENCIES}, {"type": "histogram", "units": 6}, lumaris.InvalidValueError),
])
def test_units_refused_in_a_batch(table, kw, error):
    kw = {"type": "incidence", **kw}
    for read in (lambda: lumaris.read_samples(table, **kw),
                 lambda: lumaris.fit_batch(table, multiples=[2], bootstrap=0, **kw)):
        with pytest.raises(error) as e:
            read()
        assert e.value.arg == "units"
        if kw["type"] != "incidence":
            assert "type='incidence'" in str(e.value)


@pytest.mark.parametrize("form", list(incidence_forms()))
def test_every_incidence_form_is_the_same_sample(form):
    x, kw = incidence_forms()[form]
    f = lumaris.fit(x, type="incidence", bootstrap=0, **kw)
    seen = FREQUENCIES if form != "units=T deciding by the shape" else FREQUENCIES[:5]
    j, n = np.unique(seen, return_counts=True)
    assert f.units == 6 and f.data == "incidence"
    assert list(f.histogram.j) == list(j) and list(f.histogram.n) == list(n)
    assert f.incidences == sum(seen)


@pytest.mark.parametrize("x, kw, error, arg", [
    (TABLE, {}, lumaris.AmbiguousInputError, "units"),        # square, unnamed
    # unit labels on both axes
    (pd.DataFrame(TABLE, index=SITES, columns=SITES), {}, lumaris.AmbiguousInputError, "units"),
    (TABLE[:4], {}, lumaris.AmbiguousInputError, "units"),    # oblong, unnamed
    (TABLE, {"units": 6}, lumaris.AmbiguousInputError, "units"),  # both axes have 6
    (TABLE[:4], {"units": 5}, lumaris.InvalidValueError, "units"),
    (TABLE * 2, {"units": "columns"}, lumaris.InvalidCountsError, "counts"),
    (TABLE, {"units": "sideways"}, lumaris.InvalidValueError, "units"),
    (FREQUENCIES, {}, lumaris.InvalidValueError, "units"),
    (FREQUENCIES, {"units": "rows"}, lumaris.InvalidValueError, "units"),
    (FREQUENCIES, {"units": 5}, lumaris.InvalidValueError, "units"),  # a species in 6 of 5
    (FREQUENCIES, {"units": 6.5}, lumaris.InvalidValueError, "units"),
])
def test_incidence_input_refused_naming_the_argument(x, kw, error, arg):
    with pytest.raises(error) as e:
        lumaris.fit(x, type="incidence", bootstrap=0, **kw)
    assert e.value.arg == arg
    if error is lumaris.AmbiguousInputError:
        assert "units='columns'" in str(e.value) and "units='rows'" in str(e.value)


def test_units_without_incidence_data_are_refused():
    with pytest.raises(lumaris.InvalidValueError) as e:
        lumaris.fit(FREQUENCIES, type="abundances", units=6)
    assert e.value.arg == "units"


def test_orders_at_the_sample_asymptotes_and_a_saved_fit():
    f = lumaris.fit(FREQUENCIES, type="incidence", units=6, bootstrap=20)
    p = f.predict(multiples=1, order=[0, 1, 2], interval="confidence")
    w = np.array(FREQUENCIES) / sum(FREQUENCIES)
    own = [6, np.exp(-(w * np.log(w)).sum()), 1 / (w ** 2).sum()]
    assert np.allclose(p["estimate"], own, rtol=1e-13)
    assert (p["sample_size"] == 6).all()
    a = f.asymptote()
    assert list(a.columns) == ["order", "estimator", "estimate", "lower", "upper"]
    assert list(a["estimator"]) == ["Chao2", "Chao-Wang-Jost", "unbiased Simpson"]
    assert a["estimate"][0] == f.chao1()["estimate"]
    assert ((a["lower"] <= a["estimate"]) & (a["estimate"] <= a["upper"])).all()
    back = pickle.loads(pickle.dumps(f))
    assert back.units == 6
    q = back.predict(multiples=[0.5, 3], order=[1, 2], interval="confidence")
    r = f.predict(multiples=[0.5, 3], order=[1, 2], interval="confidence")
    assert [bits(v) for v in q["upper"]] == [bits(v) for v in r["upper"]]
    # Orders 1 and 2's prediction interval is the sample's own value at it.
    at = f.predict(multiples=1, order=[1, 2], interval="prediction")
    assert [bits(v) for v in at["lower"]] == [bits(v) for v in at["estimate"]]
    assert [bits(v) for v in at["upper"]] == [bits(v) for v in at["estimate"]]
    with pytest.raises(lumaris.InvalidValueError) as e:
        f.predict(order=3)
    assert e.value.arg == "order"
    with pytest.warns(lumaris.NoEstimateWarning):
        s = lumaris.fit([1, 1, 1], type="incidence", units=4, bootstrap=0).asymptote(order=2)
    assert np.isnan(s["estimate"][0])


def test_compare_at_coverage_reads_each_sample_at_its_own_size():
    fits = {"plots": lumaris.fit(FREQUENCIES + [1, 1, 3], type="incidence", units=6,
                                 bootstrap=20),
            "counts": lumaris.fit({"a": 10, "b": 3, "c": 1, "d": 1, "e": 2, "f": 5},
                                  bootstrap=20)}
    c = lumaris.compare(fits, by="coverage", order=[0, 2], at=[0.4, 0.8])
    t = c.table
    assert set(t["sample"]) == set(fits) and len(t) == 2 * 2 * 2
    for name, f in fits.items():
        for cov in (0.4, 0.8):
            size = f.size_at_coverage(cov)
            rows = t[(t["sample"] == name) & (t["target_coverage"] == cov)]
            p = f.predict(sizes=[size], order=[0, 2], interval="confidence")
            assert [bits(v) for v in rows["estimate"]] == [bits(v) for v in p["estimate"]]
            assert [bits(v) for v in rows["upper"]] == [bits(v) for v in p["upper"]]
            assert (rows["coverage"] >= cov).all()
    # Sizes of draws and of units are not one scale.
    with pytest.raises(lumaris.InvalidValueError) as e:
        lumaris.compare(fits, by="size")
    assert e.value.arg == "by"


def test_compare_warns_of_a_coverage_a_sample_cannot_reach():
    with pytest.warns(lumaris.NoEstimateWarning):
        never = lumaris.fit([1, 1, 1, 1], type="abundances", bootstrap=10)  # coverage 0
    fits = [lumaris.fit({"a": 10, "b": 3, "c": 1, "d": 2}, bootstrap=10), never]
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", lumaris.NoEstimateWarning)
        warnings.simplefilter("error", lumaris.UnreachableCoverageWarning)
        with pytest.raises(lumaris.UnreachableCoverageWarning):
            lumaris.compare(fits, by="coverage", at=0.5)
    with pytest.warns(lumaris.UnreachableCoverageWarning, match="sample 2"):
        c = lumaris.compare(fits, by="coverage", at=0.5, order=[0, 1])
    t = c.table
    assert t[t["sample"] == "sample 2"]["estimate"].isna().all()
    assert t[t["sample"] == "sample 1"]["estimate"].notna().all()


def test_compare_at_a_common_size_and_its_plot():
    fits = [lumaris.fit([5, 3, 1, 1, 2, 8], type="abundances", bootstrap=10),
            lumaris.fit([1, 1, 2, 4, 1, 1, 1], type="abundances", bootstrap=10)]
    c = lumaris.compare(fits, order=1)
    t = c.table
    assert (t["size"] == min(f.sample_size for f in fits)).all()
    p = fits[0].predict(sizes=[t["size"][0]], order=1, interval="confidence")
    assert bits(t["estimate"][0]) == bits(p["estimate"][0])
    matplotlib = pytest.importorskip("matplotlib")
    matplotlib.use("Agg")
    ax = c.plot()
    assert ax.get_xscale() == "log"
    styles = [line.get_linestyle() for line in ax.get_lines()]
    assert "-" in styles and "--" in styles

"""fit_batch(): wide tables both ways round, long tables with counts and of
observations, dicts of samples; each sample's answer is its single fit's;
failures, ambiguities and orientation as in R."""
import warnings

import numpy as np
import pandas as pd
import pytest

import lumaris

from conftest import bits

SAMPLES = {"north": {"oak": 12, "ash": 3, "elm": 1, "yew": 1, "fir": 2, "box": 1},
           "south": {"oak": 4, "ash": 1, "elm": 0, "yew": 2, "fir": 1, "box": 1}}
ITEMS = list(SAMPLES["north"])


def wide():
    return pd.DataFrame({"species": ITEMS,
                         **{s: [SAMPLES[s][i] for i in ITEMS] for s in SAMPLES}})


def long():
    rows = [(s, i, c) for s in SAMPLES for i, c in SAMPLES[s].items()]
    return pd.DataFrame(rows, columns=["sample", "item", "count"])


def observations():
    rows = [(s, i) for s in SAMPLES for i, c in SAMPLES[s].items() for _ in range(c)]
    return pd.DataFrame(rows, columns=["sample", "item"])


def rows():
    return pd.DataFrame([[SAMPLES[s][i] for i in ITEMS] for s in SAMPLES],
                        index=list(SAMPLES), columns=ITEMS)


LAYOUTS = {
    "wide": (wide, {}),
    "wide, rows": (rows, {"samples": "rows"}),
    "long": (long, {}),
    "long observations": (observations, {}),
    "dict": (lambda: SAMPLES, {}),
}


@pytest.mark.parametrize("layout", list(LAYOUTS))
def test_each_sample_gets_its_single_fits_answer(layout):
    make, kwargs = LAYOUTS[layout]
    predictions, status = lumaris.fit_batch(make(), multiples=[2, 10], **kwargs)
    assert status["sample"].tolist() == ["north", "south"]
    assert list(status.columns) == ["sample", "status", "sample_size", "observed_distinct",
                                    "diagonal", "max_degree", "degree", "method",
                                    "resampled_share", "seed", "message", "warning"]
    assert list(predictions.columns) == ["sample", "sample_size", "observed_distinct",
                                         "multiple", "target_size", "estimate", "model_share",
                                         "lower", "upper"]
    for name, counts in SAMPLES.items():
        alone = lumaris.fit(counts).predict(multiples=[2, 10], interval="confidence")
        mine = predictions[predictions["sample"] == name]
        for col in ("estimate", "lower", "upper"):
            assert [bits(v) for v in mine[col]] == [bits(v) for v in alone[col]], (name, col)
        row = status[status["sample"] == name].iloc[0]
        assert row["seed"] == lumaris.data_seed(lumaris.as_histogram(counts))


@pytest.mark.parametrize("seed", [42, -7, 2 ** 64 - 1])
def test_a_batch_seed_gives_each_sample_its_spawned_key(seed):
    predictions, status = lumaris.fit_batch(long(), multiples=[2], seed=seed)
    keys = [lumaris.spawn_seed(seed, k) for k in range(2)]
    assert status["seed"].tolist() == keys and keys[0] != keys[1]
    alone = lumaris.fit(SAMPLES["south"], seed=keys[1]).predict(multiples=[2],
                                                                interval="confidence")
    assert bits(predictions["upper"].iloc[1]) == bits(alone["upper"].iloc[0])


def test_a_sample_that_cannot_be_fitted_is_recorded_and_the_others_go_on():
    table = wide().assign(empty=0)
    with pytest.warns(lumaris.NoEstimateWarning, match="empty"):
        predictions, status = lumaris.fit_batch(table, multiples=[2], bootstrap=0)
    bad = status[status["sample"] == "empty"].iloc[0]
    assert bad["status"] == "error" and "every count is zero" in bad["message"]
    assert np.isnan(predictions[predictions["sample"] == "empty"]["estimate"]).all()
    assert (status["status"] != "error").sum() == 2
    assert "lower" not in predictions


def test_targets_below_a_sample_are_its_rarefaction():
    by_size, _ = lumaris.fit_batch(SAMPLES, sizes=[15, 40], bootstrap=0)
    by_multiple, _ = lumaris.fit_batch(SAMPLES, multiples=[0.5, 2], bootstrap=0)
    for name, counts in SAMPLES.items():
        alone = lumaris.fit(counts, bootstrap=0)
        row = by_size[by_size["sample"] == name]
        assert row["estimate"].tolist() == alone.predict(sizes=[15, 40])["estimate"].tolist()
        row = by_multiple[by_multiple["sample"] == name]
        assert row["estimate"].tolist() == alone.predict(multiples=[0.5, 2])["estimate"].tolist()


AMBIGUOUS = [
    (pd.DataFrame({"x": [1, 2, 3], "a": [3, 1, 2]}), "look like codes", "item='x'"),
    (pd.DataFrame({"v": ["1", "2", "3"], "a": [3, 1, 2]}), "numbers stored as text", "item='v'"),
    (pd.DataFrame({"item": ["x", "y"], "name": ["p", "q"], "a": [3, 1]}), "several columns",
     "item='item' or item='name'"),
    (pd.DataFrame(np.ones((3, 12)), columns=[f"s{k}" for k in range(12)]), "which way it runs",
     "samples='rows'"),
]


@pytest.mark.parametrize("table,words,advice", AMBIGUOUS,
                         ids=["codes", "text codes", "two labels", "orientation"])
def test_ambiguous_tables_are_refused_naming_the_argument(table, words, advice):
    with pytest.raises(lumaris.AmbiguousInputError, match=words) as info:
        lumaris.fit_batch(table)
    assert advice in str(info.value)


def test_item_says_which_column_holds_labels():
    table = pd.DataFrame({"x": [1, 2, 3], "a": [3, 1, 2]})
    _, by_label = lumaris.fit_batch(table, item="x", multiples=[2], bootstrap=0)
    assert by_label["sample"].tolist() == ["a"]
    _, no_label = lumaris.fit_batch(table, item=False, multiples=[2], bootstrap=0)
    assert no_label["sample"].tolist() == ["x", "a"]


def test_the_orientation_given_reads_a_table_its_names_do_not_decide():
    table = pd.DataFrame(np.ones((3, 12)), columns=[f"s{k}" for k in range(12)])
    table.iloc[0, :] = 3
    _, by_columns = lumaris.fit_batch(table, samples="columns", multiples=[2], bootstrap=0)
    assert by_columns["sample"].tolist() == [f"s{k}" for k in range(12)]
    with pytest.warns(lumaris.NoEstimateWarning):  # two rows of singletons
        _, by_rows = lumaris.fit_batch(table, samples="rows", multiples=[2], bootstrap=0)
    assert by_rows["sample"].tolist() == ["sample_1", "sample_2", "sample_3"]


def test_table_errors():
    dup = long()
    dup.loc[1, "item"] = "oak"
    with pytest.raises(lumaris.DuplicateItemError, match="rows 0 and 1"):
        lumaris.fit_batch(dup)
    with pytest.raises(lumaris.InvalidTypeError, match="row 1"):
        lumaris.fit_batch(wide().assign(north=["1", "x", "2", "1", "1", "1"]))
    with pytest.raises(lumaris.InvalidValueError, match="at least 0"):
        lumaris.fit_batch(SAMPLES, multiples=[-0.5])
    with pytest.raises(lumaris.InvalidValueError, match="wide tables only"):
        lumaris.fit_batch(long(), samples="rows")
    with pytest.raises(TypeError, match="seeds"):
        lumaris.fit_batch(SAMPLES, seeds=3)


@pytest.mark.parametrize("order,bootstrap,sizes", [([0, 1, 2], 20, None), (2, 0, None),
                                                   ([1, 0], 20, [15, 400])])
def test_the_order_rows_are_each_single_fits_predict_of_that_order(order, bootstrap, sizes):
    table = wide().assign(empty=0)
    at = [0.5, 2, 10]
    with pytest.warns(lumaris.NoEstimateWarning):
        today, today_status = lumaris.fit_batch(table, multiples=at, sizes=sizes,
                                                bootstrap=bootstrap, seed=3)
    with pytest.warns(lumaris.NoEstimateWarning):
        predictions, status = lumaris.fit_batch(table, multiples=at, sizes=sizes,
                                                bootstrap=bootstrap, seed=3, order=order)
    assert list(predictions.columns) == ["sample", "order"] + list(today.columns)[1:]
    pd.testing.assert_frame_equal(status, today_status)
    orders = [order] if np.ndim(order) == 0 else order
    targets = len(at if sizes is None else sizes)
    assert len(predictions) == 3 * len(orders) * targets
    for k, name in enumerate(SAMPLES):
        alone = lumaris.fit(SAMPLES[name], bootstrap=bootstrap, seed=int(status["seed"][k]))
        p = alone.predict(multiples=at, sizes=sizes, order=order,
                          interval="confidence" if bootstrap else "none")
        mine = predictions[predictions["sample"] == name]
        assert mine["order"].tolist() == p["order"].tolist()
        assert [bits(v) for v in mine["multiple"]] == [bits(v) for v in p["multiple"]]
        for col in ("estimate", "lower", "upper"):
            if col in p:
                assert [bits(v) for v in mine[col]] == [bits(v) for v in p[col]], (name, col)
    empty = predictions[predictions["sample"] == "empty"]
    assert empty["order"].tolist() == list(np.repeat(orders, targets))
    assert np.isnan(empty["estimate"]).all()


def test_order_zero_keeps_the_table_and_a_bad_order_is_refused():
    plain, _ = lumaris.fit_batch(SAMPLES, multiples=[2, 10], seed=1)
    zero, _ = lumaris.fit_batch(SAMPLES, multiples=[2, 10], seed=1, order=0)
    pd.testing.assert_frame_equal(zero, plain)
    assert "order" not in plain
    with pytest.raises(lumaris.InvalidValueError, match="order"):
        lumaris.fit_batch(SAMPLES, order=3)

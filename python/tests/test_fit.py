"""The fit object: predictions below, at and above the sample, their
warnings and refusals, the library's refusals as lumaris's classes, the
text, components, plot, pickling and threads."""
import concurrent.futures
import inspect
import pickle
import pydoc
import warnings

import numpy as np
import pandas as pd
import pytest

import lumaris
from lumaris import _native

from conftest import bits


@pytest.fixture(scope="module")
def plot_fit(bci):
    return lumaris.fit(bci["plot_19"])


def same_bits(a, b):
    return [bits(v) for v in np.ravel(a)] == [bits(v) for v in np.ravel(b)]


def test_predict_columns_with_and_without_the_band(plot_fit):
    plain = plot_fit.predict()
    assert list(plain.columns) == ["multiple", "sample_size", "estimate", "coverage"]
    assert plain["multiple"].tolist() == [2, 5, 10, 20, 50, 100]
    band = plot_fit.predict(interval="confidence")
    assert list(band.columns) == ["multiple", "sample_size", "estimate", "lower", "upper",
                                  "coverage"]
    assert same_bits(plain["estimate"], band["estimate"])
    # a level alone asks for the band
    assert same_bits(plot_fit.predict(level=0.8)["lower"],
                     plot_fit.predict(interval="confidence", level=0.8)["lower"])
    assert (band["lower"] <= band["estimate"]).all() and (band["estimate"] <= band["upper"]).all()


def test_sizes_are_multiples_of_the_sample_size(plot_fit):
    n = plot_fit.sample_size
    by_size = plot_fit.predict(sizes=[n / 2, 3 * n], interval="confidence")
    by_multiple = plot_fit.predict(multiples=[0.5, 3], interval="confidence")
    assert same_bits(by_size.to_numpy(), by_multiple.to_numpy())


def test_below_the_sample_the_rarefaction_of_the_histogram_alone(plot_fit):
    h = plot_fit.histogram
    n = plot_fit.sample_size
    sizes = [0, 1, 2.5, n // 3, n / 2, n - 1, n]
    for interval in ("confidence", "prediction"):
        p = plot_fit.predict(sizes=sizes, interval=interval)
        assert same_bits(p["estimate"], _native.rarefied_distinct(h.j, h.n, sizes))
        assert same_bits(p["coverage"], _native.rarefied_coverage(h.j, h.n, sizes))
        # no draw, one draw and the whole sample are exact
        assert p["estimate"].iloc[0] == 0 and p["estimate"].iloc[1] == 1
        assert p["estimate"].iloc[-1] == plot_fit.distinct
        assert p["lower"].iloc[0] == 0 and p["upper"].iloc[0] == 0
        assert p["lower"].iloc[1] == 1 and p["upper"].iloc[1] == 1
        assert (p["lower"] <= p["estimate"]).all() and (p["estimate"] <= p["upper"]).all()
        assert (np.diff(p["estimate"]) > 0).all()
    at_sample = plot_fit.predict(multiples=[1], interval="prediction")
    assert at_sample["lower"].iloc[0] == at_sample["upper"].iloc[0] == plot_fit.distinct


def test_sample_size_is_an_integer_column_where_every_size_is_whole(plot_fit):
    assert plot_fit.predict(multiples=[1, 2, 10])["sample_size"].dtype == np.int64
    assert plot_fit.predict(sizes=[3, 7.5])["sample_size"].dtype == np.float64


def test_refusals_and_warnings_of_predict(plot_fit):
    with pytest.raises(lumaris.NoBootstrapError):
        lumaris.fit({"a": 3, "b": 1, "c": 1, "d": 2}, bootstrap=0).predict(interval="confidence")
    with pytest.raises(lumaris.InvalidValueError):
        plot_fit.predict(multiples=[-1])
    with pytest.raises(lumaris.MissingValueError):
        plot_fit.predict(sizes=[np.nan])
    with pytest.raises(lumaris.InvalidValueError):
        plot_fit.predict(interval="tolerance")
    with pytest.warns(lumaris.HorizonWarning):
        plot_fit.predict(multiples=[200])


def test_a_fit_without_an_estimate_warns_and_predicts_nan_above_the_sample():
    with pytest.warns(lumaris.NoEstimateWarning, match="exactly once"):
        f = lumaris.fit([6], type="histogram")
    assert f.status == "none" and "exactly once" in f.reason
    with pytest.warns(lumaris.NoEstimateWarning):
        p = f.predict(multiples=[0.5, 2], interval="confidence")
    # half of six draws of six singletons: 6 (1 - 1/2), exact
    assert p["estimate"].iloc[0] == 3 and np.isnan(p["estimate"].iloc[1])
    assert "none:" in repr(f)


def test_a_sample_without_singletons_predicts_the_observed_count():
    f = lumaris.fit({"a": 2, "b": 2, "c": 3, "d": 5, "e": 2})
    assert f.status == "observed"
    assert (f.predict()["estimate"] == 5).all()


def test_components_are_the_librarys_parts_of_the_estimate(plot_fit):
    c = plot_fit.components
    assert list(c.columns) == ["multiple", "resampled", "model", "model_share", "estimate"]
    assert same_bits(c["estimate"], plot_fit.predict()["estimate"])
    assert ((c["model_share"] >= 0) & (c["model_share"] <= 1)).all()


def test_repr_and_summary_read_like_rs_print(plot_fit):
    text = repr(plot_fit)
    for words in ["Distinct-count extrapolation (lumaris)", "Sample: ", "Estimate: ",
                  "Checked up to 101 times", "Intervals: 200 resamples (seed "
                  f"{plot_fit.bootstrap['seed']}", "Expected distinct items:", "coverage",
                  "95% confidence interval for the population's expected distinct count"]:
        assert words in text
    s = plot_fit.summary()
    assert bits(s.coverage) == bits(plot_fit.predict(multiples=[1])["coverage"].iloc[0])
    assert s.chao1 == plot_fit.chao1()
    assert s.chao1["lower"] <= s.chao1["estimate"] <= s.chao1["upper"]
    text = repr(s)
    for words in ["Candidates:", "Components of the estimate", "Chao1", "Var(S_obs)"]:
        assert words in text


def test_a_fit_survives_pickling_with_its_numbers(plot_fit):
    again = pickle.loads(pickle.dumps(plot_fit))
    for interval in ("confidence", "prediction"):
        assert same_bits(again.predict(interval=interval).to_numpy(),
                         plot_fit.predict(interval=interval).to_numpy())
    assert repr(again.description) == repr(plot_fit.description)
    native = pickle.loads(pickle.dumps(plot_fit._native))
    assert same_bits(native.serialize(), plot_fit.state)


def test_a_foreign_or_damaged_state_is_refused(bci, plot_fit):
    other = lumaris.fit(bci["pooled"], bootstrap=0)
    saved = plot_fit.__getstate__()
    state = plot_fit.state
    damaged = [other.state, state[:-3], np.zeros(0), np.array([1.0, 2.0]),
               np.full(50, np.nan), np.concatenate((state, [0.0]))]
    for bad in damaged:
        with pytest.raises(lumaris.InvalidValueError) as info:
            lumaris.Fit.__new__(lumaris.Fit).__setstate__(dict(saved, state=bad))
        assert info.value.arg == "state" and "state" in str(info.value)


def test_fits_in_threads_give_the_same_numbers(bci):
    columns = [bci["pooled"], bci["plot_19"]] * 3
    with concurrent.futures.ThreadPoolExecutor(4) as pool:
        fits = list(pool.map(lumaris.fit, columns))
    for x, f in zip(columns, fits):
        assert same_bits(f.predict(interval="confidence").to_numpy(),
                         lumaris.fit(x).predict(interval="confidence").to_numpy())


def test_help_shows_the_docstrings():
    text = pydoc.render_doc(lumaris.fit, renderer=pydoc.plaintext)
    for words in ["Parameters", "counts : dict", "type : {None", "Returns", "Raises",
                  "AmbiguousInputError"]:
        assert words in text
    assert "Returns" in pydoc.render_doc(lumaris.Fit.predict, renderer=pydoc.plaintext)
    assert "Returns" in pydoc.render_doc(lumaris.fit_batch, renderer=pydoc.plaintext)


# The library's refusals (ArgumentError) as lumaris's classes, naming the
# argument; the fit's own settings first, then predict's.
REFUSED = [
    ({"bootstrap": -1}, lumaris.InvalidValueError, "bootstrap"),
    ({"max_degree": 2}, lumaris.InvalidValueError, "max_degree"),
    ({"max_degree": 0}, lumaris.InvalidValueError, "max_degree"),
    ({"max_degree": -5}, lumaris.InvalidValueError, "max_degree"),
    ({"diagonal": 2 ** 40}, lumaris.InvalidValueError, "diagonal"),
    ({"seed": 2 ** 64}, lumaris.InvalidValueError, "seed"),
    ({"seed": -2 ** 31 - 1}, lumaris.InvalidValueError, "seed"),
    ({"bootstrap": 10 ** 12}, lumaris.InvalidValueError, "bootstrap"),
    ({"bootstrap": 4 * 10 ** 9}, lumaris.MemoryLimitError, "bootstrap"),
    ({"method": "series"}, lumaris.InvalidValueError, "method"),
    ({"level": 1.0}, lumaris.InvalidValueError, "level"),
    ({"bootstrap": "200"}, lumaris.InvalidTypeError, "bootstrap"),
]


@pytest.mark.parametrize("settings,error,arg", REFUSED,
                         ids=[f"{k}={v!r}" for (s, _, _) in REFUSED for k, v in s.items()])
def test_refused_settings_raise_the_class_of_their_kind(settings, error, arg):
    with pytest.raises(error) as info:
        lumaris.fit({"a": 3, "b": 1, "c": 1, "d": 2}, **settings)
    assert info.value.arg == arg and arg in str(info.value)


def test_too_many_sizes_are_refused_before_any_work(plot_fit):
    limit = int(lumaris._fit.CONSTANTS["max_sizes"])
    with pytest.raises(lumaris.MemoryLimitError) as info:
        plot_fit.predict(multiples=np.ones(limit + 1))
    assert info.value.arg == "multiples"


def test_the_defaults_are_the_librarys_constants():
    c = _native.constants()
    defaults = {k: p.default for k, p in inspect.signature(lumaris.fit).parameters.items()}
    assert defaults["diagonal"] == c["diagonal"]
    assert defaults["bootstrap"] == c["bootstrap"]
    assert defaults["level"] == c["level"]
    assert defaults["max_degree"] is None  # the library's own default
    f = lumaris.fit({"a": 3, "b": 1, "c": 1, "d": 2, "e": 1})
    assert f.horizon == c["horizon"] and f.level == c["level"]
    assert f.bootstrap["B"] == c["bootstrap"]
    assert f.tried["max_degree"].iloc[0] == c["max_degree"]


@pytest.mark.parametrize("j,n", [([2, 1], [1, 1]), ([1, 1], [1, 1]), ([0, 1], [1, 1]),
                                 ([1, 2], [1, 0.5]), ([1], [1, 2]), ([], [])])
def test_a_histogram_made_by_hand_is_checked(j, n):
    with pytest.raises(lumaris.LumarisError):
        lumaris.Histogram(j, n)


def test_print_names_the_model_as_combined_only_when_it_has_a_share():
    light = lumaris.fit([12, 62, 8, 3, 1, 15, 23, 5, 6], type="abundances", bootstrap=0)
    d = light.description
    assert max(d["model_share_2"], d["model_share_10"], d["model_share_100"]) == 0
    assert "combined with" not in repr(light) and "has no share" in repr(light)

"""The fit object: predictions below, at and above the sample, their
warnings and refusals, the text, components, plot, pickling and threads."""
import concurrent.futures
import pickle
import pydoc
import warnings

import numpy as np
import pandas as pd
import pytest

import lumaris
from lumaris._rarefaction import coverage_at, rarefy_distinct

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


def test_below_the_sample_the_exact_rarefaction_and_a_band_that_closes(plot_fit):
    h = plot_fit.histogram
    p = plot_fit.predict(multiples=[0, 0.25, 0.5, 0.99, 1], interval="confidence")
    assert p["estimate"].iloc[0] == 0 and p["estimate"].iloc[-1] == plot_fit.distinct
    assert same_bits(p["estimate"][1:4], rarefy_distinct(h, p["sample_size"][1:4]))
    assert same_bits(p["coverage"], coverage_at(h, p["sample_size"]))
    assert p["lower"].iloc[0] == 0 and p["upper"].iloc[0] == 0
    assert (p["lower"] <= p["estimate"]).all() and (p["estimate"] <= p["upper"]).all()
    assert (p["lower"] >= 0).all() and (p["upper"] <= p["sample_size"]).all()
    # the band widens towards the sample
    assert np.all(np.diff(p["upper"] - p["lower"])[:-1] > 0)


def test_refusals_and_warnings_of_predict(plot_fit):
    with pytest.raises(lumaris.NoBootstrapError):
        lumaris.fit({"a": 3, "b": 1, "c": 1, "d": 2}, bootstrap=0).predict(interval="confidence")
    with pytest.raises(lumaris.InvalidValueError):
        plot_fit.predict(multiples=[-1])
    with pytest.raises(lumaris.MissingValueError):
        plot_fit.predict(sizes=[np.nan])
    with pytest.raises(lumaris.InvalidValueError):
        plot_fit.predict(interval="prediction")
    with pytest.warns(lumaris.HorizonWarning):
        plot_fit.predict(multiples=[200])


def test_a_fit_without_an_estimate_warns_and_predicts_nan_above_the_sample():
    with pytest.warns(lumaris.NoEstimateWarning, match="exactly once"):
        f = lumaris.fit([6], type="histogram")
    assert f.status == "none" and "exactly once" in f.reason
    with pytest.warns(lumaris.NoEstimateWarning):
        p = f.predict(multiples=[0.5, 2], interval="confidence")
    assert p["estimate"].iloc[0] == pytest.approx(3, rel=1e-12) and np.isnan(p["estimate"].iloc[1])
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
                  "Checked up to 101 times", "Band: 200 resamples (seed "
                  f"{plot_fit.bootstrap['seed']})", "Expected distinct items:", "coverage"]:
        assert words in text
    s = plot_fit.summary()
    assert s.coverage == coverage_at(plot_fit.histogram, [plot_fit.sample_size])[0]
    assert s.chao1["lower"] <= s.chao1["estimate"] <= s.chao1["upper"]
    text = repr(s)
    for words in ["Candidates:", "Components of the estimate", "Chao1", "Var(S_obs)"]:
        assert words in text


def test_a_fit_survives_pickling_with_its_numbers(plot_fit):
    again = pickle.loads(pickle.dumps(plot_fit))
    assert same_bits(again.predict(interval="confidence").to_numpy(),
                     plot_fit.predict(interval="confidence").to_numpy())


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


def test_a_damaged_state_is_refused_not_a_crash(bci):
    f = lumaris.fit(bci["plot_19"], bootstrap=0)
    for state in (np.array([1.0, 2.0]), np.zeros(0), f.state[:-3], np.full(50, np.nan)):
        f.state = state
        with pytest.raises(lumaris.NativeError):
            f.predict()


@pytest.mark.parametrize("j,n", [([2, 1], [1, 1]), ([1, 1], [1, 1]), ([0, 1], [1, 1]),
                                 ([1, 2], [1, 0.5]), ([1], [1, 2]), ([], [])])
def test_a_histogram_made_by_hand_is_checked(j, n):
    with pytest.raises(lumaris.LumarisError):
        lumaris.Histogram(j, n)

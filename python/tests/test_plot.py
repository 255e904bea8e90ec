"""Fit.plot(): the parts of the curve and their line styles, read at the
sizes predict() answers for, the band, the axes and their labels, the
refusals, and a figure written to a file."""
import numpy as np
import pytest

import lumaris

matplotlib = pytest.importorskip("matplotlib")
matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402


@pytest.fixture(scope="module")
def plot_fit(bci):
    return lumaris.fit(bci["plot_19"])


@pytest.fixture(autouse=True)
def close_figures():
    yield
    plt.close("all")


def curve_lines(ax):
    """The drawn parts of the curve by line style (the observed point and
    the horizon line left out)."""
    return {line.get_linestyle(): line for line in ax.lines
            if line.get_marker() in ("None", None, "") and len(line.get_xdata()) > 2}


def test_solid_to_the_sample_dashed_to_the_horizon_dotted_beyond(plot_fit):
    n, horizon = plot_fit.sample_size, plot_fit.horizon
    ax = plot_fit.plot(max_multiple=200)
    parts = curve_lines(ax)
    assert set(parts) == {"-", "--", ":"}
    solid, dashed, dotted = parts["-"], parts["--"], parts[":"]
    assert (solid.get_xdata()[0], solid.get_xdata()[-1]) == (1, n)
    assert (dashed.get_xdata()[0], dashed.get_xdata()[-1]) == (n, horizon * n)
    assert (dotted.get_xdata()[0], dotted.get_xdata()[-1]) == (horizon * n, 200 * n)
    # The heights are predict()'s at the same sizes, bit for bit.
    for line in (solid, dashed, dotted):
        x = np.asarray(line.get_xdata(), dtype=float)
        with pytest.warns(lumaris.HorizonWarning) if x[-1] > horizon * n else _no_warning():
            want = plot_fit.predict(sizes=x)["estimate"].to_numpy()
        assert np.array_equal(np.asarray(line.get_ydata(), dtype=float), want)
    # The band, the observed point, the horizon line, no legend over the data.
    assert len(ax.collections) == 1
    assert any(line.get_marker() == "o" and list(line.get_xdata()) == [n] for line in ax.lines)
    assert ax.get_legend() is None
    assert ax.get_xscale() == "log"


class _no_warning:
    def __enter__(self):
        return self

    def __exit__(self, *exc):
        return False


def test_defaults_match_the_r_package(plot_fit):
    n, horizon = plot_fit.sample_size, plot_fit.horizon
    ax = plot_fit.plot()
    parts = curve_lines(ax)
    assert set(parts) == {"-", "--"}
    assert parts["--"].get_xdata()[-1] == horizon * n
    assert ax.get_xscale() == "log"
    ax.figure.canvas.draw()
    labels = [t.get_text() for t in ax.get_xticklabels() if t.get_text()]
    assert "1,000" in labels and "100,000" in labels
    ylabels = [t.get_text() for t in ax.get_yticklabels() if t.get_text()]
    assert all(text.replace(",", "").isdigit() for text in ylabels)
    # A linear axis from size 0; no band when asked for none.
    ax = plot_fit.plot(max_multiple=5, log=False, band=False)
    solid = curve_lines(ax)["-"]
    assert solid.get_xdata()[0] == 0 and solid.get_ydata()[0] == 0
    assert ax.get_xscale() == "linear" and len(ax.collections) == 0


@pytest.mark.parametrize("args", [{"max_multiple": 1}, {"max_multiple": float("nan")},
                                  {"max_multiple": "ten"}, {"band": "yes"}, {"log": "x"}])
def test_refusals(plot_fit, args):
    with pytest.raises(lumaris.InvalidValueError):
        plot_fit.plot(**args)


@pytest.mark.parametrize("ext", ["png", "svg", "pdf"])
def test_a_figure_is_written_to_a_file(plot_fit, tmp_path, ext):
    path = tmp_path / f"curve.{ext}"
    plot_fit.plot().figure.savefig(path)
    assert path.stat().st_size > 1000

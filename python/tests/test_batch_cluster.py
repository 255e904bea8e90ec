"""fit_batch() on a dask.distributed cluster of local processes: the serial
run's bits for a seeded batch, from a pandas table with client= and from a
dask DataFrame; the cluster is closed however the test ends."""
import numpy as np
import pandas as pd
import pytest

import lumaris

distributed = pytest.importorskip("distributed")
dd = pytest.importorskip("dask.dataframe")


def samples(n=12):
    pattern = [1, 1, 2, 3, 5, 9, 1, 2, 1, 4, 7, 1]
    rows = [(f"s{k:02d}", i, pattern[(k + i) % len(pattern)] + (k % 3))
            for k in range(n) for i in range(6)]
    rows += [("once", i, 1) for i in range(5)]  # a sample without an estimate
    return pd.DataFrame(rows, columns=["sample", "item", "count"])


@pytest.fixture(scope="module")
def client():
    # two worker processes on the loopback interface, no dashboard
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                  host="127.0.0.1", dashboard_address=None,
                                  scheduler_port=0, death_timeout=60) as cluster, \
            distributed.Client(cluster, timeout=60) as c:
        yield c


def same_bits(a, b):
    assert list(a.columns) == list(b.columns)
    for col in a.columns:
        x, y = a[col].to_numpy(), b[col].to_numpy()
        if x.dtype.kind == "f":
            assert np.array_equal(x.view(np.uint64), y.view(np.uint64)), col
        else:
            pd.testing.assert_series_equal(a[col], b[col], check_names=False)


@pytest.mark.filterwarnings("ignore::lumaris.LumarisWarning")
def test_a_seeded_batch_on_a_cluster_is_the_serial_one_bit_for_bit(client):
    table = samples()
    args = dict(format="long", multiples=[0.5, 2, 10], seed=7, bootstrap=10)
    serial = lumaris.fit_batch(table, **args)
    cases = {"client": dict(table=table, client=client),
             "dask frame": dict(table=dd.from_pandas(table, npartitions=3), client=client),
             "dask frame, no client": dict(table=dd.from_pandas(table, npartitions=3))}
    for name, case in cases.items():
        predictions, status = lumaris.fit_batch(**case, **args)
        same_bits(predictions, serial[0])
        same_bits(status, serial[1])
    assert (serial[1]["status"] == "none").sum() == 1

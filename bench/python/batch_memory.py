"""Peak memory of a large batch: N samples (default 10^5) of six items each,
as one long table, fitted by lumaris.fit_batch() with a batch seed. Run it
under /usr/bin/time -v ("Maximum resident set size"); with `input` as the
second argument only the table is made (the baseline).

    /usr/bin/time -v build-python/venv/bin/python bench/python/batch_memory.py 100000 [input] [BOOTSTRAP]
"""
import sys
import time
import warnings

import numpy as np
import pandas as pd

n = int(sys.argv[1]) if len(sys.argv) > 1 else 100_000
input_only = len(sys.argv) > 2 and sys.argv[2] == "input"
bootstrap = int(sys.argv[3]) if len(sys.argv) > 3 else 200

import lumaris  # noqa: E402

pattern = np.array([1, 1, 2, 3, 5, 9, 1, 2, 1, 4, 7, 1, 1, 1, 3, 2, 6, 11], dtype=float)
items = 6
table = pd.DataFrame({"sample": np.repeat([f"s{k:06d}" for k in range(n)], items),
                      "item": np.tile(np.arange(items), n),
                      "count": pattern[np.arange(n * items) % len(pattern)]})
if not input_only:
    t0 = time.monotonic()
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        predictions, status = lumaris.fit_batch(table, format="long", seed=1,
                                                bootstrap=bootstrap)
    print(f"{n} samples, {len(predictions)} prediction rows, {time.monotonic() - t0:.1f} s")

"""lumaris: how many distinct items a larger sample would hold, with a band.

The same estimator as the R package lumaris, on the same C++ library: for
the same data, seed and settings the numbers are R's, bit for bit.

>>> import lumaris
>>> f = lumaris.fit({"oak": 12, "ash": 3, "elm": 1, "yew": 1, "fir": 2})
>>> f.predict(multiples=[2, 10, 100], interval="confidence")  # doctest: +SKIP

See help(lumaris.fit), help(lumaris.Fit.predict) and help(lumaris.fit_batch).
"""
from importlib.metadata import version as _distribution_version

from ._errors import (AllFailedWarning, AmbiguousInputError, BatchWarning, DuplicateItemError,
                      EmptyInputError, HorizonWarning, InvalidCountsError, InvalidTypeError,
                      InvalidValueError, LumarisError, LumarisWarning, MemoryLimitError,
                      MissingValueError, NativeError, NoBootstrapError, NoEstimateWarning,
                      OrderError, OrientationWarning, UnreachableCoverageWarning)
from ._fit import Fit, Summary, data_seed, fit, spawn_seed
from ._read import Histogram, as_histogram
from ._batch import fit_batch
from ._layout import read_samples
from ._compare import Comparison, compare

# The installed distribution's version, which the build took from the
# project's DESCRIPTION (one number for R, CMake and Python).
__version__: str = _distribution_version("lumaris")

__all__ = [
    "fit", "fit_batch", "read_samples", "compare", "Comparison", "as_histogram", "data_seed", "spawn_seed", "Fit",
    "Summary", "Histogram",
    "LumarisError", "AmbiguousInputError", "InvalidCountsError", "InvalidTypeError",
    "InvalidValueError", "MissingValueError", "EmptyInputError", "OrderError",
    "DuplicateItemError", "NoBootstrapError", "MemoryLimitError", "NativeError",
    "LumarisWarning", "NoEstimateWarning", "AllFailedWarning", "HorizonWarning",
    "OrientationWarning", "BatchWarning", "UnreachableCoverageWarning",
]

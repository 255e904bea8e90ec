"""The exceptions and warnings lumaris raises.

Each error class has the meaning of one of the R package's condition
classes (``?lumaris_conditions``); all derive from :class:`LumarisError`, a
``ValueError``, and carry the name of the argument at fault in ``arg``.
The library's own refusals arrive by their kind: a wrong type as
:class:`InvalidTypeError`, a value out of range as
:class:`InvalidValueError`, too much memory as :class:`MemoryLimitError`.
"""


class LumarisError(ValueError):
    """Base class of every lumaris error. ``arg`` names the argument at fault
    (or is None)."""

    def __init__(self, message: str, arg: "str | None" = None) -> None:
        super().__init__(message)
        self.arg = arg


class InvalidTypeError(LumarisError, TypeError):
    """An argument of the wrong type or shape (not numbers, not one value,
    a 2-D array where one sample belongs)."""


class InvalidValueError(LumarisError):
    """A value out of range: a multiple below 0, an unknown choice, a level
    outside (0, 1)."""


class InvalidCountsError(InvalidValueError):
    """Counts that are not counts: negative, not whole, above 2**53, or a
    class j below 1."""


class MissingValueError(LumarisError):
    """NaN, None or an infinite value where a finite number is needed."""


class EmptyInputError(LumarisError):
    """No data: an empty sequence, a sample in which no item was seen, a
    batch with no sample."""


class OrderError(LumarisError):
    """Repeated or unordered classes j of a histogram."""


class DuplicateItemError(LumarisError):
    """The same item listed twice in one sample."""


class AmbiguousInputError(LumarisError):
    """Input that can be read in two ways; the message names the readings
    and the argument (``type=``, ``item=``, ...) that picks one."""


class NoBootstrapError(LumarisError):
    """A band asked of a fit made with ``bootstrap=0``."""


class MemoryLimitError(LumarisError, MemoryError):
    """A fit or a prediction that needs more memory than is allowed or
    available; the message says which argument lowers it."""


class NativeError(LumarisError):
    """The library failed in a way no other class describes."""


class LumarisWarning(UserWarning):
    """Base class of every lumaris warning."""


class NoEstimateWarning(LumarisWarning):
    """A fit, a prediction or samples of a batch without an estimate (NaN);
    the message says why."""


class AllFailedWarning(NoEstimateWarning):
    """No sample of a batch could be fitted."""


class UnreachableCoverageWarning(NoEstimateWarning):
    """A coverage that a sample does not reach at any size the library
    searches (lumaris.compare(by="coverage")): its rows are NaN."""


class HorizonWarning(LumarisWarning):
    """A prediction beyond the sizes the curve was checked at."""


class OrientationWarning(LumarisWarning):
    """Kept for code that filters it: a wide table whose names do not say
    which way it runs is now refused (AmbiguousInputError naming
    ``samples=``) rather than read with a warning."""


class BatchWarning(LumarisWarning):
    """Samples of a batch gave warnings; each is in the status table's
    ``warning`` column."""


# The R package's condition classes and the Python class of each: one table,
# read by the tests that run the readers of both on the same cases.
R_CONDITION_CLASSES = {
    "lumaris_error": LumarisError,
    "lumaris_error_type": InvalidTypeError,
    "lumaris_error_value": InvalidValueError,
    "lumaris_error_missing": MissingValueError,
    "lumaris_error_empty": EmptyInputError,
    "lumaris_error_order": OrderError,
    "lumaris_error_duplicate": DuplicateItemError,
    "lumaris_error_ambiguous": AmbiguousInputError,
    "lumaris_error_no_bootstrap": NoBootstrapError,
    "lumaris_error_memory": MemoryLimitError,
    "lumaris_error_native": NativeError,
    "lumaris_warning": LumarisWarning,
    "lumaris_warning_no_estimate": NoEstimateWarning,
    "lumaris_warning_all_failed": AllFailedWarning,
    "lumaris_warning_horizon": HorizonWarning,
    "lumaris_warning_batch": BatchWarning,
}

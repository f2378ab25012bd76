"""Table files, result files and both computations of drevok and fanlir, in numpy.

The compiled part (gstcalc._gstcalc) holds everything computed; this package gives its
names, makes its column objects read-only mappings and its tables sequences for
collections.abc, and adds pandas and xarray conversions (gstcalc._frames), imported only
when called.
"""
from collections.abc import Mapping as _Mapping, Sequence as _Sequence

from . import _gstcalc
from ._gstcalc import (Columns, Computed, FileDeniedError, FileIsDirectoryError, FileMissingError, GstError, Levels,
                       Periods, ResultFile, Table, block_levels, block_period, format_result_line, read_result,
                       read_table, return_levels, return_periods)

from ._frames import STATUS

__doc__ = _gstcalc.__doc__
__version__: str = _gstcalc.__version__
__all__ = ["STATUS", "Columns", "Computed", "FileDeniedError", "FileIsDirectoryError", "FileMissingError", "GstError",
           "Levels", "Periods", "ResultFile", "Table", "block_levels", "block_period", "format_result_line",
           "read_result", "read_table", "return_levels", "return_periods"]

for _name in __all__:
    try:
        getattr(_gstcalc, _name).__module__ = __name__
    except (AttributeError, TypeError):  # a built-in function keeps its module
        pass
_Mapping.register(Columns)
_Sequence.register(Table)
del _name

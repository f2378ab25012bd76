"""Table files, result files and both computations of drevok and fanlir, in numpy."""
import os
from typing import Literal, Union, overload

import numpy
import numpy.typing

__version__: str

PathLike = Union[str, bytes, os.PathLike]
Float32Array = numpy.typing.NDArray[numpy.float32]
Int64Array = numpy.typing.NDArray[numpy.int64]
BoolArray = numpy.typing.NDArray[numpy.bool_]
ArrayLike = numpy.typing.ArrayLike

class GstError(Exception):
    """What a program would stop on, or a result file gst-plot rejects."""

    code: str | None
    """The program's code ('F6103', 'M6103', ...); None for a result file's failure."""
    file: str | None
    line: int | None
    message: str
    """The programs' message text (or gst-plot's)."""
    report: str | None
    """The report the program writes to standard error (the table file as given, the scratch file as TMP)."""
    table: Table | None
    """From read_table: the blocks completed before the failure."""

class Table:
    """A table file as the programs read it: the blocks they compute, in file order."""

    @property
    def path(self) -> str: ...
    @property
    def title(self) -> str:
        """Line 1 of the file."""
    @property
    def gmin(self) -> float:
        """GMIN, the start of the class axis."""
    @property
    def di(self) -> float:
        """DI, the class width."""
    @property
    def af(self) -> Float32Array:
        """Per block: AF."""
    @property
    def al(self) -> Float32Array:
        """Per block: AL."""
    @property
    def first_row(self) -> Int64Array:
        """Per block: where its rows start in gi, nonc, cumg."""
    @property
    def rows(self) -> Int64Array:
        """Per block: its number of rows N."""
    @property
    def line(self) -> Int64Array:
        """Per block: the line of the file that completed it."""
    @property
    def gi(self) -> Float32Array:
        """Per row of all blocks: the class value GI."""
    @property
    def nonc(self) -> Float32Array:
        """Per row of all blocks: the count of the class NONC."""
    @property
    def cumg(self) -> Float32Array:
        """Per row of all blocks: the cumulative count CUMG."""
    def __len__(self) -> int: ...
    def block(self, i: int) -> dict[str, object]:
        """Block i (from 0): af, al, line, and views gi, nonc, cumg of its rows."""

class Columns:
    """Named float32 columns of equal length, each with a mask of the entries that hold no value."""

    @property
    def names(self) -> tuple[str, ...]:
        """AF, AL, then B, BL, BR or T."""
    def __len__(self) -> int: ...
    def __getitem__(self, name: str) -> Float32Array: ...
    def missing(self, name: str) -> BoolArray:
        """The entries of that column that hold no value."""
    def as_dict(self, missing: float = ...) -> dict[str, Float32Array]:
        """Copies of the columns, `missing` (NaN) in the entries that hold no value."""
    def to_pandas(self) -> "pandas.DataFrame":  # type: ignore[name-defined]  # noqa: F821
        """pandas.DataFrame(self.as_dict()); needs pandas."""

class Levels(Columns):
    """DREVOK's return levels, one entry per block."""

    @property
    def af(self) -> Float32Array: ...
    @property
    def al(self) -> Float32Array: ...
    @property
    def B(self) -> Float32Array: ...
    @property
    def BL(self) -> Float32Array: ...
    @property
    def BR(self) -> Float32Array: ...
    @property
    def B_marker(self) -> BoolArray:
        """True where B is the marker 1.0: the curve was not searched."""
    @property
    def BL_marker(self) -> BoolArray: ...
    @property
    def BR_marker(self) -> BoolArray: ...
    @property
    def tmax(self) -> float: ...
    @property
    def per(self) -> float: ...
    def format(self) -> bytes:
        """The bytes drevok writes to its result file for these blocks."""

class Periods(Columns):
    """FANLIR's return periods, one entry per block."""

    @property
    def af(self) -> Float32Array: ...
    @property
    def al(self) -> Float32Array: ...
    @property
    def T(self) -> Float32Array:
        """T as the program stores it; NaN for a block without a line."""
    @property
    def no_line(self) -> BoolArray:
        """True for a block the program writes no line for."""
    @property
    def tmax(self) -> float: ...
    @property
    def ball(self) -> float: ...
    def format(self) -> bytes:
        """The bytes fanlir writes to its result file for these blocks."""

class ResultFile(Columns):
    """The columns of a result file of either program; NaN in a field of asterisks."""

    @property
    def path(self) -> str: ...
    @property
    def kind(self) -> Literal["levels", "periods"]: ...
    @property
    def stars(self) -> dict[str, BoolArray]:
        """Per column: the fields of asterisks."""
    @property
    def marker(self) -> dict[str, BoolArray]:
        """B, BL, BR of a result file of drevok: DREVOK's marker 1.0."""

def read_table(path: PathLike) -> Table:
    """Reads a table file with the programs' reader; GstError where a program stops."""

def return_levels(table: Table, tmax: float, per: float) -> Levels:
    """DREVOK's return levels of every block of the table."""

def return_periods(table: Table, tmax: float, ball: float) -> Periods:
    """FANLIR's return periods of every block of the table."""

def block_levels(cumg: ArrayLike, gmin: float, di: float, tmax: float, per: float,
                 af: float = 0.0, al: float = 0.0) -> Levels:
    """DREVOK's return levels of one block given as arrays."""

def block_period(gi: ArrayLike, cumg: ArrayLike, tmax: float, ball: float,
                 af: float = 0.0, al: float = 0.0) -> Periods:
    """FANLIR's return period of one block given as arrays."""

def read_result(path: PathLike) -> ResultFile:
    """Reads a .RES or .PER file as gst-plot does; GstError for a file it rejects."""

@overload
def format_result_line(af: float, al: float, b: float, bl: float, br: float, /) -> bytes: ...
@overload
def format_result_line(af: float, al: float, t: float, /) -> bytes: ...

"""Table files, result files and both computations of drevok and fanlir, in numpy."""
import os
from collections.abc import ItemsView, Iterator, KeysView, Mapping, Sequence, ValuesView
from typing import Any, Literal, Union, overload

import numpy
import numpy.typing

__version__: str

PathLike = Union[str, bytes, os.PathLike]
Float32Array = numpy.typing.NDArray[numpy.float32]
Int64Array = numpy.typing.NDArray[numpy.int64]
BoolArray = numpy.typing.NDArray[numpy.bool_]
Float64Array = numpy.typing.NDArray[numpy.float64]
UInt8Array = numpy.typing.NDArray[numpy.uint8]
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

class FileMissingError(GstError, FileNotFoundError):
    """A GstError that is also FileNotFoundError: the file is not there."""

class FileDeniedError(GstError, PermissionError):
    """A GstError that is also PermissionError: the file cannot be opened."""

class FileIsDirectoryError(GstError, IsADirectoryError):
    """A GstError that is also IsADirectoryError: the path names a directory."""

STATUS: dict[int, str]
"""What each status code says of a value: 0 value, 1 no_crossing_searched (DREVOK's marker),
2 value_too_large (asterisks), 3 lower_bound (no row reaches TMAX/PER), 4 not_written
(FANLIR writes no line), 5 no_site (a grid cell without a site)."""

Block = dict[str, Any]
Parameter = Union[float, Sequence[float], numpy.typing.NDArray[numpy.floating[Any]]]

class Table:
    """A table file as the programs read it: the blocks they compute, in file order."""

    def __init__(self, *, af: ArrayLike, al: ArrayLike, rows: ArrayLike, gi: ArrayLike, nonc: ArrayLike,
                 cumg: ArrayLike, gmin: float, di: float, first_row: ArrayLike | None = None,
                 line: ArrayLike | None = None, title: str = "") -> None:
        """A table of arrays, checked as a read table's blocks are; ValueError where they make none."""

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
    def __getitem__(self, i: int) -> Block: ...
    def __iter__(self) -> Iterator[Block]: ...
    def block(self, i: int) -> Block:
        """Block i (from 0): af, al (the double nearest each decimal), line, and views gi, nonc, cumg of its rows."""

class Columns(Mapping[str, Float32Array]):
    """A read-only mapping of column name to float32 array, each with a mask of the entries that hold no value."""

    @property
    def names(self) -> tuple[str, ...]:
        """AF, AL, then B, BL, BR or T."""
    @property
    def size(self) -> int:
        """The number of entries of each column (blocks, or lines of a result file)."""
    @property
    def program(self) -> Literal["drevok", "fanlir"]: ...
    @property
    def af(self) -> Float32Array: ...
    @property
    def al(self) -> Float32Array: ...
    @property
    def line(self) -> Int64Array: ...
    def __len__(self) -> int:
        """The number of columns."""
    def __getitem__(self, name: str) -> Float32Array: ...
    def __iter__(self) -> Iterator[str]: ...
    def __contains__(self, name: object) -> bool: ...
    def keys(self) -> KeysView[str]: ...
    def values(self) -> ValuesView[Float32Array]: ...
    def items(self) -> ItemsView[str, Float32Array]: ...
    def missing(self, name: str) -> BoolArray:
        """The entries of that column that hold no value."""
    def status(self, name: str) -> UInt8Array:
        """What each entry of that column is: a code of STATUS."""
    def as_dict(self, missing: float = ...) -> dict[str, Float32Array | Float64Array]:
        """Copies of the columns, `missing` (NaN) in the entries that hold no value; AF and AL float64."""
    def to_pandas(self) -> Any:
        """A pandas.DataFrame with a column line, NAME_status beside each value column, AF and AL
        float64, and attrs saying what the values are; needs pandas."""
    def to_xarray(self, crs: str = "EPSG:4326", swap: bool = False,
                  layout: Literal["grid", "site"] | None = None) -> Any:
        """An xarray.Dataset with NAME_status flag variables; a site given twice refused unless
        layout="site"; needs xarray."""

class Computed(Columns):
    """A program's values for the blocks of a table, with the parameters they were computed for."""

    @property
    def tmax(self) -> float: ...

class Levels(Computed):
    """DREVOK's return levels, one entry per block (a row per block for several PER)."""

    @property
    def B(self) -> Float32Array: ...
    @property
    def BL(self) -> Float32Array: ...
    @property
    def BR(self) -> Float32Array: ...
    @property
    def B_marker(self) -> BoolArray:
        """True where B is the marker 1.0: the curve was not searched (status 1; 3 a lower bound)."""
    @property
    def BL_marker(self) -> BoolArray: ...
    @property
    def BR_marker(self) -> BoolArray: ...
    @property
    def per(self) -> float | Float32Array: ...
    def split(self) -> list[Levels]:
        """The results for each value of PER in turn."""
    def format(self) -> bytes:
        """The bytes drevok writes to its result file for these blocks."""

class Periods(Computed):
    """FANLIR's return periods, one entry per block (a row per block for several BALL)."""

    @property
    def T(self) -> Float32Array:
        """T as the program stores it; NaN for a block without a line."""
    @property
    def no_line(self) -> BoolArray:
        """True for a block the program writes no line for (status 4, not written)."""
    @property
    def ball(self) -> float | Float32Array: ...
    def split(self) -> list[Periods]:
        """The results for each value of BALL in turn."""
    def format(self) -> bytes:
        """The bytes fanlir writes to its result file for these blocks."""

class ResultFile(Columns):
    """The columns of a result file of either program; NaN in a field of asterisks."""

    @property
    def path(self) -> str: ...
    @property
    def kind(self) -> Literal["levels", "periods"]: ...
    def __getattr__(self, name: str) -> Float32Array:
        """A column by its name: B, BL, BR or T."""
    @property
    def stars(self) -> dict[str, BoolArray]:
        """Per column: the fields of asterisks."""
    @property
    def marker(self) -> dict[str, BoolArray]:
        """B, BL, BR of a result file of drevok: DREVOK's marker 1.0."""
    @property
    def origins(self) -> dict[str, Any] | None:
        """The record of the lines' origins beside the file (gathered.lines), where one
        describes it: path, and per line task, control, the two parameters, table, block."""

def read_table(path: PathLike) -> Table:
    """Reads a table file with the programs' reader; GstError where a program stops."""

def return_levels(table: Table, tmax: float, per: Parameter) -> Levels:
    """DREVOK's return levels of every block of the table."""

def return_periods(table: Table, tmax: float, ball: Parameter) -> Periods:
    """FANLIR's return periods of every block of the table."""

def block_levels(cumg: ArrayLike, gmin: float, di: float, tmax: float, per: Parameter,
                 af: float = 0.0, al: float = 0.0) -> Levels:
    """DREVOK's return levels of one block given as arrays."""

def block_period(gi: ArrayLike, cumg: ArrayLike, tmax: float, ball: Parameter,
                 af: float = 0.0, al: float = 0.0) -> Periods:
    """FANLIR's return period of one block given as arrays."""

def read_result(path: PathLike) -> ResultFile:
    """Reads a .RES or .PER file as gst-plot does; GstError for a file it rejects."""

@overload
def format_result_line(af: float, al: float, b: float, bl: float, br: float, /) -> bytes: ...
@overload
def format_result_line(af: float, al: float, t: float, /) -> bytes: ...

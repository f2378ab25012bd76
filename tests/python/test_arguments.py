"""Wrong arguments raise TypeError (the wrong kind), ValueError (out of range) or
IndexError, with a message naming the argument; a few of each kind, per function."""
import numpy
import pytest

import gstcalc
from conftest import EXAMPLES

NORTH = EXAMPLES / "data" / "NORTH.GST"
ONE = dict(af=[47.25], al=[8.5], rows=[1], gi=[3.25], nonc=[1.0], cumg=[1.0], gmin=3.0, di=0.5)


def table(**changes):
    return gstcalc.Table(**{**ONE, **changes})


def north():
    return gstcalc.read_table(NORTH)


CASES = [
    # A line for every block: an empty one was taken for any number of blocks.
    (lambda: table(line=numpy.array([], dtype=numpy.int64)), ValueError, "line has 0 entries, af 1"),
    (lambda: table(line=[4, 5]), ValueError, "line has 2 entries, af 1"),
    (lambda: table(line=[-1]), ValueError, r"line\[0\] is negative"),
    (lambda: table(rows=[1.5]), ValueError, r"rows\[0\] is not a whole number"),
    (lambda: table(rows=[float("nan")]), ValueError, r"rows\[0\] is not a whole number"),
    (lambda: table(rows=numpy.array([2**63], dtype=numpy.uint64)), ValueError, r"rows\[0\] is beyond int64"),
    (lambda: table(rows=[2**62, 2**62], af=[1.0, 2.0], al=[1.0, 2.0]), ValueError, r"rows\[0\] is 4611686018427387904"),
    (lambda: table(rows=["1"]), TypeError, "rows must be an array of integers"),
    (lambda: table(first_row=[0.0 + 1j]), TypeError, "first_row must be an array of integers"),
    (lambda: table(gi=[object()]), TypeError, "gi must be an array of numbers"),
    (lambda: table(cumg=numpy.ones((1, 1))), ValueError, "cumg must be a one-dimensional array"),
    (lambda: table(gmin="3"), TypeError, "gmin must be a number, not str"),
    (lambda: table(di=10**400), ValueError, "di is not a number in the single-precision range"),
    (lambda: gstcalc.return_levels(north(), "100", 20.0), TypeError, "tmax must be a number"),
    (lambda: gstcalc.return_levels(north(), 100.0, numpy.array("x")), TypeError, "per must be a number"),
    (lambda: gstcalc.return_periods(north(), 100.0, 10**400), ValueError, "ball is not a number"),
    (lambda: gstcalc.return_periods(north(), 100.0, [[1.0]]), TypeError, "ball must be a number or a non-empty"),
    (lambda: gstcalc.block_levels(None, 3.0, 0.5, 100.0, 20.0), ValueError, "cumg must be a one-dimensional"),
    (lambda: gstcalc.block_levels([], 3.0, 0.5, 100.0, 20.0), ValueError, "cumg is empty"),
    (lambda: gstcalc.block_period([1.0], [1.0], 100.0, 5.0, af=[1.0, 2.0]), TypeError, "af must be a number"),
    (lambda: gstcalc.block_period([1.0, 2.0], [2.0], 100.0, 5.0), ValueError, "gi has 2 entries, cumg 1"),
    (lambda: gstcalc.format_result_line(1.0, 2.0, "3"), TypeError, "t must be a number, not str"),
    (lambda: gstcalc.format_result_line(1.0, 2.0, 3.0, 4.0, 10**400), ValueError, "br is not a number"),
    (lambda: gstcalc.read_table(str(NORTH) + "\0"), ValueError, "path contains a NUL byte"),
    (lambda: gstcalc.read_result(3), TypeError, "path must be a str, bytes or os.PathLike, not int"),
    (lambda: gstcalc._gstcalc._raster_grid([0.0, 1.0], [0.0]), ValueError, "x and y differ in length"),
    (lambda: gstcalc._gstcalc._raster_grid([0.0, 1.0, float("inf")], [0.0, 1.0, 2.0]), ValueError, r"x\[2\] is infinite"),
    (lambda: north()[3], IndexError, "block index 3 is out of range for a table of 3 blocks"),
    (lambda: north()[-4], IndexError, "block index -4 is out of range for a table of 3 blocks"),
    (lambda: gstcalc.Levels(), TypeError, "cannot create .*Levels objects"),
    (lambda: gstcalc.ResultFile.__new__(gstcalc.ResultFile), TypeError, "cannot create .*ResultFile objects"),
]


@pytest.mark.parametrize("call, error, message", CASES, ids=[m for _, _, m in CASES])
def test_wrong_argument_named(call, error, message):
    with pytest.raises(error, match=message):
        call()


def test_a_table_is_made_whole_once():
    """Table.__new__ makes the whole table (there is no Table without its value), a
    subclass's instances are Tables, and __init__ again changes nothing, so the views
    handed out before stay valid."""
    with pytest.raises(TypeError):
        gstcalc.Table.__new__(gstcalc.Table)
    t = gstcalc.Table.__new__(gstcalc.Table, **ONE)
    assert len(t) == 1 and t[0]["cumg"].tolist() == [1.0]
    sub = type("Sub", (gstcalc.Table,), {})(**ONE)
    assert type(sub).__name__ == "Sub" and sub[-1]["af"] == numpy.float32(47.25)
    cumg = t.cumg
    t.__init__(**{**ONE, "cumg": [9.0]})
    assert cumg.tolist() == t.cumg.tolist() == [1.0]

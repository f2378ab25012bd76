"""Random arguments for every function, constructor and method of gstcalc: arrays of any
shape, dtype and layout, numbers of any kind (NaN, infinities, integers beyond every
size), objects of the wrong type, files of random bytes. Each call must give a result or
raise one of the exceptions the module documents; anything else, a crash above all, is a
failure. test_random_arguments.py runs each property in a child process:

    python3 random_arguments.py PROPERTY LOG

LOG receives each call before it is made, so that the call an interpreter died in is known.
"""
import copy
import faulthandler
import os
import pathlib
import pickle
import sys
import tempfile
import warnings

import numpy
from hypothesis import HealthCheck, given, settings
from hypothesis import strategies as st
from hypothesis.extra import numpy as hnp

import gstcalc

ALLOWED = (TypeError, ValueError, IndexError, KeyError, gstcalc.GstError)
LOG = None
EXAMPLES = pathlib.Path(os.environ["GST_EXAMPLES"])


def note(what, args, kwargs):
    """Writes the call about to be made to LOG, replacing the one before."""
    text = f"{what}(*{args!r}, **{kwargs!r})"[:20000]
    LOG.seek(0)
    LOG.write(text)
    LOG.truncate()
    LOG.flush()


def attempt(call, *args, **kwargs):
    """The call's result, or the exception it raised when that is one of ALLOWED (with a
    message); another exception propagates and fails the property."""
    note(getattr(call, "__qualname__", repr(call)), args, kwargs)
    try:
        return call(*args, **kwargs)
    except ALLOWED as e:
        assert e.args and str(e), f"{type(e).__name__} without a message"
        return e


def ok(value):
    return not isinstance(value, BaseException)


# Numbers: every float, integers beyond int64 and double, numpy scalars, and non-numbers.
SPECIAL = [0.0, -0.0, 1.0, -1.0, 0.5, 3.0, 20.0, 100.0, 1e-45, 3.4028235e38, 3.5e38, 1e39, 1e308, -1e308,
           float("nan"), float("inf"), float("-inf"), 2**31, 2**63, 2**64, -(2**63) - 1, 10**400, -(10**400)]
floats = st.one_of(st.floats(allow_nan=True, allow_infinity=True), st.sampled_from(SPECIAL[:17]),
                   st.floats(-10.0, 10.0))
junk = st.sampled_from([None, "3.0", "", b"1", [], {}, (), object(), 1j, numpy.array([]), numpy.array("x"),
                        numpy.array([1.0, 2.0]), slice(1), ...])
numbers = st.one_of(
    floats, st.integers(), st.sampled_from(SPECIAL), st.booleans(),
    floats.map(numpy.float32), floats.map(numpy.float64), st.integers(-(2**63), 2**63 - 1).map(numpy.int64),
    floats.map(numpy.array), junk)
# Mostly numbers a program takes, so that calls get past their first argument.
plausible = st.one_of(st.floats(-10.0, 100.0), st.floats(0.01, 1000.0), st.sampled_from([3.0, 0.5, 100.0, 20.0]), numbers)

DTYPES = [numpy.float32, numpy.float64, numpy.float16, numpy.longdouble, numpy.int8, numpy.int32, numpy.int64,
          numpy.uint8, numpy.uint64, numpy.bool_, numpy.complex64, "U4", "S3", "M8[s]"]
shapes = hnp.array_shapes(min_dims=0, max_dims=3, min_side=0, max_side=6)


@st.composite
def any_array(draw):
    """An array of any dtype and shape, in any layout, or the same as a list."""
    dtype = draw(st.sampled_from(DTYPES))
    a = draw(hnp.arrays(dtype, draw(shapes)))
    if a.ndim:
        layout = draw(st.sampled_from(["c", "reversed", "strided", "fortran", "list", "tuple"]))
        a = {"c": a, "reversed": a[::-1], "strided": a[::2], "fortran": numpy.asfortranarray(a),
             "list": a.tolist(), "tuple": tuple(a.tolist())}[layout]
    return a


objects = st.lists(st.one_of(st.none(), st.integers(), floats, st.text(max_size=3)), max_size=6).map(
    lambda v: numpy.array(v, dtype=object))
arrays = st.one_of(any_array(), objects, numbers, st.lists(numbers, max_size=6))


def float_values(n):
    return st.lists(st.one_of(st.floats(-10.0, 10.0), floats), min_size=n, max_size=n)


@st.composite
def table_arguments(draw):
    """Table's keyword arguments: a table of arrays, with some of them changed into anything."""
    rows = draw(st.lists(st.integers(1, 4), max_size=5))
    n, m = len(rows), sum(rows)
    cumg = draw(st.lists(st.floats(0.0, 1000.0), min_size=m, max_size=m))
    args = dict(af=draw(float_values(n)), al=draw(float_values(n)), rows=rows, gi=sorted(draw(float_values(m))),
                nonc=list(cumg), cumg=sorted(cumg, reverse=True), gmin=draw(plausible), di=draw(plausible))
    if draw(st.booleans()):
        args["first_row"] = draw(st.lists(st.integers(-2, m + 2), min_size=n, max_size=n))
    if draw(st.booleans()):
        args["line"] = draw(st.lists(st.integers(-1, 10**6), min_size=n, max_size=n))
    for name in draw(st.sets(st.sampled_from(sorted(args) + ["first_row", "line", "title"]), max_size=3)):
        change = draw(st.sampled_from(["anything", "shorter", "longer", "empty", "huge"]))
        given = args.get(name, [0] * n)
        if change == "anything" or name == "title":
            args[name] = draw(st.one_of(arrays, st.text(max_size=5))) if name == "title" else draw(arrays)
        elif isinstance(given, list):
            args[name] = {"shorter": given[:-1], "longer": given + given[:1] + [1], "empty": [],
                          "huge": [2**62] * len(given)}[change]
    wrong_key = draw(st.integers(0, 19))
    if wrong_key == 0:  # a key missing, or one too many
        args.pop(draw(st.sampled_from(sorted(args))))
    elif wrong_key == 1:
        args["extra"] = 1
    return args


def exercise_columns(c):
    """Every method of a Levels, Periods or ResultFile, with keys and values of any kind."""
    for key in [*c.names, "af", "line", "X", -1, 0, None, b"AF", 1.5]:
        attempt(c.__getitem__, key)
        attempt(c.get, key)
        attempt(c.missing, key)
        attempt(c.__contains__, key)
        if isinstance(key, str):
            attempt(getattr, c, key, None)
    for name in ("names", "size", "program", "af", "al", "line"):
        getattr(c, name)
    attempt(c.as_dict)
    attempt(c.as_dict, numpy.float32(7.0))
    attempt(c.as_dict, "missing")
    list(c.keys()), list(c.values()), list(c.items()), repr(c)
    if hasattr(c, "split"):
        for one in c.split():
            attempt(one.format)
        attempt(c.format)


def exercise_table(t, draw):
    """Every way into a Table: its length, blocks from either end and beyond, its arrays,
    and both computations with any TMAX and second parameter."""
    n = len(t)
    for i in (-n - 1, -n, -1, 0, n - 1, n, 2**63, numpy.int64(-1), 0.0, slice(None), "0"):
        attempt(t.__getitem__, i)
        attempt(t.block, i)
    for name in ("path", "title", "gmin", "di", "af", "al", "first_row", "rows", "line", "gi", "nonc", "cumg"):
        getattr(t, name)
    list(t), repr(t)
    for compute in (gstcalc.return_levels, gstcalc.return_periods):
        second = draw(st.one_of(plausible, st.lists(plausible, max_size=4), any_array()))
        result = attempt(compute, t, draw(plausible), second)
        if ok(result):
            exercise_columns(result)


SETTINGS = dict(deadline=None, derandomize=True, database=None, suppress_health_check=list(HealthCheck),
                print_blob=False)


@settings(max_examples=250, **SETTINGS)
@given(table_arguments(), st.data())
def tables_of_arrays(kwargs, data):
    t = attempt(gstcalc.Table, **kwargs)
    if ok(t):
        exercise_table(t, data.draw)


@settings(max_examples=60, **SETTINGS)
@given(st.sampled_from(["NORTH", "COAST", "HIGHLAND"]), st.data())
def read_tables(name, data):
    exercise_table(gstcalc.read_table(EXAMPLES / "data" / f"{name}.GST"), data.draw)


@st.composite
def block_rows(draw):
    """gi and cumg: rows of one block (of any values), or anything."""
    n = draw(st.integers(0, 6))
    gi, cumg = draw(float_values(n)), draw(st.lists(st.floats(0.0, 1e6), min_size=n, max_size=n))
    if draw(st.integers(0, 3)) == 0:
        gi = draw(arrays)
    if draw(st.integers(0, 3)) == 0:
        cumg = draw(arrays)
    return gi, cumg


@settings(max_examples=300, **SETTINGS)
@given(block_rows(), plausible, plausible, plausible, st.one_of(plausible, st.lists(plausible, max_size=4), any_array()),
       plausible, plausible)
def one_block(rows, gmin, di, tmax, second, af, al):
    gi, cumg = rows
    for result in (attempt(gstcalc.block_levels, cumg, gmin, di, tmax, second, af, al),
                   attempt(gstcalc.block_period, gi, cumg, tmax, second, af=af, al=al)):
        if ok(result):
            exercise_columns(result)


@settings(max_examples=150, **SETTINGS)
@given(st.one_of(st.just("table"), arrays), plausible, st.one_of(plausible, st.lists(plausible, max_size=4), any_array()))
def computations(table, tmax, second):
    if isinstance(table, str):
        table = gstcalc.read_table(EXAMPLES / "data" / "COAST.GST")
    for compute in (gstcalc.return_levels, gstcalc.return_periods):
        result = attempt(compute, table, tmax, second)
        if ok(result):
            exercise_columns(result)


@settings(max_examples=300, **SETTINGS)
@given(st.sampled_from([3, 5, 3, 5, 0, 4, 7]).flatmap(lambda n: st.lists(st.one_of(floats, numbers), min_size=n, max_size=n)),
       st.dictionaries(st.sampled_from(["af", "t", "x"]), numbers, max_size=1))
def result_lines(values, kwargs):
    attempt(gstcalc.format_result_line, *values, **kwargs)


@st.composite
def sites(draw):
    """x, y: on a lattice (a grid is found) or anywhere, with NaN, infinities, any length."""
    n = draw(st.integers(0, 40))
    if draw(st.booleans()):
        step = draw(st.sampled_from([0.25, 1e-30, 1e30, 3.0]))
        x = [draw(st.integers(-5, 5)) * step for _ in range(n)]
        y = [draw(st.integers(-5, 5)) * step for _ in range(n)]
    else:
        x, y = draw(float_values(n)), draw(float_values(n))
    if draw(st.booleans()):
        y = draw(st.one_of(arrays, st.just(y[:-1]), st.just(y + [0.0])))
    return x, y


@settings(max_examples=300, **SETTINGS)
@given(sites())
def raster_grids(xy):
    attempt(gstcalc._gstcalc._raster_grid, *xy)


TABLE_TEXT = (EXAMPLES / "data" / "NORTH.GST").read_bytes()
RESULT_TEXTS = [(EXAMPLES / "expected" / name).read_bytes() for name in ("LEVELS.RES", "PERIODS.PER")]
WORK = pathlib.Path(tempfile.mkdtemp(prefix="gstcalc-random-"))


@st.composite
def file_contents(draw):
    """A table or result file cut, spliced and sprinkled with other bytes."""
    text = draw(st.sampled_from([TABLE_TEXT, *RESULT_TEXTS]))
    for _ in range(draw(st.integers(0, 3))):
        at = draw(st.integers(0, len(text)))
        piece = draw(st.one_of(st.binary(max_size=8), st.sampled_from([b"*", b"\r\n", b"/", b"1E39", b"2*", b"\x00",
                                                                        b"  -.0001", b"**********", b"\n\n"])))
        cut = draw(st.integers(0, 12))
        text = text[:at] + piece + text[at + cut:]
    return text


@settings(max_examples=250, **SETTINGS)
@given(file_contents(), st.sampled_from(["str", "bytes", "pathlib", "nul", "missing", "directory", "int", "None"]))
def files(text, kind):
    path = WORK / "F.GST"
    path.write_bytes(text)
    given = {"str": str(path), "bytes": bytes(path), "pathlib": path, "nul": str(path) + "\0x",
             "missing": str(WORK / "NONE"), "directory": str(WORK), "int": 3, "None": None}[kind]
    t = attempt(gstcalc.read_table, given)
    if isinstance(t, gstcalc.GstError) and t.table is not None:
        t = t.table
    if ok(t):
        for compute, second in ((gstcalc.return_levels, 20.0), (gstcalc.return_periods, [5.0, 1e30])):
            result = attempt(compute, t, 100.0, second)
            if ok(result):
                exercise_columns(result)
    r = attempt(gstcalc.read_result, given)
    if ok(r):
        exercise_columns(r)


def made_objects():
    t = gstcalc.read_table(EXAMPLES / "data" / "NORTH.GST")
    return {"Table": t, "Levels": gstcalc.return_levels(t, 100.0, [20.0, 5.0]),
            "Periods": gstcalc.return_periods(t, 100.0, 5.0),
            "ResultFile": gstcalc.read_result(EXAMPLES / "expected" / "LEVELS.RES")}


@settings(max_examples=100, **SETTINGS)
@given(st.sampled_from(["Table", "Columns", "Computed", "Levels", "Periods", "ResultFile"]),
       st.sampled_from(["call", "new", "new of the base", "object new", "subclass", "copy", "pickle", "init again",
                        "method of another class"]),
       st.lists(arrays, max_size=3))
def objects_made_from_python(name, way, args):
    """Whatever way a Python user makes or copies one, an object has its C++ value."""
    cls = getattr(gstcalc, name)
    made = made_objects()
    obj = made.get(name, made["Levels"])
    outcome = {
        "call": lambda: cls(*args),
        "new": lambda: cls.__new__(cls, *args),
        "new of the base": lambda: cls.__mro__[-2].__new__(cls),
        "object new": lambda: object.__new__(cls),
        "subclass": lambda: type("Sub", (cls,), {})(*args),
        "copy": lambda: copy.copy(obj),
        "pickle": lambda: pickle.dumps(obj),
        "init again": lambda: obj.__init__(*args),
        "method of another class": lambda: gstcalc.Table.__len__(made["Levels"]),
    }[way]
    result = attempt(outcome)
    if isinstance(result, gstcalc.Table):
        exercise_table(result, lambda strategy: 1.0)
    elif isinstance(result, gstcalc.Columns):
        exercise_columns(result)
    if name == "Table" and way == "init again":  # a table is made once: its views stay valid
        assert bytes(made["Table"].cumg) == bytes(gstcalc.read_table(EXAMPLES / "data" / "NORTH.GST").cumg)


PROPERTIES = {f.__name__: f for f in (tables_of_arrays, read_tables, one_block, computations, result_lines,
                                      raster_grids, files, objects_made_from_python)}

if __name__ == "__main__":
    faulthandler.enable()
    warnings.simplefilter("ignore")  # numpy's about casting NaN or a complex number: what the module is given
    with open(sys.argv[2], "w", encoding="utf-8", errors="backslashreplace") as LOG:
        PROPERTIES[sys.argv[1]]()

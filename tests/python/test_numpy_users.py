"""What numpy and pandas users expect of the module: column objects as read-only
mappings, tables as sequences of blocks, arrays that cannot be written to, OSErrors for
files that cannot be opened, tables of arrays, several parameters at once (against the
file path and the built programs), and pandas frames that say what their values are."""
import collections.abc
import os
import random

import numpy
import pytest

import gstcalc
from conftest import EXAMPLES, Question, run_program
from test_random_blocks import random_table

NORTH = EXAMPLES / "data" / "NORTH.GST"


def bits(a):
    return numpy.asarray(a, dtype=numpy.float32).view(numpy.uint32).tolist()


def column_objects():
    t = gstcalc.read_table(NORTH)
    return [gstcalc.return_levels(t, 100.0, 20.0), gstcalc.return_periods(t, 100.0, 5.0),
            gstcalc.read_result(EXAMPLES / "expected" / "LEVELS.RES"),
            gstcalc.read_result(EXAMPLES / "expected" / "PERIODS.PER")]


@pytest.mark.parametrize("c", column_objects(), ids=["Levels", "Periods", "ResultFile RES", "ResultFile PER"])
def test_columns_are_read_only_mappings(c):
    names = list(c.names)
    assert isinstance(c, collections.abc.Mapping)
    assert list(c) == names == list(c.keys()) and len(c) == len(names)
    assert list(dict(c)) == names and [k for k, _ in c.items()] == names
    assert all(v is not None and v.dtype == numpy.float32 for v in c.values())
    assert "AF" in c and "X" not in c and 3 not in c and c.get("X") is None and c.get("X", 7) == 7
    assert bits(c.af) == bits(c["AF"]) and bits(c.al) == bits(c["AL"]) and bits(getattr(c, names[2])) == bits(c[names[2]])
    with pytest.raises(AttributeError):
        c.nothing  # noqa: B018
    with pytest.raises(KeyError):
        c["af"]  # noqa: B018
    for v in [*c.values(), *(c.missing(n) for n in names), c.line]:
        assert not v.flags.writeable
        with pytest.raises(ValueError):
            v[0] = 0


def test_table_is_a_sequence_of_read_only_blocks():
    t = gstcalc.read_table(NORTH)
    blocks = list(t)
    assert len(blocks) == len(t) == 3 and [b["line"] for b in blocks] == t.line.tolist()
    assert bits(blocks[2]["cumg"]) == bits(t[2]["cumg"]) == bits(t.cumg[11:])
    for a in (t.af, t.al, t.gi, t.nonc, t.cumg, t.rows, t.first_row, t.line, blocks[0]["cumg"]):
        assert not a.flags.writeable
    before = gstcalc.return_levels(t, 100.0, 20.0).format()
    with pytest.raises(ValueError):
        t.cumg[0] = 1.0
    assert gstcalc.return_levels(t, 100.0, 20.0).format() == before


@pytest.mark.parametrize("call", [gstcalc.read_table, gstcalc.read_result])
def test_files_that_cannot_be_opened_are_os_errors(scratch, call):
    with pytest.raises(FileNotFoundError) as caught:
        call("NONE.GST")
    e = caught.value
    assert isinstance(e, gstcalc.GstError) and (e.errno, e.filename, e.file) == (2, "NONE.GST", "NONE.GST")
    assert str(e).startswith("NONE.GST: ")
    (scratch / "LOCKED.GST").write_bytes(b"x\r\n")
    os.chmod(scratch / "LOCKED.GST", 0)
    if os.access(scratch / "LOCKED.GST", os.R_OK):
        pytest.skip("running as a user who reads every file")
    with pytest.raises(PermissionError):
        call("LOCKED.GST")


def table_of_arrays(t, **changes):
    columns = dict(af=t.af, al=t.al, rows=t.rows, gi=t.gi, nonc=t.nonc, cumg=t.cumg, gmin=t.gmin, di=t.di,
                   line=t.line)
    columns.update(changes)
    return gstcalc.Table(**columns)


@pytest.mark.parametrize("change, why", [
    (dict(al=numpy.zeros(2)), "the per-block arrays differ in length"),
    (dict(rows=numpy.array([6, 0, 12])), "block 1 has no rows"),
    (dict(rows=numpy.array([6, 5, 8])), "block 2 reaches beyond the rows"),
    (dict(first_row=numpy.array([0, 6, -1])), "block 2 reaches beyond the rows"),
    (dict(nonc=numpy.zeros(17)), "nonc and cumg differ in length"),
    (dict(cumg=numpy.r_[numpy.zeros(17), numpy.nan]), "cumg[17] is not a finite number"),
    (dict(af=numpy.array([1.0, numpy.inf, 2.0])), "af[1] is not a finite number"),
    (dict(di=float("nan")), "di"),
    (dict(gi=numpy.zeros((2, 9))), "gi must be a one-dimensional array"),
])
def test_arrays_that_make_no_table(change, why):
    with pytest.raises(ValueError, match=why.replace("[", r"\[")):
        table_of_arrays(gstcalc.read_table(NORTH), **change)


def test_table_of_arrays_with_blocks_in_any_order():
    t = gstcalc.read_table(NORTH)
    order = [2, 0, 1]
    shuffled = table_of_arrays(t, af=t.af[order], al=t.al[order], rows=t.rows[order], first_row=t.first_row[order],
                               line=t.line[order])
    lines = gstcalc.return_levels(t, 100.0, 20.0).format().splitlines(keepends=True)
    assert gstcalc.return_levels(shuffled, 100.0, 20.0).format() == b"".join(lines[i] for i in order)


# Several values of the parameter at once, on random blocks: from the read table, from a
# table of its arrays, and each column against a run of the program with that value.
@pytest.mark.parametrize("seed", [3, 11])
def test_several_parameters_against_the_programs(scratch, seed):
    rng = random.Random(seed)
    text, questions = random_table(rng)
    (scratch / "MANY.GST").write_bytes(text)
    t = gstcalc.read_table("MANY.GST")
    arrays = table_of_arrays(t)
    for q in questions:
        seconds = [q.second, f"{float(q.second) * 3.7:.5g}", f"{float(q.second) / 2.3:.5g}", "7.25"]
        compute = gstcalc.return_levels if q.program == "drevok" else gstcalc.return_periods
        many = compute(t, float(q.tmax), [float(s) for s in seconds])
        from_arrays = compute(arrays, float(q.tmax), numpy.array(seconds, dtype=float))
        for name in many:
            assert bits(from_arrays[name]) == bits(many[name])
            assert many[name].shape == ((len(t), 4) if name not in ("AF", "AL") else (len(t),))
        assert bits(getattr(many, "per" if q.program == "drevok" else "ball")) == bits([float(s) for s in seconds])
        for k, (second, one) in enumerate(zip(seconds, many.split())):
            run = run_program(scratch, Question(q.program, q.tmax, second), ["MANY"])
            assert run.status == 0 and one.format() == run.result, (q.program, second)
            assert one.format() == compute(t, float(q.tmax), float(second)).format()
            assert one.line.tolist() == t.line.tolist()


def test_several_parameters_in_pandas():
    pandas = pytest.importorskip("pandas")
    t = gstcalc.read_table(NORTH)
    pers = [10.0, 50.0, 100.0, 500.0]
    df = gstcalc.return_levels(t, 100.0, pers).to_pandas()
    assert isinstance(df, pandas.DataFrame) and list(df) == ["line", "AF", "AL", "per", "B", "B_status", "BL",
                                                            "BL_status", "BR", "BR_status"]
    assert df["per"].tolist() == pers * 3 and df["line"].tolist() == [10] * 4 + [16] * 4 + [24] * 4
    levels = gstcalc.return_levels(t, 100.0, pers)
    assert bits(df["B"]) == bits(levels.B.reshape(-1))
    assert df["B_status"].tolist() == levels.status("B").reshape(-1).tolist()
    assert df.attrs == {"program": "drevok", "tmax": 100.0, "per": pers,
                        "line": "the line of the table file that completed the block (0: none)",
                        "missing": "NaN: the marker 1.0 (the curve was not searched) or a field of asterisks",
                        "status": "NAME_status: what each value of NAME is (flag_values, flag_meanings)",
                        "flag_values": [0, 1, 2, 3], "flag_meanings": "value no_crossing_searched value_too_large lower_bound"}
    periods = gstcalc.return_periods(gstcalc.read_table(EXAMPLES / "data" / "COAST.GST"), 100.0, 5.0).to_pandas()
    assert periods.attrs["ball"] == 5.0 and numpy.isnan(periods["T"][1]) and list(periods)[0] == "line"
    assert periods.attrs["program"] == "fanlir" and periods.attrs["missing"] == "NaN: a block without a line or a field of asterisks"


def test_pandas_and_xarray_imported_only_when_called():
    import subprocess
    import sys
    code = ("import sys, gstcalc; t = gstcalc.read_table(sys.argv[1]); gstcalc.return_levels(t, 100.0, [1.0, 2.0]);"
            "print('pandas' in sys.modules, 'xarray' in sys.modules)")
    done = subprocess.run([sys.executable, "-c", code, NORTH], capture_output=True, text=True, check=True)
    assert done.stdout.split() == ["False", "False"]

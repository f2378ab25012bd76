"""The example's table files: what the module reads from them, and its results formatted
byte for byte as the programs' result files, the shipped ones and fresh runs."""
import shutil

import numpy
import pytest

import gstcalc
from conftest import EXAMPLES, Question, compute, run_program

TABLES = ["NORTH", "COAST", "HIGHLAND"]


def bits(values):
    return numpy.asarray(values, dtype=numpy.float32).view(numpy.uint32).tolist()


def test_table_columns_of_north():
    t = gstcalc.read_table(EXAMPLES / "data" / "NORTH.GST")
    assert t.title == "NORTH REGION  EVENT COUNTS BY MAGNITUDE CLASS  1924-2023"
    assert (t.gmin, t.di, len(t)) == (3.0, 0.5, 3)
    assert bits(t.af) == bits([47.25, 47.5, 47.75]) and bits(t.al) == bits([8.5, 9.0, 9.5])
    assert t.rows.tolist() == [6, 5, 7] and t.first_row.tolist() == [0, 6, 11] and t.line.tolist() == [10, 16, 24]
    first = t.block(0)
    assert bits(first["gi"]) == bits([3.25, 3.75, 4.25, 4.75, 5.25, 5.75])
    assert bits(first["nonc"]) == bits([170, 54, 18, 5, 2, 1])
    assert bits(first["cumg"]) == bits([250, 80, 26, 8, 3, 1])
    assert (t.gi.dtype, t.nonc.dtype, t.cumg.dtype) == (numpy.float32,) * 3
    assert len(t.gi) == len(t.nonc) == len(t.cumg) == 18


def test_blank_lines_and_a_block_of_two_rows_in_coast():
    t = gstcalc.read_table(EXAMPLES / "data" / "COAST.GST")
    assert t.rows.tolist() == [5, 2, 6] and t.line.tolist() == [9, 13, 21]


@pytest.mark.parametrize("question, expected", [
    (Question("drevok", "100.0", "20.0"), "LEVELS.RES"),
    (Question("fanlir", "100.0", "5.0"), "PERIODS.PER"),
])
def test_shipped_result_files(question, expected):
    out = b"".join(compute(gstcalc.read_table(EXAMPLES / "data" / f"{name}.GST"), question).format() for name in TABLES)
    assert out == (EXAMPLES / "expected" / expected).read_bytes()


def test_markers_and_missing_lines_of_the_example():
    levels = gstcalc.return_levels(gstcalc.read_table(EXAMPLES / "data" / "COAST.GST"), 100.0, 20.0)
    assert [levels.B_marker.tolist(), levels.BL_marker.tolist(), levels.BR_marker.tolist()] == [[False, True, False]] * 3
    assert bits(levels.B[1:2]) == bits([1.0])
    periods = gstcalc.return_periods(gstcalc.read_table(EXAMPLES / "data" / "COAST.GST"), 100.0, 5.0)
    assert periods.no_line.tolist() == [False, True, False] and numpy.isnan(periods.T[1])


# Three values of PER and of BALL, each against a fresh run of the program on all three files.
@pytest.mark.parametrize("question", [
    Question("drevok", "100.0", "2.0"), Question("drevok", "100.0", "50.0"), Question("drevok", "37.5", "0.3"),
    Question("fanlir", "100.0", "3.3"), Question("fanlir", "1000.0", "6.25"), Question("fanlir", "0.5", "4.0"),
])
def test_fresh_runs_on_the_example(scratch, question):
    for name in TABLES:
        shutil.copy(EXAMPLES / "data" / f"{name}.GST", scratch)
    run = run_program(scratch, question, TABLES)
    assert run.status == 0
    out = b"".join(compute(gstcalc.read_table(f"{name}.GST"), question).format() for name in TABLES)
    assert out == run.result

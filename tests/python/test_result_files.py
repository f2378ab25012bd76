"""read_result: result files of the built programs with markers and fields of asterisks,
hand-written ones, a file large enough to be read in pieces, and the files gst-plot
rejects, with its messages. Values are checked against a reader of the fixed columns
written here: float32 of Python's float of each field's text."""
import subprocess
import sys
import types

import numpy
import pytest

import gstcalc
from conftest import SOURCE_DIR, Question, run_program

# 1-based first and last columns of each field, in line order.
RES_FIELDS = [(4, 11), (14, 21), (24, 31), (34, 41), (44, 51)]
PER_FIELDS = [(4, 11), (14, 21), (24, 33)]


def fixed_columns(data):
    """(values, stars) per column, from the fields' text; NaN for asterisks."""
    lines = data.decode().splitlines()
    fields = RES_FIELDS if len(lines[0]) == 51 else PER_FIELDS
    values = [[] for _ in fields]
    stars = [[] for _ in fields]
    for line in lines:
        for k, (a, b) in enumerate(fields):
            text = line[a - 1:b]
            stars[k].append(set(text) == {"*"})
            values[k].append(float("nan") if stars[k][-1] else float(text))
    return [numpy.array(v, dtype=numpy.float32) for v in values], [numpy.array(s) for s in stars]


def assert_same_bits(actual, expected):
    assert actual.dtype == numpy.float32
    assert actual.view(numpy.uint32).tolist() == expected.view(numpy.uint32).tolist()


def assert_read_as_fixed_columns(r, data):
    values, stars = fixed_columns(data)
    assert r.size == len(values[0])
    for k, name in enumerate(r.names):
        assert_same_bits(r[name], values[k])
        assert r.stars[name].tolist() == stars[k].tolist()
        marker = r.marker.get(name, numpy.zeros(r.size, dtype=bool))
        assert (r.missing(name) == (stars[k] | marker)).all()


# A table whose results do not all fit their fields: AF of 12345.0 (block 2), T beyond
# ten digits (TMAX 1E12), and a block below the threshold (the marker 1.0, block 3).
STARS_TABLE = "".join(line + "\r\n" for line in [
    "FIELDS TOO NARROW", " 3.0 0.5", " CLASS NONC CUMG",
    " 47.25 8.5", "  3.25 170 250 0 0 0", "  3.75 54 80 0 0 0", "  4.25 18 26 0 0 0", "  4.75 5 8 0 0 0",
    "  5.25 2 3 0 0 0", "  5.75 1 1 0 0 0",
    " 12345.0 -8.5", "  3.25 170 250 0 0 0", "  3.75 80 80 0 0 0",
    " 38.5 -9.0", "  3.25 1 2 0 0 0", "  3.75 1 1 0 0 0",
]).encode()


@pytest.mark.parametrize("question", [Question("drevok", "100.0", "20.0"), Question("fanlir", "1E12", "3.5")],
                         ids=["RES", "PER"])
def test_program_results_with_markers_and_stars(scratch, question):
    (scratch / "STARS.GST").write_bytes(STARS_TABLE)
    run = run_program(scratch, question, ["STARS"])
    assert run.status == 0 and b"*" in run.result
    r = gstcalc.read_result(question.result_name)
    assert_read_as_fixed_columns(r, run.result)
    assert r.stars["AF"].tolist() == [False, True, False]
    if question.program == "drevok":
        assert r.kind == "levels" and r.names == ("AF", "AL", "B", "BL", "BR")
        assert [r.marker[c].tolist() for c in ("B", "BL", "BR")] == [[False, False, True]] * 3
    else:
        assert r.kind == "periods" and r.names == ("AF", "AL", "T") and r.marker == {}
        assert r.stars["T"].any()


HAND_WRITTEN = [
    # LF line ends, a negative zero, a field that is all asterisks, no LF after the last line.
    ("levels, LF only", b"    47.2500    8.5000    5.0500    4.7720    5.2280\n"
                        b"   -12.5000   -0.0000    1.0000  ********   99.9999\n"
                        b"      .0000  -99.9999    1.0000    1.0000    1.0000"),
    ("periods, CR LF", b"    47.2500    8.5000         18.\r\n    47.5000  ********  **********\r\n"
                       b"    -1.0000     .0001          1.\r\n"),
]


@pytest.mark.parametrize("data", [h[1] for h in HAND_WRITTEN], ids=[h[0] for h in HAND_WRITTEN])
def test_hand_written_files(scratch, data):
    (scratch / "HAND.RES").write_bytes(data)
    assert_read_as_fixed_columns(gstcalc.read_result("HAND.RES"), data)


def test_as_dict_and_pandas(scratch, monkeypatch):
    (scratch / "HAND.RES").write_bytes(HAND_WRITTEN[0][1])
    r = gstcalc.read_result(scratch / "HAND.RES")
    d = r.as_dict(missing=-1.0)
    assert list(d) == ["AF", "AL", "B", "BL", "BR"]
    assert d["B"].tolist() == [pytest.approx(5.05), -1.0, -1.0] and d["BL"].tolist()[1:] == [-1.0, -1.0]
    assert numpy.isnan(r.as_dict()["BL"][1]) and r["B"][2] == 1.0  # the values themselves keep the marker
    pandas = pytest.importorskip("pandas")
    df = r.to_pandas()
    assert isinstance(df, pandas.DataFrame) and list(df) == ["line", "AF", "AL", "B", "B_status", "BL", "BL_status",
                                                            "BR", "BR_status"]
    assert df["line"].tolist() == [1, 2, 3] and numpy.isnan(df["B"][1])
    # Per field: 0 a value, 1 the marker, 2 asterisks, as the masks say.
    for name in ("B", "BL", "BR"):
        assert df[f"{name}_status"].tolist() == (r.marker[name] * 1 + r.stars[name] * 2).tolist(), name
    assert df.attrs["program"] == "drevok" and df.attrs["line"] == "the line of the result file"


def test_large_file_read_in_pieces(tmp_path):
    path = tmp_path / "GRID.RES"
    subprocess.run([sys.executable, SOURCE_DIR / "tests" / "plot" / "make_grid_result.py", "600", path], check=True)
    r = gstcalc.read_result(path)
    expected = numpy.loadtxt(path, dtype=numpy.float32)
    assert r.size == 360000
    for k, name in enumerate(r.names):
        assert_same_bits(r[name], expected[:, k])
    assert (r.marker["B"] == (expected[:, 2] == 1.0)).all() and r.marker["B"].sum() > 0
    # A broken line far into the file is found with its number.
    whole = path.read_bytes()
    data = bytearray(whole)
    data[53 * 299999 + 20] = ord("x")
    path.write_bytes(data)
    with pytest.raises(gstcalc.GstError) as caught:
        gstcalc.read_result(path)
    assert (caught.value.line, caught.value.code) == (300000, None)
    # Two lines ending in LF alone: the file is two bytes short of whole CR LF lines, as if
    # its last line had no line end, and every line from the first of them on is out of
    # place. The lines are found at their ends all the same, in every piece.
    data = bytearray(whole)
    for line in (250000, 200000):
        del data[53 * line - 2]
    path.write_bytes(data)
    r = gstcalc.read_result(path)
    for k, name in enumerate(r.names):
        assert_same_bits(r[name], expected[:, k])
    data[53 * 299999 + 20 - 2] = ord("x")
    path.write_bytes(data)
    with pytest.raises(gstcalc.GstError) as caught:
        gstcalc.read_result(path)
    assert caught.value.line == 300000


RES = "    47.2500    8.5000    5.0500    4.7720    5.2280\r\n"
PER = "    47.2500    8.5000         18.\r\n"

# File bytes, then gst-plot's words for it: line and message.
BAD = [
    ("empty", "", 1, "empty file; expected .RES or .PER result lines"),
    ("mixed", RES + RES + PER, 3, "a .PER line in a file of .RES lines"),
    ("text", RES + "hello\r\n", 2,
     "not a result line: expected a result line of 51 characters (.RES) or 33 (.PER), found 5"),
    ("shifted", RES + RES[1:-2] + " \r\n", 2,
     "not a result line: column 6: expected a digit, found '.' in AF '47.2500 ' (columns 4-11, the point in column 7)"),
    ("letters", PER + "    47.2500    8.5000         1x.\r\n", 2,
     "not a result line: column 32: expected a digit, found 'x' in T '       1x.' (columns 24-33, the point in column 33)"),
    # Forms the programs never write: an exponent without its letter, a '+'.
    ("exponent", RES + RES.replace("  5.0500", " 29.38-9"), 2,
     "not a result line: column 30: expected a digit, found '-' in B ' 29.38-9' (columns 24-31, the point in column 27)"),
    ("plus", PER + PER.replace("    18.", "   +18."), 2,
     "not a result line: column 30: expected a blank, '-' or a digit, found '+' in T '      +18.' "
     "(columns 24-33, the point in column 33)"),
]


@pytest.mark.parametrize("text, line, message", [b[1:] for b in BAD], ids=[b[0] for b in BAD])
def test_files_gst_plot_rejects(scratch, text, line, message):
    (scratch / "BAD.RES").write_bytes(text.encode())
    with pytest.raises(gstcalc.GstError) as caught:
        gstcalc.read_result("BAD.RES")
    e = caught.value
    assert (e.code, e.file, e.line, e.message, e.report) == (None, "BAD.RES", line, message, None)
    assert str(e) == f"BAD.RES:{line}: {message}"


def test_files_that_cannot_be_read(scratch):
    for path, message in [("NONE.RES", "cannot open: No such file or directory"),
                          (".", "cannot read: it is a directory")]:
        with pytest.raises(gstcalc.GstError) as caught:
            gstcalc.read_result(path)
        assert (caught.value.file, caught.value.line, caught.value.message) == (path, None, message)

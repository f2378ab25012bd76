"""Indexing what the module hands out as a list is indexed: a Table by block from either
end, IndexError one beyond, TypeError for no integer (a Table takes no slices); the
column objects are mappings, so an integer is a missing key, while their columns and
split() index from the end as numpy arrays and lists do. Expected values come from a
reader of the example files written here and from the programs' expected result files."""
import numpy
import pytest

import gstcalc
from conftest import EXAMPLES

TABLES = ["NORTH", "COAST", "HIGHLAND"]


def f32(values):
    return numpy.asarray(values, dtype=numpy.float32).view(numpy.uint32).tolist()


def blocks_of_file(path):
    """The example files' blocks as plain text gives them: a header line of AF AL, then
    rows of GI NONC CUMG and three more fields; a block is completed by its last row."""
    blocks = []
    for number, line in enumerate(path.read_text().splitlines()[3:], start=4):
        fields = line.split()
        if len(fields) == 2:
            blocks.append({"af": float(fields[0]), "al": float(fields[1]), "gi": [], "nonc": [], "cumg": []})
        elif fields:
            for name, text in zip(("gi", "nonc", "cumg"), fields):
                blocks[-1][name].append(float(text))
            blocks[-1]["line"] = number
    return blocks


# A table of arrays: four blocks of 1, 3, 2 and 1 rows.
ARRAYS = dict(af=[10.0, 20.0, 30.0, 40.0], al=[-1.0, -2.0, -3.0, -4.0], rows=[1, 3, 2, 1],
              gi=[3.25, 3.25, 3.75, 4.25, 5.0, 5.5, 6.0], nonc=[4.0, 5.0, 2.0, 1.0, 3.0, 3.0, 9.0],
              cumg=[4.0, 8.0, 3.0, 1.0, 6.0, 3.0, 9.0], line=[7, 11, 13, 17])


def blocks_of_arrays(a):
    blocks, first = [], 0
    for k, n in enumerate(a["rows"]):
        rows = slice(first, first + n)
        blocks.append({"af": a["af"][k], "al": a["al"][k], "line": a["line"][k], "gi": a["gi"][rows],
                       "nonc": a["nonc"][rows], "cumg": a["cumg"][rows]})
        first += n
    return blocks


def sources():
    """(name, table, its blocks read independently)."""
    out = [(name, gstcalc.read_table(EXAMPLES / "data" / f"{name}.GST"),
            blocks_of_file(EXAMPLES / "data" / f"{name}.GST")) for name in TABLES]
    out.append(("arrays", gstcalc.Table(gmin=3.0, di=0.5, **ARRAYS), blocks_of_arrays(ARRAYS)))
    return out


def same_block(got, want):
    assert (f32(got["af"]), f32(got["al"]), got["line"]) == (f32(want["af"]), f32(want["al"]), want["line"])
    for name in ("gi", "nonc", "cumg"):
        assert f32(got[name]) == f32(want[name]), name


# Indexes as functions of the number of blocks n: from the end and from the start.
INDEXES = [lambda n: -1, lambda n: -2, lambda n: -n, lambda n: 0, lambda n: n - 1,
           lambda n: numpy.int64(-1), lambda n: numpy.int32(-n)]


@pytest.mark.parametrize("name, table, blocks", sources(), ids=lambda v: v if isinstance(v, str) else "")
def test_table_indexed_from_either_end(name, table, blocks):
    n = len(blocks)
    assert len(table) == n
    for index in INDEXES:
        i = index(n)
        same_block(table[i], blocks[int(i)])
        same_block(table.block(i), blocks[int(i)])
    for beyond in (n, -n - 1, 2**63, -(2**63) - 1, 10**30):
        for get in (table.__getitem__, table.block):
            with pytest.raises(IndexError, match="out of range|index-sized"):
                get(beyond)
    for got, want in zip(reversed(table), reversed(blocks)):  # reversed() counts down from len - 1
        same_block(got, want)
    assert len(list(table)) == n


@pytest.mark.parametrize("index", [slice(0, 2), slice(-1, None), 1.0, "0", None, [0], (0,)],
                         ids=["slice", "slice from the end", "float", "str", "None", "list", "tuple"])
def test_table_takes_integers_only(index):
    t = gstcalc.read_table(EXAMPLES / "data" / "NORTH.GST")
    with pytest.raises(TypeError, match="Table indices must be integers"):
        t[index]  # noqa: B018


def test_empty_table_has_no_block_at_either_end():
    t = gstcalc.Table(af=[], al=[], rows=[], gi=[], nonc=[], cumg=[], gmin=3.0, di=0.5)
    for i in (0, -1):
        with pytest.raises(IndexError, match="block index %d is out of range for a table of 0 blocks" % i):
            t[i]  # noqa: B018
    assert list(t) == []


def result_fields(path):
    """Per line of a result file its fields' values, from the fixed columns' text."""
    lines = path.read_bytes().splitlines()
    fields = [(3, 11), (13, 21), (23, 31), (33, 41), (43, 51)] if len(lines[0]) == 51 else [(3, 11), (13, 21), (23, 33)]
    return lines, [[float(line[a:b]) for a, b in fields] for line in lines]


@pytest.mark.parametrize("path", ["LEVELS.RES", "PERIODS.PER"])
def test_result_file_columns_from_the_end(path):
    r = gstcalc.read_result(EXAMPLES / "expected" / path)
    lines, rows = result_fields(EXAMPLES / "expected" / path)
    for i in (-1, -2, -len(rows), 0):
        for k, name in enumerate(r.names):
            assert f32(r[name][i]) == f32(rows[i][k]), (i, name)
        assert r.line[i] == range(1, len(rows) + 1)[i]
    assert r.names[-1] == ("BR" if path.endswith("RES") else "T")
    with pytest.raises(IndexError):
        r.af[-len(rows) - 1]  # noqa: B018


@pytest.mark.parametrize("key", [-1, 0, 1.5, None, ("AF",)])
def test_column_objects_are_mappings_not_sequences(key):
    t = gstcalc.read_table(EXAMPLES / "data" / "NORTH.GST")
    for c in (gstcalc.return_levels(t, 100.0, 20.0), gstcalc.return_periods(t, 100.0, 5.0),
              gstcalc.read_result(EXAMPLES / "expected" / "LEVELS.RES")):
        with pytest.raises(KeyError):
            c[key]  # noqa: B018
        assert key not in c and c.get(key, "none") == "none"


def test_computed_columns_and_split_from_the_end():
    """The last block's levels are the last line of NORTH in the programs' expected file;
    split()[-1] is the result for the last PER alone."""
    t = gstcalc.read_table(EXAMPLES / "data" / "NORTH.GST")
    expected = (EXAMPLES / "expected" / "LEVELS.RES").read_bytes().splitlines(keepends=True)[:3]
    lv = gstcalc.return_levels(t, 100.0, 20.0)
    for i in (-1, -3, 0):
        line = gstcalc.format_result_line(lv.af[i], lv.al[i], lv.B[i], lv.BL[i], lv.BR[i])
        assert line == expected[i] and lv.line[i] == [10, 16, 24][i]
    pers = [5.0, 20.0, 80.0]
    many = gstcalc.return_levels(t, 100.0, pers)
    assert many.split()[-1].format() == gstcalc.return_levels(t, 100.0, pers[-1]).format()
    assert many.split()[-2].format() == b"".join(expected)
    assert f32(many.B[-1, -1]) == f32(gstcalc.return_levels(t, 100.0, pers[-1]).B[-1])

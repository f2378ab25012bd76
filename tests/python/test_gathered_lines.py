"""The record of a gathered file's line origins that gst-batch gather writes: tasks of
three PER over two table files that share a site, read back row by row against literals
and against gstcalc's kinds on the same tables; the note on the parameters; a FANLIR
run whose blocks without a line keep their numbers; and the record gather refuses to
write when a table no longer gives the lines."""
import json
import os
import pathlib
import subprocess

import pytest

import gstcalc

BUILD = pathlib.Path(os.environ["GST_BUILD_DIR"])
GST_BATCH = BUILD / "gst-batch"

# (AF, AL, GI, CUMG) of each block; B's first site is A's second.
TABLES = {
    "A": [(1.0, 1.0, [3.25, 3.75, 4.25, 4.75, 5.25], [100.0, 50.0, 20.0, 5.0, 1.0]),
          (2.0, 2.0, [3.25, 3.75, 4.25], [16.0, 9.0, 4.0])],
    "B": [(2.0, 2.0, [3.25, 3.75, 4.25], [300.0, 200.0, 150.0]),
          (3.0, 3.0, [3.25, 3.75, 4.25, 4.75], [60.0, 30.0, 10.0, 2.0])],
}
V, M, L = "value", "no_crossing_searched", "lower_bound"
# Per PER (TMAX 100): the kinds of B, BL, BR of A's blocks, then B's.
KINDS = {
    "2": [(V, V, V), (M, M, M), (L, L, L), (V, V, V)],
    "20": [(V, V, V), (V, V, L), (L, L, L), (V, V, V)],
    "200": [(L, V, L), (L, L, L), (L, L, L), (L, L, L)],
}
HEADER = ["line", "task", "control", "TMAX", "PER", "table", "block", "AF", "AL", "B", "BL", "BR"]


def table_text(title, blocks, axis="   3.0   0.5"):
    rows = [title, axis, " CLASS    NONC    CUMG    RATE   CRATE  LOGCR"]
    for af, al, gi, cumg in blocks:
        rows.append(f"{af:7.2f}{al:7.2f}")
        for i, (g, c) in enumerate(zip(gi, cumg)):
            nonc = c - (cumg[i + 1] if i + 1 < len(cumg) else 0.0)
            rows.append(f"{g:6.2f}{nonc:8.1f}{c:8.1f}  0.0000  0.0000  0.0000")
    return "".join(r + "\r\n" for r in rows).encode()


def batch(*args, check=True):
    done = subprocess.run([str(GST_BATCH), *map(str, args)], capture_output=True, timeout=120, check=False)
    if check:
        assert done.returncode == 0, done.stderr.decode()
    return done


def records(path):
    lines = path.read_text(encoding="utf-8").splitlines()
    return lines[0], [row.split("\t") for row in lines[1:]]


@pytest.fixture
def data(tmp_path):
    d = tmp_path / "data"
    d.mkdir()
    for name, blocks in TABLES.items():
        (d / f"{name}.GST").write_bytes(table_text(name, blocks))
    return d


def prepared(tmp_path, data, program, controls):
    names = []
    for name, text in controls:
        (tmp_path / name).write_bytes(text.encode())
        names.append(str(tmp_path / name))
    out = tmp_path / "out"
    batch("prepare", program, data, out, "-b", BUILD, *names)
    return out


def levels_outdir(tmp_path, data):
    controls = [(f"p{per}.DAT", f"R{per}\r\n100.0 {per}.0\r\nA\r\nB\r\n") for per in KINDS]
    return prepared(tmp_path, data, "drevok", controls)


def test_levels_record_row_by_row(tmp_path, data):
    out = levels_outdir(tmp_path, data)
    done = batch("run", out, "-j", "3")
    first, rows = records(out / "gathered.lines")
    assert first == "#gst-batch line origins 1 drevok"
    assert rows[0] == HEADER
    expected = []
    for task, (per, kinds) in enumerate(KINDS.items(), start=1):
        sites = [("A.GST", 1, "1", "1"), ("A.GST", 2, "2", "2"), ("B.GST", 1, "2", "2"), ("B.GST", 2, "3", "3")]
        for (table, block, af, al), k in zip(sites, kinds):
            expected.append([str(len(expected) + 1), str(task), str(tmp_path / f"p{per}.DAT"), "100", per, table,
                             str(block), af, al, *k])
    assert rows[1:] == expected
    # Each row's header is the gathered line's, and its kinds gstcalc's on the same tables.
    gathered = gstcalc.read_result(out / "gathered.RES")
    assert gathered.size == len(expected)
    assert [(float(r[7]), float(r[8])) for r in rows[1:]] == list(zip(gathered.af.tolist(), gathered.al.tolist()))
    codes = {V: 0, M: 1, L: 3}
    for per_index, per in enumerate(KINDS):
        at = 0
        for name in TABLES:
            lv = gstcalc.return_levels(gstcalc.read_table(data / f"{name}.GST"), 100.0, float(per))
            for b in range(lv.size):
                row = rows[1 + per_index * 4 + at + b]
                assert (float(row[7]), float(row[8])) == (float(lv.af[b]), float(lv.al[b]))
                assert [codes[k] for k in row[9:]] == [int(lv.status(c)[b]) for c in ("B", "BL", "BR")], row
            at += lv.size
    assert done.stderr.decode().splitlines()[-1] == (
        "gst-batch: gathered.RES holds lines of 3 values of PER: 2, 20, 200; gathered.lines gives each line's")


def test_parameters_in_provenance_and_no_note_when_they_agree(tmp_path, data):
    controls = [(f"c{i}.DAT", f"R{i}\r\n100.0 20.0\r\nA\r\nB\r\n") for i in range(2)]
    out = prepared(tmp_path, data, "drevok", controls)
    done = batch("run", out)
    assert b"holds lines of" not in done.stderr
    record = json.loads((out / "provenance.jsonld").read_text(encoding="utf-8"))
    assert [a["gst:parameters"] for a in record["prov:wasGeneratedBy"]] == [{"TMAX": 100, "PER": 20}] * 2


def test_periods_blocks_without_a_line_keep_their_numbers(tmp_path, data):
    # At BALL 4.5 A's second block and B's first have no class value that high: no line;
    # at BALL 9 no block has a line, and the file holds lines of one BALL only.
    out = prepared(tmp_path, data, "fanlir", [("f.DAT", "F\r\n100.0\r\n4.5\r\nA\r\nB\r\n"),
                                              ("g.DAT", "G\r\n100.0\r\n9.0\r\nA\r\nB\r\n")])
    assert b"holds lines of" not in batch("run", out).stderr
    first, rows = records(out / "gathered.lines")
    assert first == "#gst-batch line origins 1 fanlir"
    assert [r[5:] for r in rows[1:]] == [["A.GST", "1", "1", "1", "value"], ["B.GST", "2", "3", "3", "value"]]
    assert [r[3:5] for r in rows[1:]] == [["100", "4.5"]] * 2


def test_a_record_that_would_be_false_is_refused(tmp_path, data):
    out = levels_outdir(tmp_path, data)
    batch("run", out)
    assert (out / "gathered.lines").exists()
    # A run of an older gst-batch recorded no hashes of its tables; a table then changed.
    status = out / "00002" / "status"
    status.write_text("".join(line + "\n" for line in status.read_text().splitlines() if not line.startswith("table\t")))
    blocks = [TABLES["B"][0], (3.0, 3.0, [3.25, 3.75], [60.0, 59.0])]
    (data / "B.GST").write_bytes(table_text("B", blocks))
    gathered = (out / "gathered.RES").read_bytes()
    done = batch("gather", out, check=False)
    assert done.returncode == 1  # the other two tasks are changed since their run
    lines = done.stderr.decode().splitlines()
    assert lines[0] == (f"gst-batch: gathered.lines not written, it would be false: task 00002 (control file "
                        f"{tmp_path / 'p20.DAT'}): the gathered file's line 4 is not what its block (B.GST block 2) gives now; its run "
                        "recorded no hashes of its tables to tell whether one changed since")
    assert not (out / "gathered.lines").exists()
    assert (out / "gathered.RES").read_bytes() == b"".join(gathered.splitlines(keepends=True)[4:8])
    assert len(lines) == 1


def test_read_result_takes_the_record_beside_it(tmp_path, data):
    out = levels_outdir(tmp_path, data)
    batch("run", out)
    r = gstcalc.read_result(out / "gathered.RES")
    codes = {V: 0, M: 1, L: 3}
    for c, name in enumerate(("B", "BL", "BR")):
        assert r.status(name).tolist() == [codes[k[c]] for kinds in KINDS.values() for k in kinds]
        assert r.missing(name).tolist() == [k[c] == M for kinds in KINDS.values() for k in kinds]
    assert r.origins["PER"].tolist() == [2.0] * 4 + [20.0] * 4 + [200.0] * 4
    assert r.origins["table"] == ["A.GST", "A.GST", "B.GST", "B.GST"] * 3
    assert r.origins["block"].tolist() == [1, 2, 1, 2] * 3
    df = r.to_pandas()
    assert df["PER"].tolist() == r.origins["PER"].tolist() and "TMAX" not in df
    assert df.attrs["tmax"] == 100.0 and df.attrs["per"] == "3 values, per line in PER"
    assert df["B_status"].tolist() == r.status("B").tolist()
    ds = r.to_xarray(layout="site")
    assert ds["PER"].dims == ("site",) and ds["PER"].values.tolist() == df["PER"].tolist()
    assert ds.attrs["origins"] == str(out / "gathered.lines")
    # One PER: a single value in the attrs, no column.
    one = tmp_path / "one"
    one.mkdir()
    (one / "g.RES").write_bytes(b"".join((out / "gathered.RES").read_bytes().splitlines(keepends=True)[:4]))
    (one / "g.lines").write_text("".join((out / "gathered.lines").read_text().splitlines(keepends=True)[:6]))
    df = gstcalc.read_result(one / "g.RES").to_pandas()
    assert df.attrs["per"] == 2.0 and "PER" not in df
    assert df["BR_status"].tolist() == [0, 1, 3, 0]


def test_a_record_that_does_not_describe_the_file_is_left_out(tmp_path, data):
    out = levels_outdir(tmp_path, data)
    batch("run", out)
    lines = (out / "gathered.lines").read_text().splitlines(keepends=True)
    gathered = out / "gathered.RES"
    cases = [
        ("".join(lines[:-1]), "the file has lines beyond its 11 rows"),  # the record ends early
        ("".join(lines[:3] + [lines[3].replace("\t2\t2\t", "\t2\t2.5\t")] + lines[4:]), "line 2 has another header"),
        ("".join(lines[:2] + [lines[2].replace("\tvalue\tvalue\tvalue", "\tvalue\tno_crossing_searched\tvalue")]
                 + lines[3:]), "line 1: its row says BL was not searched"),
        ("#gst-batch line origins 1 fanlir\nline\ttask\tcontrol\tTMAX\tBALL\ttable\tblock\tAF\tAL\tT\n",
         "it is a record of fanlir"),
    ]
    for text, why in cases:
        (out / "gathered.lines").write_text(text)
        with pytest.warns(UserWarning, match=why):
            r = gstcalc.read_result(gathered)
        assert r.origins is None and 3 not in r.status("B").tolist()
        assert "PER" not in r.to_pandas() and "origins" not in r.to_pandas().attrs


def test_a_lower_bound_at_the_markers_value_is_no_marker(tmp_path, data):
    # One row at GMIN 0.5, DI 1: every curve is searched and ends at the row's position, 1.0.
    (data / "C.GST").write_bytes(table_text("C", [(4.0, 4.0, [1.0], [100.0])], axis="   0.5   1.0"))
    out = prepared(tmp_path, data, "drevok", [("c.DAT", "C\r\n100.0 20.0\r\nC\r\n")])
    batch("run", out)
    (out / "alone").mkdir()
    (out / "alone" / "gathered.RES").write_bytes((out / "gathered.RES").read_bytes())
    alone, r = gstcalc.read_result(out / "alone" / "gathered.RES"), gstcalc.read_result(out / "gathered.RES")
    for name in ("B", "BL", "BR"):
        assert alone[name].tolist() == [1.0] and alone.status(name).tolist() == [1] and alone.marker[name].tolist() == [True]
        assert r.status(name).tolist() == [3] and r.marker[name].tolist() == [False] and r.missing(name).tolist() == [False]

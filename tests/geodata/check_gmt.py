#!/usr/bin/env python3
"""gst-plot's NetCDF exports read by GMT: grdinfo, without -L, gives each variable's
true value range from the file and reads the cells as cells (pixel registration, the
edges half a step beyond the outer sites); grdtrack, nearest neighbour, gives at each
site the value its result line holds, bit for bit, and NaN where the line holds none.
The expected values are read from the result files' text.

Usage: check_gmt.py GST_PLOT
"""
import os
import subprocess
import sys
import tempfile
from decimal import Decimal

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "plot"))
from result_text import result_fields, result_rows

FAILURES = []


def fail(what):
    FAILURES.append(what)
    print("FAIL", what)


def gmt(*args, stdin=None):
    r = subprocess.run(["gmt", *args, "--FORMAT_FLOAT_OUT=%.17g"], input=stdin, capture_output=True, text=True)
    if r.returncode != 0:
        fail(f"gmt {' '.join(args)}: {r.stderr}")
    return r.stdout


def write_lines(path, lines):
    with open(path, "w", newline="") as out:
        out.writelines(line + "\r\n" for line in lines)


def levels_grid(path):
    """DREVOK's layout, 7 x 5 sites by 0.1 and 0.05 degrees: a cell without a site, a
    marker, and a field of asterisks."""
    lines = []
    for i in range(5):
        for j in range(7):
            if (i, j) == (2, 3):
                continue
            b = 3.0 + 0.137 * i + 0.011 * j
            fields = ["%8.4f" % v for v in (50.0 + 0.05 * i, 10.0 + 0.1 * j, b, b - 0.25, b + 0.25)]
            if (i, j) == (1, 1):
                fields[2:] = ["  1.0000"] * 3
            if (i, j) == (3, 5):
                fields[4] = "********"
            lines.append(" " + "".join("  " + f for f in fields))
    write_lines(path, lines)


def periods_grid(path):
    """FANLIR's layout in km, 4 x 3 sites by 0.25 km from x 512.5, y 100."""
    write_lines(path, [" " + "  %8.4f  %8.4f" % (100.0 + 0.25 * i, 512.5 + 0.25 * j) + "  %9.0f." % (7 * 10 ** (i + j))
                       for i in range(3) for j in range(4)])


def edges(texts):
    """The outer cells' edges of a regular axis given by its sites' decimal texts."""
    values = sorted({Decimal(t) for t in texts})
    step = min(b - a for a, b in zip(values, values[1:]))
    return float(values[0] - step / 2), float(values[-1] + step / 2), float(step)


def check(gst_plot, work, res, crs, names):
    out = os.path.join(work, os.path.basename(res) + ".nc")
    args = [gst_plot, "export", res, out, "--units", "m"] + (["--crs", crs] if crs else [])
    r = subprocess.run(args, capture_output=True, text=True)
    if r.returncode != 0 or r.stderr:
        fail(f"export of {res}: {r.stderr}")
        return
    fields = [dict(line) for line in result_fields(res)]
    rows = result_rows(res)
    x0, x1, dx = edges(f["AL"] for f in fields)
    y0, y1, dy = edges(f["AF"] for f in fields)
    sites = "".join(f"{f['AL']} {f['AF']}\n" for f in fields)
    for n in names:
        info = gmt("grdinfo", "-C", f"{out}?{n}").split("\t")
        if len(info) < 13:
            fail(f"grdinfo of {n} in {out}: {info}")
            continue
        w, e, s, north, vmin, vmax = (float(v) for v in info[1:7])
        registration = int(info[11])
        values = [row[n] for row in rows if row[n] is not None]
        if registration != 1:
            fail(f"{out}?{n}: grdinfo reads registration {registration}, want 1 (cells)")
        for got, want, what in ((w, x0, "x_min"), (e, x1, "x_max"), (s, y0, "y_min"), (north, y1, "y_max")):
            if abs(got - want) > 1e-9 * (dx + dy):
                fail(f"{out}?{n}: grdinfo {what} {got!r}, want {want!r}")
        if vmin != min(values) or vmax != max(values):
            fail(f"{out}?{n}: grdinfo v_min {vmin!r} v_max {vmax!r}, want {min(values)!r} {max(values)!r}")
        track = gmt("grdtrack", f"-G{out}?{n}", "-nn", stdin=sites).splitlines()
        if len(track) != len(rows):
            fail(f"{out}?{n}: grdtrack gave {len(track)} lines for {len(rows)} sites")
            continue
        for line, row, f in zip(track, rows, fields):
            got = line.split("\t")[-1]
            want = row[n]
            if (want is None and got != "NaN") or (want is not None and (got == "NaN" or float(got) != want)):
                fail(f"{out}?{n}: grdtrack at {f['AL']} {f['AF']} gives {got}, the line holds {f[n]}")


def main():
    gst_plot = os.path.abspath(sys.argv[1])
    with tempfile.TemporaryDirectory() as work:
        levels, periods = os.path.join(work, "GRID.RES"), os.path.join(work, "KM.PER")
        levels_grid(levels)
        periods_grid(periods)
        check(gst_plot, work, levels, None, ["B", "BL", "BR"])
        check(gst_plot, work, periods, "+proj=utm +zone=33 +datum=WGS84 +units=km", ["T"])
    if FAILURES:
        print(f"{len(FAILURES)} failures")
        return 1
    print("gmt: ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""gst-plot export against an independent reading of the result file's text.

Random grids, near-grids and scattered sets are written as the programs write them
(blank-padded F8.4 fields without a leading zero, asterisks, DREVOK's marker 1.0000,
negative values that round to .0000, and hand-made -0 fields), exported to every format
with and without --crs and --swap, and each output read back: every value, coordinate
and status is compared bit for bit with what this script reads from the line's text by
its fixed columns (a coordinate as the double nearest its decimal, a value through
struct as the programs round it, a grid decided on whole ten-thousandths). gstcalc's
to_xarray, where it imports, is held to the same grid.

Usage: differential_export.py GST_PLOT [CASES [SEED]]
"""
import concurrent.futures
import csv
import json
import math
import os
import random
import sqlite3
import struct
import subprocess
import sys
import tempfile
import threading
import warnings

import numpy as np
import rasterio
import xarray as xr
from osgeo import osr

FAILURES = []
READING = threading.Lock()  # HDF5, under the NetCDF reader, is not thread-safe

# DREVOK's line: blank, then AF, AL, B, BL, BR, each two blanks and F8.4; FANLIR's:
# AF, AL as DREVOK's, then two blanks and T as F10.0.
DREVOK = {"ext": "RES", "names": ["B", "BL", "BR"], "width": 51}
FANLIR = {"ext": "PER", "names": ["T"], "width": 33}
MIN_UNITS, MAX_UNITS = -999999, 9999999  # what F8.4 holds, in ten-thousandths
UTM_KM = "+proj=utm +zone=33 +datum=WGS84 +units=km"  # GDAL's GeoPackage driver took it for EPSG:32633
KM_CRS = "+proj=tmerc +lon_0=15 +k=0.9996 +x_0=500000 +y_0=-4500000 +datum=WGS84 +units=km"


def fail(what):
    FAILURES.append(what)
    print("FAIL", what, flush=True)


# ---- writing lines as the programs write them -------------------------------------

def f84(units):
    """Ten-thousandths as the programs write an F8.4 field: no 0 before the point, no
    sign on zero, asterisks when it does not fit."""
    if units < MIN_UNITS or units > MAX_UNITS:
        return "********"
    sign = "-" if units < 0 else ""
    whole, frac = divmod(abs(units), 10000)
    return ("%s%s.%04d" % (sign, whole if whole else "", frac)).rjust(8)


def f100(v):
    """A whole number as FANLIR writes T (F10.0)."""
    t = "%d." % v
    return t.rjust(10) if len(t) <= 10 else "*" * 10


def value_field(rng, program):
    """A value column's field: mostly a value, sometimes the marker or asterisks."""
    r = rng.random()
    if program is FANLIR:
        return "*" * 10 if r < 0.05 else f100(rng.randrange(0, 10 ** rng.randrange(1, 9)))
    if r < 0.06:
        return "********"
    if r < 0.12:
        return "  1.0000"
    if r < 0.15:
        return "   .0000"  # a value within half a unit of zero, of either sign
    return f84(rng.randrange(-999999, 9999999) if rng.random() < 0.3 else rng.randrange(-20000, 200000))


def coordinate_field(rng, units, negative_zero):
    """A coordinate's field; a zero written by hand as -0 now and then."""
    if units == 0 and negative_zero and rng.random() < 0.5:
        return rng.choice(["  -.0000", " -0.0000"])
    return f84(units)


def make_case(rng, k):
    """(program, lines, kind) of one random result file."""
    program = FANLIR if k % 4 == 3 else DREVOK
    kind = ["grid", "grid", "near", "scatter", "stars"][k % 5]
    # Steps down to one ten-thousandth, origins anywhere in the field's range.
    step_x = rng.choice([1, 2, 5, 25, 50, 100, 500, 1000, 2500, 5000, 10000])
    step_y = rng.choice([step_x, rng.choice([1, 3, 10, 50, 100, 5000])])
    nx, ny = rng.randrange(1, 9), rng.randrange(1, 7)
    x0 = rng.randrange(MIN_UNITS, MAX_UNITS - nx * step_x)
    y0 = rng.randrange(MIN_UNITS, MAX_UNITS - ny * step_y)
    if rng.random() < 0.2:
        x0 = -rng.randrange(0, 3) * step_x  # an axis through zero
    sites = [(x0 + i * step_x, y0 + j * step_y) for j in range(ny) for i in range(nx)]
    rng.shuffle(sites)
    sites = sites[:max(1, len(sites) - rng.randrange(0, 3))]  # a few cells without a site
    if kind == "near":
        i = rng.randrange(len(sites))  # one site a unit off the grid
        sites[i] = (sites[i][0] + rng.choice([-1, 1]), sites[i][1])
    elif kind == "scatter":
        sites = [(rng.randrange(MIN_UNITS, MAX_UNITS), rng.randrange(MIN_UNITS, MAX_UNITS))
                 for _ in range(rng.randrange(1, 25))]
    lines = []
    for y, x in ((s[1], s[0]) for s in sites):
        af, al = y, x  # the map's x is AL, y is AF
        fields = [coordinate_field(rng, af, True), coordinate_field(rng, al, True)]
        lines.append(fields)
    if kind == "stars" and lines:
        # AF or AL past the field: the site has no position (and must not widen an axis).
        for _ in range(rng.randrange(1, 3)):
            fields = [f84(rng.randrange(MIN_UNITS, MAX_UNITS)), f84(rng.randrange(MIN_UNITS, MAX_UNITS))]
            fields[rng.randrange(2)] = "********"
            lines.insert(rng.randrange(len(lines) + 1), fields)
    for fields in lines:
        fields.extend(value_field(rng, program) for _ in program["names"])
    text = []
    for fields in lines:
        if program is DREVOK:
            text.append(" " + "".join("  " + f for f in fields))
        else:
            text.append(" " + "  " + fields[0] + "  " + fields[1] + "  " + fields[2])
    return program, text, kind


# ---- the independent reading ------------------------------------------------------

def units_of(text):
    """An F8.4 field's ten-thousandths, from its characters alone; None for asterisks."""
    t = text.strip()
    if t.startswith("*"):
        return None
    negative = t.startswith("-")
    whole, frac = t.lstrip("-").split(".")
    u = int(whole or "0") * 10000 + int(frac)
    return -u if negative else u


def single(text):
    """The value as the programs read it: the decimal to double, then to float."""
    return struct.unpack("f", struct.pack("f", float(text)))[0]


def read_lines(program, text):
    """Per line: AF and AL (units, the double of the text, or None), each value column's
    float or None, and its status (0 value, 1 marker, 2 asterisks)."""
    sites = []
    for number, line in enumerate(text, 1):
        af, al = line[3:11], line[13:21]
        values = [line[23:31], line[33:41], line[43:51]] if program is DREVOK else [line[23:33]]
        site = {"line": number, "units": (units_of(af), units_of(al)),
                "text": tuple(None if f.strip().startswith("*") else float(f) for f in (af, al)),
                "values": [], "status": []}
        for name, f in zip(program["names"], values):
            if f.strip().startswith("*"):
                site["values"].append(None), site["status"].append(2)
            elif program is DREVOK and single(f) == 1.0:
                site["values"].append(None), site["status"].append(1)
            else:
                site["values"].append(single(f)), site["status"].append(0)
        sites.append(site)
    return sites


def placed(sites):
    return [s for s in sites if None not in s["units"]]


def expected_grid(sites, swap):
    """(x axis, y axis) as (first, step, cells) in units, or None: the distinct
    coordinates of each axis whole multiples of their least distance apart, at most 16
    million cells, one in 20 filled, not a single site."""
    p = placed(sites)
    if not p:
        return None
    axes = []
    for k in ((0, 1) if swap else (1, 0)):
        v = sorted({s["units"][k] for s in p})
        step = min((b - a for a, b in zip(v, v[1:])), default=0)
        if step and any((b - a) % step for a, b in zip(v, v[1:])):
            return None
        axes.append([v[0], step, (v[-1] - v[0]) // step + 1 if step else 1])
    if axes[0][1] == 0 and axes[1][1] == 0:
        return None
    axes[0][1] = axes[0][1] or axes[1][1]
    axes[1][1] = axes[1][1] or axes[0][1]
    cells = axes[0][2] * axes[1][2]
    if cells > 16e6 or len(p) < cells / 20:
        return None
    return axes


def xy(site, swap):
    """The site's (x, y) as doubles of its text."""
    af, al = site["text"]
    return (af, al) if swap else (al, af)


def xy_units(site, swap):
    af, al = site["units"]
    return (af, al) if swap else (al, af)


def same(a, b):
    """Bit for bit, as doubles."""
    return a is b or (a is not None and b is not None and struct.pack("d", a) == struct.pack("d", b))


def same_single(a, b):
    return a is b or (a is not None and b is not None and struct.pack("f", a) == struct.pack("f", b))


def status_text(program, site):
    meaning = {1: "no_crossing_searched", 2: "value_too_large"}
    names = ["AF", "AL", *program["names"]]
    statuses = [2 if u is None else 0 for u in site["units"]] + site["status"]
    return " ".join(f"{n}={meaning[c]}" for n, c in zip(names, statuses) if c)


# ---- reading each output back -----------------------------------------------------

def check_csv(path, program, sites, swap, where):
    with open(path, newline="") as f:
        rows = list(csv.DictReader(f))
    if len(rows) != len(sites):
        return fail(f"{where}: {len(rows)} rows for {len(sites)} lines")
    for row, s in zip(rows, sites):
        x, y = xy(s, swap)
        got = tuple(None if row[k] == "" else float(row[k]) for k in ("x", "y"))
        if not (same(got[0], x) and same(got[1], y)) or int(row["line"]) != s["line"]:
            fail(f"{where}: line {s['line']}: x, y {got}, want {(x, y)}")
        for name, v in zip(program["names"], s["values"]):
            g = None if row[name] == "" else single(row[name])
            if not same_single(g, v):
                fail(f"{where}: line {s['line']}: {name} {row[name]!r}, want {v!r}")
        if row["status"] != status_text(program, s):
            fail(f"{where}: line {s['line']}: status {row['status']!r}, want {status_text(program, s)!r}")


def check_geojson(path, program, sites, swap, crs_code, where):
    with open(path) as f:
        doc = json.load(f, parse_int=float)  # -0 stays -0.0
    named = doc.get("crs", {}).get("properties", {}).get("name")
    want = None if crs_code in (None, 4326) else f"urn:ogc:def:crs:EPSG::{crs_code}"
    if named != want:
        fail(f"{where}: crs {named!r}, want {want!r}")
    features = doc["features"]
    if len(features) != len(sites):
        return fail(f"{where}: {len(features)} features for {len(sites)} lines")
    for feature, s in zip(features, sites):
        p, g = feature["properties"], feature["geometry"]
        x, y = xy(s, swap)
        if x is None or y is None:
            if g is not None:
                fail(f"{where}: line {s['line']}: a point for a site without position")
        elif not (same(float(g["coordinates"][0]), x) and same(float(g["coordinates"][1]), y)):
            fail(f"{where}: line {s['line']}: point {g['coordinates']}, want {(x, y)}")
        for name, v in zip(program["names"], s["values"]):
            got = None if p[name] is None else single(repr(p[name]))
            if not same_single(got, v):
                fail(f"{where}: line {s['line']}: {name} {p[name]!r}, want {v!r}")
        if (p["status"] or "") != status_text(program, s):
            fail(f"{where}: line {s['line']}: status {p['status']!r}")


def check_crs_units(wkt, crs, where):
    """The CRS read back has the asked one's linear unit (geographic for the default)."""
    want = osr.SpatialReference()
    want.SetFromUserInput(crs or "EPSG:4326")
    got = osr.SpatialReference()
    if got.SetFromUserInput(wkt) != 0:
        return fail(f"{where}: no CRS read back")
    if bool(got.IsGeographic()) != bool(want.IsGeographic()) or \
            (not want.IsGeographic() and got.GetLinearUnits() != want.GetLinearUnits()):
        fail(f"{where}: CRS read back in {got.GetLinearUnitsName()}, asked {crs!r}")
    if not got.IsSame(want, ["IGNORE_DATA_AXIS_TO_SRS_AXIS_MAPPING=YES"]):
        fail(f"{where}: CRS read back is not {crs!r}")


def check_gpkg(path, program, sites, swap, crs, where):
    table = os.path.splitext(os.path.basename(where.split(" ")[0]))[0]
    with sqlite3.connect(path) as db:
        srs_id, = db.execute("SELECT srs_id FROM gpkg_geometry_columns").fetchone()
        definition, = db.execute("SELECT definition FROM gpkg_spatial_ref_sys WHERE srs_id = ?", (srs_id,)).fetchone()
        names = ", ".join(f'"{n}"' for n in program["names"])
        rows = db.execute(f'SELECT line, geom, AF, AL, {names}, status FROM "{table}" ORDER BY fid').fetchall()
    check_crs_units(definition, crs, where)
    if len(rows) != len(sites):
        return fail(f"{where}: {len(rows)} features for {len(sites)} lines")
    for row, s in zip(rows, sites):
        line, geom, af, al, *values, status = row
        x, y = xy(s, swap)
        if x is None or y is None:
            if geom is not None:
                fail(f"{where}: line {line}: a point for a site without position")
        else:
            # The format's header of 8 bytes (no envelope), then a little-endian WKB point.
            gx, gy = struct.unpack("<dd", geom[13:29])
            if geom[:2] != b"GP" or struct.unpack("<i", geom[4:8])[0] != srs_id or not (same(gx, x) and same(gy, y)):
                fail(f"{where}: line {line}: point ({gx!r}, {gy!r}), want ({x!r}, {y!r})")
        # SQLite keeps a REAL -0.0 as 0: the attributes' zero has no sign.
        for got, want in ((af, s["text"][0]), (al, s["text"][1])):
            if not (same(got, want) or (want == 0 and got == 0)):
                fail(f"{where}: line {line}: AF, AL ({af!r}, {al!r}), want {s['text']}")
        for name, got, want in zip(program["names"], values, s["values"]):
            if not same_single(got, want):
                fail(f"{where}: line {line}: {name} {got!r}, want {want!r}")
        if (status or "") != status_text(program, s):
            fail(f"{where}: line {line}: status {status!r}, want {status_text(program, s)!r}")


def expected_cells(sites, grid, swap):
    """{(column, row): site} of the placed sites, row 0 at the lowest y; None when a cell
    is given twice (the export refuses it)."""
    (x0, dx, _), (y0, dy, _) = grid
    cells = {}
    for s in placed(sites):
        x, y = xy_units(s, swap)
        key = ((x - x0) // dx, (y - y0) // dy)
        if key in cells:
            return None
        cells[key] = s
    return cells


NO_SITE = 5  # the status of a cell without a site


def check_raster_cells(where, program, grid, cells, read_value, read_status):
    """Each cell's values and statuses: its site's, or NaN and NO_SITE."""
    nx, ny = grid[0][2], grid[1][2]
    for b, name in enumerate(program["names"]):
        values, statuses = read_value(b), read_status(b)
        for row in range(ny):
            for col in range(nx):
                s = cells.get((col, row))
                want = s["values"][b] if s else None
                got = values[row][col]
                got = None if math.isnan(got) else float(got)
                if not same_single(got, want) or int(statuses[row][col]) != (s["status"][b] if s else NO_SITE):
                    fail(f"{where}: cell ({col}, {row}) {name} {got!r} status {statuses[row][col]}, "
                         f"want {want!r} {s['status'][b] if s else NO_SITE} (line {s['line'] if s else None})")
                    return


def axis_doubles(axis):
    """The cell centres as the doubles nearest their decimals: whole units over 10^4."""
    first, step, cells = axis
    return [(first + k * step) / 10000 for k in range(cells)]


def check_tif(path, program, sites, grid, cells, crs, where):
    with rasterio.open(path) as d:
        (x0, dx, nx), (y0, dy, ny) = grid
        if (d.width, d.height) != (nx, ny):
            return fail(f"{where}: {d.width} x {d.height} cells, want {nx} x {ny}")
        t = d.transform
        if not (same(t.a, dx / 10000) and same(-t.e, dy / 10000)):
            fail(f"{where}: pixel {t.a!r} x {-t.e!r}, want {dx / 10000!r} x {dy / 10000!r}")
        # Each cell's centre rounds to its decimal, and each site is found in its cell.
        for col, x in enumerate(axis_doubles(grid[0])):
            if round((t.c + (col + 0.5) * t.a) * 10000) != x0 + col * dx:
                fail(f"{where}: column {col}'s centre {t.c + (col + 0.5) * t.a!r}, want {x!r}")
        check_crs_units(d.crs.to_wkt(), crs, where)
        bands = d.read()
        k = len(program["names"])
        check_raster_cells(where, program, grid, cells, lambda b: bands[b][::-1], lambda b: bands[k + b][::-1])


def check_nc(path, program, sites, grid, cells, crs, swap, where):
    with xr.open_dataset(path, mask_and_scale=False) as d:
        geographic = crs is None or osr.SpatialReference(wkt=_wkt(crs)).IsGeographic()
        xn, yn = ("lon", "lat") if geographic else ("x", "y")
        for name, axis in ((xn, grid[0]), (yn, grid[1])):
            got, want = [float(v) for v in d[name].values], axis_doubles(axis)
            if len(got) != len(want) or not all(same(a, b) for a, b in zip(got, want)):
                fail(f"{where}: {name} {got[:6]}..., want {want[:6]}...")
        if not geographic and d[xn].attrs.get("units") != ("km" if "units=km" in crs else "m"):
            fail(f"{where}: {xn} in {d[xn].attrs.get('units')!r}, asked {crs!r}")
        names = program["names"]
        check_raster_cells(where, program, grid, cells, lambda b: d[names[b]].values,
                           lambda b: d[names[b] + "_status"].values)


def _wkt(crs):
    s = osr.SpatialReference()
    s.SetFromUserInput(crs)
    return s.ExportToWkt()


def check_xarray(res, grid, swap, where):
    """gstcalc's to_xarray takes the same grid and gives the same centres."""
    try:
        import gstcalc
    except ImportError:
        return
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        ds = gstcalc.read_result(res).to_xarray(swap=swap)
    if grid is None:
        if "site" not in ds.dims:
            fail(f"{where}: to_xarray made a raster of sites on no grid")
        return
    if "site" in ds.dims:
        return fail(f"{where}: to_xarray gave the grid's sites along site")
    for name, axis in (("lon", grid[0]), ("lat", grid[1])):
        got, want = [float(v) for v in ds[name].values], axis_doubles(axis)
        if len(got) != len(want) or not all(same(a, b) for a, b in zip(got, want)):
            fail(f"{where}: to_xarray {name} {got[:6]}..., want {want[:6]}...")


# ---- one case ---------------------------------------------------------------------

def run(gst_plot, *args):
    return subprocess.run([gst_plot, *args], capture_output=True, text=True)


def check_refused(r, where, why):
    """Status 2 and one line of error, after any warnings."""
    lines = [x for x in r.stderr.splitlines() if not x.startswith("gst-plot: ") or ": warning: " not in x]
    if r.returncode != 2 or len(lines) != 1 or not lines[0].startswith("gst-plot: "):
        fail(f"{where}: want one line and status 2 ({why}); got {r.returncode}: {r.stderr!r}")


RANGE = "AF and AL hold -99.9999 to 999.9999"  # what an F8.4 field holds


def check_range_said(text, where):
    """Where gst-plot speaks of what AF and AL hold, it gives F8.4's range."""
    for line in text.splitlines():
        if "AF and AL hold" in line and RANGE not in " ".join(text.split()):
            fail(f"{where}: {line!r} does not say {RANGE!r}")


def run_case(gst_plot, work, k, seed):
    rng = random.Random(seed * 100003 + k)
    program, text, kind = make_case(rng, k)
    name = f"C{k}"
    res = os.path.join(work, f"{name}.{program['ext']}")
    with open(res, "w", newline="") as f:
        f.write("".join(line + "\r\n" for line in text))
    sites = read_lines(program, text)
    swap = rng.random() < 0.3
    crs = rng.choice([None, None, "epsg:4326", "EPSG:32633", KM_CRS, UTM_KM])
    options = (["--swap"] if swap else []) + (["--crs", crs] if crs else [])
    grid = expected_grid(sites, swap)
    cells = expected_cells(sites, grid, swap) if grid else None
    for ext in ("csv", "geojson", "gpkg", "tif", "nc"):
        out = os.path.join(work, f"{name}.{ext}")
        where = f"{os.path.basename(res)} {ext} {kind} {' '.join(options)}"
        r = run(gst_plot, "export", res, out, *options)
        if ext == "csv" and crs:
            check_refused(r, where, "--crs for a CSV file")
            continue
        if ext == "geojson" and crs in (KM_CRS, UTM_KM):
            check_refused(r, where, "a CRS without an EPSG code for GeoJSON")
            continue
        if ext in ("tif", "nc") and cells is None:
            check_refused(r, where, "sites on no grid" if grid is None else "a cell given twice")
            if os.path.exists(out):
                fail(f"{where}: a refused export left {out}")
            continue
        if r.returncode != 0:
            fail(f"{where}: exit {r.returncode}: {r.stderr.strip()}")
            continue
        check_range_said(r.stderr, where)
        with READING:
            check_output(out, ext, program, sites, swap, crs, grid, cells, where)
    if program is DREVOK and crs is None:
        with READING:
            check_xarray(res, grid, swap, f"{os.path.basename(res)} to_xarray {kind}")
    return kind, grid is not None


def check_output(out, ext, program, sites, swap, crs, grid, cells, where):
    """The export `out` read back and compared with the sites."""
    if True:
        if ext == "csv":
            check_csv(out, program, sites, swap, where)
        elif ext == "geojson":
            check_geojson(out, program, sites, swap, {None: None, "epsg:4326": 4326, "EPSG:32633": 32633}[crs], where)
        elif ext == "gpkg":
            check_gpkg(out, program, sites, swap, crs, where)
        elif ext == "tif":
            check_tif(out, program, sites, grid, cells, crs, where)
        else:
            check_nc(out, program, sites, grid, cells, crs, swap, where)


def main():
    gst_plot = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 40
    seed = int(sys.argv[3]) if len(sys.argv) > 3 else 1
    help_text = run(gst_plot, "export", "--help").stdout
    if "AF and AL hold" not in help_text:
        fail("gst-plot export --help says nothing of what AF and AL hold")
    check_range_said(help_text, "gst-plot export --help")
    with tempfile.TemporaryDirectory() as work:
        with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
            done = list(pool.map(lambda k: run_case(gst_plot, work, k, seed), range(count)))
    grids = sum(1 for _, g in done if g)
    print(f"{count} result files ({grids} on a grid), seed {seed}")
    print(f"{count - len({f.split(' ')[0] for f in FAILURES})} passed, {len({f.split(' ')[0] for f in FAILURES})} failed")
    sys.exit(1 if FAILURES else 0)


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""gst-plot's geodata outputs read back by readers of their own: gdalinfo -json for the
geotransform, CRS, band types and no-data; rasterio and xarray for the values, compared
bit for bit with the result file's; ogrinfo and fiona for the GeoPackage; rasterio for
the pixels of a map with an overlay; and a table of bad inputs, each one line on
standard error, exit status 2 and nothing written.

Usage: check_geodata.py GST_PLOT
"""
import json
import math
import warnings
import os
import shutil
import struct
import sqlite3
import subprocess
import sys
import tempfile

import fiona
import numpy as np
import rasterio
import xarray as xr
from osgeo import ogr
from osgeo_utils.samples import validate_gpkg

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "plot"))
from result_text import NO_CROSSING, TOO_LARGE, result_fields, result_rows, result_status, single, status_text

FAILURES = []
HERE = os.path.dirname(os.path.abspath(__file__))
PLOT_TESTS = os.path.join(HERE, "..", "plot")  # the result-file makers gst-plot's checks share


def fail(what):
    FAILURES.append(what)
    print("FAIL", what)


def bits(x):
    return struct.pack("f", x)


def write_res(path, rows):
    """Result lines in DREVOK's layout; a value None is written as asterisks."""
    with open(path, "w", newline="") as out:
        for row in rows:
            out.write(" " + "".join("  ********" if v is None else "  %8.4f" % v for v in row) + "\r\n")


def grid_rows():
    """A 7 x 5 grid (AL 10.0 .. 10.6 by 0.1, AF 50.00 .. 50.20 by 0.05) with one site
    missing, one marker and one field of asterisks."""
    rows = []
    for i in range(5):
        for j in range(7):
            if (i, j) == (2, 3):
                continue  # a cell without a site
            af, al = 50.0 + 0.05 * i, 10.0 + 0.1 * j
            b = 3.0 + 0.137 * i + 0.011 * j
            row = [af, al, b, b - 0.25, b + 0.25]
            if (i, j) == (1, 1):
                row[2:] = [1.0, 1.0, 1.0]
            if (i, j) == (3, 5):
                row[4] = None
            rows.append(row)
    return rows


def run(gst_plot, *args):
    return subprocess.run([gst_plot, *args], capture_output=True, text=True)


def check_raster_values(path, sites, reader, where, statuses=None, texts=None):
    """Every site's cell holds its values bit for bit (NaN for none) and its status; every
    other cell is NaN; each cell's centre is its site (the double of its text, where the
    reader gives centres exactly)."""
    names = [n for n in ("B", "BL", "BR", "T") if n in sites[0]]
    statuses = statuses or [dict.fromkeys(names, 0)] * len(sites)
    texts = texts or [(s["AL"], s["AF"]) for s in sites]
    seen = set()
    for s, status, (tx, ty) in zip(sites, statuses, texts):
        col, row, cx, cy = reader.cell(tx, ty)
        seen.add((row, col))
        if bits(single(cx)) != bits(s["AL"]) or bits(single(cy)) != bits(s["AF"]) \
                or "%.4f,%.4f" % (cx, cy) != "%.4f,%.4f" % (tx, ty):
            fail(f"{where}: centre of cell ({row},{col}) at {cx!r},{cy!r}, site at {tx!r},{ty!r}")
        for n in names:
            if reader.status(n, row, col) != status[n]:
                fail(f"{where}: {n}_status at ({row},{col}) is {reader.status(n, row, col)}, want {status[n]}")
            got = reader.value(n, row, col)
            want = s[n]
            if want is None:
                if not math.isnan(got):
                    fail(f"{where}: {n} at ({row},{col}) is {got!r}, want no-data")
            elif bits(got) != bits(want):
                fail(f"{where}: {n} at ({row},{col}) is {got!r}, want {want!r}")
    for row in range(reader.height):
        for col in range(reader.width):
            if (row, col) not in seen and not all(math.isnan(reader.value(n, row, col)) for n in names):
                fail(f"{where}: cell ({row},{col}) has no site but holds a value")
            if (row, col) not in seen and any(reader.status(n, row, col) != NO_SITE for n in names):
                fail(f"{where}: cell ({row},{col}) has no site but its status is not {NO_SITE}")


class TiffReader:
    def __init__(self, path):
        self.ds = rasterio.open(path)
        self.bands = {self.ds.descriptions[k]: self.ds.read(k + 1) for k in range(self.ds.count)}
        self.height, self.width = self.ds.height, self.ds.width

    def cell(self, x, y):
        row, col = self.ds.index(x, y)
        cx, cy = self.ds.xy(row, col)
        return col, row, cx, cy

    def value(self, name, row, col):
        return float(self.bands[name][row, col])

    def status(self, name, row, col):
        return int(self.bands[name + "_status"][row, col])


class NetcdfReader:
    def __init__(self, path, xname, yname):
        self.ds = xr.open_dataset(path, mask_and_scale=True)
        self.ds.load()
        self.x, self.y = self.ds[xname].values, self.ds[yname].values
        self.height, self.width = len(self.y), len(self.x)

    def cell(self, x, y):
        """Found by exact selection: the coordinate is the double of the site's text."""
        cols, rows = np.flatnonzero(self.x == x), np.flatnonzero(self.y == y)
        if len(cols) != 1 or len(rows) != 1:
            fail(f"NetCDF: no coordinate is exactly {x!r}, {y!r}")
            return 0, 0, math.nan, math.nan
        return int(cols[0]), int(rows[0]), float(self.x[cols[0]]), float(self.y[rows[0]])

    def status(self, name, row, col):
        return int(self.ds[name + "_status"].values[row, col])

    def value(self, name, row, col):
        v = self.ds[name].values
        if v.dtype != np.float32:
            fail(f"NetCDF {name} is {v.dtype}, not float32")
        return float(v[row, col])


def texts(path):
    """(AL, AF) per line as the doubles of their decimal text."""
    with open(path, newline="") as f:
        return [(float(line[13:21]), float(line[3:11])) for line in f]


def check_cf(ds, path, names, where, units=None):
    """CF-1.8 attributes: the file's title, history (the time from SOURCE_DATE_EPOCH, the
    command and version) and source; GMT's pixel registration; each variable's long_name,
    units where given, actual range, grid mapping and flag variable, whose flags name
    every value it takes."""
    a = ds.attrs
    if a.get("Conventions") != "CF-1.8" or not a.get("title", "").endswith(os.path.basename(RESULT_OF[path])) \
            or not a.get("history", "").startswith(EPOCH_TEXT + " gst-plot export ") \
            or "(gstcalc " not in a.get("history", "") or a.get("node_offset") != 1 \
            or not a.get("source", "").startswith("drevok result file"):
        fail(f"{where}: global attributes {a}")
    if a.get("status_note") != LOWER_BOUND_NOTE:
        fail(f"{where}: status_note {a.get('status_note')!r}")
    for n in names:
        v, flags = ds[n].attrs, ds[n + "_status"].attrs
        if not v.get("long_name", "").startswith("return level") or v.get("units") != units \
                or v.get("grid_mapping") not in ds.variables or v.get("ancillary_variables") != n + "_status":
            fail(f"{where}: {n} attributes {v}")
        values = ds[n].values[~np.isnan(ds[n].values)]
        got = v.get("actual_range")
        if got is None or got.dtype != np.float32 or list(got) != [values.min(), values.max()]:
            fail(f"{where}: {n} actual_range {got!r}, values from {values.min()!r} to {values.max()!r}")
        taken = set(np.unique(ds[n + "_status"].values).tolist())
        if list(flags.get("flag_values", [])) != FLAG_VALUES or flags.get("flag_meanings") != FLAG_MEANINGS \
                or not taken <= set(FLAG_VALUES) \
                or flags.get("long_name") != f"what {n} is" or flags.get("comment") != LOWER_BOUND_NOTE:
            fail(f"{where}: {n}_status attributes {flags}, values {taken}")


RESULT_OF = {}  # output: the result file it was made from
EPOCH = 1700000000  # SOURCE_DATE_EPOCH of every export here
EPOCH_TEXT = "2023-11-14T22:13:20Z"
# A DREVOK grid's status codes as gstcalc names them: a value, the marker, asterisks, a
# lower bound (which a result file alone cannot show), a cell without a site.
FLAG_VALUES = [0, 1, 2, 3, 5]
FLAG_MEANINGS = "value no_crossing_searched value_too_large lower_bound no_site"
NO_SITE = 5
LOWER_BOUND_NOTE = ("a result file alone cannot tell a lower bound from a level: status 0 (value) may be either; "
                    "gstcalc.return_levels on the tables tells them apart (3, lower_bound)")


def check_gdalinfo(path, crs_code, names, where):
    info = json.loads(subprocess.run(["gdalinfo", "-json", path], capture_output=True, text=True, check=True).stdout)
    gt = info["geoTransform"]
    # The edges and steps are the doubles of their decimals, not sums of binary steps.
    if gt != [float("9.95"), float("0.1"), 0.0, float("50.225"), 0.0, -float("0.05")]:
        fail(f"{where}: geotransform {gt}")
    if f'ID["EPSG",{crs_code}]' not in info["coordinateSystem"]["wkt"]:
        fail(f"{where}: CRS is not EPSG:{crs_code}")
    got = [(b.get("description"), b["type"], str(b.get("noDataValue"))) for b in info["bands"]]
    if got != [(n, "Float32", "NaN") for n in names + [n + "_status" for n in names]]:
        fail(f"{where}: bands {got}")
    flags = [b.get("metadata", {}).get("", {}) for b in info["bands"][len(names):]]
    if any(m.get("flag_values") != " ".join(map(str, FLAG_VALUES)) or m.get("flag_meanings") != FLAG_MEANINGS
           for m in flags):
        fail(f"{where}: status bands' metadata {flags}")
    if info.get("metadata", {}).get("", {}).get("status_note") != LOWER_BOUND_NOTE:
        fail(f"{where}: no status_note in the metadata {info.get('metadata')}")


def check_rasters(gst_plot, work):
    res = os.path.join(work, "GRID.RES")
    write_res(res, grid_rows())
    sites, statuses = result_rows(res), result_status(res)
    if not any(s["B"] == NO_CROSSING for s in statuses) or not any(s["BR"] == TOO_LARGE for s in statuses):
        fail("the grid lacks a marker or asterisks")
    for ext in ("tif", "nc"):
        out = os.path.join(work, "grid." + ext)
        RESULT_OF[out] = res
        r = run(gst_plot, "export", res, out)
        if r.returncode != 0:
            fail(f"export to .{ext}: {r.stderr}")
            continue
        if r.stderr != f"gst-plot: {out}: warning: the values have no units attribute; name their units with --units " \
                       "(--units m, for one)\n":
            fail(f"export to .{ext} without --units: {r.stderr!r}")
        if ext == "tif":
            check_gdalinfo(out, 4326, ["B", "BL", "BR"], "GeoTIFF")
            check_raster_values(out, sites, TiffReader(out), "GeoTIFF", statuses)
        else:
            ds = xr.open_dataset(out)
            if ds.attrs.get("Conventions", "")[:3] != "CF-" or ds["lat"].attrs.get("units") != "degrees_north" \
                    or ds["lon"].attrs.get("standard_name") != "longitude" or sorted(ds.data_vars) != ["B", "BL", "BL_status", "BR", "BR_status", "B_status", "crs"]:
                fail(f"NetCDF layout: {ds}")
            if "EPSG" not in ds["crs"].attrs.get("crs_wkt", "") and "WGS 84" not in ds["crs"].attrs.get("crs_wkt", ""):
                fail(f"NetCDF CRS: {ds['crs'].attrs}")
            check_cf(ds, out, ["B", "BL", "BR"], "NetCDF")
            check_raster_values(out, sites, NetcdfReader(out, "lon", "lat"), "NetCDF", statuses, texts(res))
    # A projected CRS: x and y coordinates, the CRS in both files.
    out = os.path.join(work, "utm.tif")
    r = run(gst_plot, "export", res, out, "--crs", "EPSG:32633", "--units", "mag")
    if r.returncode != 0:
        fail(f"export with --crs EPSG:32633: {r.stderr}")
    else:
        check_gdalinfo(out, 32633, ["B", "BL", "BR"], "GeoTIFF in EPSG:32633")
    # A projected CRS in metres cannot hold F8.4 coordinates: one line warns.
    warning = r.stderr.splitlines()
    if len(warning) != 1 or not warning[0].startswith(f"gst-plot: {res}:1: warning: the site (x 10, y 50) lies outside "
                                                      "where EPSG:32633 is used"):
        fail(f"no warning for EPSG:32633 in metres: {r.stderr!r}")
    # In km (a PROJ string), x and y say so, and the values and units keep the option.
    out = os.path.join(work, "utm.nc")
    RESULT_OF[out] = res
    r = run(gst_plot, "export", res, out, "--crs", "+proj=utm +zone=33 +datum=WGS84 +units=km", "--units", "mag")
    if r.returncode != 0 or r.stderr:
        fail(f"NetCDF in UTM km: {r.stderr}")
    else:
        ds = xr.open_dataset(out)
        if [ds[c].attrs.get("units") for c in ("x", "y")] != ["km", "km"] \
                or ds["x"].attrs.get("standard_name") != "projection_x_coordinate":
            fail(f"NetCDF in km: x {ds['x'].attrs}, y {ds['y'].attrs}")
        check_cf(ds, out, ["B", "BL", "BR"], "NetCDF in km", units="mag")
    # With the run's control file, under any name: its TMAX and PER in the title and attributes.
    control = os.path.join(work, "run 7.ctl")
    with open(control, "w", newline="") as f:
        f.write("GRID\r\n100.0  200.0\r\n")
    out = os.path.join(work, "params.nc")
    # Its run names no table file, so writes no line: the result is not of it (the
    # parameters with a run that agrees: tests/plot/check_kinds.py).
    r = run(gst_plot, "export", res, out, "--control", control, "--program", "drevok")
    if r.returncode != 2 or "not of this run" not in r.stderr or os.path.exists(out):
        fail(f"NetCDF with the --control of another run: {r.returncode} {r.stderr!r}")
    with open(os.path.join(work, "FANLIR.DAT"), "w", newline="") as f:
        f.write("GRID\r\n100.0\r\n5.0\r\n")
    r = run(gst_plot, "export", res, os.path.join(work, "mismatch.nc"), "--control", os.path.join(work, "FANLIR.DAT"))
    if r.returncode != 2 or "fanlir" not in r.stderr:
        fail(f"a fanlir control file for a drevok result file: {r.returncode} {r.stderr!r}")
    # A .PER file: one band, T.
    per = os.path.join(work, "GRID.PER")
    with open(per, "w", newline="") as f:
        for i in range(3):
            for j in range(4):
                f.write(" " + "  %8.4f  %8.4f" % (50.0 + i, 10.0 + j) + "  %9.0f." % (10 ** (i + j)) + "\r\n")
    out = os.path.join(work, "per.tif")
    r = run(gst_plot, "export", per, out)
    if r.returncode != 0:
        fail(f"export of a .PER file: {r.stderr}")
    else:
        check_raster_values(out, result_rows(per), TiffReader(out), "GeoTIFF of T")
        # FANLIR's codes: no marker and no lower bound, but lines not written.
        info = json.loads(subprocess.run(["gdalinfo", "-json", out], capture_output=True, text=True, check=True).stdout)
        m = info["bands"][1].get("metadata", {}).get("", {})
        if m.get("flag_values") != "0 2 4 5" or m.get("flag_meanings") != "value value_too_large not_written no_site" \
                or "not_written" not in info.get("metadata", {}).get("", {}).get("status_note", ""):
            fail(f"GeoTIFF of T: status metadata {m}, {info.get('metadata')}")


def check_large_grid(gst_plot, work):
    """A 1000 x 1000 grid: every coordinate of the NetCDF file is the double of its
    text, so exact selection finds each site; rasterio finds each site's cell in the
    GeoTIFF, whose centres round to the text."""
    res = os.path.join(work, "LARGE.RES")
    subprocess.run([sys.executable, os.path.join(PLOT_TESTS, "make_grid_result.py"), "1000", res], check=True)
    nc, tif = os.path.join(work, "large.nc"), os.path.join(work, "large.tif")
    for out in (nc, tif):
        r = run(gst_plot, "export", res, out)
        if r.returncode != 0:
            fail(f"export of a 1000 x 1000 grid to {out}: {r.stderr}")
            return
    with open(res, newline="") as f:
        lines = f.read().split("\r\n")[:-1]
    af = np.array([float(t[3:11]) for t in lines])
    al = np.array([float(t[13:21]) for t in lines])
    b = np.array([single(t[23:31]) for t in lines], dtype=np.float32)
    marked = b == np.float32(1.0)
    ds = xr.open_dataset(nc)
    try:
        if float(ds.B.sel(lat=45.0, lon=5.69)) != single("5.2338"):
            fail(f"NetCDF: B at 45.0, 5.69 is {float(ds.B.sel(lat=45.0, lon=5.69))}")
    except KeyError:
        fail("NetCDF: no exact coordinate 45.0, 5.69")
    lat, lon = ds["lat"].values, ds["lon"].values
    if list(lat) != sorted(set(af)) or list(lon) != sorted(set(al)):
        bad = sum(x not in set(af) for x in lat) + sum(x not in set(al) for x in lon)
        fail(f"NetCDF: {bad} coordinates are not the doubles of the file's decimals")
    else:
        got = ds.B.sel(lat=xr.DataArray(af), lon=xr.DataArray(al)).values
        if not (np.isnan(got[marked]).all() and (got[~marked].view(np.uint32) == b[~marked].view(np.uint32)).all()):
            fail("NetCDF: a value selected exactly differs from the file's")
    with rasterio.open(tif) as r:
        rows, cols = r.index(al, af)
        rows, cols = np.asarray(rows), np.asarray(cols)
        band = r.read(1)
        cx = r.transform.c + (cols + 0.5) * r.transform.a
        cy = r.transform.f + (rows + 0.5) * r.transform.e
    if len(set(zip(rows.tolist(), cols.tolist()))) != len(lines) \
            or not (np.round(cx, 4) == al).all() or not (np.round(cy, 4) == af).all():
        fail("GeoTIFF: a site's cell is not found by its coordinates, or its centre is not the site's text")
    elif not (band[rows, cols][~marked].view(np.uint32) == b[~marked].view(np.uint32)).all():
        fail("GeoTIFF: a site's cell does not hold its value")


def check_geopackage(gst_plot, work):
    rows = grid_rows()
    rows.append([None, 11.0, 2.0, 1.5, 2.5])  # AF of asterisks: no position
    res = os.path.join(work, "SITES.RES")
    write_res(res, rows)
    sites, statuses = result_rows(res), [status_text(s) for s in result_status(res)]
    out = os.path.join(work, "sites.gpkg")
    r = run(gst_plot, "export", res, out)
    if r.returncode != 0:
        fail(f"export to .gpkg: {r.stderr}")
        return
    info = subprocess.run(["ogrinfo", "-so", "-al", out], capture_output=True, text=True).stdout
    if "Layer name: SITES\n" not in info or "Geometry: Point" not in info \
            or f"Feature Count: {len(sites)}" not in info or "EPSG\",4326" not in info:
        fail(f"ogrinfo: {info}")
    with fiona.open(out) as layer:
        schema = layer.schema["properties"]
        if [schema.get(n) for n in ("AF", "AL", "B", "BL", "BR")] != ["float"] * 5:
            fail(f"GeoPackage fields: {schema}")
        for feature, s, status in zip(layer, sites, statuses):
            p = feature["properties"]
            if p["status"] != (status or None):
                fail(f"GeoPackage line {p['line']}: status {p['status']!r}, want {status!r}")
            for n in ("AF", "AL", "B", "BL", "BR"):
                want, got = s[n], p[n]
                if (want is None) != (got is None) or (want is not None and bits(single(got)) != bits(want)):
                    fail(f"GeoPackage line {p['line']}: {n} {got!r}, want {want!r}")
            geometry = feature["geometry"]
            if s["AF"] is None:
                if geometry is not None:
                    fail(f"GeoPackage line {p['line']}: a point for a site without position")
            elif tuple(single(c) for c in geometry["coordinates"]) != (s["AL"], s["AF"]):
                fail(f"GeoPackage line {p['line']}: point {geometry['coordinates']}")
    # The spatial index, read with SQLite itself: one entry per site with a position, its
    # box around the site's point.
    with sqlite3.connect(out) as db:
        boxes = {fid: box for fid, *box in db.execute("SELECT id, minx, maxx, miny, maxy FROM rtree_SITES_geom")}
        points = list(db.execute("SELECT fid, line FROM SITES WHERE geom IS NOT NULL ORDER BY fid"))
    if len(boxes) != len(points):
        fail(f"GeoPackage spatial index: {len(boxes)} entries for {len(points)} sites with a position")
    for fid, line in points:
        s, box = sites[line - 1], boxes.get(fid)
        if box is None or not (box[0] <= s["AL"] <= box[1] and box[2] <= s["AF"] <= box[3]):
            fail(f"GeoPackage spatial index, line {line}: box {box} does not hold the site")
    # The extent of the points, each the double nearest its field's decimal text.
    placed = [dict(line) for line in result_fields(res)]
    placed = [{n: float(s[n]) for n in ("AF", "AL")} for s in placed if "*" not in s["AF"] + s["AL"]]
    with sqlite3.connect(out) as db:
        extent = db.execute("SELECT min_x, min_y, max_x, max_y FROM gpkg_contents WHERE table_name = 'SITES'").fetchone()
        count = db.execute("SELECT feature_count FROM gpkg_ogr_contents WHERE table_name = 'SITES'").fetchone()
    want = (min(s["AL"] for s in placed), min(s["AF"] for s in placed),
            max(s["AL"] for s in placed), max(s["AF"] for s in placed))
    if extent != want or count != (len(sites),):
        fail(f"GeoPackage contents: extent {extent}, feature count {count}; want {want}, {len(sites)}")
    check_valid_geopackage(out)
    check_spatial_index(out, "SITES", [(10.05, 10.35, 50.0, 50.1), (10.3, 10.3, 50.0, 50.2)])
    check_edits(out, "SITES", len(sites))


def check_valid_geopackage(path):
    """GDAL's own validator of the format, its warnings taken as errors."""
    try:
        errors = validate_gpkg.check(path, extra_checks=True, warning_as_error=True, warning_msg=False)
    except validate_gpkg.GPKGCheckException as e:
        errors = [str(e)]
    if errors:
        fail(f"{os.path.basename(path)}: not a valid GeoPackage: {errors}")


def check_spatial_index(path, table, windows):
    """The spatial index as SQLite checks it (rtreecheck), one entry for each feature with
    a geometry, and each window (x from, x to, y from, y to) finding through the index
    the features whose AL and AF lie in it. Returns the index's depth."""
    name = f"rtree_{table}_geom"
    with sqlite3.connect(path) as db:
        (verdict,) = db.execute(f"SELECT rtreecheck('{name}')").fetchone()
        if verdict != "ok":
            fail(f"{os.path.basename(path)}: spatial index: {verdict}")
        ids = {i for (i,) in db.execute(f"SELECT id FROM {name}")}
        placed = {f for (f,) in db.execute(f"SELECT fid FROM {table} WHERE geom IS NOT NULL")}
        if ids != placed:
            fail(f"{os.path.basename(path)}: spatial index: {len(ids - placed)} entries without a feature, "
                 f"{len(placed - ids)} features with a geometry left out")
        for x0, x1, y0, y1 in windows:
            got = {i for (i,) in db.execute(f"SELECT id FROM {name} WHERE maxx >= ? AND minx <= ? AND maxy >= ? "
                                            "AND miny <= ?", (x0, x1, y0, y1))}
            want = {f for (f,) in db.execute(f"SELECT fid FROM {table} WHERE geom IS NOT NULL AND AL BETWEEN ? AND ? "
                                             "AND AF BETWEEN ? AND ?", (x0, x1, y0, y1))}
            if got != want or not want:
                fail(f"{os.path.basename(path)}: window {(x0, x1, y0, y1)}: the index finds {len(got)} sites, "
                     f"the features {len(want)}")
        (root,) = db.execute(f"SELECT data FROM {name}_node WHERE nodeno = 1").fetchone()
    return int.from_bytes(root[:2], "big")


def check_edits(path, table, count):
    """The layer edited through GDAL after the export: a feature deleted, one added, one
    moved; the index and the feature count follow, as GDAL's triggers keep them."""
    d = ogr.Open(path, update=1)
    layer = d.GetLayerByName(table)
    layer.DeleteFeature(3)
    f = ogr.Feature(layer.GetLayerDefn())
    f.SetGeometry(ogr.CreateGeometryFromWkt("POINT (20.5 60.5)"))
    f["AL"], f["AF"] = 20.5, 60.5
    layer.CreateFeature(f)
    added = f.GetFID()
    moved = layer.GetFeature(5)
    moved.SetGeometry(ogr.CreateGeometryFromWkt("POINT (21.5 61.5)"))
    moved["AL"], moved["AF"] = 21.5, 61.5
    layer.SetFeature(moved)
    d = layer = None
    check_spatial_index(path, table, [(20.0, 22.0, 60.0, 62.0)])
    d = ogr.Open(path)
    layer = d.GetLayerByName(table)
    layer.SetSpatialFilterRect(20.0, 60.0, 22.0, 62.0)
    found = sorted(f.GetFID() for f in layer)
    layer.SetSpatialFilter(None)
    if found != sorted([added, 5]) or layer.GetFeatureCount() != count:
        fail(f"{os.path.basename(path)} edited through GDAL: the window finds {found}, want {sorted([added, 5])}; "
             f"{layer.GetFeatureCount()} features, want {count}")
    with sqlite3.connect(path) as db:
        stored = db.execute(f"SELECT feature_count FROM gpkg_ogr_contents WHERE table_name = '{table}'").fetchone()
    if stored != (count,):
        fail(f"{os.path.basename(path)} edited through GDAL: feature count stored as {stored}, want {count}")


def check_geopackage_index(gst_plot, work):
    """Spatial indexes of several levels: a million grid sites (three levels above the
    leaves) and scattered sites with positions given twice and some without a position."""
    large = os.path.join(work, "LARGE.RES")
    if not os.path.exists(large):
        subprocess.run([sys.executable, os.path.join(PLOT_TESTS, "make_grid_result.py"), "1000", large], check=True)
    scattered = os.path.join(work, "SCATTERED.RES")
    rng = np.random.default_rng(7)
    rows = []
    for k in range(6000):
        af, al = round(rng.uniform(-60, 70), 4), round(rng.uniform(-99, 99), 4)
        if k % 97 == 5:
            af, al = rows[k // 2][0], rows[k // 2][1]  # a position given again
        rows.append([None if k % 101 == 7 else af, al, 2.5, 2.0, 3.0])
    write_res(scattered, rows)
    for res, table, want_depth, windows in (
            (large, "LARGE", 3, [(5.0, 5.0, 35.0, 35.0), (10.0, 12.5, 40.0, 41.0), (34.9, 40.0, 54.9, 60.0)]),
            (scattered, "SCATTERED", 2, [(-10.0, 30.0, -20.0, 10.0), (0.0, 99.0, 60.0, 70.0)])):
        out = os.path.join(work, table.lower() + ".gpkg")
        r = run(gst_plot, "export", res, out)
        if r.returncode != 0:
            fail(f"export of {table} to .gpkg: {r.stderr}")
            continue
        depth = check_spatial_index(out, table, windows)
        if depth != want_depth:
            fail(f"{table}: the spatial index has {depth} levels above its leaves, want {want_depth}")
        if table == "SCATTERED":
            check_valid_geopackage(out)


def check_full_disk(gst_plot, work):
    """A GeoPackage that does not fit on its disk (a small tmpfs, as root): one line,
    status 2, nothing left there. Skipped with the reason where no tmpfs can be mounted,
    except in CI."""
    large, full = os.path.join(work, "LARGE.RES"), os.path.join(work, "full")
    os.mkdir(full)
    why = None
    if os.geteuid() != 0:
        why = "needs root (a tmpfs mount)"
    elif not shutil.which("mount"):
        why = "needs the mount command (Debian: mount)"
    else:
        m = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=4m", "tmpfs", full], capture_output=True, text=True)
        if m.returncode != 0:
            why = "cannot mount a tmpfs: " + m.stderr.strip()
    if why:
        if os.environ.get("CI") == "true":
            fail("the full-disk case " + why)
        print("full disk skipped:", why)
        return
    try:
        out = os.path.join(full, "large.gpkg")
        r = run(gst_plot, "export", large, out)
        want = f"gst-plot: {out}: cannot write: database or disk is full\n"
        if r.returncode != 2 or r.stderr != want or os.listdir(full):
            fail(f"a GeoPackage on a full disk: status {r.returncode}, standard error {r.stderr!r}, "
                 f"left {os.listdir(full)}")
    finally:
        subprocess.run(["umount", full], check=False)


def check_overlay(gst_plot, work):
    """A line along AL = 10.3 and one along AF = 50.1, drawn over the grid: the pixels
    that change lie on those two lines, and the lines cross the whole plot area."""
    res = os.path.join(work, "GRID.RES")
    lines = os.path.join(work, "lines.geojson")
    with open(lines, "w") as f:
        json.dump({"type": "FeatureCollection", "features": [
            {"type": "Feature", "properties": {}, "geometry": {"type": "LineString", "coordinates": [[10.3, 49.0], [10.3, 51.0]]}},
            {"type": "Feature", "properties": {}, "geometry": {"type": "MultiLineString", "coordinates": [[[9.0, 50.1], [11.0, 50.1]]]}},
            {"type": "Feature", "properties": {}, "geometry": {"type": "Point", "coordinates": [10.0, 50.0]}}]}, f)
    plain, drawn = os.path.join(work, "plain.png"), os.path.join(work, "overlay.png")
    for args in ([res, plain], [res, drawn, "--overlay", lines]):
        r = run(gst_plot, "map", *args)
        if r.returncode != 0:
            fail(f"map {args}: {r.stderr}")
            return
    a = rasterio.open(plain).read().astype(int)
    b = rasterio.open(drawn).read().astype(int)
    changed = np.argwhere(np.abs(a - b).max(axis=0) > 40)
    if len(changed) == 0:
        fail("overlay: no pixel changed")
        return
    cols, rows = changed[:, 1], changed[:, 0]
    # Most changed pixels lie in one column (the vertical line) or one row (the horizontal).
    col = np.bincount(cols).argmax()
    row = np.bincount(rows).argmax()
    off = [(r_, c_) for r_, c_ in zip(rows, cols) if abs(c_ - col) > 1 and abs(r_ - row) > 1]
    if off:
        fail(f"overlay: {len(off)} changed pixels off the two lines, e.g. {off[:3]}")
    vertical = rows[np.abs(cols - col) <= 1]
    horizontal = cols[np.abs(rows - row) <= 1]
    if vertical.max() - vertical.min() < 200 or horizontal.max() - horizontal.min() < 300:
        fail(f"overlay: the lines do not cross the plot area ({vertical.min()}-{vertical.max()}, "
             f"{horizontal.min()}-{horizontal.max()})")
    # Off the lines, the map is unchanged, and dark line pixels are where the lines are.
    if not (b[:, row, col + 8] == a[:, row + 8, col + 8]).all() and not (b[:, row + 8, col + 8] == a[:, row + 8, col + 8]).all():
        fail("overlay: pixels beside the lines changed")
    # The line's ink across the rows around it (it may fall between two) is a dark pixel's.
    ink = sum(255 - b[:, r, col + 20].mean() for r in (row - 1, row, row + 1))
    if ink < 160:
        fail(f"overlay: the horizontal line is not dark: {b[:, row - 1:row + 2, col + 20]}")


def pdf_text(path):
    return " ".join(subprocess.run(["pdftotext", path, "-"], capture_output=True, text=True, check=True).stdout.split())


def check_overlay_said(gst_plot, work):
    """An overlay wholly outside the map's area is said in the legend (or, the legend off,
    on standard error); one inside gets its legend entry when labelled."""
    res = os.path.join(work, "GRID.RES")
    far = os.path.join(work, "far.geojson")
    with open(far, "w") as f:
        json.dump({"type": "FeatureCollection", "features": [
            {"type": "Feature", "properties": {}, "geometry": {"type": "LineString", "coordinates": [[100.0, 0.0], [101.0, 1.0]]}}]}, f)
    said = "overlay far.geojson: nothing of it lies in the map's area"
    r = run(gst_plot, "map", res, os.path.join(work, "far.pdf"), "--overlay", far)
    if r.returncode != 0 or said not in pdf_text(os.path.join(work, "far.pdf")):
        fail(f"overlay outside the area: not said in the picture ({r.stderr!r})")
    r = run(gst_plot, "map", res, os.path.join(work, "far.png"), "--overlay", far, "--no-legend")
    if r.stderr != f"gst-plot: {res}: warning: {said}\n":
        fail(f"overlay outside the area, legend off: standard error {r.stderr!r}")
    r = run(gst_plot, "map", res, os.path.join(work, "near.pdf"), "--overlay", os.path.join(work, "lines.geojson"),
            "--overlay-label", "fault lines (survey 2020)", "--overlay-color", "#d62728", "--overlay-linewidth", "2")
    text = pdf_text(os.path.join(work, "near.pdf"))
    if r.returncode != 0 or "fault lines (survey 2020)" not in text or "nothing of it" in text:
        fail(f"overlay inside the area: legend {text!r} ({r.stderr!r})")


def check_axis_labels(gst_plot, work):
    """The axes follow the CRS: degrees east and north for a geographic one, easting and
    northing in the CRS's unit for a projected one."""
    res = os.path.join(work, "GRID.RES")
    for crs, want in (("EPSG:4326", ["longitude (AL)", "latitude (AF)", "\u00b0E", "\u00b0N"]),
                      ("EPSG:32633", ["easting (m) (AL)", "northing (m) (AF)"]),
                      ("EPSG:2263", ["easting (US ft) (AL)", "northing (US ft) (AF)"])):
        out = os.path.join(work, "axes.pdf")
        r = run(gst_plot, "map", res, out, "--crs", crs)
        text = pdf_text(out) if r.returncode == 0 else r.stderr
        for w in want:
            if w not in text:
                fail(f"axes of {crs}: no '{w}' in {text!r}")


def check_repeated(gst_plot, work):
    """A site given twice: a point layer writes each and says so (a raster refuses it, below)."""
    twice = os.path.join(work, "TWICE.RES")
    write_res(twice, [[50.0, 10.0, 2, 2, 2], [50.0, 10.5, 3, 3, 3], [50.5, 10.0, 4, 4, 4], [50.5, 10.5, 5, 5, 5],
                      [50.0, 10.5, 6, 6, 6]])
    for out, kept in (("twice.gpkg", "each is written"),):
        r = run(gst_plot, "export", twice, os.path.join(work, out))
        want = f"gst-plot: {twice}: warning: 1 line repeats the position of an earlier line; {kept}\n"
        if r.returncode != 0 or r.stderr != want:
            fail(f"repeated site, {out}: status {r.returncode}, standard error {r.stderr!r}")


def check_refusals(gst_plot, work):
    res = os.path.join(work, "GRID.RES")
    scattered = os.path.join(work, "SCATTER.RES")
    write_res(scattered, [[50.0, 10.0, 2, 2, 2], [50.013, 10.7, 2, 2, 2], [50.31, 10.05, 2, 2, 2], [50.2, 10.33, 2, 2, 2]])
    junk = os.path.join(work, "junk.txt")
    with open(junk, "w") as f:
        f.write("no vector data here\n")
    twice = os.path.join(work, "TWICE.RES")
    rows = grid_rows()
    write_res(twice, rows[:5] + [rows[2]] + rows[5:])
    cases = [
        (["export", twice, "t.tif"],
         f"gst-plot: {twice}:6: the site of line 3 given again: a raster holds one value per cell; export the sites "
         "as points to .gpkg, .geojson or .csv"),
        (["export", twice, "t.nc"], f"gst-plot: {twice}:6: the site of line 3 given again"),
        (["export", scattered, "s.tif"],
         f"gst-plot: {scattered}: its sites do not lie on a regular grid, so they make no raster; export them as points "
         "to .gpkg, .geojson or .csv"),
        (["export", scattered, "s.nc"], None),
        (["export", res, "u.tif", "--crs", "EPSG:999999"],
         "gst-plot: --crs: unknown coordinate reference system 'EPSG:999999' (for example EPSG:4326 or EPSG:32633)"),
        (["map", res, "m.png", "--crs", "nonsense"], None),
        (["map", res, "m.png", "--overlay", junk], f"gst-plot: {junk}: cannot open as a vector file"),
        (["map", res, "m.png", "--overlay", os.path.join(work, "absent.shp")], None),
        (["export", res, os.path.join(work, "no such dir", "g.tif")], None),
        (["export", res, os.path.join(work, "no such dir", "g.gpkg")], None),
        (["export", res, "g.geojson", "--crs", "+proj=longlat"],
         "gst-plot: g.geojson: GeoJSON names a coordinate reference system only by its EPSG code (--crs EPSG:N); use .gpkg"),
        (["export", res, "e.nc"], "gst-plot: e.nc: SOURCE_DATE_EPOCH is 17e8, not a count of seconds since 1970", "17e8"),
        (["export", res, "e.nc"], None, "-1"),
    ]
    for args, message, *epoch in cases:
        before = set(os.listdir(work))
        env = dict(os.environ, SOURCE_DATE_EPOCH=epoch[0]) if epoch else None
        r = subprocess.run([gst_plot, *args], capture_output=True, text=True, cwd=work, env=env)
        after = set(os.listdir(work))
        lines = r.stderr.splitlines()
        if r.returncode != 2 or len(lines) != 1 or not lines[0].startswith("gst-plot: ") \
                or (message and not lines[0].startswith(message)):
            fail(f"{args}: status {r.returncode}, stderr {r.stderr!r}")
        if after != before:
            fail(f"{args}: left {sorted(after - before)}")


def check_conversions(gst_plot, work):
    """GDAL's own converters keep the values and the flags: the GeoTIFF through
    gdal_translate into Erdas Imagine, the GeoPackage through ogr2ogr into a shapefile."""
    res, tif, gpkg = (os.path.join(work, n) for n in ("GRID.RES", "grid.tif", "sites.gpkg"))
    nc, shp = os.path.join(work, "translated.img"), os.path.join(work, "converted.shp")
    subprocess.run(["gdal_translate", "-q", "-of", "HFA", tif, nc], check=True)
    with rasterio.open(tif) as a, rasterio.open(nc) as b:
        x, y = a.read(), b.read()
        if x.shape != y.shape or not (x.view(np.uint32) == y.view(np.uint32)).all():
            fail("gdal_translate to Erdas Imagine: values or statuses changed")
    subprocess.run(["ogr2ogr", shp, gpkg], check=True)
    with fiona.open(gpkg) as a, fiona.open(shp) as b:
        for f, g in zip(a, b):
            p, q = f["properties"], g["properties"]
            if p["status"] != q["status"] or any(
                    (p[n] is None) != (q[n] is None) or (p[n] is not None and single(p[n]) != single(q[n]))
                    for n in ("B", "BL", "BR")):
                fail(f"ogr2ogr to a shapefile: line {p['line']} {p} became {q}")


def main():
    os.environ["SOURCE_DATE_EPOCH"] = str(EPOCH)
    # The maps are PNG pictures, read as pixels: no geotransform is expected there.
    warnings.filterwarnings("ignore", category=rasterio.errors.NotGeoreferencedWarning)
    gst_plot = os.path.abspath(sys.argv[1])
    with tempfile.TemporaryDirectory() as work:
        check_rasters(gst_plot, work)
        check_large_grid(gst_plot, work)
        check_geopackage(gst_plot, work)
        check_geopackage_index(gst_plot, work)
        check_full_disk(gst_plot, work)
        check_conversions(gst_plot, work)
        check_overlay(gst_plot, work)
        check_overlay_said(gst_plot, work)
        check_repeated(gst_plot, work)
        check_axis_labels(gst_plot, work)
        check_refusals(gst_plot, work)
    if FAILURES:
        print(f"{len(FAILURES)} failures")
        return 1
    print("geodata: ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())

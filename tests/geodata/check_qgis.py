#!/usr/bin/env python3
"""gst-plot's exports opened in QGIS (offscreen), each by itself as a user opens it:
its CRS and extent, and its pixels as QGIS renders it, at every site, against the
colours `gst-plot map` gives the site - the step of the map's automatic scale that the
value falls in (worked out here from the result file's text), that step's entry of the
published viridis table (matplotlib's copy of it), as cairo writes it into the map's PNG
(which must hold every colour expected here); clear where the raster has no value, the
map's grey and red for the marker's and the asterisks' points.

Usage: check_qgis.py GST_PLOT
"""
import math
import os
import struct
import subprocess
import sys
import tempfile

os.environ.setdefault("QT_QPA_PLATFORM", "offscreen")

import matplotlib
from PIL import Image
from qgis.core import Qgis, QgsApplication, QgsMapRendererParallelJob, QgsMapSettings, QgsPointXY, QgsRasterLayer, \
    QgsRectangle, QgsUnitTypes, QgsVectorLayer
from qgis.PyQt.QtCore import QSize
from qgis.PyQt.QtGui import QColor

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "plot"))
from result_text import result_fields, result_rows, result_status

FAILURES = []
CLEAR = (0, 0, 0, 0)
PX = 20  # pixels per cell across


def fail(what):
    FAILURES.append(what)
    print("FAIL", what)


def cairo_byte(c):
    """A channel as cairo stores a colour it is given as a double: 16 bits, the high byte."""
    return int(c * 65535.0 + 0.5) >> 8


def colour(rgb):
    return tuple(cairo_byte(c) for c in rgb) + (255,)


VIRIDIS = [colour(c) for c in matplotlib.colormaps["viridis"].colors]
NO_LEVEL = colour((0.62, 0.62, 0.62))  # the map's legend: no level (1.0)
STARS = colour((0.85, 0.15, 0.15))     # the map's legend: field of ****


def single(x):
    return struct.unpack("f", struct.pack("f", x))[0]


def bucket(v, lo, hi, log):
    """The map's step (0 to 255) of a value: 256 equal steps of it, or of its logarithm."""
    t = (math.log10(v) - math.log10(lo)) / (math.log10(hi) - math.log10(lo)) if log else (v - lo) / (hi - lo)
    return min(int(min(max(t, 0.0), 1.0) * 256), 255)


def write_lines(path, lines):
    with open(path, "w", newline="") as out:
        out.writelines(line + "\r\n" for line in lines)


def levels(path):
    """DREVOK's layout, 8 x 4 sites by 0.25 and 0.5 degrees from 20E 40N; B from 0 to 256 (so
    that a value's step is its whole part), some on the steps' edges; a cell without a
    site, a marker, asterisks in B, and a line whose AF is asterisks."""
    edges = {0: 0.0, 1: 256.0, 2: 127.9999, 3: 128.0, 4: 254.9999, 5: 255.0, 6: 255.9999, 7: 0.0001, 8: 63.9999}
    lines = []
    for k in range(32):
        i, j = divmod(k, 8)
        if k == 13:
            continue
        b = edges.get(k, (k * 37.31) % 256)
        fields = ["%8.4f" % v for v in (40.0 + 0.5 * i, 20.0 + 0.25 * j, b, b * 0.9, b * 1.1 % 999)]
        if k == 17:
            fields[2:] = ["  1.0000"] * 3
        if k == 22:
            fields[2] = "********"
        lines.append(" " + "".join("  " + f for f in fields))
    lines.append(" " + "".join("  " + f for f in ("********", " 20.5000", " 12.0000", " 11.0000", " 13.0000")))
    write_lines(path, lines)


def periods(path):
    """FANLIR's layout in km, 5 x 3 sites by 0.5 km from x 512.5, y 100; T over five
    decades (a logarithmic scale), one T of asterisks."""
    lines = []
    for k in range(15):
        i, j = divmod(k, 5)
        t = "**********" if k == 7 else "%9.0f." % (7 * 10 ** ((i + 2 * j) % 6) + k)
        lines.append(" " + "  %8.4f  %8.4f" % (100.0 + 0.5 * i, 512.5 + 0.5 * j) + "  " + t)
    write_lines(path, lines)


def expected(res):
    """Per placed site: x, y, and the colour of its point on the map (None: no value)."""
    fields = [dict(f) for f in result_fields(res)]
    rows, status = result_rows(res), result_status(res)
    column = "T" if "T" in rows[0] else "B"
    placed = [(f, r, s) for f, r, s in zip(fields, rows, status) if not f["AF"].startswith("*") and not f["AL"].startswith("*")]
    values = [r[column] for f, r, s in placed if r[column] is not None]
    lo, hi = min(values), max(values)
    log = column == "T" and lo > 0 and hi >= single(10.0 * lo)
    out = []
    for f, r, s in placed:
        if r[column] is not None:
            c = VIRIDIS[bucket(r[column], lo, hi, log)]
        else:
            c = NO_LEVEL if s[column] == 1 else STARS
        out.append((float(f["AL"]), float(f["AF"]), c, r[column] is not None))
    return out


def cell_edges(sites):
    xs, ys = sorted({s[0] for s in sites}), sorted({s[1] for s in sites})
    dx, dy = xs[1] - xs[0], ys[1] - ys[0]
    return QgsRectangle(xs[0] - dx / 2, ys[0] - dy / 2, xs[-1] + dx / 2, ys[-1] + dy / 2), dx, dy


def render(layer, extent, dx, dy):
    s = QgsMapSettings()
    s.setLayers([layer])
    s.setDestinationCrs(layer.crs())
    s.setBackgroundColor(QColor(0, 0, 0, 0))
    s.setOutputSize(QSize(round(extent.width() / dx * PX), round(extent.height() / dy * PX * dy / dx)))
    s.setExtent(extent)
    job = QgsMapRendererParallelJob(s)
    job.start()
    job.waitForFinished()
    for e in job.errors():
        fail(f"{layer.source()}: QGIS: {e.message}")
    return job.renderedImage(), s.mapToPixel()


def pixel(image, to_pixel, x, y):
    p = to_pixel.transform(QgsPointXY(x, y))
    c = image.pixelColor(int(p.x()), int(p.y()))
    return (c.red(), c.green(), c.blue(), c.alpha())


def check_layer(layer, where, sites, raster, km):
    if not layer.isValid():
        fail(f"{where}: QGIS cannot open it")
        return
    extent, dx, dy = cell_edges(sites)
    want = "singlebandpseudocolor" if raster else "RuleRenderer"
    if layer.renderer().type() != want:
        fail(f"{where}: QGIS opens it with a {layer.renderer().type()} renderer, not {want}")
    if raster and layer.renderer().band() != 1:
        fail(f"{where}: QGIS shows band {layer.renderer().band()}")
    if km:
        if layer.crs().mapUnits() != QgsUnitTypes.DistanceKilometers:
            fail(f"{where}: QGIS reads the CRS in {QgsUnitTypes.toString(layer.crs().mapUnits())}, not km")
    elif layer.crs().authid() != "EPSG:4326":
        fail(f"{where}: QGIS reads the CRS as {layer.crs().authid()!r}")
    got = layer.extent()
    if not raster:  # a point layer's extent is its points'
        extent_want = QgsRectangle(extent.xMinimum() + dx / 2, extent.yMinimum() + dy / 2,
                                   extent.xMaximum() - dx / 2, extent.yMaximum() - dy / 2)
    else:
        extent_want = extent
    if max(abs(a - b) for a, b in zip((got.xMinimum(), got.yMinimum(), got.xMaximum(), got.yMaximum()),
                                      (extent_want.xMinimum(), extent_want.yMinimum(), extent_want.xMaximum(),
                                       extent_want.yMaximum()))) > 1e-9:
        fail(f"{where}: extent {got.toString()}, want {extent_want.toString()}")
    image, to_pixel = render(layer, extent, dx, dy)
    bad = 0
    for x, y, c, value in sites:
        want_c = c if value or not raster else CLEAR
        got_c = pixel(image, to_pixel, x, y)
        if got_c != want_c:
            bad += 1
            if bad <= 5:
                fail(f"{where}: the site at {x} {y} is {got_c}, the map's colour {want_c}")
    # A cell without a site is clear.
    xs, ys = {s[0] for s in sites}, {s[1] for s in sites}
    taken = {(s[0], s[1]) for s in sites}
    for x in xs:
        for y in ys:
            if (x, y) not in taken and pixel(image, to_pixel, x, y) != CLEAR:
                fail(f"{where}: no site at {x} {y}, but QGIS draws {pixel(image, to_pixel, x, y)}")


def export(gst_plot, res, out, crs):
    os.makedirs(os.path.dirname(out), exist_ok=True)
    args = [gst_plot, "export", res, out, "--units", "m"] + (["--crs", crs] if crs else [])
    r = subprocess.run(args, capture_output=True, text=True)
    if r.returncode != 0 or r.stderr:
        fail(f"{' '.join(args[1:])}: {r.stderr}")
        return False
    return True


def check_map_colours(gst_plot, res, work, sites):
    """Every colour expected here is one of the map's own PNG."""
    png = os.path.join(work, os.path.basename(res) + ".png")
    r = subprocess.run([gst_plot, "map", res, png], capture_output=True, text=True)
    if r.returncode != 0:
        fail(f"map of {res}: {r.stderr}")
        return
    held = {c + (255,) for n, c in Image.open(png).convert("RGB").getcolors(1 << 24)}
    for x, y, c, value in sites:
        if c not in held:
            fail(f"{res}: the colour {c} of the site at {x} {y} is nowhere in the map's PNG")


def main():
    gst_plot = os.path.abspath(sys.argv[1])
    QgsApplication.setPrefixPath("/usr", True)
    app = QgsApplication([], False)
    app.initQgis()
    main.app = app  # kept for the process's life
    km = "+proj=utm +zone=33 +datum=WGS84 +units=km"
    with tempfile.TemporaryDirectory() as work:
        for name, make, crs in (("GRID.RES", levels, None), ("KM.PER", periods, km)):
            res = os.path.join(work, name)
            make(res)
            sites = expected(res)
            check_map_colours(gst_plot, res, work, sites)
            for ext in ("tif", "nc", "gpkg"):
                out = os.path.join(work, ext, "grid." + ext)  # a directory each: one style file each
                if not export(gst_plot, res, out, crs):
                    continue
                where = f"{name} as .{ext}"
                if ext == "gpkg":
                    if os.path.exists(os.path.join(work, ext, "grid.qml")):
                        fail(f"{where}: a .qml beside the GeoPackage")
                    layer = QgsVectorLayer(out + "|layername=" + name.split(".")[0], "sites", "ogr")
                    check_layer(layer, where, sites, False, crs is not None)
                    continue
                uri = out if ext == "tif" else f'NETCDF:"{out}":{"T" if name.endswith(".PER") else "B"}'
                layer = QgsRasterLayer(uri, "grid")
                if ext == "nc" and Qgis.QGIS_VERSION_INT < 33000:
                    # This QGIS looks for no style beside a NetCDF variable (later ones take the
                    # file's): it shows the variable's one band, and the style file colours it.
                    if layer.bandCount() != 1 or layer.renderer().type() != "singlebandgray":
                        fail(f"{where}: QGIS opens it as {layer.bandCount()} bands, {layer.renderer().type()}")
                    _, loaded = layer.loadNamedStyle(os.path.join(work, ext, "grid.qml"))
                    if not loaded:
                        fail(f"{where}: QGIS cannot load the style beside it")
                check_layer(layer, where, sites, True, crs is not None)
    if FAILURES:
        print(f"{len(FAILURES)} failures")
        return 1
    print("qgis: ok")
    return 0


if __name__ == "__main__":
    status = main()
    sys.stdout.flush()
    # QGIS's teardown at exit crashes in some builds (3.22 among them); what it would free
    # the process gives back.
    os._exit(status)

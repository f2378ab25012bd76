#!/usr/bin/env python3
"""Maps drawn in a projection: a site's cell lies where PROJ (through pyproj, apart from
gst-plot's own GDAL) puts its corners and an overlay's line ends where it puts its ends,
read back in pixels; the graticule's labels are degrees, where their meridians and
parallels meet the frame, read back with pdftotext.

Usage: check_projection.py GST_PLOT EXAMPLES
"""
import html
import os
import re
import subprocess
import sys
import tempfile

from pyproj import Transformer
from PIL import Image

LCC = "+proj=lcc +lat_1=40 +lat_2=50 +lat_0=45 +lon_0=10 +datum=WGS84"
# name, projection, the grid's first longitude and latitude, its columns and their step
# in longitude, the bright cells' columns (from, to) and row, the graticule's step. The
# last grid has more corners a side than gst-plot projects one by one: most of its
# corners are blended from those PROJ places.
CASES = [
    ("lambert conformal conic", LCC, 16.0, 50.0, 5, 1.0, (3, 4), 1, 2),
    ("albers", "+proj=aea +lat_1=43 +lat_2=62 +lat_0=30 +lon_0=10 +datum=WGS84", 24.0, 55.0, 5, 1.0, (1, 2), 2, 2),
    ("lambert azimuthal equal-area", "EPSG:3035", 2.0, 60.0, 5, 1.0, (2, 3), 2, 2),
    ("mercator", "EPSG:3395", -70.0, 62.0, 5, 1.0, (1, 2), 1, 1),
    ("utm zone 33N", "EPSG:32633", 11.0, 44.0, 5, 1.0, (3, 4), 2, 2),
    ("lambert conformal conic, 601 columns", LCC, -5.0, 50.0, 601, 0.05, (301, 339), 1, 2),
]
ROWS, STEP = 4, 1.0  # rows, and their step in latitude
LOW, HIGH = (68, 1, 84), (253, 231, 37)  # viridis' ends


def res_line(af, al, b):
    return " " + "".join("  %8.4f" % v for v in (af, al, b, b, b)) + "\r\n"


def grid_file(lon0, lat0, cols, lon_step, bright, row):
    """Sites of a grid, the cells of columns bright[0] to bright[1] (not included) in the
    row at the top of the scale, the rest at its foot."""
    return "".join(res_line(lat0 + i * STEP, lon0 + j * lon_step, 9.0 if i == row and bright[0] <= j < bright[1] else 3.0)
                   for i in range(ROWS) for j in range(cols))


def is_colour(p, c, tol=40):
    return all(abs(a - b) <= tol for a, b in zip(p[:3], c))


def pixels(png, colours):
    """The pixels of each colour in the first run of columns that hold any of them from
    the left: the map's, not the colour bar's beside it."""
    im = Image.open(png).convert("RGB")
    w, h = im.size
    data = im.load()
    found = [[(x, y) for y in range(h) for x in range(w) if is_colour(data[x, y], c)] for c in colours]
    columns = {x for f in found for x, _ in f}
    if not columns:
        return found
    end = min(columns)
    while end in columns:
        end += 1
    return [[p for p in f if p[0] < end] for f in found]


def bbox(points):
    xs, ys = [p[0] for p in points], [p[1] for p in points]
    return min(xs), min(ys), max(xs) + 1, max(ys) + 1


def words(pdf):
    out = subprocess.run(["pdftotext", "-bbox", pdf, "-"], capture_output=True, text=True, check=True).stdout
    return [(float(m[1]), float(m[2]), float(m[3]), float(m[4]), html.unescape(m[5]))
            for m in re.finditer(r'<word xMin="([-\d.]+)" yMin="([-\d.]+)" xMax="([-\d.]+)" yMax="([-\d.]+)">(.*?)</word>', out)]


def degrees(text):
    """The degrees a graticule label gives, signed, with whether it names a meridian; None for other text."""
    m = re.fullmatch(r"(\d+(?:\.\d+)?)\u00b0([ENWS]?)", text)
    if not m:
        return None
    v = float(m[1]) * (-1 if m[2] in "WS" and m[2] else 1)
    return v, m[2] in ("E", "W")


def bisect(f, lo, hi):
    """The root of f between lo and hi, where f changes sign."""
    flo = f(lo)
    for _ in range(80):
        mid = (lo + hi) / 2
        if (f(mid) > 0) == (flo > 0):
            lo, flo = mid, f(mid)
        else:
            hi = mid
    return (lo + hi) / 2


def check_case(run, work, case, failures):
    name, proj, lon0, lat0, cols, lon_step, bright, row, step = case
    to = Transformer.from_crs("EPSG:4326", proj, always_xy=True)
    res = os.path.join(work, "P.RES")
    with open(res, "w", newline="") as f:
        f.write(grid_file(lon0, lat0, cols, lon_step, bright, row))
    # The picture's cells clear of graticule lines (one every 90 degrees), its labels apart.
    for out, extra in (("p.png", ["--graticule", "90"]), ("p.pdf", ["--graticule", str(step)])):
        r = run(["map", "P.RES", out, "--projection", proj] + extra, work)
        if r.returncode != 0:
            failures.append(f"{name}: {out}: {r.stderr.strip()}")
            return
    # Every corner of the grid projected: their bounds are the plot area's.
    corners = {(i, j): to.transform(lon0 + (j - 0.5) * lon_step, lat0 + (i - 0.5) * STEP)
               for i in range(ROWS + 1) for j in range(cols + 1)}
    X0, X1 = min(c[0] for c in corners.values()), max(c[0] for c in corners.values())
    Y0, Y1 = min(c[1] for c in corners.values()), max(c[1] for c in corners.values())
    png = os.path.join(work, "p.png")
    low, high = pixels(png, (LOW, HIGH))
    if not low or not high:
        failures.append(f"{name}: no cells drawn")
        return
    left, top, right, bottom = bbox(low + high)

    def px(x, y):
        return left + (x - X0) / (X1 - X0) * (right - left), top + (Y1 - y) / (Y1 - Y0) * (bottom - top)

    outline = [px(*corners[(i, j)]) for i in (row, row + 1) for j in range(bright[0], bright[1] + 1)]
    want = [px(*corners[k]) for k in ((row, bright[0]), (row, bright[1]), (row + 1, bright[1]), (row + 1, bright[0]))]
    got = bbox(high)
    expect = (min(p[0] for p in outline), min(p[1] for p in outline), max(p[0] for p in outline), max(p[1] for p in outline))
    if any(abs(a - b) > 2 for a, b in zip(got, expect)):
        failures.append(f"{name}: the bright cell spans {got}, PROJ's corners {tuple(round(v, 1) for v in expect)}")
    # Inside each edge's middle the cell's colour, a few pixels outside another.
    bright_set = set(high)
    mx, my = sum(p[0] for p in want) / 4, sum(p[1] for p in want) / 4
    for (ax, ay), (bx, by) in zip(want, want[1:] + want[:1]):
        ex, ey = (ax + bx) / 2, (ay + by) / 2
        d = ((mx - ex) ** 2 + (my - ey) ** 2) ** 0.5
        inside = (int(ex + (mx - ex) * 5 / d), int(ey + (my - ey) * 5 / d))
        outside = (int(ex - (mx - ex) * 5 / d), int(ey - (my - ey) * 5 / d))
        if inside not in bright_set or outside in bright_set:
            failures.append(f"{name}: the bright cell's edge from ({ax:.1f}, {ay:.1f}) to ({bx:.1f}, {by:.1f}) is not where PROJ puts it")
    for cx, cy in want:
        nearest = min((x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2 for x, y in high) ** 0.5
        if nearest > 2.5:
            failures.append(f"{name}: no pixel of the bright cell near its corner ({cx:.1f}, {cy:.1f}): {nearest:.1f} away")

    # An overlay's line from the first site to the last, its ends where PROJ puts them.
    with open(os.path.join(work, "line.geojson"), "w") as f:
        f.write('{"type":"FeatureCollection","features":[{"type":"Feature","properties":{},"geometry":'
                '{"type":"LineString","coordinates":[[%r,%r],[%r,%r]]}}]}'
                % (lon0, lat0, lon0 + (cols - 1) * lon_step, lat0 + (ROWS - 1) * STEP))
    r = run(["map", "P.RES", "o.png", "--projection", proj, "--overlay", "line.geojson", "--overlay-color", "red",
             "--overlay-linewidth", "3"], work)
    red = pixels(os.path.join(work, "o.png"), ((255, 0, 0),))[0] if r.returncode == 0 else []
    ends = [px(*to.transform(lon0, lat0)), px(*to.transform(lon0 + (cols - 1) * lon_step, lat0 + (ROWS - 1) * STEP))]
    if not red or any(min((x + 0.5 - ex) ** 2 + (y + 0.5 - ey) ** 2 for x, y in red) ** 0.5 > 2.5 for ex, ey in ends):
        failures.append(f"{name}: the overlay's line does not end at {ends}: {r.stderr.strip()}")

    # The graticule: degrees at multiples of the step, each where its line meets the frame.
    ws = words(os.path.join(work, "p.pdf"))
    labels = [(w, d) for w in ws if (d := degrees(w[4])) is not None]
    foot = px(X0, Y0)[1]  # "0°" names the equator or the prime meridian: by its place
    meridians = [(w, v) for w, (v, m) in labels if m or (w[4] == "0\u00b0" and w[1] > foot)]
    parallels = [(w, v) for w, (v, m) in labels if not m and not (w[4] == "0\u00b0" and w[1] > foot)]
    if len(meridians) < 2 or len(parallels) < 2:
        failures.append(f"{name}: graticule labels {[w[4] for w, _ in labels]}")
    for w, v in meridians + parallels:
        if abs(v / step - round(v / step)) > 1e-9:
            failures.append(f"{name}: label {w[4]} is not a multiple of {step}")
    for w, lon in meridians:  # below the frame, centred where the meridian meets its foot
        lat = bisect(lambda la: to.transform(lon, la)[1] - Y0, lat0 - 30, lat0 + 10)
        x, y = px(to.transform(lon, lat)[0], Y0)
        if abs((w[0] + w[2]) / 2 - x) > 3 or not (y < w[1] < y + 20):
            failures.append(f"{name}: {w[4]} at {w[0]:.1f}..{w[2]:.1f}, {w[1]:.1f}; its meridian meets the frame at {x:.1f}, {y:.1f}")
    for w, lat in parallels:  # left of the frame, level with where the parallel meets it
        lon = bisect(lambda lo: to.transform(lo, lat)[0] - X0, lon0 - 40, lon0 + 2)
        x, y = px(X0, to.transform(lon, lat)[1])
        if abs((w[1] + w[3]) / 2 - y) > 3 or not (x - 60 < w[2] < x):
            failures.append(f"{name}: {w[4]} at {w[2]:.1f}, {w[1]:.1f}..{w[3]:.1f}; its parallel meets the frame at {x:.1f}, {y:.1f}")


def main():
    exe = os.path.abspath(sys.argv[1])
    failures = []

    def run(args, cwd):
        return subprocess.run([exe] + args, cwd=cwd, capture_output=True, text=True)

    with tempfile.TemporaryDirectory() as work:
        for case in CASES:
            check_case(run, work, case, failures)
        # A round step by default; dots at their projected places keep the map drawable.
        r = run(["map", "P.RES", "d.pdf", "--projection", "EPSG:3035", "--style", "points"], work)
        labels = [w[4] for w in words(os.path.join(work, "d.pdf")) if degrees(w[4])] if r.returncode == 0 else []
        if len(labels) < 4:
            failures.append(f"default step: graticule labels {labels} {r.stderr.strip()}")
        for args, message in (
            (["--graticule", "5"], "gst-plot: --graticule needs --projection"),
            (["--projection", "EPSG:3035", "--swap"], "gst-plot: --swap does not go with --projection"),
            (["--projection", "EPSG:999999"], "gst-plot: --projection: unknown coordinate reference system 'EPSG:999999'"),
            (["--projection", "EPSG:3035", "--graticule", "0"], "gst-plot: --graticule takes a number from 0.01 to 90, not '0'"),
        ):
            r = run(["map", "P.RES", "e.png"] + args, work)
            if r.returncode != 2 or not r.stderr.startswith(message) or r.stderr.count("\n") != 1:
                failures.append(f"{args}: status {r.returncode}, {r.stderr!r}")

    for f in failures:
        print("FAIL", f)
    print(f"{len(CASES)} projections, {len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

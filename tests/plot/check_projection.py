#!/usr/bin/env python3
"""Maps drawn in a projection: a site's cell lies where PROJ (through pyproj, apart from
gst-plot's own GDAL) puts its corners, read back in pixels; an overlay's lines, straight
in degrees, are drawn (read back from the SVG) along PROJ's curves of them; the
graticule's labels are degrees, on every edge where their meridians and parallels meet
the frame, clear of each other and of the page's other text, read back with pdftotext; a
default step gives an axis of 8 cm at least four lines; sites outside the projection's
domain are counted apart.

Usage: check_projection.py GST_PLOT EXAMPLES
"""
import html
import json
import math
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
# corners are blended from those PROJ places. The maps whose graticule labels must stand
# on all four edges of the frame:
ALL_EDGES = ("lambert conformal conic", "utm zone 33N")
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

    # An overlay's line from the first site to the last, its ends where PROJ puts them,
    # and one along the parallel through the grid's middle: each one straight segment.
    lon1, lat1 = lon0 + (cols - 1) * lon_step, lat0 + (ROWS - 1) * STEP
    overlay = [[(lon0, lat0), (lon1, lat1)], [(lon0, (lat0 + lat1) / 2), (lon1, (lat0 + lat1) / 2)]]
    with open(os.path.join(work, "line.geojson"), "w") as f:
        json.dump({"type": "FeatureCollection", "features": [
            {"type": "Feature", "properties": {}, "geometry": {"type": "LineString", "coordinates": line}} for line in overlay]}, f)
    r = run(["map", "P.RES", "o.png", "--projection", proj, "--overlay", "line.geojson", "--overlay-color", "red",
             "--overlay-linewidth", "3"], work)
    red = pixels(os.path.join(work, "o.png"), ((255, 0, 0),))[0] if r.returncode == 0 else []
    ends = [px(*to.transform(lon0, lat0)), px(*to.transform(lon0 + (cols - 1) * lon_step, lat0 + (ROWS - 1) * STEP))]
    if not red or any(min((x + 0.5 - ex) ** 2 + (y + 0.5 - ey) ** 2 for x, y in red) ** 0.5 > 2.5 for ex, ey in ends):
        failures.append(f"{name}: the overlay's line does not end at {ends}: {r.stderr.strip()}")

    # The overlay as drawn in the SVG: every point of it near PROJ's curves, and those
    # curves within the frame near it.
    svg = os.path.join(work, "o.svg")
    r = run(["map", "P.RES", "o.svg", "--projection", proj, "--overlay", "line.geojson", "--overlay-color", "#ff0000"], work)
    if r.returncode != 0:
        failures.append(f"{name}: o.svg: {r.stderr.strip()}")
        return
    frame = svg_frame(svg)
    fx = lambda x, y: (frame[0] + (x - X0) / (X1 - X0) * (frame[2] - frame[0]), frame[1] + (Y1 - y) / (Y1 - Y0) * (frame[3] - frame[1]))
    curves = [[fx(*to.transform(lon, lat)) for lon, lat in interpolated(line, 1000)] for line in overlay]
    check_drawn(name, [p for p in svg_paths(svg) if "stroke:rgb(100%,0%,0%)" in p[0]], curves, frame, failures)

    # The graticule: degrees at multiples of the step, each where its line meets the frame.
    r = run(["map", "P.RES", "p.svg", "--projection", proj, "--graticule", str(step)], work)
    if r.returncode != 0:
        failures.append(f"{name}: p.svg: {r.stderr.strip()}")
        return
    frame, *bar = svg_boxes(os.path.join(work, "p.svg"))
    edges = check_labels(name, proj, os.path.join(work, "p.pdf"), frame, (X0, Y0, X1, Y1), failures, bar)
    for w in edges["labels"]:
        if abs(w[5] / step - round(w[5] / step)) > 1e-9:
            failures.append(f"{name}: label {w[4]} is not a multiple of {step}")
    if name in ALL_EDGES and set(edges) - {"labels"} != {"bottom", "top", "left", "right"}:
        failures.append(f"{name}: graticule labels only on the edges {sorted(set(edges) - {'labels'})}")


def svg_paths(svg):
    """Each path of the SVG: its style and its sub-paths' points."""
    with open(svg) as f:
        text = f.read()
    out = []
    for m in re.finditer(r'<path style="([^"]*)" d="([^"]*)"', text):
        subs = []
        for cmd, x, y in re.findall(r"([MLC]) ([-\d.e]+) ([-\d.e]+)", m[2]):
            if cmd == "M":
                subs.append([])
            subs[-1].append((float(x), float(y)))
        out.append((m[1], subs))
    return out


def svg_boxes(svg):
    """The black rectangles drawn: the frame around the plot area first, then the colour
    bar's outline; each x0, y0, x1, y1."""
    boxes = []
    for style, subs in svg_paths(svg):
        if "stroke:rgb(0%,0%,0%)" in style and subs and len(subs[0]) == 4:
            xs, ys = [p[0] for p in subs[0]], [p[1] for p in subs[0]]
            boxes.append((min(xs), min(ys), max(xs), max(ys)))
    if not boxes:
        raise SystemExit(f"{svg}: no frame")
    return boxes


def svg_frame(svg):
    return svg_boxes(svg)[0]


def interpolated(line, n):
    """n points a segment along the line's straight segments in degrees."""
    pts = []
    for (ax, ay), (bx, by) in zip(line, line[1:]):
        pts += [(ax + (bx - ax) * k / n, ay + (by - ay) * k / n) for k in range(n)]
    return pts + [line[-1]]


def distance(p, line):
    """From the point to the nearest point of the polyline."""
    best = float("inf")
    for (ax, ay), (bx, by) in zip(line, line[1:]):
        dx, dy = bx - ax, by - ay
        d2 = dx * dx + dy * dy
        t = 0 if d2 == 0 else max(0.0, min(1.0, ((p[0] - ax) * dx + (p[1] - ay) * dy) / d2))
        best = min(best, math.hypot(p[0] - ax - t * dx, p[1] - ay - t * dy))
    return best


NEAR = 0.25  # points: the drawn line from the true one at most


def check_drawn(name, paths, curves, frame, failures):
    """Every drawn vertex and segment's midpoint near one of the curves, and the curves'
    points inside the frame near the drawing."""
    drawn = [sub for _, subs in paths for sub in subs]
    if not drawn:
        failures.append(f"{name}: no overlay drawn")
        return
    for sub in drawn:
        probes = sub + [((a[0] + b[0]) / 2, (a[1] + b[1]) / 2) for a, b in zip(sub, sub[1:])]
        far = max(min(distance(p, c) for c in curves) for p in probes)
        if far > NEAR:
            failures.append(f"{name}: the drawn overlay strays {far:.2f} points from PROJ's curve")
    inside = [p for c in curves for p in c if frame[0] + 1 < p[0] < frame[2] - 1 and frame[1] + 1 < p[1] < frame[3] - 1]
    far = max((min(distance(p, sub) for sub in drawn) for p in inside[::7]), default=0)
    if not inside or far > NEAR:
        failures.append(f"{name}: PROJ's curve lies {far:.2f} points from the drawn overlay")


def page_size(pdf):
    out = subprocess.run(["pdftotext", "-bbox", pdf, "-"], capture_output=True, text=True, check=True).stdout
    m = re.search(r'<page width="([\d.]+)" height="([\d.]+)"', out)
    return float(m[1]), float(m[2])


def edge_samples(inv, frame, extent, edge, n=2000):
    """The edge's points: their place along it (points) and their longitude and latitude."""
    x0, y0, x1, y1 = frame
    X0, Y0, X1, Y1 = extent
    out = []
    for k in range(n + 1):
        u = k / n
        px, py = {"bottom": (x0 + (x1 - x0) * u, y1), "top": (x0 + (x1 - x0) * u, y0),
                  "left": (x0, y0 + (y1 - y0) * u), "right": (x1, y0 + (y1 - y0) * u)}[edge]
        lon, lat = inv.transform(X0 + (px - x0) / (x1 - x0) * (X1 - X0), Y1 - (py - y0) / (y1 - y0) * (Y1 - Y0))
        out.append((px if edge in ("bottom", "top") else py, lon, lat))
    return out


def meets(samples, v, meridian):
    """Where the meridian (or parallel) at v crosses the edge, along it."""
    out = []
    for (a, *da), (b, *db) in zip(samples, samples[1:]):
        p, q = (da[0], db[0]) if meridian else (da[1], db[1])
        if not all(math.isfinite(z) for z in (p, q)) or abs(q - p) > 180 or (p - v <= 0) == (q - v <= 0):
            continue
        out.append(a + (b - a) * (v - p) / (q - p))
    return out


def overlap(a, b):
    return a[0] < b[2] and b[0] < a[2] and a[1] < b[3] and b[1] < a[3]


def check_labels(name, proj, pdf, frame, extent, failures, bar=()):
    """The graticule's labels of the PDF, each outside an edge of the frame beside where
    its line meets that edge, none over another word or the colour bar, all within the
    page: the labels by edge, and all of them (with their signed degrees) under "labels"."""
    inv = Transformer.from_crs(proj, "EPSG:4326", always_xy=True)
    ws = words(pdf)
    width, height = page_size(pdf)
    samples = {e: edge_samples(inv, frame, extent, e) for e in ("bottom", "top", "left", "right")}
    x0, y0, x1, y1 = frame
    found = {"labels": []}
    for w in ws:
        d = degrees(w[4])
        if d is None:
            continue
        v, meridian = d
        edge = "bottom" if w[1] >= y1 else "top" if w[3] <= y0 else "left" if w[2] <= x0 else "right" if w[0] >= x1 else None
        gap = {"bottom": w[1] - y1, "top": y0 - w[3], "left": x0 - w[2], "right": w[0] - x1}.get(edge, -1)
        if edge is None or gap > 15:
            failures.append(f"{name}: label {w[4]} at {w[:4]} is not beside the frame {frame}")
            continue
        at = (w[0] + w[2]) / 2 if edge in ("bottom", "top") else (w[1] + w[3]) / 2
        families = (True, False) if w[4] == "0\u00b0" else (meridian,)
        if not any(abs(c - at) <= 3 for m in families for c in meets(samples[edge], v, m)):
            failures.append(f"{name}: label {w[4]} at {at:.1f} along the {edge} edge, where its line does not meet it")
        if not (0 <= w[0] and w[2] <= width and 0 <= w[1] and w[3] <= height):
            failures.append(f"{name}: label {w[4]} at {w[:4]} leaves the page")
        for o in ws:
            if o is not w and overlap(w, o):
                failures.append(f"{name}: label {w[4]} at {w[:4]} lies over {o[4]} at {o[:4]}")
        for b in bar:
            if overlap(w, b):
                failures.append(f"{name}: label {w[4]} at {w[:4]} lies over the colour bar at {b}")
        found.setdefault(edge, []).append(w)
        found["labels"].append(w + (v,))
    return found


def check_default_step(run, work, failures):
    """A round step by default: at 10 points on a frame of 8 cm a side or more, at least
    four meridians and four parallels labelled; in cells and, at their projected places,
    in dots."""
    with open(os.path.join(work, "W.RES"), "w", newline="") as f:
        f.write("".join(res_line(35.0 + i, 5.0 + j, 3.0 + (i + j) % 5) for i in range(21) for j in range(31)))
    lcc = "+proj=lcc +lat_1=40 +lat_2=50 +lat_0=45 +lon_0=20 +datum=WGS84"
    for style in ("cells", "points"):
        for out in ("d.pdf", "d.svg"):
            r = run(["map", "W.RES", out, "--projection", lcc, "--size", "18x13cm", "--font-size", "10", "--style", style], work)
            if r.returncode != 0:
                failures.append(f"default step: {out}: {r.stderr.strip()}")
                return
        (x0, y0, x1, y1), *bar = svg_boxes(os.path.join(work, "d.svg"))
        if min(x1 - x0, y1 - y0) < 8 / 2.54 * 72:
            failures.append(f"default step: the frame of {x1 - x0:.0f} x {y1 - y0:.0f} points is under 8 cm a side")
        # What the map shows: the cells' corners, or the sites grown by 5 % a side.
        to = Transformer.from_crs("EPSG:4326", lcc, always_xy=True)
        half = 0.5 if style == "cells" else 0
        pts = [to.transform(5.0 + j + dj, 35.0 + i + di) for i in range(21) for j in range(31) for di in (-half, half) for dj in (-half, half)]
        X0, X1, Y0, Y1 = min(p[0] for p in pts), max(p[0] for p in pts), min(p[1] for p in pts), max(p[1] for p in pts)
        if style == "points":
            X0, X1, Y0, Y1 = X0 - (X1 - X0) * 0.05, X1 + (X1 - X0) * 0.05, Y0 - (Y1 - Y0) * 0.05, Y1 + (Y1 - Y0) * 0.05
        edges = check_labels(f"default step, {style}", lcc, os.path.join(work, "d.pdf"), (x0, y0, x1, y1), (X0, Y0, X1, Y1), failures,
                             bar)
        most = [max((len({w[4] for w in edges.get(e, []) if w[4][-1] in ends}) for e in ("bottom", "top", "left", "right")))
                for ends in ("EW", "NS")]
        if min(most) < 4:
            failures.append(f"default step, {style}: at most {most[0]} meridians and {most[1]} parallels labelled on an edge")


def check_outside(run, work, failures):
    """Sites PROJ cannot place (beyond the horizon of an orthographic view) counted on
    their own legend line, apart from those without a position; the rest drawn, their
    dots and cells within the frame."""
    ortho = "+proj=ortho +lat_0=20 +lon_0=0 +datum=WGS84"
    to = Transformer.from_crs("EPSG:4326", ortho, always_xy=True)
    sites = [(-40.0 + i * 6, -80.0 + j * 6) for i in range(15) for j in range(30)]
    starred = " " + "  ********" + "".join("  %8.4f" % v for v in (10.0, 5.0, 5.0, 5.0)) + "\r\n"
    with open(os.path.join(work, "O.RES"), "w", newline="") as f:
        f.write("".join(res_line(lat, lon, 3.0 + (i % 7)) for i, (lat, lon) in enumerate(sites)) + starred * 2)

    def fails(lon, lat):
        return not all(math.isfinite(v) for v in to.transform(lon, lat))

    def cell_fails(lon, lat):
        return any(fails(lon + dx, lat + dy) for dx in (-3, 3) for dy in (-3, 3))

    for style, outside in (("points", fails), ("cells", cell_fails)):
        n = sum(outside(lon, lat) for lat, lon in sites)
        r = run(["map", "O.RES", "x.pdf", "--projection", ortho, "--style", style], work)
        text = " ".join(subprocess.run(["pdftotext", os.path.join(work, "x.pdf"), "-"], capture_output=True,
                                       text=True).stdout.split()) if r.returncode == 0 else r.stderr
        want = [f"not placed: outside the projection: {n} sites", "not placed (AF/AL ****): 2 sites"]
        if not 0 < n < len(sites) or any(w not in text for w in want):
            failures.append(f"outside the projection, {style}: {want} not in {text!r}")
        # Coloured pixels (the sites') outside the frame, but for the colour bar's right of it.
        for out in ("x.svg", "x.png"):
            r = run(["map", "O.RES", out, "--projection", ortho, "--style", style], work)
            if r.returncode != 0:
                failures.append(f"outside the projection, {style}: {r.stderr.strip()}")
                break
        else:
            x0, y0, x1, y1 = svg_frame(os.path.join(work, "x.svg"))
            im = Image.open(os.path.join(work, "x.png")).convert("RGB")
            px = im.load()
            coloured = [(x, y) for x in range(im.size[0]) for y in range(im.size[1]) if max(px[x, y]) - min(px[x, y]) > 40]
            inside = [p for p in coloured if x0 <= p[0] <= x1 and y0 <= p[1] <= y1]
            strays = [p for p in coloured if p[0] < x1 + 5 and not (x0 <= p[0] <= x1 and y0 <= p[1] <= y1)]
            if len(inside) < 1000 or strays:
                failures.append(f"outside the projection, {style}: {len(inside)} coloured pixels in the frame, {strays[:3]} outside")


def main():
    exe = os.path.abspath(sys.argv[1])
    failures = []

    def run(args, cwd):
        return subprocess.run([exe] + args, cwd=cwd, capture_output=True, text=True)

    with tempfile.TemporaryDirectory() as work:
        for case in CASES:
            check_case(run, work, case, failures)
        check_default_step(run, work, failures)
        check_outside(run, work, failures)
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

#!/usr/bin/env python3
"""gst-plot's figures read back by independent tools: the colour bar's tick labels and
every word's box from the PDF's text (pdftotext -bbox), the page size from the PDF's media
box (pdfinfo), a PNG's size from its header and its pixels (PIL), and warnings on
standard error.

Usage: check_figure.py GST_PLOT EXAMPLES_DIR
"""
import html
import math
import os
import re
import struct
import subprocess
import sys
import tempfile
import zlib

from PIL import Image, ImageChops, ImageStat


def res_line(af, al, b, bl=None, br=None):
    bl = b if bl is None else bl
    br = b if br is None else br
    return " " + "".join("  %8.4f" % v for v in (af, al, b, bl, br)) + "\r\n"


def per_line(af, al, t):
    return " " + "".join("  %8.4f" % v for v in (af, al)) + "  " + ("%d." % t).rjust(10) + "\r\n"


def sites(values, line):
    """A result file's text: one line per value, the sites on a diagonal."""
    return "".join(line(40.0 + i * 0.25, 8.0 + i * 0.5, v) for i, v in enumerate(values))


def spreads(pairs):
    return "".join(res_line(40.0 + i * 0.25, 8.0 + i * 0.5, (bl + br) / 2, bl, br) for i, (bl, br) in enumerate(pairs))


# Value ranges and the colour bar's tick labels, bottom up: (name, file name, text,
# extra arguments, labels).
TICKS = [
    ("constant", "C.RES", sites([5, 5, 5], res_line), [], ["5"]),
    ("constant 2.5", "C.RES", sites([2.5, 2.5], res_line), [], ["2.5"]),
    ("constant 7.25", "C.RES", sites([7.25, 7.25, 7.25], res_line), [], ["7.25"]),
    ("constant 0.5", "C.RES", sites([0.5, 0.5], res_line), [], ["0.5"]),
    ("constant T", "C.PER", sites([18, 18], per_line), [], ["18"]),
    ("float noise at four decimals", "N.RES",
     spreads([(3.7, 4.2), (7.8, 8.3), (1.7, 2.2), (0.9, 1.4), (123.4567, 123.9567)]),
     ["--value", "spread"], ["0.5"]),
    ("under a decade, log", "U.RES", sites([3.5, 5.1, 7.3], res_line), ["--scale", "log"], ["4", "5", "6", "7"]),
    ("one to two decades, log", "D.PER", sites([2, 7, 60], per_line), [], ["2", "5", "10", "20", "50"]),
    ("several decades, log", "W.PER", sites([1, 1000, 340000000], per_line), [],
     ["1", "10", "100", "1000", "10000", "100000", "1000000", "10000000", "100000000"]),
    ("negative to positive", "S.RES", sites([-2.5, 0.25, 3.5], res_line), [], ["-2", "-1", "0", "1", "2", "3"]),
    ("linear", "L.RES", sites([4.6667, 5.05, 6.375], res_line), [], ["4.8", "5.0", "5.2", "5.4", "5.6", "5.8", "6.0", "6.2"]),
    ("half steps on a paper's page", "P.RES", sites([2.65, 4.0, 6.1], res_line), ["--size", "17x12cm", "--font-size", "9"],
     ["3.0", "3.5", "4.0", "4.5", "5.0", "5.5", "6.0"]),
    ("label above, no note", "A.RES", sites([2.65, 4.0, 6.1], res_line), ["--colorbar-label-above", "--no-scale-note"],
     None),
]

LONG = ("a title far longer than any page is wide, naming the region, the period of the catalogue, the "
        "method of the return levels and the institute that computed them for this study of the coast")

FIRST = ("TITLE\r\n   3.0   0.5\r\n CLASS NONC CUMG\r\n  46.25  10.75\r\n"
         "  3.25   170.0   250.0  1.7000  2.5000  0.3979\r\n  3.75    80.0    80.0  0.8000  0.8000 -0.0969\r\n")
SECOND = FIRST.replace("   3.0   0.5", " /")

# Pictures with long texts: (name, arguments, texts that must appear whole). EX is the
# examples directory.
TEXTS = [
    ("map title", ["map", "EX/expected/LEVELS.RES", "o.pdf", "--title", LONG], [LONG]),
    ("map colour-bar label", ["map", "EX/expected/LEVELS.RES", "o.pdf", "--colorbar-label", LONG], [LONG]),
    ("map axis labels", ["map", "EX/expected/LEVELS.RES", "o.pdf", "--xlabel", LONG, "--ylabel", LONG + " upright"],
     [LONG, LONG + " upright"]),
    ("map on a small page", ["map", "EX/expected/LEVELS.RES", "o.pdf", "--size", "8x6cm"],
     ["B, return level", "no level (1.0): 1 site", "linear scale, range", "4.6667 to 6.3750", "B of 9 lines"]),
    ("map of levels: lower bounds unknown", ["map", "EX/expected/LEVELS.RES", "o.pdf"],
     ["a result file alone cannot tell lower bounds from levels"]),
    ("map in a large font", ["map", "R.RES", "o.pdf", "--font-size", "24"],
     ["no level (1.0): 1 site", "field of ****: 1 site", "1 line repeats the position of an earlier line, one value shown"]),
    ("curves legend", ["curves", "EX/data/COAST.GST", "o.pdf", "--block", "2", "--control", "EX/data/DREVOK.DAT"],
     ["CUMG - sqrt(CUMG): BL = 1.0, no level (starts at or below TMAX/PER)",
      "CUMG + sqrt(CUMG): BR = 1.0, no level (starts at or below TMAX/PER)"]),
    ("curves legend on a small page",
     ["curves", "EX/data/COAST.GST", "o.pdf", "--block", "2", "--control", "EX/data/DREVOK.DAT", "--size", "12x9cm"],
     ["CUMG + sqrt(CUMG): BR = 1.0, no level (starts at or below TMAX/PER)", "DREVOK line:"]),
    ("curves of a site in a directory", ["curves", "EX/data", "o.pdf", "--at", "46.25", "10.75", "--levels", "100", "20"],
     ["HIGHLAND.GST, block 2 (AF 46.2500, AL 10.7500)"]),
    ("curves of a control file under another name",
     ["curves", "EX/data/COAST.GST", "o.pdf", "--block", "2", "--control", "levels run.ctl", "--program", "drevok"],
     ["CUMG + sqrt(CUMG): BR = 1.0, no level (starts at or below TMAX/PER)", "DREVOK line:"]),
    ("curves note", ["curves", "SECOND.GST", "o.pdf", "--block", "1", "--levels", "100", "20"],
     ["GMIN, DI not given in this file: a run carries them over from the table file before; shown as 0, as at "
      "the start of a run (--control follows the run)"]),
    ("curves title and labels", ["curves", "EX/data/NORTH.GST", "o.pdf", "--block", "1", "--levels", "100", "20",
                                 "--title", LONG, "--xlabel", LONG, "--size", "10x8cm"], [LONG, LONG]),
]

MAP, CURVES = ["map", "EX/expected/LEVELS.RES"], ["curves", "EX/data/NORTH.GST"]

# A block's curves at every size from 8 x 6 cm to a full page: (table, block, control
# file, size, font size or None for the page's own, extra options). Every word lies in
# the page and clear of the others, the class axis has three ticks or more and the
# counts' two or more, and no word's box holds a pixel of a curve's colour.
CURVE_PAGES = [
    ("NORTH", 1, "DREVOK", "8x6cm", None, []),
    ("NORTH", 1, "DREVOK", "12x8cm", "8", []),
    ("NORTH", 3, "DREVOK", "12x8cm", "8", []),
    ("COAST", 2, "DREVOK", "12x8cm", "8", []),
    ("HIGHLAND", 1, "DREVOK", "12x8cm", "8", []),
    ("HIGHLAND", 3, "DREVOK", "12x8cm", "8", ["--no-subtitle", "--no-result-line"]),
    ("HIGHLAND", 1, "FANLIR", "12x8cm", "8", []),
    ("HIGHLAND", 2, "FANLIR", "8x6cm", "7", []),
    ("COAST", 1, "DREVOK", "8x6cm", "8", []),
    ("COAST", 3, "DREVOK", "9x6cm", "9", ["--title", ""]),
    ("NORTH", 2, "DREVOK", "17x12cm", "10", []),
    ("HIGHLAND", 3, "DREVOK", "17x12cm", "12", []),
    ("NORTH", 3, "DREVOK", "21x29.7cm", None, []),
    ("COAST", 3, "FANLIR", "29.7x21cm", "14", []),
    ("NORTH", 1, "DREVOK", "900x600pt", None, []),
]
CURVE_RGB = [(51, 13, 89), (33, 145, 140), (217, 140, 13)]  # the three curves' colours
# (subcommand, options, output kind, pixels or points)
SIZES = [
    (MAP, ["--size", "17x12cm", "--dpi", "300"], "png", (2008, 1417)),
    (MAP, ["--size", "17x12cm"], "pdf", (481.89, 340.157)),
    (MAP, ["--size", "170x120mm"], "pdf", (481.89, 340.157)),
    (MAP, ["--size", "6.4x4.8in", "--dpi", "100"], "png", (640, 480)),
    (MAP, ["--size", "400x300pt"], "pdf", (400, 300)),
    (MAP, [], "png", (960, 720)),
    (MAP, ["--dpi", "150"], "png", (2000, 1500)),
    (CURVES, [], "png", (900, 600)),
    (CURVES, ["--dpi", "150"], "png", (1875, 1250)),
    (CURVES, ["--size", "17x12cm", "--dpi", "300"], "png", (2008, 1417)),
    (CURVES, ["--size", "17x12cm"], "pdf", (481.89, 340.157)),
]

# Options that must change the picture: (subcommand, options); each PNG is compared
# with the one drawn without them.
LINE = '{"type":"Feature","properties":{},"geometry":{"type":"LineString","coordinates":[[8,46],[10,49]]}}'
CHANGES = [
    (MAP, ["--cmap", "coolwarm"]),
    (MAP, ["--cmap", "cividis"]),
    (MAP, ["--overlay", "line.geojson", "--overlay-color", "red"], ["--overlay", "line.geojson"]),
    (MAP, ["--overlay", "line.geojson", "--overlay-linewidth", "5"], ["--overlay", "line.geojson"]),
    (MAP, ["--no-subtitle"]),
    (MAP, ["--no-legend"]),
    (CURVES, ["--no-legend"]),
    (CURVES, ["--font-size", "16"]),
]

def grid(lat0, lon0, rows, cols, step):
    """A result file of sites on a grid, B rising across it."""
    return "".join(res_line(lat0 + i * step, lon0 + j * step, 3 + (i + j) * 0.01)
                   for i in range(rows) for j in range(cols))


# Maps of a grid: (size, font size, the fewest longitude and latitude ticks, whether
# the colour bar's label has room along the bar). Every word lies in the page and clear
# of the others, and the label stands along the bar, right of its tick labels, where it
# has room.
MAP_TICKS = [
    ("17x12cm", "8", 4, 4, True),
    ("17x12cm", "9", 4, 4, True),
    ("17x12cm", "10", 4, 4, True),
    ("12x9cm", "8", 3, 3, True),
    ("8x6cm", "7", 2, 2, False),
    ("29.7x21cm", "12", 4, 4, True),
]

# A world's worth of line far outside a map of G.RES, and one short line across it.
WORLD = ('{"type":"FeatureCollection","features":[{"type":"Feature","properties":{},"geometry":{"type":"LineString",'
         '"coordinates":[' + ",".join("[%.4f,%.4f]" % (-170 + i * 0.017, -60 + 5 * math.sin(i / 50))
                                       for i in range(20000)) + ']}},' + LINE.replace("[[8,46],[10,49]]", "[[4,35.5],[9,36.5]]") + ']}')

# Curves of an overlay across a map of G.RES: drawn, linearised, not dropped.
CURVES_CSV = ('id,WKT\r\n1,"CIRCULARSTRING(5.5 35.5,6.5 36.5,7.5 35.5)"\r\n'
              '2,"COMPOUNDCURVE((5.2 36.8,6 36.8),CIRCULARSTRING(6 36.8,6.5 36.3,7 36.8))"\r\n')
TIN_CSV = 'id,WKT\r\n1,"TIN(((5 35,6 35,6 36,5 35)))"\r\n'

FILES = {
    "curves.csv": CURVES_CSV,
    "tin.csv": TIN_CSV,
    "world.geojson": WORLD,
    "G.RES": grid(35.0, 5.0, 21, 31, 0.1),
    "line.geojson": '{"type":"FeatureCollection","features":[' + LINE + "]}",
    "R.RES": res_line(40, 8, 5.5) + res_line(40.5, 9, 1.0) + res_line(41, 9.5, 6.5).replace("  6.5000", "********") +
    res_line(40, 8, 6.0) + res_line(41.5, 10, 7.0),
    # Scattered (no grid): the repeat is found among the dots, not the cells.
    "SCATTERED.RES": res_line(40, 8, 5.5) + res_line(40.13, 9.7, 6.0) + res_line(40, 8, 6.5) + res_line(41.37, 8.21, 7.0),
    # 1500 cells across on a map some 700 pixels wide: its pixels show several cells.
    "FINE.RES": grid(40.0, 5.0, 3, 1500, 0.01),
    "FIRST.GST": FIRST,
    "SECOND.GST": SECOND,
    "levels run.ctl": "LEVELS\r\n100.0  20.0\r\n",
}


def words(pdf):
    """The page's size and its words with their boxes, as pdftotext -bbox reads them."""
    out = subprocess.run(["pdftotext", "-bbox", pdf, "-"], capture_output=True, text=True, check=True).stdout
    page = re.search(r'<page width="([\d.]+)" height="([\d.]+)"', out)
    found = []
    for m in re.finditer(r'<word xMin="([-\d.]+)" yMin="([-\d.]+)" xMax="([-\d.]+)" yMax="([-\d.]+)">(.*?)</word>', out):
        found.append((float(m[1]), float(m[2]), float(m[3]), float(m[4]), html.unescape(m[5])))
    return float(page[1]), float(page[2]), found


def number(text):
    try:
        return float(text)
    except ValueError:
        return None


def colour_bar_ticks(pdf):
    """The numbers right of the colour bar, above its "scale, range" line, bottom up."""
    _, _, ws = words(pdf)
    scale = next(w for w in ws if w[4] == "scale,")
    left = next(w for w in ws if w[4] in ("linear", "logarithmic") and abs(w[1] - scale[1]) < 1)[0]
    ticks = [w for w in ws if w[0] > left + 25 and (w[1] + w[3]) / 2 < scale[1] and number(w[4]) is not None]
    return [w[4] for w in sorted(ticks, key=lambda w: -w[1])]


def contains_in_order(ws, text):
    """Whether the text's words appear in order among the page's words."""
    want, i = text.split(), 0
    for w in ws:
        if i < len(want) and w[4] == want[i]:
            i += 1
    return i == len(want)


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    return struct.unpack(">II", head[16:24])


def png_dpi(path):
    """The PNG's resolution from its pHYs chunk, in dots per inch, or None."""
    with open(path, "rb") as f:
        data = f.read()
    at = 8
    while at + 8 <= len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        if kind == b"pHYs":
            x, y, unit = struct.unpack(">IIB", data[at + 8:at + 17])
            crc = struct.unpack(">I", data[at + 17:at + 21])[0]
            if unit != 1 or x != y or crc != zlib.crc32(data[at + 4:at + 17]):
                return None
            return x * 0.0254
        at += 12 + length
    return None


def pdf_size(path):
    out = subprocess.run(["pdfinfo", path], capture_output=True, text=True, check=True).stdout
    m = re.search(r"Page size:\s+([\d.]+) x ([\d.]+) pts", out)
    return float(m[1]), float(m[2])


# Resolution: a PNG drawn at a higher --dpi is the same picture, only finer. Both are
# averaged down to blocks of 4 pixels of the lower dpi (12 of the higher, at a ratio of
# 3), which smooths what antialiasing and text hinting change, and must then match. A
# picture left at the low scale in a corner of the larger page differs
# more than the limit: (subcommand, options, low dpi, ratio, limit). The limit is the
# mean difference per channel of 255; seen: 1.1 for the map and 2.7 for the curves, and
# with the drawing left unscaled 4.5 and 7.4.
RESOLUTIONS = [
    (MAP, ["--size", "12x9cm"], 100, 3, 2.5),
    (CURVES, ["--size", "12x8cm"], 100, 3, 4.0),
]
BLOCK = 4


def mean_difference(low_png, high_png, ratio):
    """The mean absolute difference, per channel of 255, of the two pictures averaged
    down to blocks of BLOCK pixels of the lower dpi."""
    low = Image.open(low_png).convert("RGB")
    high = Image.open(high_png).convert("RGB")
    if high.size != (low.size[0] * ratio, low.size[1] * ratio):
        high = high.resize((low.size[0] * ratio, low.size[1] * ratio), Image.Resampling.NEAREST)
    return sum(ImageStat.Stat(ImageChops.difference(low.reduce(BLOCK), high.reduce(ratio * BLOCK))).mean) / 3


def boxes_overlap(a, b, slack):
    return a[0] + slack < b[2] and b[0] + slack < a[2] and a[1] + slack < b[3] and b[1] + slack < a[3]


def check_curve_page(run, work, args):
    """What check_figure's table of curve pages asks of one page: its faults, as text."""
    faults = []
    pdf, png = os.path.join(work, "p.pdf"), os.path.join(work, "p.png")
    for out, more in ((pdf, []), (png, ["--dpi", "144"])):
        args[2] = out
        r = run(args + more, work)
        if r.returncode != 0:
            return [r.stderr.strip()]
    w, h, ws = words(pdf)
    faults += [f"'{t}' leaves the page" for (x0, y0, x1, y1, t) in ws if x0 < 0 or y0 < 0 or x1 > w or y1 > h]
    for i, a in enumerate(ws):
        for b in ws[i + 1:]:
            if boxes_overlap(a, b, 0.5):
                faults.append(f"'{a[4]}' and '{b[4]}' overlap")
    # The tick labels: numbers in rows (across) and columns (up), not the program's line.
    result_rows = {round(x[1]) for x in ws if x[4] == "line:"}
    numbers = [x for x in ws if number(x[4]) is not None and round(x[1]) not in result_rows]
    rows, columns = {}, {}
    for x in numbers:
        rows.setdefault(round(x[1]), []).append(x)
        columns.setdefault(round(x[2]), []).append(x)
    if max((len(v) for v in rows.values()), default=0) < 3:
        faults.append(f"the class axis has fewer than 3 ticks: {[x[4] for x in numbers]}")
    if max((len(v) for v in columns.values()), default=0) < 2:
        faults.append(f"the counts' axis has fewer than 2 ticks: {[x[4] for x in numbers]}")
    pic = Image.open(png).convert("RGB")
    k = pic.size[0] / w
    for (x0, y0, x1, y1, t) in ws:
        box = pic.crop((int(x0 * k) + 1, int(y0 * k) + 1, max(int(x0 * k) + 2, int(x1 * k) - 1),
                        max(int(y0 * k) + 2, int(y1 * k) - 1)))
        under = sum(1 for p in box.getdata()
                    if any(sum((p[i] - c[i]) ** 2 for i in range(3)) < 30 ** 2 for c in CURVE_RGB))
        if under:
            faults.append(f"'{t}' lies over a curve ({under} pixels)")
    return faults


def main():
    exe, examples = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    failures, cases = [], 0

    def run(args, cwd):
        return subprocess.run([exe] + args, cwd=cwd, capture_output=True, text=True)

    with tempfile.TemporaryDirectory() as work:
        os.symlink(examples, os.path.join(work, "EX"))
        for name, text in FILES.items():
            with open(os.path.join(work, name), "w", newline="") as f:
                f.write(text)

        for name, file, text, extra, want in TICKS:
            cases += 1
            with open(os.path.join(work, file), "w", newline="") as f:
                f.write(text)
            r = run(["map", file, "t.pdf"] + extra, work)
            if want is None:  # the label above the bar, no note under it
                _, _, ws = words(os.path.join(work, "t.pdf"))
                label = [x for x in ws if x[4] == "B,"]
                bar_top = min((x[1] for x in ws if number(x[4]) is not None and x[0] > 300), default=0)
                if r.returncode != 0 or any(x[4] == "scale," for x in ws) or len(label) != 1 or label[0][3] > bar_top:
                    failures.append(f"ticks, {name}: the note shown or the label not above the bar: {r.stderr}")
                continue
            got = colour_bar_ticks(os.path.join(work, "t.pdf")) if r.returncode == 0 else r.stderr
            if got != want:
                failures.append(f"ticks, {name}: {got} instead of {want}")

        for name, args, texts in TEXTS:
            cases += 1
            r = run(args, work)
            if r.returncode != 0:
                failures.append(f"texts, {name}: {r.stderr.strip()}")
                continue
            w, h, ws = words(os.path.join(work, "o.pdf"))
            outside = [t for (x0, y0, x1, y1, t) in ws if x0 < 0 or y0 < 0 or x1 > w or y1 > h]
            if outside:
                failures.append(f"texts, {name}: words leave the page: {outside}")
            for t in texts:
                if not contains_in_order(ws, t):
                    failures.append(f"texts, {name}: not all of '{t}' is on the page")

        for table, block, control, size, font, extra in CURVE_PAGES:
            cases += 1
            name = f"curves {table} {block} {control} {size} {font} {extra}"
            args = ["curves", f"EX/data/{table}.GST", "", "--block", str(block), "--control", f"EX/data/{control}.DAT",
                    "--size", size] + (["--font-size", font] if font else []) + extra
            failures += [f"{name}: {e}" for e in check_curve_page(run, work, args)]

        for size, font, lon, lat, along in MAP_TICKS:
            cases += 1
            name = f"map ticks {size} {font} pt"
            r = run(["map", "G.RES", "g.pdf", "--size", size, "--font-size", font], work)
            if r.returncode != 0:
                failures.append(f"{name}: {r.stderr.strip()}")
                continue
            w, h, ws = words(os.path.join(work, "g.pdf"))
            east = [x[4] for x in ws if x[4].endswith("°E")]
            north = [x[4] for x in ws if x[4].endswith("°N")]
            if len(east) < lon or len(north) < lat:
                failures.append(f"{name}: {east} and {north}: fewer than {lon} and {lat}")
            failures += [f"{name}: '{t}' leaves the page" for (x0, y0, x1, y1, t) in ws
                         if x0 < 0 or y0 < 0 or x1 > w or y1 > h]
            failures += [f"{name}: '{a[4]}' and '{b[4]}' overlap" for i, a in enumerate(ws) for b in ws[i + 1:]
                         if boxes_overlap(a, b, 0.5)]
            label = [x for x in ws if x[4] == "B,"]
            columns = {}  # the bar's tick labels: the numbers that start at one x
            for x in ws:
                if number(x[4]) is not None:
                    columns.setdefault(round(x[0]), []).append(x)
            ticks = max(columns.values(), key=len, default=[])
            if along and (len(label) != 1 or not ticks or label[0][0] < max(x[2] for x in ticks)):
                failures.append(f"{name}: the colour bar's label does not stand right of its ticks")

        # An overlay cut to the view: an SVG's path coordinates within the page (glyphs'
        # outlines a little past 0), a PDF hardly larger than without it.
        cases += 1
        sizes = {}
        for out, extra in (("w.svg", ["--overlay", "world.geojson"]), ("w.pdf", ["--overlay", "world.geojson"]),
                           ("n.pdf", [])):
            r = run(["map", "G.RES", out, "--size", "17x12cm"] + extra, work)
            if r.returncode != 0:
                failures.append(f"overlay cut to the view: {r.stderr.strip()}")
            sizes[out] = os.path.getsize(os.path.join(work, out)) if r.returncode == 0 else 0
        with open(os.path.join(work, "w.svg")) as f:
            paths = re.findall(r' d="([^"]*)"', f.read())
        outside = [v for d in paths for v in map(float, re.findall(r"-?[\d.]+(?:e-?\d+)?", d)) if not -50 <= v <= 532]
        if outside or not paths:
            failures.append(f"overlay cut to the view: {len(outside)} SVG path coordinates off the page, as {outside[:3]}")
        if sizes["w.pdf"] - sizes["n.pdf"] > 4000:
            failures.append(f"overlay cut to the view: the PDF grows by {sizes['w.pdf'] - sizes['n.pdf']} bytes")
        r = run(["map", "G.RES", "w.png", "--overlay", "world.geojson"], work)
        if "nothing of it lies" in r.stderr or r.returncode != 0:
            failures.append(f"overlay cut to the view: the line across the map not drawn: {r.stderr}")

        # Curve geometries linearised; a kind that is no line refused in one line.
        cases += 2
        r = run(["map", "G.RES", "k.png", "--overlay", "curves.csv", "--no-legend"], work)
        plain = run(["map", "G.RES", "k0.png", "--no-legend"], work)
        same = r.returncode == 0 and open(os.path.join(work, "k.png"), "rb").read() == open(os.path.join(work, "k0.png"), "rb").read()
        if r.returncode != 0 or "nothing of it lies" in r.stderr or same or plain.returncode != 0:
            failures.append(f"curves overlay: not drawn: {r.stderr.strip()}")
        r = run(["map", "G.RES", "k.png", "--overlay", "tin.csv"], work)
        if r.returncode != 2 or r.stderr != "gst-plot: tin.csv: cannot draw a TIN as an overlay; give lines, polygons or curves\n":
            failures.append(f"TIN overlay: {r.returncode} {r.stderr!r}")

        # Size and resolution: pixels of a PNG, the media box of a PDF.
        for sub, args, kind, want in SIZES:
            cases += 1
            extra = ["--block", "1", "--levels", "100", "20"] if sub[0] == "curves" else []
            out = "s." + kind
            r = run(sub + [out] + extra + args, work)
            if r.returncode != 0:
                failures.append(f"size {sub[0]} {args}: {r.stderr.strip()}")
                continue
            got = png_size(os.path.join(work, out)) if kind == "png" else pdf_size(os.path.join(work, out))
            if kind == "png":
                dpi = float(args[args.index("--dpi") + 1]) if "--dpi" in args else 72
                got_dpi = png_dpi(os.path.join(work, out))
                if got_dpi is None or abs(got_dpi - dpi) > 0.05:
                    failures.append(f"size {sub[0]} {args}: pHYs says {got_dpi} dpi, not {dpi}")
            if any(abs(g - x) > (0 if kind == "png" else 0.01) for g, x in zip(got, want)):
                failures.append(f"size {sub[0]} {args} .{kind}: {got} instead of {want}")

        for sub, args, dpi, ratio, limit in RESOLUTIONS:
            cases += 1
            extra = ["--block", "1", "--levels", "100", "20"] if sub[0] == "curves" else []
            outs = []
            for d in (dpi, dpi * ratio):
                outs.append(os.path.join(work, f"d{d}.png"))
                r = run(sub + [outs[-1]] + extra + args + ["--dpi", str(d)], work)
                if r.returncode != 0:
                    failures.append(f"dpi {sub[0]} {args} {d}: {r.stderr.strip()}")
            if len(outs) == 2 and all(os.path.exists(o) for o in outs):
                diff = mean_difference(outs[0], outs[1], ratio)
                if diff > limit:
                    failures.append(f"dpi {sub[0]} {args}: at {dpi * ratio} dpi averaged down, "
                                    f"{diff:.2f} of 255 off the {dpi} dpi picture")

        for sub, args, *base in CHANGES:
            cases += 1
            extra = ["--block", "1", "--levels", "100", "20"] if sub[0] == "curves" else []
            pictures = []
            for i, opts in enumerate([base[0] if base else [], args]):
                out = f"c{i}.png"
                r = run(sub + [out] + extra + opts, work)
                with open(os.path.join(work, out), "rb") as f:
                    pictures.append(f.read() if r.returncode == 0 else r.stderr)
            if pictures[0] == pictures[1]:
                failures.append(f"{sub[0]} {args}: the picture is the same without it")

        # A site given twice: said by the map's legend (on a grid and among scattered
        # sites) and by each export's warning.
        cases += 3
        for res in ("R.RES", "SCATTERED.RES"):
            r = run(["map", res, "r.pdf"], work)
            _, _, ws = words(os.path.join(work, "r.pdf"))
            if not contains_in_order(ws, "1 line repeats the position of an earlier line, one value shown"):
                failures.append(f"repeated site: the map of {res} does not say so")
        r = run(["export", "R.RES", "r.csv"], work)
        if r.stderr != "gst-plot: R.RES: warning: 1 line repeats the position of an earlier line; each is written\n":
            failures.append(f"repeated site: export says {r.stderr!r}")
        r = run(["export", "EX/expected/LEVELS.RES", "l.csv"], work)
        if r.stderr:
            failures.append(f"no repeated site, yet the export says {r.stderr!r}")
        # Pixels of several sites: the legend names their aggregate, as asked; a map
        # whose pixels each hold one site names none.
        for extra, note in (([], "a pixel of several sites: their mean"),
                            (["--aggregate", "max"], "a pixel of several sites: their greatest value"),
                            (["--aggregate", "min"], "a pixel of several sites: their least value")):
            cases += 1
            r = run(["map", "FINE.RES", "f.pdf"] + extra, work)
            _, _, ws = words(os.path.join(work, "f.pdf")) if r.returncode == 0 else (0, 0, [])
            if not contains_in_order(ws, note):
                failures.append(f"fine grid {extra}: the legend does not say '{note}' ({r.stderr.strip()})")
        cases += 1
        run(["map", "EX/expected/LEVELS.RES", "l.pdf"], work)
        if contains_in_order(words(os.path.join(work, "l.pdf"))[2], "a pixel of several sites"):
            failures.append("a map of one site a pixel names an aggregate")
        r = run(["map", "R.RES", "r.png", "--no-legend"], work)
        if "1 line repeats the position of an earlier line, one value shown" not in r.stderr:
            failures.append(f"repeated site, legend off: standard error says {r.stderr!r}")

    for f in failures:
        print("FAIL " + f)
    print(f"{cases} cases, {len(failures)} failed")
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()

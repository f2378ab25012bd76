#!/usr/bin/env python3
"""gst-plot map and export with the tables: the run of --control, or the record of the
lines' origins beside the result file, tells each value's kind. Checked: the map's
legend and title read back by pdftotext, the lower bounds' marks found in a PNG's
pixels, the status of every value in CSV and GeoJSON (and, with the geodata module,
GeoPackage, GeoTIFF and NetCDF read back by GDAL's own readers), and the refusals of a
result file that is not of the run.

Usage: check_kinds.py GST_PLOT DREVOK FANLIR EXAMPLES [geodata]
"""
import csv
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

from PIL import Image

GST_PLOT, DREVOK, FANLIR, EXAMPLES = sys.argv[1:5]
GEODATA = len(sys.argv) > 5 and sys.argv[5] == "geodata"
FAILURES = []
TABLES = ["NORTH", "COAST", "HIGHLAND"]

# The kinds of B, BL and BR of the nine lines of the examples' tables at TMAX 100, as
# gstcalc's return_levels gives them (0 value, 1 marker, 3 lower bound), by PER.
KINDS = {
    20: [(0, 0, 0), (0, 0, 0), (0, 0, 0), (0, 0, 0), (1, 1, 1), (0, 0, 0), (0, 0, 0), (3, 3, 3), (0, 0, 0)],
    60: [(0, 0, 3), (3, 0, 3), (0, 0, 3), (0, 0, 3), (0, 1, 3), (0, 0, 3), (0, 0, 3), (3, 3, 3), (0, 0, 3)],
    # PER above TMAX: no row of whole counts reaches TMAX/PER below 1; every B a lower bound.
    500: [(3, 0, 3), (3, 3, 3), (3, 0, 3), (3, 0, 3), (3, 0, 3), (3, 0, 3), (3, 0, 3), (3, 3, 3), (3, 0, 3)],
}
NAMES = {0: "value", 1: "no_crossing_searched", 3: "lower_bound"}


def fail(what):
    FAILURES.append(what)
    print("FAIL", what)


def run(*args, cwd=None):
    return subprocess.run([GST_PLOT, *args], capture_output=True, text=True, cwd=cwd)


def make_run(work, per, tables=TABLES, name="DREVOK.DAT", extra=None):
    """A directory with the tables (and `extra`, name: text), a control file at TMAX 100
    and PER, and its result."""
    d = tempfile.mkdtemp(prefix=f"per{per}-", dir=work)
    for t in TABLES:
        shutil.copy(os.path.join(EXAMPLES, "data", t + ".GST"), d)
    for t, text in (extra or {}).items():
        with open(os.path.join(d, t), "w", newline="") as f:
            f.write(text)
    with open(os.path.join(d, name), "w", newline="") as f:
        f.write("LEVELS\r\n100.0  %.1f\r\n" % per + "".join(t + "\r\n" for t in tables))
    subprocess.run([DREVOK], cwd=d, check=True, capture_output=True)
    return d


def status_text(kinds):
    return " ".join(f"{c}={NAMES[k]}" for c, k in zip(("B", "BL", "BR"), kinds) if k != 0)


def text_of(pdf):
    out = subprocess.run(["pdftotext", pdf, "-"], capture_output=True, text=True, check=True).stdout
    return " ".join(out.split())


def check_legends(work):
    """The legend with and without the tables, and the parameters in the subtitle."""
    d = make_run(work, 500)
    res, control = os.path.join(d, "LEVELS.RES"), os.path.join(d, "DREVOK.DAT")
    out = os.path.join(work, "with.pdf")
    r = run("map", res, out, "--control", control)
    if r.returncode != 0:
        return fail(f"map with --control: {r.stderr}")
    t = text_of(out)
    for want in ("lower bound (no row reaches TMAX/PER): 9 sites", "TMAX 100, PER 500"):
        if want not in t:
            fail(f"map legend with tables lacks {want!r}: {t!r}")
    if "cannot tell" in t:
        fail(f"map legend with tables still says it cannot tell: {t!r}")
    out = os.path.join(work, "without.pdf")
    r = run("map", res, out)
    t = text_of(out)
    if r.returncode != 0 or "a result file alone cannot tell lower bounds from levels" not in t or "lower bound (no row" in t:
        fail(f"map legend without tables: {r.stderr} {t!r}")
    # --tables: the table files elsewhere than beside the control file.
    elsewhere = os.path.join(work, "ctl")
    os.makedirs(elsewhere, exist_ok=True)
    shutil.copy(control, elsewhere)
    r = run("map", res, os.path.join(work, "tables.pdf"), "--control", os.path.join(elsewhere, "DREVOK.DAT"), "--tables", d)
    if r.returncode != 0 or "9 sites" not in text_of(os.path.join(work, "tables.pdf")):
        fail(f"map with --tables: {r.stderr}")


def dots(png):
    """The centres of the dots of a map, inside the plot area's frame, by x: the
    connected regions of ink (4-neighbours)."""
    img = Image.open(png).convert("RGB")
    px = img.load()
    ink = {(x, y) for y in range(70, 500) for x in range(83, 768) if min(px[x, y]) < 250}
    centres = []
    while ink:
        todo, region = [ink.pop()], []
        while todo:
            x, y = todo.pop()
            region.append((x, y))
            for q in ((x + 1, y), (x - 1, y), (x, y + 1), (x, y - 1)):
                if q in ink:
                    ink.remove(q)
                    todo.append(q)
        centres.append((round(sum(p[0] for p in region) / len(region)), round(sum(p[1] for p in region) / len(region))))
    return sorted(centres)


def marked(png, centres):
    """Which dots carry a mark: the lower bound's white triangle over the dot's centre."""
    px = Image.open(png).convert("RGB").load()
    return [min(px[x, y]) >= 250 for x, y in centres]


def check_marks(work):
    """The marks on the sites whose drawn value is a lower bound: the dots of the map
    without tables, taken in order of x, are the lines in order of AL (all differ)."""
    als = [8.5, 9.0, 9.5, -9.25, -9.0, -8.75, 10.25, 10.75, 11.25]  # AL of the nine lines
    by_x = sorted(range(9), key=lambda i: als[i])
    for per, value in ((20, "B"), (60, "B"), (60, "BR"), (500, "B")):
        d = make_run(work, per)
        res, control = os.path.join(d, "LEVELS.RES"), os.path.join(d, "DREVOK.DAT")
        w, wo = os.path.join(work, f"m{per}{value}.png"), os.path.join(work, f"m{per}{value}-no.png")
        r1 = run("map", res, w, "--control", control, "--value", value, "--style", "points")
        r2 = run("map", res, wo, "--value", value, "--style", "points")
        if r1.returncode or r2.returncode:
            fail(f"map PNG at PER {per}: {r1.stderr} {r2.stderr}")
            continue
        centres = dots(wo)
        if len(centres) != 9:
            fail(f"PER {per} {value}: {len(centres)} dots found in the map, not 9")
            continue
        column = ("B", "BL", "BR").index(value)
        want = [KINDS[per][i][column] == 3 for i in by_x]
        if marked(w, centres) != want or any(marked(wo, centres)):
            fail(f"PER {per} {value}: marks {marked(w, centres)}, not {want} (without tables: {marked(wo, centres)})")


def check_vectors(work, res, control_args, kinds, label):
    """CSV and GeoJSON: every value's status, read back by Python's csv and json."""
    out = os.path.join(work, label + ".csv")
    r = run("export", res, out, *control_args)
    if r.returncode != 0:
        return fail(f"{label} CSV: {r.stderr}")
    with open(out, newline="") as f:
        got = [row["status"] for row in csv.DictReader(f)]
    want = [status_text(k) for k in kinds]
    if got != want:
        fail(f"{label} CSV status {got}, not {want}")
    out = os.path.join(work, label + ".geojson")
    r = run("export", res, out, *control_args)
    if r.returncode != 0:
        return fail(f"{label} GeoJSON: {r.stderr}")
    with open(out) as f:
        doc = json.load(f)
    got = [feat["properties"]["status"] or "" for feat in doc["features"]]
    if not re.fullmatch(r"TMAX 100, PER (\d+|differs between lines: \d+ to \d+)", doc.get("parameters", "")):
        fail(f"{label} GeoJSON parameters {doc.get('parameters')!r}")
    if got != want:
        fail(f"{label} GeoJSON status {got}, not {want}")


def check_exports(work):
    for per in (20, 60, 500):
        d = make_run(work, per)
        check_vectors(work, os.path.join(d, "LEVELS.RES"), ["--control", os.path.join(d, "DREVOK.DAT")], KINDS[per], f"per{per}")
    # Lines matched by their place in the run, not by header: a copy of COAST's blocks
    # under NORTH's headers, read after NORTH, writes lines 4 to 6 of NORTH's headers
    # with COAST's kinds.
    with open(os.path.join(EXAMPLES, "data", "NORTH.GST"), newline="") as f:
        north = f.read().split("\r\n")
    with open(os.path.join(EXAMPLES, "data", "COAST.GST"), newline="") as f:
        coast = f.read().split("\r\n")
    header = r" +\d+\.\d\d +-?\d+\.\d\d"  # AF and AL, two decimals each
    headers = iter([line for line in north if re.fullmatch(header, line)])
    twin = [next(headers) if re.fullmatch(header, line) else line for line in coast]
    d = make_run(work, 60, tables=["NORTH", "TWIN"], extra={"TWIN.GST": "\r\n".join(twin)})
    check_vectors(work, os.path.join(d, "LEVELS.RES"), ["--control", os.path.join(d, "DREVOK.DAT")], KINDS[60][:6], "twin")
    # Per-line parameters on request.
    d = make_run(work, 60)
    out = os.path.join(work, "params.csv")
    r = run("export", os.path.join(d, "LEVELS.RES"), out, "--control", os.path.join(d, "DREVOK.DAT"), "--line-parameters")
    with open(out, newline="") as f:
        rows = list(csv.DictReader(f))
    if r.returncode or [(x["TMAX"], x["PER"]) for x in rows] != [("100", "60")] * 9:
        fail(f"--line-parameters: {r.stderr} {rows[:1]}")
    if GEODATA:
        check_geodata(work, d, KINDS[60])


def check_geodata(work, d, kinds):
    """GeoPackage by fiona, GeoTIFF by rasterio and NetCDF by xarray: status 3 where the
    tables say a lower bound, the parameters in the notes."""
    import fiona
    import xarray as xr
    res, control = os.path.join(d, "LEVELS.RES"), os.path.join(d, "DREVOK.DAT")
    out = os.path.join(work, "k.gpkg")
    r = run("export", res, out, "--control", control)
    if r.returncode:
        return fail(f"GeoPackage: {r.stderr}")
    with fiona.open(out) as layer:
        got = [feat["properties"]["status"] or "" for feat in layer]
    if got != [status_text(k) for k in kinds]:
        fail(f"GeoPackage status {got}")
    r = run("export", res, out, "--control", control, "--line-parameters")
    with fiona.open(out) as layer:
        got = [(feat["properties"]["TMAX"], feat["properties"]["PER"]) for feat in layer]
    if r.returncode or got != [(100.0, 60.0)] * 9:
        fail(f"GeoPackage --line-parameters: {r.stderr} {got}")
    r = run("export", res, os.path.join(work, "lp.tif"), "--control", control, "--line-parameters")
    if r.returncode != 2 or "--line-parameters: a raster has no place" not in r.stderr:
        fail(f"a raster with --line-parameters: {r.returncode} {r.stderr!r}")
    # A raster: the examples' sites lie on no grid; one of NORTH's three does (a row).
    g = make_run(work, 60, tables=["NORTH"])
    want = [k for k in kinds[:3]]
    for ext in ("tif", "nc"):
        out = os.path.join(work, "k." + ext)
        r = run("export", os.path.join(g, "LEVELS.RES"), out, "--control", os.path.join(g, "DREVOK.DAT"), "--units", "mag")
        if r.returncode:
            fail(f"{ext}: {r.stderr}")
            continue
        if ext == "tif":
            import rasterio
            with rasterio.open(out) as ds:
                tags = ds.tags()
                bands = [ds.read(i + 4).ravel().tolist() for i in range(3)]
            got = [tuple(int(v) for v in g_) for g_ in sorted(zip(*bands)) if g_ != (5, 5, 5)]
            if got != sorted(want) or "cannot tell" in tags.get("status_note", "cannot tell") \
                    or tags.get("tmax") != "100" or tags.get("per") != "60":
                fail(f"GeoTIFF status {got} not {sorted(want)}, tags {tags}")
        else:
            ds = xr.open_dataset(out, mask_and_scale=False)
            got = sorted(zip(*[ds[f"{c}_status"].values.ravel().tolist() for c in ("B", "BL", "BR")]))
            got = [g_ for g_ in got if g_ != (5, 5, 5)]
            if got != sorted(want) or "cannot tell" in ds.attrs.get("status_note", "") or ds.attrs.get("per") != 60.0 \
                    or "PER 60" not in ds.attrs.get("title", ""):
                fail(f"NetCDF status {got} not {sorted(want)}, attrs {ds.attrs}")


def check_refusals(work):
    """A result file that is not of the run, from a control file or a record, is refused
    in one line; a record that agrees gives the kinds as the run does."""
    d = make_run(work, 60)
    res, control = os.path.join(d, "LEVELS.RES"), os.path.join(d, "DREVOK.DAT")
    with open(res, newline="") as f:
        lines = f.read().split("\r\n")[:-1]
    short, moved = os.path.join(work, "SHORT.RES"), os.path.join(work, "MOVED.RES")
    with open(short, "w", newline="") as f:
        f.write("".join(x + "\r\n" for x in lines[:-1]))
    with open(moved, "w", newline="") as f:
        f.write("".join((x.replace("47.5000", "47.6000") if i == 1 else x) + "\r\n" for i, x in enumerate(lines)))
    for path, words in ((short, "8 lines, but the run of DREVOK.DAT writes 9"), (moved, "is for AF 47.6000, AL 9.0000, but line 2")):
        for sub, out in (("export", "o.csv"), ("map", "o.png")):
            r = run(sub, path, os.path.join(work, out), "--control", control)
            err = r.stderr.splitlines()
            if r.returncode != 2 or len(err) != 1 or words not in err[0] or "not of this run" not in err[0]:
                fail(f"{sub} of {os.path.basename(path)}: {r.returncode} {r.stderr!r}")
    # The record, hand-written, beside a copy of the result.
    rec_dir = os.path.join(work, "gathered")
    os.makedirs(rec_dir, exist_ok=True)
    gathered = os.path.join(rec_dir, "gathered.RES")
    shutil.copy(res, gathered)
    heads = [(x.split()[0], x.split()[1]) for x in lines]
    pers = [10, 10, 10, 475, 475, 475, 60, 60, 60]
    kinds = [(3, 3, 3)] + KINDS[60][1:]  # the first line's kinds as the record says, not the run
    def write_record(rows):
        with open(os.path.join(rec_dir, "gathered.lines"), "w", newline="") as f:
            f.write("#gst-batch line origins 1 drevok\nline\ttask\tcontrol\tTMAX\tPER\ttable\tblock\tAF\tAL\tB\tBL\tBR\n")
            for i, ((af, al), per, k) in enumerate(rows):
                f.write(f"{i + 1}\t1\tDREVOK.DAT\t100\t{per}\tT.GST\t{i + 1}\t{float(af):g}\t{float(al):g}\t" +
                        "\t".join(NAMES[x] for x in k) + "\n")
    write_record(list(zip(heads, pers, kinds)))
    out = os.path.join(work, "rec.csv")
    r = run("export", gathered, out, "--line-parameters")
    with open(out, newline="") as f:
        rows = list(csv.DictReader(f))
    if r.returncode or [x["status"] for x in rows] != [status_text(k) for k in kinds] \
            or [x["PER"] for x in rows] != [str(p) for p in pers]:
        fail(f"export through the record: {r.stderr} {[x['status'] for x in rows]}")
    out = os.path.join(work, "rec.pdf")
    r = run("map", gathered, out)
    t = text_of(out) if r.returncode == 0 else ""
    if "PER differs between lines: 10 to 475" not in t or "lower bound (no row reaches TMAX/PER): 3 sites" not in t:
        fail(f"map through the record: {r.stderr} {t!r}")
    # A record of another header, and one line short.
    write_record(list(zip([heads[0], ("99", "9")] + heads[2:], pers, kinds)))
    r = run("export", gathered, out.replace(".pdf", ".csv"))
    if r.returncode != 2 or len(r.stderr.splitlines()) != 1 or "line 2 of the run of gathered.lines" not in r.stderr:
        fail(f"a record of another header: {r.returncode} {r.stderr!r}")
    write_record(list(zip(heads[:-1], pers, kinds)))
    r = run("map", gathered, out)
    if r.returncode != 2 or len(r.stderr.splitlines()) != 1 or "9 lines, but the run of gathered.lines writes 8" not in r.stderr:
        fail(f"a record a line short: {r.returncode} {r.stderr!r}")


def check_unwritten(work):
    """FANLIR at BALL 5.6 over the examples' tables writes no line for three blocks (T
    beyond every class): the map draws and counts them, every export gives them status 4
    (not_written) after the lines."""
    d = tempfile.mkdtemp(prefix="ball-", dir=work)
    for t in TABLES:
        shutil.copy(os.path.join(EXAMPLES, "data", t + ".GST"), d)
    with open(os.path.join(d, "FANLIR.DAT"), "w", newline="") as f:
        f.write("PERIODS\r\n100.0\r\n5.6\r\n" + "".join(t + "\r\n" for t in TABLES))
    subprocess.run([FANLIR], cwd=d, check=True, capture_output=True)
    res, control = os.path.join(d, "PERIODS.PER"), os.path.join(d, "FANLIR.DAT")
    unwritten = [("9", "47.5"), ("-9.25", "38.75"), ("-9", "38.5")]  # x, y of NORTH 2, COAST 1 and 2
    out = os.path.join(work, "ball.pdf")
    r = run("map", res, out, "--control", control)
    t = text_of(out) if r.returncode == 0 else ""
    if "no line written (T beyond every class): 3 sites" not in t or "TMAX 100, BALL 5.6" not in t:
        fail(f"FANLIR map legend: {r.stderr} {t!r}")
    out = os.path.join(work, "ball.csv")
    r = run("export", res, out, "--control", control)
    with open(out, newline="") as f:
        rows = list(csv.DictReader(f))
    got = [(x["line"], x["x"], x["y"], x["T"], x["status"]) for x in rows[6:]]
    if r.returncode or len(rows) != 9 or got != [("", x, y, "", "T=not_written") for x, y in unwritten] \
            or any(x["status"] for x in rows[:6]):
        fail(f"FANLIR CSV: {r.stderr} {rows}")
    if not GEODATA:
        return
    import fiona
    import rasterio
    out = os.path.join(work, "ball.gpkg")
    r = run("export", res, out, "--control", control)
    with fiona.open(out) as layer:
        got = [(f["properties"]["line"], f["properties"]["status"]) for f in layer]
    if r.returncode or got != [(i, None) for i in range(1, 7)] + [(0, "T=not_written")] * 3:
        fail(f"FANLIR GeoPackage: {r.stderr} {got}")
    # A raster of NORTH alone: its second block's cell not_written (4), not no_site (5).
    g = tempfile.mkdtemp(prefix="north-", dir=work)
    shutil.copy(os.path.join(EXAMPLES, "data", "NORTH.GST"), g)
    with open(os.path.join(g, "FANLIR.DAT"), "w", newline="") as f:
        f.write("PERIODS\r\n100.0\r\n5.6\r\nNORTH\r\n")
    subprocess.run([FANLIR], cwd=g, check=True, capture_output=True)
    out = os.path.join(work, "ball.tif")
    r = run("export", os.path.join(g, "PERIODS.PER"), out, "--control", os.path.join(g, "FANLIR.DAT"), "--units", "a")
    if r.returncode:
        return fail(f"FANLIR GeoTIFF: {r.stderr}")
    with rasterio.open(out) as ds:
        status = sorted(int(v) for v in ds.read(2).ravel())
    if status != [0, 0, 4, 5, 5, 5, 5, 5, 5]:
        fail(f"FANLIR GeoTIFF status {status}")


def check_serve(work):
    """The viewer: /info names the parameters, /site the line's lower bounds (the page
    puts them beside the line), from the run or from the record; nothing without them."""
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "serve"))
    from served import Served
    d = make_run(work, 20)
    res, control = os.path.join(d, "LEVELS.RES"), os.path.join(d, "DREVOK.DAT")
    for options, want in ((["--control", control], True), ([], False)):
        with Served(GST_PLOT, res, *options) as s:
            info = json.loads(s.get("/info")[1])
            z = info["maxZoom"]
            at = [json.loads(s.get(f"/site?x={x}&y={y}&z={z}")[1]) for x, y in (("10.75", "46.25"), ("8.5", "47.25"))]
            s.stop()
        got = (info.get("parameters"), [a.get("lowerBounds") for a in at], [a["line"] for a in at])
        expected = ("TMAX 100, PER 20", ["B BL BR", ""], [8, 1]) if want else (None, [None, None], [8, 1])
        if got != expected:
            fail(f"serve {options[:1]}: {got}, not {expected}")


def main():
    with tempfile.TemporaryDirectory() as work:
        check_legends(work)
        check_marks(work)
        check_exports(work)
        check_refusals(work)
        check_unwritten(work)
        check_serve(work)
    if FAILURES:
        print(f"{len(FAILURES)} failures")
        sys.exit(1)
    print("ok")


if __name__ == "__main__":
    main()

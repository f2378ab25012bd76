#!/usr/bin/env python3
"""gst-plot serve on a million sites: on the grid of tests/plot/make_grid_result.py 1000
and on a million sites scattered at random over the same area, the time from start to a
page ready (the page, its info and the first tile answered), a tile (median of cold tiles:
every tile is drawn on demand, none is kept), a site query (median), and the server's peak
memory against that of `gst-plot map` on the same file.

Usage: bench/serve_bench.py GST_PLOT [WORKDIR]   (default WORKDIR: bench/work/serve)
"""
import os
import random
import re
import statistics
import subprocess
import sys
import time
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)


def write_scattered(path, n=1000 * 1000, seed=3):
    rnd = random.Random(seed)
    with open(path, "w", newline="") as out:
        rows = []
        for _ in range(n):
            af, al = 35.0 + rnd.random() * 20.0, 5.0 + rnd.random() * 30.0
            b = 5.0 + 1.5 * rnd.random()
            rows.append(" " + "".join("  %8.4f" % v for v in (af, al, b, b - 0.2, b + 0.2)) + "\r\n")
            if len(rows) == 10000:
                out.write("".join(rows))
                rows = []
        out.write("".join(rows))


def get(url):
    t = time.monotonic()
    with urllib.request.urlopen(url, timeout=30) as r:
        body = r.read()
    return time.monotonic() - t, body


def peak_kib(pid):
    with open("/proc/%d/status" % pid) as f:
        return int(re.search(r"VmHWM:\s+(\d+)", f.read()).group(1))


def map_peak_kib(gst_plot, result, work):
    out = subprocess.run(["/usr/bin/time", "-f", "%M", gst_plot, "map", result, os.path.join(work, "m.png")],
                         capture_output=True, text=True, check=True)
    return int(out.stderr.strip().splitlines()[-1])


def bench(gst_plot, result, work):
    start = time.monotonic()
    proc = subprocess.Popen([gst_plot, "serve", result, "--port", "0"], stdout=subprocess.PIPE, text=True)
    try:
        url = re.search(r"at (http://\S+/) ", proc.stdout.readline()).group(1)
        for path in ("", "app.js", "leaflet.js", "info", "tile/0/0/0.png", "legend.png"):
            get(url + path)
        ready = time.monotonic() - start
        info = __import__("json").loads(get(url + "info")[1])
        rnd = random.Random(5)
        tiles = set()
        while len(tiles) < 200:
            z = rnd.randint(1, info["maxZoom"])
            tiles.add((z, rnd.randrange(1 << z), rnd.randrange(1 << z)))
        tile_times = [get(url + "tile/%d/%d/%d.png" % t)[0] for t in sorted(tiles)]
        with open(result) as f:
            lines = [next(f) for _ in range(20000)]
        site_times = []
        for _ in range(500):
            af, al = (float(v) for v in rnd.choice(lines).split()[:2])
            site_times.append(get(url + "site?x=%r&y=%r&z=%d" % (al, af, rnd.randint(0, info["maxZoom"])))[0])
        peak = peak_kib(proc.pid)
    finally:
        proc.terminate()
        proc.wait()
    q = statistics.quantiles
    print("%s: page ready %.2f s; tile median %.1f ms (90th percentile %.1f ms, %d cold tiles of zooms 1-%d); "
          "site query median %.2f ms (90th %.2f ms); peak memory %.0f MiB, gst-plot map %.0f MiB"
          % (os.path.basename(result), ready, 1000 * statistics.median(tile_times), 1000 * q(tile_times, n=10)[-1],
             len(tile_times), info["maxZoom"], 1000 * statistics.median(site_times), 1000 * q(site_times, n=10)[-1],
             peak / 1024, map_peak_kib(gst_plot, result, work) / 1024))


def main():
    gst_plot = os.path.abspath(sys.argv[1])
    work = sys.argv[2] if len(sys.argv) > 2 else os.path.join(HERE, "work", "serve")
    os.makedirs(work, exist_ok=True)
    grid, scattered = os.path.join(work, "GRID.RES"), os.path.join(work, "SCATTER.RES")
    if not os.path.exists(grid):
        subprocess.run([sys.executable, os.path.join(ROOT, "tests", "plot", "make_grid_result.py"), "1000", grid], check=True)
    if not os.path.exists(scattered):
        write_scattered(scattered)
    for result in (grid, scattered):
        bench(gst_plot, result, work)


if __name__ == "__main__":
    main()

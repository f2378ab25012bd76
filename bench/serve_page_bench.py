#!/usr/bin/env python3
"""gst-plot serve's page ready as a browser sees it: headless Chromium, driven by Selenium
and already open on a blank page, loads the page as soon as the server prints its
address; the time runs from the server's start until the tiles of the first view are
drawn (the page's tile layer has loaded every tile of the view, and a frame has been
painted since). On the example's LEVELS.RES, the grid of tests/plot/make_grid_result.py
1000 and a million scattered sites (bench/serve_bench.py's files), each run RUNS times
with a new server and a fresh page: the median and range of the server's address printed,
the page's document loaded, and the first view's tiles drawn.

Usage: bench/serve_page_bench.py GST_PLOT [WORKDIR] [RUNS]   (default WORKDIR: bench/work/serve, RUNS 5)
Needs python3-selenium, chromium and chromium-driver.
"""
import os
import re
import statistics
import subprocess
import sys
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, HERE)
from serve_bench import write_scattered  # noqa: E402  the same million scattered sites

# When the first view's tiles were drawn, in ms of the epoch: the frame after the tile
# layer's first load (Leaflet fires it once every tile of the view is in).
DRAWN = """
const done = arguments[arguments.length - 1];
const wait = () => {
  if (!window.gstMap) return setTimeout(wait, 5);
  let layer = null;
  gstMap.eachLayer((l) => { if (l instanceof L.TileLayer) layer = l; });
  const drawn = () => requestAnimationFrame(() => done([Date.now(), performance.timing.loadEventEnd]));
  if (!layer.isLoading()) return drawn();
  layer.once("load", drawn);
};
wait();
"""


def browser():
    options = webdriver.ChromeOptions()
    for flag in ("--headless", "--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-background-networking",
                 "--disable-component-update", "--disable-sync", "--force-device-scale-factor=1", "--window-size=1400,900"):
        options.add_argument(flag)
    options.binary_location = "/usr/bin/chromium"
    driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
    driver.set_script_timeout(60)
    return driver


def one_run(driver, gst_plot, result):
    """Seconds from the server's start to its address, the page loaded, the tiles drawn."""
    driver.get("about:blank")
    start = time.time()
    proc = subprocess.Popen([gst_plot, "serve", result, "--port", "0"], stdout=subprocess.PIPE, text=True)
    try:
        url = re.search(r"at (http://\S+/) ", proc.stdout.readline()).group(1)
        listening = time.time() - start
        driver.get(url)  # returns once the document has loaded
        drawn_ms, loaded_ms = driver.execute_async_script(DRAWN)
    finally:
        proc.terminate()
        proc.wait()
    return listening, loaded_ms / 1000 - start, drawn_ms / 1000 - start


def main():
    gst_plot = os.path.abspath(sys.argv[1])
    work = sys.argv[2] if len(sys.argv) > 2 else os.path.join(HERE, "work", "serve")
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 5
    os.makedirs(work, exist_ok=True)
    grid, scattered = os.path.join(work, "GRID.RES"), os.path.join(work, "SCATTER.RES")
    if not os.path.exists(grid):
        subprocess.run([sys.executable, os.path.join(ROOT, "tests", "plot", "make_grid_result.py"), "1000", grid], check=True)
    if not os.path.exists(scattered):
        write_scattered(scattered)
    driver = browser()
    try:
        for result in (os.path.join(ROOT, "examples", "expected", "LEVELS.RES"), grid, scattered):
            one_run(driver, gst_plot, result)  # a first run warms the file cache and the browser
            times = list(zip(*[one_run(driver, gst_plot, result) for _ in range(runs)]))
            text = ", ".join("%s %.2f s (%.2f to %.2f)" % (what, statistics.median(t), min(t), max(t))
                             for what, t in zip(("address printed", "page loaded", "first view's tiles drawn"), times))
            print("%s: median of %d: %s" % (os.path.basename(result), runs, text), flush=True)
    finally:
        driver.quit()


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""gst-plot serve in a real browser: headless Chromium, driven by Selenium, loads the page
from the server. On the example's LEVELS.RES (dots) and on a generated grid (cells), a
site's pixel must have the colour of its value's step on the viridis scale, and a click
on it must show that line of the result file; with the control file, a PER typed in
must give the line that drevok itself writes with that PER.

Usage: check_browser.py GST_PLOT DREVOK SOURCE_DIR
"""
import io
import os
import shutil
import subprocess
import sys
import tempfile
import time

from PIL import Image
from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By

from served import Served, linear_step, result_lines, viridis

GST_PLOT, DREVOK, SOURCE = (os.path.abspath(a) for a in sys.argv[1:4])
EXAMPLES = os.path.join(SOURCE, "examples")
VIRIDIS = viridis(SOURCE)
GREY = (158, 158, 158)  # the marker 1.0: no level


def browser(profile):
    options = webdriver.ChromeOptions()
    for flag in ("--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update", "--disable-sync",
                 "--force-device-scale-factor=1", "--window-size=1400,900", "--user-data-dir=" + profile):
        options.add_argument(flag)
    options.binary_location = "/usr/bin/chromium"
    return webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)


def wait_for(what, test, timeout=15):
    end = time.monotonic() + timeout
    while True:
        value = test()
        if value:
            return value
        if time.monotonic() > end:
            raise AssertionError("timed out waiting for " + what)
        time.sleep(0.05)


def tiles_loaded(driver):
    return driver.execute_script(
        "const t = document.querySelectorAll('img.leaflet-tile');"
        "return t.length > 0 && [...t].every(i => i.complete && i.classList.contains('leaflet-tile-loaded'));")


def point_of(driver, af, al):
    """Where the site (AF, AL) is on the page, in CSS pixels from the map's top left."""
    return driver.execute_script("const p = gstMap.latLngToContainerPoint([arguments[0], arguments[1]]);"
                                 "return [p.x, p.y];", af, al)


def pixel(driver, x, y):
    shot = Image.open(io.BytesIO(driver.get_screenshot_as_png())).convert("RGB")
    return shot.getpixel((int(round(x)), int(round(y))))


def text_of(driver, element_id):
    return driver.execute_script("return document.getElementById(arguments[0]).textContent;", element_id)


def expected_colour(lines, line_number):
    """The colour of the site's B: its step between the smallest and largest B that is no marker."""
    values = [float(l.split()[2]) for l in lines]
    on_scale = [v for v in values if v != 1.0]
    v = values[line_number - 1]
    return GREY if v == 1.0 else VIRIDIS[linear_step(v, min(on_scale), max(on_scale))]


def close(a, b):
    return all(abs(x - y) <= 2 for x, y in zip(a, b))


def check_site(driver, lines, line_number, zoom=None):
    """The site's pixel, then a hover and a click on it: the panels show its line."""
    fields = lines[line_number - 1].split()
    af, al = float(fields[0]), float(fields[1])
    if zoom is not None:
        driver.execute_script("gstMap.setView([arguments[0], arguments[1]], arguments[2], {animate: false});", af, al, zoom)
    wait_for("tiles", lambda: tiles_loaded(driver))
    x, y = point_of(driver, af, al)
    got, want = pixel(driver, x, y), expected_colour(lines, line_number)
    assert close(got, want), "line %d: pixel %s at (%.1f, %.1f), expected %s" % (line_number, got, x, y, want)
    m = driver.find_element(By.ID, "map")
    dx, dy = x - m.size["width"] / 2, y - m.size["height"] / 2
    ActionChains(driver).move_to_element_with_offset(m, int(round(dx)), int(round(dy))).perform()
    wait_for("the hover panel", lambda: text_of(driver, "hover-line") == str(line_number))
    assert text_of(driver, "hover-text") == lines[line_number - 1]
    ActionChains(driver).move_to_element_with_offset(m, int(round(dx)), int(round(dy))).click().perform()
    wait_for("the pinned panel", lambda: text_of(driver, "pinned-line") == str(line_number))
    assert text_of(driver, "pinned-text") == lines[line_number - 1], repr(text_of(driver, "pinned-text"))
    # The hover panel follows the pointer off the site; the pinned one stays.
    ActionChains(driver).move_to_element_with_offset(m, -m.size["width"] // 2 + 2, -m.size["height"] // 2 + 2).perform()
    wait_for("the hover panel to change", lambda: text_of(driver, "hover-line") != str(line_number))
    assert text_of(driver, "pinned-text") == lines[line_number - 1]


def drevok_line(work, per, af_al):
    """The line drevok writes for the site with PER in place of the example's."""
    run = os.path.join(work, "run-%s" % per)
    os.mkdir(run)
    for name in os.listdir(os.path.join(EXAMPLES, "data")):
        shutil.copy(os.path.join(EXAMPLES, "data", name), run)
    with open(os.path.join(run, "DREVOK.DAT")) as f:
        control = f.read().split("\n")
    control[1] = "100.0  %s" % per
    with open(os.path.join(run, "DREVOK.DAT"), "w") as f:
        f.write("\n".join(control))
    subprocess.run([DREVOK], cwd=run, check=True, stdout=subprocess.DEVNULL)
    for line in result_lines(os.path.join(run, "LEVELS.RES")):
        if [float(v) for v in line.split()[:2]] == af_al:
            return line
    raise AssertionError("drevok wrote no line for %s" % af_al)


def check_example(driver, work):
    result = os.path.join(EXAMPLES, "expected", "LEVELS.RES")
    lines = result_lines(result)
    with Served(GST_PLOT, result, "--control", os.path.join(EXAMPLES, "data", "DREVOK.DAT")) as s:
        driver.get(s.url)
        wait_for("the page", lambda: driver.execute_script("return document.body.dataset.ready === 'yes';"))
        ready = time.monotonic() - s.started
        print("example: page ready %.2f s after start" % ready)
        for number in (1, 5):
            check_site(driver, lines, number)
        # Site 1 pinned again; its block's line for other values of PER, as drevok writes it.
        check_site(driver, lines, 1)
        wait_for("the block", lambda: text_of(driver, "record") == lines[0])
        assert "NORTH.GST, block 1" in text_of(driver, "block-where")
        for per in ("50.0", "7.5"):
            field = driver.find_element(By.ID, "param")
            field.clear()
            field.send_keys(per)
            driver.find_element(By.ID, "compute").click()
            want = drevok_line(work, per, [47.25, 8.5])
            wait_for("the line for PER " + per, lambda: text_of(driver, "record") == want)
        wait_for("the block's curves", lambda: driver.execute_script(
            "const c = document.getElementById('curve'); return c.complete && c.naturalWidth === 900;"))
        # The download links name the view, drawn by the server.
        href = driver.find_element(By.ID, "view-pdf").get_attribute("href")
        status, body = s.get(href[len(s.url):])
        assert status == 200 and body.startswith(b"%PDF"), (status, body[:20])
        s.stop()


def check_grid(driver, work):
    result = os.path.join(work, "GRID.RES")
    subprocess.run([sys.executable, os.path.join(SOURCE, "tests", "plot", "make_grid_result.py"), "300", result], check=True)
    lines = result_lines(result)
    with Served(GST_PLOT, result) as s:
        driver.get(s.url)
        wait_for("the page", lambda: driver.execute_script("return document.body.dataset.ready === 'yes';"))
        max_zoom = driver.execute_script("return gstMap.getMaxZoom();")
        # A site in the patch of markers, and sites with values, near and far in.
        for number, zoom in ((300 * 210 + 90 + 1, max_zoom), (300 * 17 + 250 + 1, max_zoom), (300 * 150 + 150 + 1, max_zoom - 1)):
            check_site(driver, lines, number, zoom)
        s.stop()


def main():
    work = tempfile.mkdtemp(prefix="gst-serve-web-")
    driver = browser(os.path.join(work, "profile"))
    try:
        check_example(driver, work)
        check_grid(driver, work)
    finally:
        driver.quit()
        shutil.rmtree(work, ignore_errors=True)
    print("browser checks passed")


if __name__ == "__main__":
    main()

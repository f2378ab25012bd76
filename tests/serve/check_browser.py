#!/usr/bin/env python3
"""gst-plot serve in a real browser: headless Chromium, driven by Selenium, loads the page
from the server. On the example's LEVELS.RES (dots) and on a generated grid (cells), a
site's pixel must have the colour of its value's step on the viridis scale, and a click
on it must show that line of the result file; with the control file, a PER typed in
must give the line that drevok itself writes with that PER. The page must say where it
is: the pointer's coordinates, axes labelled in degrees (or km in a projected CRS) at
their places, the data's extent filling the opening view, the block's curves drawn for
their box, the PER box following the pinned site, errors in one line without a server
path, and the view's download drawn as `gst-plot map` draws it.

Usage: check_browser.py GST_PLOT DREVOK SOURCE_DIR
"""
import io
import os
import re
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
    """The screenshot's pixel at (x, y) from the map's top left."""
    left, top = driver.execute_script("const r = gstMap.getContainer().getBoundingClientRect(); return [r.left, r.top];")
    shot = Image.open(io.BytesIO(driver.get_screenshot_as_png())).convert("RGB")
    return shot.getpixel((int(round(left + x)), int(round(top + y))))


def degrees(text):
    """The value of an axis label or coordinate: "8.5°E" 8.5, "10°W" -10, "0°" 0, "480 km" 480."""
    m = re.fullmatch(r"(-?[0-9.]+)(?:°([NSEW])?| km)", text)
    assert m, "not a coordinate: %r" % text
    return float(m.group(1)) * (-1 if m.group(2) in ("S", "W") else 1)


def pixel_size(driver):
    """The units of x and of y a pixel of the view spans."""
    return driver.execute_script(
        "const b = gstMap.getBounds(), s = gstMap.getSize();"
        "return [(b.getEast() - b.getWest()) / s.x, (b.getNorth() - b.getSouth()) / s.y];")


def check_pointer(driver, af, al):
    """The pointer's coordinates shown, y first, within a pixel of (AF, AL)."""
    words = text_of(driver, "pointer-at").replace(",", "").split()
    values = [w for w in words if re.fullmatch(r"-?[0-9.]+(°[NSEW]?)?", w)]
    assert len(values) == 2, "no coordinates in %r" % text_of(driver, "pointer-at")
    if len(words) > 2:  # projected: "AF 130.00 km AL 490.00 km"
        values = [v + " km" for v in values]
    ux, uy = pixel_size(driver)
    got_y, got_x = degrees(values[0]), degrees(values[1])
    assert abs(got_y - af) <= 1.5 * uy and abs(got_x - al) <= 1.5 * ux, \
        "pointer at %r, the site at AF %s AL %s" % (text_of(driver, "pointer-at"), af, al)


def check_axes(driver, suffixes):
    """Tick labels along both axes, each the coordinate of its own place on the map, each
    ending with one of its axis's suffixes (a tuple)."""
    labels = driver.execute_script(
        "const m = gstMap.getContainer().getBoundingClientRect();"
        "return [...document.querySelectorAll('#axes text.tick-x, #axes text.tick-y')].map(t => {"
        "  const r = t.getBoundingClientRect(), x = t.classList.contains('tick-x');"
        "  const p = x ? [r.left + r.width / 2 - m.left, m.height / 2] : [m.width / 2, r.top + r.height / 2 - m.top];"
        "  const ll = gstMap.containerPointToLatLng(p);"
        "  return [x, t.textContent, x ? ll.lng : ll.lat];});")
    ux, uy = pixel_size(driver)
    for axis, suffix, unit in ((True, suffixes[0], ux), (False, suffixes[1], uy)):
        mine = [(text, at) for x, text, at in labels if x == axis]
        assert len(mine) >= 3, "axis %s: labels %r" % ("x" if axis else "y", mine)
        for text, at in mine:
            assert text.endswith(suffix) or text == "0°", (text, suffix)
            # Within two pixels of its place (text boxes round to whole pixels).
            assert abs(degrees(text) - at) <= 3 * unit, "label %r at %.4f" % (text, at)


def check_opening_view(driver, info):
    """The opening view holds the data's extent and the extent fills the map across or up."""
    got = driver.execute_script(
        "const b = L.latLngBounds(arguments[0]), s = gstMap.getSize();"
        "const p = gstMap.latLngToContainerPoint(b.getSouthWest()), q = gstMap.latLngToContainerPoint(b.getNorthEast());"
        "return [gstMap.getBounds().pad(1e-6).contains(b), (q.x - p.x) / s.x, (p.y - q.y) / s.y];", info["bounds"])
    assert got[0] and max(got[1], got[2]) > 0.97, "the opening view: %r" % got


def pdf_words(body, work):
    path = os.path.join(work, "view.pdf")
    with open(path, "wb") as f:
        f.write(body)
    return subprocess.run(["pdftotext", path, "-"], capture_output=True, text=True, check=True).stdout


def check_view(s, driver, work, wants):
    """The view's downloads: the PDF has the map's words (degree labels, axis names,
    legend), the PNG the map's size."""
    href = driver.find_element(By.ID, "view-pdf").get_attribute("href")
    status, body = s.get(href[len(s.url):])
    assert status == 200 and body.startswith(b"%PDF"), (status, body[:20])
    text = pdf_words(body, work)
    for want in wants:
        assert want in text, "%r not in the view's PDF: %r" % (want, text)
    status, body = s.get(driver.find_element(By.ID, "view-png").get_attribute("href")[len(s.url):])
    assert status == 200 and Image.open(io.BytesIO(body)).size == (960, 720)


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
    check_pointer(driver, af, al)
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


def set_param(driver, value):
    field = driver.find_element(By.ID, "param")
    field.clear()
    field.send_keys(value)
    driver.find_element(By.ID, "compute").click()


def check_example(driver, work):
    result = os.path.join(EXAMPLES, "expected", "LEVELS.RES")
    lines = result_lines(result)
    with Served(GST_PLOT, result, "--control", os.path.join(EXAMPLES, "data", "DREVOK.DAT"),
                "--colorbar-label", "B, return level (m)") as s:
        driver.get(s.url)
        wait_for("the page", lambda: driver.execute_script("return document.body.dataset.ready === 'yes';"))
        ready = time.monotonic() - s.started
        print("example: page ready %.2f s after start" % ready)
        info = driver.execute_script("return fetch('info').then(r => r.json());")
        # Answered uncompressed, though the browser accepts brotli: compressing costs more time
        # than the loopback saves.
        sizes = driver.execute_script("const e = performance.getEntriesByType('resource').find(e => e.name.endsWith('/leaflet.js'));"
                                      "return [e.encodedBodySize, e.decodedBodySize];")
        assert sizes[0] == sizes[1] > 0, "leaflet.js: %d bytes sent for %d" % tuple(sizes)
        check_opening_view(driver, info)
        check_axes(driver, (("°E", "°W"), ("°N", "°S")))
        for number in (1, 5):
            check_site(driver, lines, number)
        # Site 1 pinned again; its block's line for other values of PER, as drevok writes it.
        check_site(driver, lines, 1)
        wait_for("the block", lambda: text_of(driver, "record") == lines[0])
        assert "NORTH.GST, block 1" in text_of(driver, "block-where")
        for per in ("50.0", "7.5"):
            set_param(driver, per)
            want = drevok_line(work, per, [47.25, 8.5])
            wait_for("the line for PER " + per, lambda: text_of(driver, "record") == want)
        # The curves drawn at the size of their box, not scaled down from another.
        wait_for("the block's curves", lambda: driver.execute_script(
            "const c = document.getElementById('curve'); return c.complete && c.naturalWidth > 0 && c.src.includes('p=7.5');"))
        size = driver.execute_script("const c = document.getElementById('curve');"
                                     "return [c.naturalWidth, c.naturalHeight, c.clientWidth, c.clientHeight];")
        assert size[0] == size[2] and size[1] == size[3] and size[2] > 300, "curves %dx%d in a box %dx%d" % tuple(size)
        # An error is one line naming the table file, not where the server finds it.
        set_param(driver, "0")
        wait_for("the error", lambda: "error" in driver.find_element(By.ID, "record").get_attribute("class"))
        error = text_of(driver, "record")
        assert error.startswith("NORTH.GST:") and "\n" not in error and EXAMPLES not in error, repr(error)
        # A site pinned anew shows its run's line, and the box the run's PER.
        check_site(driver, lines, 2)
        wait_for("the block of line 2", lambda: text_of(driver, "record") == lines[1])
        box = driver.find_element(By.ID, "param").get_attribute("value")
        assert box == info["parameterValue"], "the PER box shows %r for the run's line (PER %s)" % (box, info["parameterValue"])
        # The download of the view is the map's figure of it: degree labels, axis names, the legend's label.
        check_view(s, driver, work, ("°N", "°E", "latitude (AF)", "longitude (AL)", "B, return level (m)"))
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


def check_projected(driver, work):
    """Sites in km of a projected CRS, one given twice: the axes and the pointer in km, the
    view's figure with its easting and northing and the note on the repeated site."""
    result = os.path.join(work, "KM.RES")
    rows = [(120, 480, 5.1), (130, 490, 5.3), (140, 500, 5.6), (150, 510, 5.9), (130, 490, 5.2)]
    with open(result, "w") as f:
        f.write("".join("   %8.4f  %8.4f  %8.4f  %8.4f  %8.4f\n" % (af, al, b, b - 0.1, b + 0.1) for af, al, b in rows))
    utm = "+proj=tmerc +lon_0=15 +k=0.9996 +x_0=500000 +y_0=-4500000 +datum=WGS84 +units=km"
    try:
        served = Served(GST_PLOT, result, "--crs", utm)
    except AssertionError as e:
        # A gst-plot built without GDAL has no CRS but the default; CI builds it with.
        if "geodata module" not in str(e) or os.environ.get("CI") == "true":
            raise
        print("projected: skipped, gst-plot has no geodata module")
        return
    with served as s:
        driver.get(s.url)
        wait_for("the page", lambda: driver.execute_script("return document.body.dataset.ready === 'yes';"))
        check_axes(driver, ((" km",), (" km",)))
        check_site(driver, result_lines(result), 3)
        check_view(s, driver, work, ("easting", "northing", "1 line repeats the position"))
        s.stop()


def main():
    work = tempfile.mkdtemp(prefix="gst-serve-web-")
    driver = browser(os.path.join(work, "profile"))
    try:
        check_example(driver, work)
        check_grid(driver, work)
        check_projected(driver, work)
    finally:
        driver.quit()
        shutil.rmtree(work, ignore_errors=True)
    print("browser checks passed")


if __name__ == "__main__":
    main()

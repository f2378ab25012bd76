#!/usr/bin/env python3
"""gst-plot export, read back with Python's csv and json: every value equals the result
file's (as single precision), markers and asterisk fields are empty, not numbers, and
the status field says which is which.

Usage: check_export.py GST_PLOT EXAMPLES_DIR
"""
import csv
import json
import os
import subprocess
import sys
import tempfile

from result_text import PER_NAMES, RES_NAMES, result_rows, result_status, single, status_text


def check(expected, got, where):
    for name, want in expected.items():
        value = got[name]
        if want is None:
            assert value in ("", None), f"{where} {name}: {value!r}, expected empty"
        else:
            assert value not in ("", None), f"{where} {name}: empty, expected {want}"
            assert single(value) == want, f"{where} {name}: {value!r} != {want}"


def main():
    exe, examples = sys.argv[1], sys.argv[2]
    with tempfile.TemporaryDirectory() as work:
        # A file with asterisk fields besides the example's marker line.
        stars = os.path.join(work, "STARS.RES")
        with open(os.path.join(examples, "expected", "LEVELS.RES"), newline="") as f:
            text = f.read()
        text += "    12.5000   -3.2500  ********     .5000    1.0000\r\n"
        with open(stars, "w", newline="") as f:
            f.write(text)
        per_stars = os.path.join(work, "STARS.PER")
        with open(per_stars, "w", newline="") as f:
            f.write("    50.0000    7.5000  **********\r\n    50.0000    7.7500        100.\r\n")
        inputs = [
            (stars, RES_NAMES, 10),
            (os.path.join(examples, "expected", "PERIODS.PER"), PER_NAMES, 8),
            (per_stars, PER_NAMES, 2),
        ]
        for path, names, count in inputs:
            expected = result_rows(path)
            statuses = [status_text(s) for s in result_status(path)]
            assert len(expected) == count, path
            out_csv = os.path.join(work, "out.csv")
            out_json = os.path.join(work, "out.geojson")
            subprocess.run([exe, "export", path, out_csv], check=True)
            subprocess.run([exe, "export", path, out_json], check=True)
            with open(out_csv, newline="") as f:
                reader = csv.DictReader(f)
                # x and y: names a GIS takes for coordinates; the line number first.
                assert reader.fieldnames == ["line", "x", "y"] + names[2:] + ["status"], reader.fieldnames
                rows = list(reader)
            assert len(rows) == count, f"{path}: {len(rows)} CSV rows"
            for k, (want, got, status) in enumerate(zip(expected, rows, statuses)):
                where = f"{path} CSV row {k + 1}"
                check(want, dict(got, AF=got["y"], AL=got["x"]), where)
                assert got["line"] == str(k + 1) and got["status"] == status, (where, got)
            with open(out_json) as f:
                doc = json.load(f)
            assert doc["type"] == "FeatureCollection"
            features = doc["features"]
            assert len(features) == count, f"{path}: {len(features)} features"
            for k, (want, feature, status) in enumerate(zip(expected, features, statuses)):
                where = f"{path} feature {k + 1}"
                check(want, feature["properties"], where)
                assert feature["properties"]["status"] == (status or None), (where, feature["properties"])
                assert feature["properties"]["line"] == k + 1, where
                x, y = feature["geometry"]["coordinates"]
                assert single(x) == want["AL"] and single(y) == want["AF"], where
        # --swap puts AF across.
        out_json = os.path.join(work, "swapped.geojson")
        subprocess.run([exe, "export", inputs[1][0], out_json, "--swap"], check=True)
        with open(out_json) as f:
            first = json.load(f)["features"][0]["geometry"]["coordinates"]
        assert first == [47.25, 8.5], first
        out_csv = os.path.join(work, "swapped.csv")
        subprocess.run([exe, "export", inputs[1][0], out_csv, "--swap"], check=True)
        with open(out_csv, newline="") as f:
            row = next(csv.DictReader(f))
        assert (row["x"], row["y"]) == ("47.25", "8.5"), row
    print("export: CSV and GeoJSON agree with the result files")


if __name__ == "__main__":
    main()

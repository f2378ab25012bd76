#!/usr/bin/env python3
"""Writes a GeoJSON file of lines over the grid of make_grid_result.py 1000 (AL 5 to 35,
AF 35 to 55, longitude and latitude): a wavy "coast", a closed "border" and a "fault",
for a map's --overlay.

Usage: make_overlay.py OUTPUT.geojson
"""
import json
import math
import sys


def main():
    coast = [[5.0 + k * 0.3, 47.0 + 2.5 * math.sin(k / 9.0) + 0.6 * math.sin(k / 2.3)] for k in range(101)]
    border = [[12.0, 38.0], [22.0, 38.5], [24.0, 44.0], [17.0, 45.5], [11.0, 42.0], [12.0, 38.0]]
    fault = [[26.0, 36.0], [29.0, 41.0], [31.5, 47.5], [33.0, 54.0]]
    features = [
        {"type": "Feature", "properties": {"name": "coast"}, "geometry": {"type": "LineString", "coordinates": coast}},
        {"type": "Feature", "properties": {"name": "border"}, "geometry": {"type": "Polygon", "coordinates": [border]}},
        {"type": "Feature", "properties": {"name": "fault"}, "geometry": {"type": "LineString", "coordinates": fault}},
    ]
    with open(sys.argv[1], "w") as out:
        json.dump({"type": "FeatureCollection", "features": features}, out)


if __name__ == "__main__":
    main()

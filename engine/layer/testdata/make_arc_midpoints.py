#!/usr/bin/python3
"""Half-length points of a few polylines as shapely computes them
(LineString.interpolate(0.5, normalized=True)), written to
arc_midpoints.txt beside this script: one line per polyline, its points as
x y pairs, then "|" and the half-length point's x y. Run with the Debian
python3 that has python3-shapely.
"""
import os
import random

from shapely.geometry import LineString

HERE = os.path.dirname(os.path.abspath(__file__))

lines = [
    [(0, 0), (10, 0)],
    [(10, 0), (0, 0)],
    [(0, 0), (3, 4), (3, 10)],
    [(0, 0), (1, 0), (1, 1), (0, 1), (0, 0.5)],
    [(139.7671, 35.6812), (139.7700, 35.6850), (139.7795, 35.6896), (139.7820, 35.6903)],
    [(-5.5, 2.25), (-5.5, 2.25), (4.75, -8.0), (12.0, 3.5)],
]
random.seed(29)
for n in (7, 23):
    lines.append([(random.uniform(-1e4, 1e4), random.uniform(-1e4, 1e4)) for _ in range(n)])

with open(os.path.join(HERE, "arc_midpoints.txt"), "w") as out:
    for pts in lines:
        mid = LineString(pts).interpolate(0.5, normalized=True)
        coords = " ".join("%.17g %.17g" % p for p in pts)
        out.write("%s | %.17g %.17g\n" % (coords, mid.x, mid.y))

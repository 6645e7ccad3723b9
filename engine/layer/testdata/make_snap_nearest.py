#!/usr/bin/python3
"""Nearest points on a set of polylines as shapely (GEOS) finds them, written
to snap_nearest.txt beside this script. Run with the Debian python3 that
has python3-shapely.

First line: "lines N", then N lines of "count x y ..."; then "tolerance T"
and one line per query point: "x y found nx ny distance", found 1 when the
nearest point of all lines lies within T of the query (the snap's circle).
"""
import os
import random

from shapely.geometry import LineString, MultiLineString, Point
from shapely.ops import nearest_points

HERE = os.path.dirname(os.path.abspath(__file__))
random.seed(134)

lines = []
for _ in range(8):
    p = (random.uniform(0, 100), random.uniform(0, 100))
    pts = [p]
    for _ in range(random.randint(1, 5)):
        pts.append((pts[-1][0] + random.uniform(-30, 30), pts[-1][1] + random.uniform(-30, 30)))
    lines.append(pts)
tol = 6.0
multi = MultiLineString(lines)
with open(os.path.join(HERE, "snap_nearest.txt"), "w") as out:
    out.write("lines %d\n" % len(lines))
    for pts in lines:
        out.write("%d %s\n" % (len(pts), " ".join("%.17g %.17g" % p for p in pts)))
    out.write("tolerance %.17g\n" % tol)
    for _ in range(80):
        q = Point(random.uniform(-10, 110), random.uniform(-10, 110))
        n = nearest_points(multi, q)[0]
        d = q.distance(multi)
        out.write("%.17g %.17g %d %.17g %.17g %.17g\n" % (q.x, q.y, 1 if d <= tol else 0, n.x, n.y, d))

#!/usr/bin/env python3
"""Regenerates the reference tables of the network tests from independent
tools: SciPy (python3-scipy) for heights, Shapely (python3-shapely) for the
point-in-triangle and segment tests. The tables are committed; the tests
read them and never run these tools. Run with Debian's python3."""
import os
import random

import numpy as np
from scipy.interpolate import LinearNDInterpolator
from scipy.spatial import Delaunay
from shapely.geometry import LineString, Point, Polygon

os.chdir(os.path.dirname(os.path.abspath(__file__)))
rng = random.Random(20261228)

# --- heights: a Delaunay network of 60 points, metres, with heights ----------
pts = [(rng.uniform(-500, 500), rng.uniform(-400, 400)) for _ in range(60)]
# corners so the hull is a rectangle and axis-parallel edges occur
pts += [(-520.0, -420.0), (520.0, -420.0), (520.0, 420.0), (-520.0, 420.0), (0.0, -420.0), (0.0, 420.0)]
z = [round(20 + 0.03 * x - 0.02 * y + 15 * np.sin(x / 90.0) * np.cos(y / 70.0), 3) for x, y in pts]
tri = Delaunay(np.array(pts))
interp = LinearNDInterpolator(tri, np.array(z))
with open("heights_scipy.txt", "w") as f:
    f.write("# points: p x y z; triangles: t a b c (1-based); queries: q x y inside height\n")
    f.write("# heights by scipy.interpolate.LinearNDInterpolator on the same triangles\n")
    for (x, y), h in zip(pts, z):
        f.write("p %.17g %.17g %.17g\n" % (x, y, h))
    for s in tri.simplices:
        f.write("t %d %d %d\n" % (s[0] + 1, s[1] + 1, s[2] + 1))
    queries = [(rng.uniform(-560, 560), rng.uniform(-460, 460)) for _ in range(400)]
    # points on shared edges (midpoints) and on corners
    for s in tri.simplices[:20]:
        a, b = pts[s[0]], pts[s[1]]
        queries.append(((a[0] + b[0]) / 2, (a[1] + b[1]) / 2))
        queries.append(pts[s[2]])
    queries.append((0.0, 0.0))
    queries.append((-520.0, 100.0))  # on the vertical hull edge
    for x, y in queries:
        h = interp(x, y)
        inside = not np.isnan(h)
        f.write("q %.17g %.17g %d %.17g\n" % (x, y, 1 if inside else 0, float(h) if inside else 0.0))

# --- point in triangle: shapely's intersects (boundary included) ---------------
with open("point_in_triangle_shapely.txt", "w") as f:
    f.write("# ax ay bx by cx cy px py inside  (shapely Polygon.intersects(Point))\n")
    for _ in range(300):
        t = [(rng.uniform(-10, 10), rng.uniform(-10, 10)) for _ in range(3)]
        poly = Polygon(t)
        if poly.area < 1:
            continue
        for _ in range(4):
            p = (rng.uniform(-11, 11), rng.uniform(-11, 11))
            f.write("%s %.17g %.17g %d\n" % (" ".join("%.17g %.17g" % c for c in t), p[0], p[1],
                                              1 if poly.intersects(Point(p)) else 0))
        # the corners themselves
        f.write("%s %.17g %.17g 1\n" % (" ".join("%.17g %.17g" % c for c in t), t[1][0], t[1][1]))
    # axis-parallel edges with points on them and just off them
    for _ in range(40):
        x0, y0 = rng.randint(-20, 20), rng.randint(-20, 20)
        w, h = rng.randint(1, 9), rng.randint(1, 9)
        t = [(x0, y0), (x0 + w, y0), (x0, y0 + h)]
        poly = Polygon(t)
        for p in [(x0 + w / 2.0, y0), (x0, y0 + h / 2.0), (x0 + w / 2.0, y0 - 0.01), (x0 - 0.01, y0 + h / 2.0)]:
            f.write("%s %.17g %.17g %d\n" % (" ".join("%.17g %.17g" % c for c in t), p[0], p[1],
                                              1 if poly.intersects(Point(p)) else 0))

# --- segment relation: shapely crosses -> -1, touches -> 1, disjoint -> 0 -------
with open("segments_shapely.txt", "w") as f:
    f.write("# px py qx qy rx ry sx sy relation  (shapely LineString crosses/touches)\n")
    rows = 0
    while rows < 400:
        p, q, r, s = [(rng.randint(-10, 10), rng.randint(-10, 10)) for _ in range(4)]
        if p == q or r == s:
            continue
        a, b = LineString([p, q]), LineString([r, s])
        if a.overlaps(b) or a.within(b) or b.within(a) or a.equals(b):
            continue  # collinear overlaps: a table of their own
        if a.crosses(b):
            rel = -1
        elif a.touches(b):
            rel = 1
        elif a.disjoint(b):
            rel = 0
        else:
            continue
        f.write("%d %d %d %d %d %d %d %d %d\n" % (p + q + r + s + (rel,)))
        rows += 1

# --- triangulation: Delaunay triangles of points in general position --------
# Two sets, in metres: 80 points (one grid cell) and 500 points (a grid of
# buckets); points listed in the order given, triangles by 1-based number.
rng = random.Random(20261229)
with open("delaunay_scipy.txt", "w") as f:
    f.write("# s n: a set of n points; p x y z; t a b c (1-based, sorted) by scipy.spatial.Delaunay\n")
    for n, w, h in ((80, 5000.0, 4000.0), (500, 20000.0, 12000.0)):
        pts = [(round(rng.uniform(0, w), 3), round(rng.uniform(0, h), 3)) for _ in range(n)]
        f.write("s %d\n" % n)
        for x, y in pts:
            f.write("p %.17g %.17g %.17g\n" % (x, y, round(rng.uniform(-50, 50), 1)))
        tri = Delaunay(np.array(pts))
        for s in sorted(tuple(sorted(int(v) + 1 for v in s)) for s in tri.simplices):
            f.write("t %d %d %d\n" % s)

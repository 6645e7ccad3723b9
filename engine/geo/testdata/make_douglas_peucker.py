#!/usr/bin/python3
"""Writes douglas_peucker.txt: open lines with their Douglas-Peucker
simplification by GEOS (shapely's simplify without topology preservation).

Each case is three lines: "case <tolerance> <n>", the n input points as
"x y" pairs on one line, and the m expected points likewise.
Run: /usr/bin/python3 make_douglas_peucker.py > douglas_peucker.txt
"""
import math
import random

from shapely.geometry import LineString

rng = random.Random(20261217)
cases = []

# A coastline-like random walk.
for n, tol in ((50, 0.5), (200, 2.0), (500, 5.0), (500, 0.2)):
    x = y = 0.0
    pts = []
    heading = 0.0
    for _ in range(n):
        heading += rng.uniform(-0.9, 0.9)
        step = rng.uniform(0.5, 3.0)
        x += math.cos(heading) * step
        y += math.sin(heading) * step
        pts.append((round(x, 6), round(y, 6)))
    cases.append((tol, pts))

# A sine wave in metres far from the origin, and a line that doubles back.
pts = [(500000 + i * 10.0, 4000000 + 300 * math.sin(i / 7.0)) for i in range(120)]
cases.append((15.0, [(round(a, 4), round(b, 4)) for a, b in pts]))
cases.append((0.3, [(0, 0), (10, 0.1), (20, -0.2), (30, 0), (15, 5), (0, 0.4), (-5, 2)]))

for tol, pts in cases:
    simple = LineString(pts).simplify(tol, preserve_topology=False)
    print("case %r %d" % (tol, len(pts)))
    print(" ".join("%r %r" % p for p in pts))
    print(" ".join("%r %r" % p for p in simple.coords))

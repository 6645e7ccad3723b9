#!/usr/bin/python3
"""Noded line work as shapely (GEOS) builds it with unary_union, written to
noding.txt beside this script. Run with the Debian python3 that has
python3-shapely.

Each case: "case NAME L", then L lines "count x y ..." (the input lines),
then "nodes N" and N lines "x y degree": the points where a number of noded
pieces other than two meet (line ends, T-junctions, crossings, the ends of
overlaps), and "length T", the total length once overlaps are dissolved.
"""
import os
import random

from shapely.geometry import LineString
from shapely.ops import unary_union

HERE = os.path.dirname(os.path.abspath(__file__))
random.seed(145)

cases = [
    ("crossing", [[(0, 0), (10, 10)], [(0, 10), (10, 0)]]),
    ("shared end", [[(0, 0), (5, 5)], [(5, 5), (10, 0)]]),
    ("T ending on the other", [[(5, 10), (5, 0)], [(0, 0), (10, 0)]]),
    ("T starting on the other", [[(0, 0), (10, 0)], [(5, 0), (5, 10)]]),
    ("T from the second", [[(0, 0), (10, 0)], [(5, 10), (5, 0)]]),
    ("collinear overlap", [[(0, 0), (10, 0)], [(5, 0), (15, 0)]]),
    ("overlap inside", [[(0, 0), (4, 0), (10, 0)], [(2, 0), (7, 0)]]),
    ("zigzag", [[(0, 0), (20, 0)], [(1, 1), (3, -1), (5, 1), (7, -1), (9, 1), (11, -1), (13, 1), (15, -1)]]),
    ("self crossing", [[(0, 0), (10, 0), (10, 10), (5, 10), (5, -5)]]),
]
for n in range(3):
    lines = []
    for _ in range(12):
        lines.append([(random.uniform(0, 100), random.uniform(0, 100)) for _ in range(random.randint(2, 4))])
    cases.append(("random %d" % n, lines))

with open(os.path.join(HERE, "noding.txt"), "w") as out:
    for name, lines in cases:
        out.write("case %s|%d\n" % (name, len(lines)))
        for pts in lines:
            out.write("%d %s\n" % (len(pts), " ".join("%.17g %.17g" % p for p in pts)))
        noded = unary_union([LineString(p) for p in lines])
        parts = list(noded.geoms) if hasattr(noded, "geoms") else [noded]
        degree = {}
        for g in parts:
            c = list(g.coords)
            for x, y in (c[0], c[-1]):
                key = (round(x, 9), round(y, 9))
                degree[key] = degree.get(key, 0) + 1
        nodes = sorted((k, d) for k, d in degree.items() if d != 2)
        out.write("nodes %d\n" % len(nodes))
        for (x, y), d in nodes:
            out.write("%.17g %.17g %d\n" % (x, y, d))
        out.write("length %.17g\n" % noded.length)

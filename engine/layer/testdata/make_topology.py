#!/usr/bin/python3
"""Faces of line networks as shapely (GEOS) polygonizes them, written to
topology.txt beside this script. Run with the Debian python3 that has
python3-shapely.

Each case: "case NAME|L", L lines "count x y ..." (the input lines, noded
by unary_union before polygonize), then "faces F" and one line with the F
face areas (holes taken out), ascending.
"""
import os
import random

from shapely.geometry import LineString
from shapely.ops import polygonize, unary_union

HERE = os.path.dirname(os.path.abspath(__file__))
random.seed(141)


def box(x0, y0, x1, y1):
    return [(x0, y0), (x1, y0), (x1, y1), (x0, y1), (x0, y0)]


cases = [
    ("one square", [box(0, 0, 10, 10)]),
    ("two squares sharing an arc", [[(0, 0), (10, 0), (10, 10), (0, 10), (0, 0)], [(10, 0), (20, 0), (20, 10), (10, 10)]]),
    ("grid of four", [[(0, 0), (20, 0)], [(0, 10), (20, 10)], [(0, 20), (20, 20)],
                      [(0, 0), (0, 20)], [(10, 0), (10, 20)], [(20, 0), (20, 20)]]),
    ("island", [box(0, 0, 30, 30), box(10, 10, 20, 20)]),
    ("square with a spur inside", [box(0, 0, 10, 10), [(0, 5), (4, 5)]]),
    ("square with a spur outside", [box(0, 0, 10, 10), [(10, 5), (15, 5)]]),
]
for n in range(2):
    lines = [[(random.uniform(0, 100), random.uniform(0, 100)) for _ in range(2)] for _ in range(14)]
    cases.append(("random %d" % n, lines))

with open(os.path.join(HERE, "topology.txt"), "w") as out:
    for name, lines in cases:
        out.write("case %s|%d\n" % (name, len(lines)))
        for pts in lines:
            out.write("%d %s\n" % (len(pts), " ".join("%.17g %.17g" % p for p in pts)))
        faces = sorted(p.area for p in polygonize(unary_union([LineString(p) for p in lines])))
        out.write("faces %d\n" % len(faces))
        out.write(" ".join("%.17g" % a for a in faces) + "\n")

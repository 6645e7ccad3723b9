#!/usr/bin/python3
"""Area selection cases judged by shapely (GEOS), written to
area_selection.txt beside this script. Run with the Debian python3 that has
python3-shapely.

Each area starts with a line "area R n1 .. nR": R rings (ring 0 outer, the
others holes), each ring's closed point count; the next line holds all
rings' points as x y pairs, one ring after another. Then one line per
element: kind (4 point, 1 line, 3 polygon), touch (area.intersects), whole
(contains_properly of the prepared area: inside without meeting any ring), the point count
and the points. Random coordinates keep boundary contacts out of the table;
the hand-written tests take those.
"""
import math
import os
import random

from shapely.geometry import LineString, Point, Polygon
from shapely.prepared import prep

HERE = os.path.dirname(os.path.abspath(__file__))
random.seed(85)


def fan(cx, cy, r, a0, a1, n):
    pts = [(cx, cy)]
    for k in range(n + 1):
        a = math.radians(a0 + (a1 - a0) * k / n)
        pts.append((cx + r * math.sin(a), cy + r * math.cos(a)))
    pts.append((cx, cy))
    return [pts]


def box(x0, y0, x1, y1):
    return [(x0, y0), (x0, y1), (x1, y1), (x1, y0), (x0, y0)]


areas = [
    fan(0, 0, 10, -40, 40, 12),
    [box(-10, -10, 10, 10), box(-6, -6, -1, -1)[::-1], box(2, 1, 7, 6)[::-1]],
    [[(-9, -8), (9, -9), (2, 0), (8, 9), (-8, 8), (-1, 1), (-9, -8)]],
]


def rand_pt():
    return (random.uniform(-11, 11), random.uniform(-11, 11))


with open(os.path.join(HERE, "area_selection.txt"), "w") as out:
    for rings in areas:
        shape = Polygon(rings[0], rings[1:])
        out.write("area %d %s\n" % (len(rings), " ".join(str(len(r)) for r in rings)))
        out.write(" ".join("%.17g %.17g" % p for r in rings for p in r) + "\n")
        elements = []
        for _ in range(60):
            elements.append((4, [rand_pt()]))
        for _ in range(60):
            p = rand_pt()
            n = random.randint(2, 4)
            pts = [p]
            for _ in range(n - 1):
                pts.append((pts[-1][0] + random.uniform(-5, 5), pts[-1][1] + random.uniform(-5, 5)))
            elements.append((1, pts))
        for _ in range(40):
            cx, cy = rand_pt()
            s = random.uniform(0.3, 6)
            ring = [(cx - s, cy - s), (cx - s, cy + s), (cx + s * 0.8, cy + s * 1.1), (cx + s, cy - s * 0.7)]
            ring.append(ring[0])
            elements.append((3, ring))
        for kind, pts in elements:
            geom = Point(pts[0]) if kind == 4 else LineString(pts) if kind == 1 else Polygon(pts)
            touch = shape.intersects(geom)
            whole = prep(shape).contains_properly(geom)
            out.write("%d %d %d %d %s\n" % (kind, touch, whole, len(pts), " ".join("%.17g %.17g" % p for p in pts)))

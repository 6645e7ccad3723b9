#!/usr/bin/python3
# Figures for the overlap tests of line symbols, from GEOS through Shapely
# (python3-shapely): which random points a non-convex ring contains
# (Polygon.contains), which random segment pairs meet (LineString.intersects)
# and where proper crossings lie (LineString.intersection). Pairs whose
# crossing lies within 2 units of an end, or that miss each other by less
# than 2, are left out: there the overlap tests' rounding to whole units
# decides on purpose. Prints the C++ tables that the test holds.
import random

from shapely.geometry import LineString, Point, Polygon

random.seed(11)
ring = [(0, 0), (40, 0), (40, 30), (25, 30), (20, 12), (15, 30), (0, 30), (0, 0)]
poly = Polygon(ring)
print("const std::vector<_FPOINT> kRing = {")
print(",\n".join("    _FPOINT(%r, %r, 0)" % (float(x), float(y)) for x, y in ring) + "};")
print("const Inside kInside[] = {")
for _ in range(40):
    p = (round(random.uniform(-5, 45), 3), round(random.uniform(-5, 35), 3))
    print("    {%r, %r, %d}," % (p[0], p[1], 1 if poly.contains(Point(p)) else 0))
print("};")
print("const Pair kPairs[] = {")
n = 0
while n < 40:
    s = [(round(random.uniform(0, 1000), 2), round(random.uniform(0, 1000), 2)) for _ in range(4)]
    a, b = LineString(s[:2]), LineString(s[2:])
    if a.intersects(b):
        x = a.intersection(b)
        if x.geom_type != "Point" or min(Point(q).distance(x) for q in s) < 2:
            continue
        print("    {{%r, %r, %r, %r, %r, %r, %r, %r}, 1, %.9f, %.9f}," % (*s[0], *s[1], *s[2], *s[3], x.x, x.y))
    else:
        if a.distance(b) < 2:
            continue
        print("    {{%r, %r, %r, %r, %r, %r, %r, %r}, 0, 0, 0}," % (*s[0], *s[1], *s[2], *s[3]))
    n += 1
print("};")

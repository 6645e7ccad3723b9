#!/usr/bin/python3
# Figures for the walking tests of line symbols, from GEOS through Shapely
# (python3-shapely): points at distances along a polyline
# (LineString.interpolate) and the distance along it of points on it
# (LineString.project). Prints the C++ tables that the test holds.
import random

from shapely.geometry import LineString, Point

random.seed(7)
pts = [(0.0, 0.0)]
for _ in range(11):
    x, y = pts[-1]
    pts.append((round(x + random.uniform(-3, 9), 3), round(y + random.uniform(-6, 6), 3)))
line = LineString(pts)
print("const std::vector<_FPOINT> kWalked = {")
print(",\n".join("    _FPOINT(%r, %r, 0)" % p for p in pts) + "};")
print("// length %.12f" % line.length)
print("const Along kAlong[] = {")
for d in [0.5, 3.25, 7.0, 12.5, 20.0, 31.75, 44.0, line.length * 0.99]:
    p = line.interpolate(d)
    print("    {%.12f, %.12f, %.12f}," % (d, p.x, p.y))
print("};")

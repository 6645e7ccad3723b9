#!/usr/bin/python3
# Figures for the walking tests of line symbols, from GEOS through Shapely
# (python3-shapely): points at distances along a polyline
# (LineString.interpolate) and the distance along it of points on it
# (LineString.project), and the dashes of a stroke along it. Prints the
# C++ tables of walk_fixtures.h:
#   /usr/bin/python3 walk_fixtures.py > walk_fixtures.h && clang-format-14 -i walk_fixtures.h
import random

from shapely.geometry import LineString, Point

random.seed(7)
print("// Made by walk_fixtures.py (GEOS through Shapely); do not edit.")
print("#pragma once")
print("#include <vector>")
print('#include "util/core/zu_types.h"')
print("struct Along {")
print("    double d, x, y;")
print("};")
print("struct Dash {")
print("    double x0, y0, x1, y1;")
print("};")
pts = [(0.0, 0.0)]
for _ in range(11):
    x, y = pts[-1]
    pts.append((round(x + random.uniform(-3, 9), 3), round(y + random.uniform(-6, 6), 3)))
line = LineString(pts)
print("inline const std::vector<_FPOINT> kWalked = {")
print(",\n".join("    _FPOINT(%r, %r, 0)" % p for p in pts) + "};")
print("// length %.12f" % line.length)
print("inline const Along kAlong[] = {")
for d in [0.5, 3.25, 7.0, 12.5, 20.0, 31.75, 44.0, line.length * 0.99]:
    p = line.interpolate(d)
    print("    {%.12f, %.12f, %.12f}," % (d, p.x, p.y))
print("};")
# The dashes of a stroke of 2 mm lines at a fixed 3 mm pitch from the
# start, along the same line: where each begins and ends.
print("inline const Dash kDashes[] = {")
k = 0
while 3 * k + 2 <= line.length:
    a, b = line.interpolate(3 * k), line.interpolate(3 * k + 2)
    print("    {%.12f, %.12f, %.12f, %.12f}," % (a.x, a.y, b.x, b.y))
    k += 1
print("};")

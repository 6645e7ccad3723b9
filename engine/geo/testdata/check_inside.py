#!/usr/bin/python3
"""Reads lines "<label>;<polygon WKT>;<x> <y>" and checks with GEOS (through
shapely) that each point lies strictly inside its polygon, holes excluded.
Prints one line per failure and "checked <n> failed <m>" at the end."""
import sys

from shapely import wkt
from shapely.geometry import Point

checked = failed = 0
for line in open(sys.argv[1]):
    label, poly, pt = line.rstrip("\n").split(";")
    x, y = map(float, pt.split())
    checked += 1
    if not wkt.loads(poly).contains(Point(x, y)):
        failed += 1
        print("outside: %s at %r %r" % (label, x, y))
print("checked %d failed %d" % (checked, failed))

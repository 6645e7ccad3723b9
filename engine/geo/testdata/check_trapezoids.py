#!/usr/bin/python3
"""Judges the trapezoid walk, its interior points and its painted masks with
GEOS (through shapely). Reads lines of the file argv[1]:

  R;<id>;<ring>|<ring>...      a region: the even-odd inside of its rings
                               (ring: "x y,x y,..."; rings may cross)
  W;<id>;<label>;<trapezoids>  "y0 y1 xl0 xr0 xl1 xr1,...": they must tile
                               the region, with no gap and no overlap
  P;<id>;<label>;<r> <x> <y>;<tol>[;quick]
                               r 1: (x, y) lies in the region or within tol
                               of it; r 0: the region has no room (nothing
                               of it is more than 2 tol from its outline),
                               unless the quick mode was asked
  B;<id>;<label>;<w> <h>;<rows of 0 and 1, comma separated>
                               pixel (x, y) is the square x..x+1, y..y+1:
                               one wholly inside is set, one set lies within
                               a pixel and a half of the region (the rows'
                               ends are rounded outward)

Where edges cross, only the rings' hull bounds the points and pixels.
Prints one line per failure, the number of such checks, and
"checked <n> failed <m>" at the end."""
import sys

import numpy as np
from shapely import vectorized
from shapely.geometry import LineString, MultiLineString, Point, Polygon
from shapely.ops import unary_union

regions = {}
checked = failed = crossing = 0


def ring_region(points):
    """The even-odd inside of one closed ring, crossing itself or not: the
    exclusive or of the triangles of a fan from its first point."""
    ring = Polygon(points) if len(points) >= 3 else Polygon()
    if ring.is_valid:
        return ring
    region = Polygon()
    p0 = points[0]
    for a, b in zip(points[1:], points[2:]):
        t = Polygon([p0, a, b])
        if t.area > 0:
            # Kept valid at each step: slivers of nearly collinear
            # triangles would otherwise stop GEOS's overlay.
            region = region.symmetric_difference(t).buffer(0)
    return region


def region_of(text):
    """The region, and whether its rings' edges cross anywhere (within a ring
    or between rings). The walk splits its trapezoids only at vertex rows,
    so where edges cross between two rows it has no exact inside to match:
    there only the rings' hull bounds its output."""
    region = Polygon()
    rings = []
    for ring in text.split("|"):
        points = [tuple(map(float, p.split())) for p in ring.split(",") if p]
        if len(points) >= 2:
            rings.append(LineString(points + [points[0]]))
        region = region.symmetric_difference(ring_region(points)).buffer(0)
    simple = MultiLineString(rings).is_simple if rings else True
    hull = MultiLineString(rings).convex_hull if rings else Polygon()
    return region, simple, hull


def fail(message):
    global failed
    failed += 1
    print(message)


for line in open(sys.argv[1]):
    fields = line.rstrip("\n").split(";")
    kind, rid = fields[0], fields[1]
    if kind == "R":
        regions[rid] = region_of(fields[2])
        continue
    region, simple, hull = regions[rid]
    label = fields[2]
    checked += 1
    if not simple:
        crossing += 1
        if kind == "P":
            r, x, y = fields[3].split()
            d = hull.distance(Point(float(x), float(y)))
            if r == "1" and d > float(fields[4]):
                fail("point %s: (%s, %s) is %r outside the rings' hull" % (label, x, y, d))
        elif kind == "B":
            w, h = map(int, fields[3].split())
            rows = fields[4].split(",")
            bits = np.array([[c == "1" for c in row] for row in rows], dtype=bool).reshape(h, w)
            ys, xs = np.mgrid[0:h, 0:w]
            may = vectorized.contains(hull.buffer(1.5 + 0.71), xs.ravel() + 0.5, ys.ravel() + 0.5)
            stray = np.count_nonzero(bits.ravel() & ~may)
            if stray:
                fail("mask %s: %d pixels set outside the rings' hull" % (label, stray))
        continue
    if kind == "W":
        pieces = []
        total = 0.0
        for t in fields[3].split(","):
            if not t:
                continue
            y0, y1, xl0, xr0, xl1, xr1 = map(float, t.split())
            if (xr0 - xl0) * (xr1 - xl1) < 0:
                # Its sides cross between the rows (a ring crossing itself):
                # the two triangles either side of the crossing.
                f = (xr0 - xl0) / ((xr0 - xl0) - (xr1 - xl1))
                yc, xc = y0 + f * (y1 - y0), xl0 + f * (xl1 - xl0)
                parts = [Polygon([(xl0, y0), (xr0, y0), (xc, yc)]), Polygon([(xc, yc), (xr1, y1), (xl1, y1)])]
            else:
                parts = [Polygon([(xl0, y0), (xr0, y0), (xr1, y1), (xl1, y1)])]
            for piece in parts:
                if piece.area > 0:
                    total += piece.area
                    pieces.append(piece.buffer(0))
        union = unary_union(pieces) if pieces else Polygon()
        minx, miny, maxx, maxy = region.bounds if not region.is_empty else (0, 0, 1, 1)
        tol = 1e-9 * max(1.0, (maxx - minx) * (maxy - miny)) + 1e-6 * max(1.0, region.length)
        gap = union.symmetric_difference(region).area
        if gap > tol or abs(total - region.area) > tol:
            fail("walk %s: region area %r, trapezoids %r in all, %r apart from the region"
                 % (label, region.area, total, gap))
    elif kind == "P":
        r, x, y = fields[3].split()
        tol = float(fields[4])
        if r == "1":
            d = region.distance(Point(float(x), float(y)))
            if d > tol:
                fail("point %s: (%s, %s) is %r outside" % (label, x, y, d))
        elif fields[5:] != ["quick"] and not region.buffer(-2 * tol).is_empty:
            # (The quick mode takes the first trapezoid it deems good
            # enough, and may find none in a small region.)
            fail("point %s: none found, though the region has room" % label)
    elif kind == "B":
        w, h = map(int, fields[3].split())
        rows = fields[4].split(",")
        bits = np.array([[c == "1" for c in row] for row in rows], dtype=bool).reshape(h, w)
        ys, xs = np.mgrid[0:h, 0:w]
        cx, cy = xs.ravel() + 0.5, ys.ravel() + 0.5
        # A square wholly inside: its centre deeper than its half diagonal.
        inner = region.buffer(-0.71)
        must = vectorized.contains(inner, cx, cy) if not inner.is_empty else np.zeros(cx.shape, bool)
        # A square within a pixel and a half of the region (the rows' ends
        # rounded outward): its centre within that and half a diagonal.
        may = vectorized.contains(region.buffer(1.5 + 0.71), cx, cy)
        set_ = bits.ravel()
        missing = np.count_nonzero(must & ~set_)
        stray = np.count_nonzero(set_ & ~may)
        if missing or stray:
            fail("mask %s: %d pixels inside left clear, %d set away from the region"
                 % (label, missing, stray))
    else:
        fail("unknown line: " + line)
print("crossing %d" % crossing)
print("checked %d failed %d" % (checked, failed))

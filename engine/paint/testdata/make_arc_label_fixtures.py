#!/usr/bin/python3
# Writes arc_label_fixtures.h: the visible pieces of test polylines cut by
# the view (an unturned rectangle, and a square view turned by 30 degrees),
# the middle of each piece and the label point (the middle of the longest),
# as Shapely (GEOS) finds them. Run from this folder (python3-shapely):
#   /usr/bin/python3 make_arc_label_fixtures.py |
#     clang-format-14 --assume-filename=x.h > arc_label_fixtures.h
import math

from shapely.geometry import LineString, Point, Polygon, box
from shapely.ops import linemerge

# The painter fixtures are views centred on map (0, 0), one unit to the
# pixel: 240 x 160 unturned, and 200 x 200 turned by 30 degrees, whose map
# corners are the device corners turned clockwise.
RECT = (-120, -80, 120, 80)
ANGLE = math.radians(30)


def turned(x, y):
    c, s = math.cos(-ANGLE), math.sin(-ANGLE)
    return (x * c - y * s, x * s + y * c)


RING = [turned(x, y) for x, y in [(-100, 100), (-100, -100), (100, -100), (100, 100)]]

RECT_LINES = {
    # Wholly inside, bent twice.
    "kInside": [(-100, -50), (-20, 40), (30, -30), (90, 10)],
    # A U whose bar lies below the view: the right arm is longer.
    "kTwoArms": [(-90, 30), (-90, -200), (60, -200), (60, 70)],
    # In and out through three edges: three pieces, the longest the middle.
    "kWeave": [(-200, 0), (-60, 20), (-40, 200), (10, -10), (50, -300), (80, 50), (200, 60)],
    # Across the whole view on one segment, entering and leaving.
    "kDiagonal": [(-300, -150), (300, 120)],
    # In and out by the top edge, a tent of several segments.
    "kTent": [(-70, 150), (-50, 60), (-10, 20), (30, 50), (60, 150)],
    # A long piece whose middle falls on a late segment.
    "kStaircase": [(-150, -70), (-100, -70), (-100, -40), (-60, -40), (-60, 0), (-20, 0), (-20, 30),
                   (100, 30), (100, 300)],
    # Wholly outside: no label point.
    "kOutside": [(-300, 100), (300, 120)],
}
RING_LINES = {
    # Wholly inside the turned view.
    "kInside": [(-60, -20), (0, 30), (50, -10)],
    # Across, outside the rectangle's corners but cut by the ring.
    "kAcross": [(-200, 120), (200, -100)],
    # In and out several times: pieces of different lengths.
    "kWeave": [(-160, 0), (-80, 10), (-90, 200), (0, -20), (40, 250), (90, -40), (200, -30)],
    # Ending at the left corner of the ring, then on inside.
    "kToCorner": [(RING[1][0] - 50, RING[1][1] - 20), RING[1], (60, 40)],
    # One segment through the left corner and out by the far edge.
    "kThroughCorner": [(RING[1][0] - 50, RING[1][1] - 20), (RING[1][0] + 250, RING[1][1] + 100)],
    # In the bounding rectangle but outside the ring.
    "kOutside": [(120, 120), (135, 60)],
    # A hairpin in and out by one edge.
    "kHairpin": [(-140, 90), (-40, 40), (-20, 60), (10, 180)],
}


def fmt(p):
    return "{%.9f, %.9f, 0}" % (p[0], p[1])


def segment_of(line, p):
    # The vertex starting the segment of the line that holds p; -1 when p is
    # a vertex (either neighbour would do).
    coords = list(line.coords)
    for i in range(len(coords)):
        if Point(coords[i]).distance(p) < 1e-7:
            return -1
    for i in range(len(coords) - 1):
        if LineString(coords[i:i + 2]).distance(p) < 1e-7:
            return i
    raise ValueError("middle off the line")


def angle_at(line, p):
    # The direction of the segment holding p folded to (-pi/2, pi/2].
    coords = list(line.coords)
    for i in range(len(coords) - 1):
        if LineString(coords[i:i + 2]).distance(p) < 1e-7:
            dx, dy = coords[i + 1][0] - coords[i][0], coords[i + 1][1] - coords[i][1]
            a = math.atan2(dy, dx)
            if a > math.pi / 2:
                a -= math.pi
            if a <= -math.pi / 2:
                a += math.pi
            return a
    raise ValueError("middle off the line")


def emit(name, points, view):
    line = LineString(points)
    cut = line.intersection(view)
    parts = [g for g in getattr(cut, "geoms", [cut]) if g.geom_type == "LineString" and not g.is_empty]
    merged = linemerge(parts) if parts else None
    pieces = [] if merged is None or merged.is_empty else list(getattr(merged, "geoms", [merged]))
    pieces = [p for p in pieces if p.length > 0]
    middles = [p.interpolate(0.5, normalized=True) for p in pieces]
    order = sorted(range(len(pieces)), key=lambda i: line.project(middles[i]))
    pieces = [pieces[i] for i in order]
    middles = [middles[i] for i in order]
    lengths = sorted((p.length for p in pieces), reverse=True)
    if len(lengths) > 1 and lengths[0] - lengths[1] < 1e-3:
        raise ValueError(name + ": equal-length pieces")
    print("    {\"%s\", {%s}, {%s}," % (name, ", ".join(fmt(p) for p in points),
                                       ", ".join(fmt((m.x, m.y)) for m in middles)))
    if pieces:
        best = max(range(len(pieces)), key=lambda i: pieces[i].length)
        m = middles[best]
        print("     %s, %d, %.12f, %.9f}," % (fmt((m.x, m.y)), segment_of(line, m),
                                             angle_at(line, m), pieces[best].length))
    else:
        print("     {0, 0, 0}, -1, 0, 0},")


print("#pragma once")
print("// Generated by make_arc_label_fixtures.py with Shapely %s (GEOS %s); do not edit." % (
    __import__("shapely").__version__, ".".join(str(v) for v in __import__("shapely.geos").geos.geos_version)))
print("#include <vector>")
print("#include \"util/core/zu_types.h\"")
print("namespace arc_label_fixtures {")
print("struct Case {")
print("    const char* name;")
print("    std::vector<_FPOINT> line;")
print("    // The middle of every visible piece, in order along the line.")
print("    std::vector<_FPOINT> middles;")
print("    // The middle of the longest piece, the vertex starting the segment")
print("    // that holds it (-1 when it is a vertex), that segment's direction")
print("    // folded to a half turn, and the piece's length.")
print("    _FPOINT label;")
print("    int segment;")
print("    double angle;")
print("    double length;")
print("};")
print("inline constexpr double kRect[4] = {%g, %g, %g, %g};" % RECT)
print("inline constexpr double kAngle = %.17g;" % ANGLE)
print("inline const _FPOINT kRing[4] = {%s};" % ", ".join(fmt(p) for p in RING))
print("inline const std::vector<Case> kRectCases = {")
for name, points in RECT_LINES.items():
    emit(name, points, box(*RECT))
print("};")
print("inline const std::vector<Case> kRingCases = {")
for name, points in RING_LINES.items():
    emit(name, points, Polygon(RING))
print("};")
print("}  // namespace arc_label_fixtures")

#!/usr/bin/env python3
"""Draws the program's own mouse cursors into resources/kiv/CURSOR/<id>.

Each cursor is a 32 x 32 Windows cursor file (.cur layout: one 32-bit BGRA
image with its AND mask) so that the resource loader takes the hot spot
from the file. Shapes are white with a one-pixel black edge, readable on
dark and light charts alike. Only the standard library is used:

    python3 resources/make_cursors.py

9301 zoom in and 9302 zoom out (a magnifier, hot spot at the lens centre),
9303 moving the index map's frame and 9305 dragging the chart (a closed
hand), 9311-9314 and 9316-9319 the edge scroll zones (an arrow pointing
toward the zone's side of the window, keypad order: 1 upper left ... 9
lower right).
"""

import math
import os
import struct

SIZE = 32
OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "kiv", "CURSOR")


def disk(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def ring(cx, cy, r0, r1):
    return lambda x, y: r0 * r0 <= (x - cx) ** 2 + (y - cy) ** 2 <= r1 * r1


def rect(x0, y0, x1, y1):
    return lambda x, y: x0 <= x <= x1 and y0 <= y <= y1


def segment(ax, ay, bx, by, half):
    dx, dy = bx - ax, by - ay
    length2 = dx * dx + dy * dy

    def inside(x, y):
        t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / length2))
        px, py = ax + t * dx, ay + t * dy
        return (x - px) ** 2 + (y - py) ** 2 <= half * half

    return inside


def polygon(points):
    def inside(x, y):
        hit = False
        n = len(points)
        for i in range(n):
            x0, y0 = points[i]
            x1, y1 = points[(i + 1) % n]
            if (y0 > y) != (y1 > y) and x < (x1 - x0) * (y - y0) / (y1 - y0) + x0:
                hit = not hit
        return hit

    return inside


def union(*shapes):
    return lambda x, y: any(s(x, y) for s in shapes)


def minus(shape, hole):
    return lambda x, y: shape(x, y) and not hole(x, y)


def render(shape):
    """White where the shape covers a pixel centre, black around it."""
    ink = [[shape(x + 0.5, y + 0.5) for x in range(SIZE)] for y in range(SIZE)]
    pixels = [[None] * SIZE for _ in range(SIZE)]
    for y in range(SIZE):
        for x in range(SIZE):
            if ink[y][x]:
                pixels[y][x] = (255, 255, 255)
                continue
            near = any(
                0 <= x + i < SIZE and 0 <= y + j < SIZE and ink[y + j][x + i]
                for i in (-1, 0, 1)
                for j in (-1, 0, 1)
            )
            if near:
                pixels[y][x] = (0, 0, 0)
    return pixels


def write_cur(name, pixels, hot_x, hot_y):
    rows = []
    mask_rows = []
    for y in reversed(range(SIZE)):
        row = bytearray()
        bits = 0
        for x in range(SIZE):
            p = pixels[y][x]
            if p is None:
                row += bytes((0, 0, 0, 0))
                bits |= 1 << (SIZE - 1 - x)
            else:
                row += bytes((p[2], p[1], p[0], 255))
        rows.append(bytes(row))
        mask_rows.append(struct.pack(">I", bits))
    image = b"".join(rows) + b"".join(mask_rows)
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE * 2, 1, 32, 0, len(image), 0, 0, 0, 0)
    body = header + image
    directory = struct.pack("<HHH", 0, 2, 1)
    entry = struct.pack("<BBBBHHII", SIZE, SIZE, 0, 0, hot_x, hot_y, len(body), 6 + 16)
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(directory + entry + body)


def magnifier(plus):
    lens = ring(12, 12, 6.5, 9.0)
    handle = segment(18.5, 18.5, 27.5, 27.5, 2.2)
    bar = rect(8.0, 11.0, 16.0, 13.0)
    parts = [lens, handle, bar]
    if plus:
        parts.append(rect(11.0, 8.0, 13.0, 16.0))
    return union(*parts)


def closed_hand():
    palm = union(rect(8.5, 13.0, 23.5, 24.0), disk(12.0, 24.0, 3.5), disk(20.0, 24.0, 3.5), rect(12.0, 24.0, 20.0, 27.5))
    knuckles = union(disk(10.5, 12.5, 2.6), disk(14.5, 11.5, 2.6), disk(18.5, 11.5, 2.6), disk(22.0, 12.5, 2.4))
    thumb = segment(7.0, 17.0, 10.0, 20.0, 2.4)
    gaps = union(rect(12.4, 10.0, 12.6, 15.0), rect(16.4, 9.0, 16.6, 15.0), rect(20.2, 10.0, 20.4, 15.0))
    return minus(union(palm, knuckles, thumb), gaps)


def move_cross():
    c = 15.5
    shaft = union(rect(c - 1.2, 6.0, c + 1.2, 25.0), rect(6.0, c - 1.2, 25.0, c + 1.2))
    heads = union(
        polygon([(c, 1.5), (c - 5, 7.5), (c + 5, 7.5)]),
        polygon([(c, 29.5), (c - 5, 23.5), (c + 5, 23.5)]),
        polygon([(1.5, c), (7.5, c - 5), (7.5, c + 5)]),
        polygon([(29.5, c), (23.5, c - 5), (23.5, c + 5)]),
    )
    return union(shaft, heads)


def zone_arrow(zone):
    # Keypad digit to a direction on the screen (y down).
    col = (zone - 1) % 3 - 1
    row = 1 - (zone - 1) // 3
    angle = math.atan2(-row, col)
    ux, uy = math.cos(angle), math.sin(angle)
    vx, vy = -uy, ux
    c = 15.5
    tip = (c + ux * 13, c + uy * 13)
    base = (c + ux * 3, c + uy * 3)
    head = polygon([tip, (base[0] + vx * 8, base[1] + vy * 8), (base[0] - vx * 8, base[1] - vy * 8)])
    tail = segment(c - ux * 11, c - uy * 11, base[0], base[1], 2.3)
    return union(head, tail), (int(round(tip[0])), int(round(tip[1])))


def main():
    os.makedirs(OUT, exist_ok=True)
    write_cur("9301", render(magnifier(True)), 12, 12)
    write_cur("9302", render(magnifier(False)), 12, 12)
    write_cur("9303", render(move_cross()), 15, 15)
    write_cur("9305", render(closed_hand()), 16, 18)
    for zone in (1, 2, 3, 4, 6, 7, 8, 9):
        shape, hot = zone_arrow(zone)
        write_cur(str(9310 + zone), render(shape), min(max(hot[0], 0), SIZE - 1), min(max(hot[1], 0), SIZE - 1))


if __name__ == "__main__":
    main()

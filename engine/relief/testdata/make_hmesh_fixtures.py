#!/usr/bin/env python3
"""Regenerates the reference files of the elevation-mesh tests from
independent tools: python3's struct and zlib for the stored records (the
212-byte mesh record, the 320-byte colour-scale record with its 40-byte
stops, the 348-byte bird's-eye block), colorsys for the HSV colour scale,
NumPy for the view matrix and shading, SciPy's RegularGridInterpolator for
bilinear heights, and PROJ's `proj` for the cell size of a degree mesh.
The files are committed; the tests read them and never run these tools.
Run with Debian's python3 (python3-numpy, python3-scipy, proj-bin)."""
import colorsys
import math
import os
import struct
import subprocess
import zlib

import numpy as np
from scipy.interpolate import RegularGridInterpolator

os.chdir(os.path.dirname(os.path.abspath(__file__)))

NODATA = -0x0FFFFFFF  # 0xF0000001 as int32
WATER = -0x0FFFFFFE   # 0xF0000002


def string_section(text):
    units = text.encode("utf-16-le")
    return struct.pack("<i", len(units) // 2) + units


# --- the mesh record: 3 x 2 plane mesh, raw, with a title ------------------------------
def mesh_record(width, height, heights, packed):
    title = string_section("Sea floor")
    block = struct.pack("<%di" % len(heights), *heights)
    stored = zlib.compress(block) if packed else block
    head_len = 212
    title_at = head_len
    heights_at = title_at + len(title)
    head = struct.pack("<iiiiiiq", 212, width, height, 1, -12, 30, len(stored) if packed else 0)
    head += struct.pack("<4d", -500.0, 1000.0, 400.0, 1600.0)
    head += struct.pack("<dd", 0.001, 300.0)
    head += struct.pack("<BBBB", 9, 54, 1, 0)
    head += bytes(32)
    head += struct.pack("<iiqq", 9, 0, len(title), title_at)          # title: characters, bytes, offset
    head += struct.pack("<iiqq", width * height, 0, len(stored), heights_at)
    head += bytes(24) + bytes(24)
    assert len(head) == 212
    return head + title + stored


heights = [-12, 0, 30, NODATA, WATER, -9998]
with open("hmesh_record_raw.bin", "wb") as f:
    f.write(mesh_record(3, 2, heights, False))
with open("hmesh_record_deflated.bin", "wb") as f:
    f.write(mesh_record(3, 2, heights, True))


# --- the colour-scale record with three stops --------------------------------------------
def stop(colour, wrap, gradient, value):
    return struct.pack("<IBBxxdddd", colour, wrap, gradient, value, 0.0, 0.0, 0.0)


stops = [stop(0x0000FF, 1, 0, -5.0), stop(0x00FF00, 0, 1, 12.5), stop(0xFF0000, 0, 0, 800.0)]
rec = struct.pack("<iiii", 320, len(stops), 2, 7)
rec += struct.pack("<IIII", 0x112233, 0x80445566, 0x778899, 0xAABBCC)
rec += struct.pack("<dddd", 30.0, 60.0, 0.25, 0.6)
rec += struct.pack("<II", 0x010203, 0x040506)
rec += struct.pack("<dddd", 9999.0 - 50.0, 90.0, 30.0, 3.5)
rec += struct.pack("<II", 0x0A0B0C, 0x0D0E0F)
rec += bytes(208)
assert len(rec) == 320 and all(len(s) == 40 for s in stops)
with open("hmesh_scale_record.bin", "wb") as f:
    f.write(rec + b"".join(stops))


# --- the bird's-eye block: defaults and two texts ----------------------------------------
def h3d_block(text1, text2):
    t1, t2 = string_section(text1), string_section(text2)
    rec = struct.pack("<i", 348) + bytes(12)
    rec += struct.pack("<iiii", 0, 0, 1, 1)
    rec += struct.pack("<dd", 180.0, 30.0)
    rec += struct.pack("<ii", 600, 800)
    rec += struct.pack("<ddddd", 2.0, 100.0, 20.0, 20.0, 6370.0)
    rec += struct.pack("<ddd", 0.5, 0.5, 100.0)
    rec += struct.pack("<iii", 0, 0, 0)
    rec += struct.pack("<d", 50.0)  # at 132, not aligned
    rec += bytes(64)
    assert len(rec) == 204
    descs = struct.pack("<iiq", len(t1), len(text1), 348) + struct.pack("<iiq", len(t2), len(text2), 348 + len(t1))
    rec += descs + bytes(16 * 6) + bytes(16)
    assert len(rec) == 348
    return rec + t1 + t2


with open("h3d_params_block.bin", "wb") as f:
    f.write(h3d_block("視点A", "light"))


# --- colour interpolation through colorsys ----------------------------------------------
def hsv_of(colour):
    r, g, b = colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF
    return colorsys.rgb_to_hsv(r / 255.0, g / 255.0, b / 255.0)


def blend(ca, cb, t, wrap):
    ha, sa, va = hsv_of(ca)
    hb, sb, vb = hsv_of(cb)
    if sa <= 0 or sb <= 0:
        h = hb if sa <= 0 else ha
    elif wrap:
        g, hh, l = ha, hb, t
        if g > hh:
            g, hh, l = hh, g, 1 - t
        m = g / (1 - hh + g)
        if l < m:
            h = g * (m - l) / m
        else:
            o = (l - m) / (1 - m)
            h = (1 - o) + hh * o
    else:
        h = ha * (1 - t) + hb * t
    r, g, b = colorsys.hsv_to_rgb(h % 1.0 if h < 1 else 0.0, sa * (1 - t) + sb * t, va * (1 - t) + vb * t)
    return tuple(int(c * 255 + 0.5) for c in (r, g, b))


with open("hmesh_scale_colorsys.txt", "w") as f:
    f.write("# from_colour to_colour wrap x red green blue (stops at 0 and 100, mode 3); colorsys\n")
    for ca, cb in [(0x0000FF, 0xFF0000), (0xFFFFFF, 0xFF0000), (0x00FFFF, 0x800080), (0x2080C0, 0x40C020)]:
        for wrap in (0, 1):
            for x in (0.0, 10.0, 25.0, 50.0, 62.5, 75.0, 99.0, 100.0):
                r, g, b = blend(ca, cb, x / 100.0, wrap)
                f.write("%d %d %d %.17g %d %d %d\n" % (ca, cb, wrap, x, r, g, b))


# --- the view model through NumPy -------------------------------------------------------
def view_matrix(D, e, d, P, f):
    p = abs(D / math.cos(e)) - 1 if D > 0 and math.cos(e) != 0 else 0
    A = np.array([[1, 0, 0, 0], [0, -1, 0, 0], [0, 0, f, 0], [-P[0], P[1], -P[2], 1]], float)
    B = np.array([[math.cos(d), -math.sin(d), 0, 0], [math.sin(d), math.cos(d), 0, 0], [0, 0, 1, 0], [0, 0, 0, 1]])
    C = np.array([[1, 0, 0, 0], [0, math.sin(e), math.cos(e), 0], [0, -math.cos(e), math.sin(e), 0], [0, 0, 0, 1]])
    Q = np.identity(4)
    if p > 0:
        Q[2, 3] = -1 / p
    return A @ (B @ C) @ Q, p


def light_vectors(e, d, a1, a2):
    L = np.array([math.cos(a1) * math.cos(a2 + math.pi / 2), math.cos(a1) * math.sin(a2 + math.pi / 2), math.sin(a1)])
    V = np.array([math.cos(-e) * math.cos(d + math.pi / 2), math.cos(-e) * math.sin(d + math.pi / 2), math.sin(-e)])
    return L, V


with open("bv_view_numpy.txt", "w") as f:
    f.write("# v D e d Px Py Pz f then the 16 matrix entries; t x y z -> x' y' z'; s nx ny nz -> l brightness\n")
    cases = [(0.0, math.radians(45), math.radians(180), (0, 0, 0), 2.0),
             (5000.0, math.radians(30), math.radians(135), (120.0, -40.0, 8.0), 1.5),
             (300.0, math.radians(60), math.radians(10), (3.0, 4.0, 5.0), 3.0)]
    for D, e, d, P, fac in cases:
        M, p = view_matrix(D, e, d, P, fac)
        f.write("v %.17g %.17g %.17g %.17g %.17g %.17g %.17g " % (D, e, d, P[0], P[1], P[2], fac))
        f.write(" ".join("%.17g" % v for v in M.flatten()) + "\n")
        for pt in [(0, 0, 0), (100.0, 50.0, 20.0), (-250.0, 75.5, -3.0), (1e3, -2e3, 150.0)]:
            r = np.array([pt[0], pt[1], pt[2], 1.0]) @ M
            x, y, z = r[0], r[1], r[2]
            if p > 0 and r[3] > 1:
                x, y = x / r[3], y / r[3]
            f.write("t %.17g %.17g %.17g %.17g %.17g %.17g\n" % (pt + (x, y, z)))
        L, V = light_vectors(e, d, math.pi / 4, math.pi / 4)
        w1 = w2 = 1 / math.sqrt(2)
        for n in [(0, 0, -1), (0, 0, 1), (0.6, 0, 0.8), (-0.48, 0.6, 0.64), (0, -1, 0)]:
            N = np.array(n, float)
            g = min(max(L @ N, 0), 1)
            h = min(max(V @ (2 * g * N - L), 0), 1)
            l = min(max(g * w1 + h * w2, 0), 1)
            bright = int(math.floor((1 - 0.2 * (1 - l)) * 255 + 0.5))
            f.write("s %.17g %.17g %.17g %.17g %d\n" % (n + (l, bright)))


# --- bilinear heights through SciPy on an 6 x 5 grid of ordinary heights ------------------
W, H = 6, 5
rect = (1000.0, 2000.0, 1600.0, 2500.0)  # 100 m cells
raw = [[(r * 37 + c * 11) % 50 - 20 for c in range(W)] for r in range(H)]
factor = 0.5
cx = [rect[0] + (c + 0.5) * 100 for c in range(W)]
cy = [rect[1] + (r + 0.5) * 100 for r in range(H)]
interp = RegularGridInterpolator((cy, cx), np.array(raw, float) * factor)
with open("hmesh_bilinear_scipy.txt", "w") as f:
    f.write("# g W H x0 y0 x1 y1 factor; r row raw...; q x y height (mode 2, inside the cell centres); scipy\n")
    f.write("g %d %d %.17g %.17g %.17g %.17g %.17g\n" % ((W, H) + rect + (factor,)))
    for r in range(H):
        f.write("r " + " ".join(str(v) for v in raw[r]) + "\n")
    import random
    rng = random.Random(20261228)
    for _ in range(60):
        x = rng.uniform(cx[0], cx[-1])
        y = rng.uniform(cy[0], cy[-1])
        f.write("q %.17g %.17g %.17g\n" % (x, y, interp([[y, x]])[0]))


# --- cell size of a degree mesh from PROJ -----------------------------------------------
out = subprocess.run(["proj", "-f", "%.9f", "+proj=utm", "+zone=54", "+ellps=GRS80"],
                     input="139.5 35.5\n139.501 35.501\n", capture_output=True, text=True, check=True).stdout
(e1, _), (e2, _) = [tuple(map(float, line.split())) for line in out.strip().splitlines()]
with open("hmesh_upp_proj.txt", "w") as f:
    f.write("# metres east of a 0.001 degree step at 139.5E 35.5N (UTM 54, GRS80) by proj\n")
    f.write("%.9f\n" % abs(e2 - e1))


# --- a tiled mesh: 300 x 200 cells, 128-cell tiles, three levels of block means -------------
# The frame record (692 bytes at 80) is left zero: the tests put their frame there.
TW = TH = 128
MW, MH, LEVELS = 300, 200, 3
base = np.fromfunction(lambda r, c: (c * 7 + r * 3) % 500 - 100, (MH, MW), dtype=np.int64).astype(np.int64)
base[5, 7] = WATER
levels = [base]
for n in range(1, LEVELS):
    prev = levels[-1]
    rows, cols = (MH - 1) // (1 << n) + 1, (MW - 1) // (1 << n) + 1
    # block means of the full grid, water and edge cells left out
    lv = np.zeros((rows, cols), dtype=np.int64)
    s = 1 << n
    for r in range(rows):
        for c in range(cols):
            blk = base[r * s:(r + 1) * s, c * s:(c + 1) * s]
            vals = blk[blk != WATER]
            lv[r, c] = int(np.trunc(vals.mean())) if vals.size else NODATA
    levels.append(lv)


def tiles_of(grid):
    rows, cols = grid.shape
    across, down = (cols - 1) // TW + 1, (rows - 1) // TH + 1
    out = []
    for tr in range(down):
        for tc in range(across):
            t = np.full((TH, TW), NODATA, dtype=np.int64)
            part = grid[tr * TH:(tr + 1) * TH, tc * TW:(tc + 1) * TW]
            t[:part.shape[0], :part.shape[1]] = part
            out.append(struct.pack("<%di" % (TW * TH), *t.flatten().tolist()))
    return out


body = bytearray()
title = string_section("Bay tiles")
pos = 2312
title_at = pos
body += title
pos += len(title)
index = []
for n, grid in enumerate(levels):
    entries = []
    for k, raw_tile in enumerate(tiles_of(grid)):
        if n == 0 and k == 1:
            entries.append((0, TW * TH, 0))  # a tile without data
            continue
        if n == 0 and k == 2:
            stored = raw_tile  # stored at exactly its raw size: raw
        elif n == 0 and k == 4:
            stored = zlib.compress(raw_tile[: len(raw_tile) // 2])  # inflates short: no data
        else:
            stored = zlib.compress(raw_tile)
        entries.append((len(stored), TW * TH, pos))
        body += stored
        pos += len(stored)
    index.append(entries)
index_bytes = b"".join(struct.pack("<i", len(e)) + b"".join(struct.pack("<iiq", *t) for t in e) for e in index)
index_at = pos
body += index_bytes
head = struct.pack("<iI8xiii4xiiiiii8xdd", 2312, 0x0219A350, MW, MH, LEVELS, 3, 2, TW, TH, -100, 399, 10.0, 0.01)
head += bytes(692) + bytes(1024)
head += struct.pack("<iiq", len(title), 9, title_at) + struct.pack("<iiq", len(index_bytes), LEVELS, index_at)
head += bytes(16 * 30) + bytes(4)
assert len(head) == 2312
with open("hwmesh_tiles.bin", "wb") as f:
    f.write(head + body)
with open("hwmesh_levels_numpy.txt", "w") as f:
    f.write("# level column row raw: the levels' cells as block means of level 0 (numpy)\n")
    f.write("# level 0 tiles 1 (no data) and 4 (short stream) read as no data\n")
    rng = np.random.default_rng(20261228)
    for n, grid in enumerate(levels):
        rows, cols = grid.shape
        for _ in range(40):
            r, c = int(rng.integers(rows)), int(rng.integers(cols))
            v = int(grid[r, c])
            if n == 0 and ((r // TH) * 3 + c // TW) in (1, 4):
                v = NODATA
            f.write("%d %d %d %d\n" % (n, c, r, v))

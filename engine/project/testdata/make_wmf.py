#!/usr/bin/env python3
"""Writes a Windows metafile from the record layouts of [MS-WMF], without
any code of the program: the fixture the WMF translator and libwmf's
wmf2gd both draw.

usage: make_wmf.py OUT [--plain] [--unknown]
  --plain    no placeable header
  --unknown  a META_DIBBITBLT record (not translated) before the end"""
import struct
import sys

records = []


def rec(function, *words):
    body = struct.pack("<%dH" % len(words), *[w & 0xFFFF for w in words])
    records.append(struct.pack("<IH", 3 + len(words), function) + body)


def colour(r, g, b):
    return (r | g << 8, b)


def main():
    out = sys.argv[1]
    plain = "--plain" in sys.argv
    rec(0x0103, 8)                 # SETMAPMODE MM_ANISOTROPIC
    rec(0x020B, 0, 0)              # SETWINDOWORG y, x
    rec(0x020C, 100, 200)          # SETWINDOWEXT height, width
    rec(0x0102, 1)                 # SETBKMODE TRANSPARENT
    rec(0x02FC, 0, *colour(255, 0, 0), 0)   # brush red -> slot 0
    rec(0x02FA, 5, 0, 0, 0, 0)     # pen null -> slot 1
    rec(0x012D, 1)
    # A white ground over the whole window, so that what is drawn spans
    # the picture's box (libwmf fits what is drawn into its image).
    rec(0x02FC, 0, *colour(255, 255, 255), 0)   # -> slot 2
    rec(0x012D, 2)
    rec(0x041B, 100, 200, 0, 0)
    rec(0x012D, 0)
    rec(0x01F0, 2)
    rec(0x041B, 60, 90, 10, 10)    # RECTANGLE bottom right top left
    rec(0x02FC, 0, *colour(0, 160, 0), 0)   # brush green -> slot 2
    rec(0x012D, 2)
    rec(0x01F0, 0)                 # the red brush goes: slot 0 is free
    rec(0x0324, 3, 100, 90, 150, 10, 190, 90)   # POLYGON
    rec(0x02FC, 0, *colour(0, 0, 255), 0)   # brush blue -> slot 0 again
    rec(0x012D, 0)
    rec(0x0324, 4, 20, 65, 60, 65, 60, 95, 20, 95)   # POLYGON, a square
    rec(0x02FA, 0, 6, 0, *colour(0, 0, 0))  # pen black 6 wide -> slot 3
    rec(0x012D, 3)
    rec(0x0626, 15, 0)             # ESCAPE (a comment): nothing drawn
    rec(0x0214, 80, 100)           # MOVETO y, x
    rec(0x0213, 80, 190)           # LINETO y, x
    rec(0x0325, 2, 10, 75, 90, 75) # POLYLINE
    if "--unknown" in sys.argv:
        rec(0x0940, 0, 0, 0, 0, 0, 0, 0, 0, 0)
    records.append(struct.pack("<IH", 3, 0))
    body = b"".join(records)
    words = (18 + len(body)) // 2
    biggest = max(struct.unpack_from("<I", r)[0] for r in records)
    header = struct.pack("<HHHIHIH", 1, 9, 0x0300, words, 4, biggest, 0)
    data = header + body
    if not plain:
        head = struct.pack("<IHhhhhHI", 0x9AC6CDD7, 0, 0, 0, 200, 100, 96, 0)
        checksum = 0
        for (w,) in struct.iter_unpack("<H", head):
            checksum ^= w
        data = head + struct.pack("<H", checksum) + data
    with open(out, "wb") as f:
        f.write(data)


main()

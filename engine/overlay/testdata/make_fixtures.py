#!/usr/bin/env python3
"""Builds a stored screen overlay from its offset table with struct and zlib,
independently of the C++ writer: the 636-byte header (rotation at the
unaligned offset 108), the name, the zlib stream of the whole packed DIB and
the reference. Run it from this folder; the output is checked in."""
import struct
import zlib


def string_section(text):
    return struct.pack("<i", len(text)) + text.encode("utf-16-le")


def dib_3x2():
    # 24-bit, bottom-up, rows padded to 4 bytes: 40 + 0 colours + 12 x 2.
    head = struct.pack("<IiiHHIIiiII", 40, 3, 2, 1, 24, 0, 0, 2835, 2835, 0, 0)
    rows = bytes([0, 0, 255, 0, 255, 0, 255, 0, 0, 0, 0, 0]) + bytes([255, 255, 255] * 3 + [0, 0, 0])
    return head + rows


def overlay():
    h = bytearray(636)
    struct.pack_into("<i", h, 0, 636)
    struct.pack_into("<i", h, 4, 1)
    struct.pack_into("<ddii", h, 16, 0.25, 0.75, 0, 1)
    struct.pack_into("<ddii", h, 40, 10.0, 0.5, 1, 2)
    struct.pack_into("<ddii", h, 64, 120.0, -1.0, 1, 0)
    struct.pack_into("<ii", h, 88, 0x80FFFFFF - 0x100000000, 200)
    struct.pack_into("<iff", h, 96, 1, 50000.0, 1000.0)
    struct.pack_into("<d", h, 108, 12.5)
    name = "凡例"
    href = "files/legend.png"
    dib = dib_3x2()
    packed = zlib.compress(dib)
    out = bytearray()
    at = 636
    s = string_section(name)
    struct.pack_into("<iiq", h, 316, len(s), len(name), at)
    out += s
    at += len(s)
    struct.pack_into("<iiq", h, 332, len(packed), len(dib), at)
    out += packed
    at += len(packed)
    s = string_section(href)
    struct.pack_into("<iiq", h, 348, len(s), len(href), at)
    out += s
    return bytes(h) + bytes(out)


if __name__ == "__main__":
    with open("overlay.bin", "wb") as f:
        f.write(overlay())
    with open("overlay_dib.bin", "wb") as f:
        f.write(dib_3x2())

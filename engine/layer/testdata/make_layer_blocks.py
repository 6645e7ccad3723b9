#!/usr/bin/env python3
"""Writes the layer's block fixtures straight from their offset tables,
independently of the C++ record descriptions:

  layer_disp.bin       one 184-byte display record
  layer_bkimage.bin    a background-image record: 80-byte head, path, 180-byte bit-mask block
  spline_fit_map.bin   a map section of 96 bytes with three record blocks
                       (two for arc 7: the later one wins)

Run it from anywhere; it writes beside itself. The values are those the
C++ tests expect (layer_blocks_test.cpp).
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def logfont(height, weight, italic, charset, face):
    units = face.encode("utf-16-le")
    assert len(units) < 64
    return struct.pack("<5i8B", height, 0, 0, 0, weight, italic, 0, 0, charset, 0, 0, 0, 0) + units.ljust(64, b"\0")


def layer_disp():
    b = struct.pack("<i", 184) + bytes(12)
    b += bytes([1, 0, 1, 0, 0, 0, 0, 1])          # LDShape
    b += bytes([0, 0, 0, 0, 0, 0, 1, 3])          # LDAttrib
    b += bytes([1, 1, 0, 1])                      # Horzontal SizeFix NoGdiplus NoMark
    b += bytes([9, 8, 7, 6])                      # spare
    b += struct.pack("<I", 0x00332211)            # font colour
    b += logfont(-12, 700, 1, 128, "MS Gothic")
    b += bytes(48)
    assert len(b) == 184
    return b


def bk_image():
    head = bytearray(80)
    struct.pack_into("<i", head, 0, 80)
    head[16:24] = bytes([1, 2, 1, 0, 0x5A, 1, 300 & 0xFF, 1])  # Disp Level TP Preview BitMask alpha-on alpha embedded
    struct.pack_into("<II", head, 24, 0x00102030, 0x00FFFFFE)   # Color ColorTP
    head[32] = 0
    head[33] = 1
    struct.pack_into("<i", head, 36, -5)
    path = "images/海図.png"
    units = path.encode("utf-16-le")
    body = struct.pack("<i", len(units) // 2) + units
    mask = bytearray(180)
    struct.pack_into("<i", mask, 0, 180)
    mask[16] = 0x5A
    mask[17] = 3
    for i in range(8):
        struct.pack_into("<I", mask, 20 + 4 * i, 0x010101 * (i + 1))
    struct.pack_into("<iiq", head, 64, 180, 1, 80 + len(body))
    return bytes(head) + body + bytes(mask)


def spline_record(arc, kind, time, flag, points):
    b = struct.pack("<Iiiiiiii", 0x024B19BF, arc, kind, time, len(points), flag, 0, 0)
    for p in points:
        b += struct.pack("<3d", *p)
    return b


def spline_map():
    records = [
        spline_record(7, 1, 1000, 0, [(0, 0, 0), (1, 1, 0), (2, 0, 0), (3, 1, 0)]),
        spline_record(3, 10, 2000, 5, [(0.5, -1.25, 2), (4, 4, 4)]),
        spline_record(7, 21, 3000, 255, [(i, i * i, -i) for i in range(6)]),
    ]
    head = bytearray(96)
    struct.pack_into("<i", head, 0, 96)
    struct.pack_into("<ii", head, 16, len(records), 96)
    return bytes(head) + b"".join(records)


def main():
    for name, data in (("layer_disp.bin", layer_disp()), ("layer_bkimage.bin", bk_image()),
                       ("spline_fit_map.bin", spline_map())):
        with open(os.path.join(HERE, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()

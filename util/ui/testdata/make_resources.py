#!/usr/bin/env python3
"""Writes the resource-module fixtures of the util/ui tests. Compressed
("-CPZ") entries are bare zlib streams written by Python's zlib."""
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


def put(rel, data):
    path = os.path.join(HERE, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode("utf-8"))


def dib(width, height, pixel):
    """24-bit bottom-up pixel rows, each padded to 4 bytes."""
    rows = b""
    for y in range(height - 1, -1, -1):
        row = b"".join(bytes(pixel(x, y)) for x in range(width))
        rows += row + b"\0" * ((4 - len(row) % 4) % 4)
    return rows


def bmp(width, height, pixel):
    bits = dib(width, height, pixel)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(bits), 3780, 3780, 0, 0)
    head = struct.pack("<2sIHHI", b"BM", 14 + len(info) + len(bits), 0, 0, 14 + len(info))
    return head + info + bits


def cur(size, hot_x, hot_y):
    """A one-image cursor file: 32-bit XOR image and an AND mask."""
    xor = b"".join(struct.pack("<BBBB", 0, 0, 255, 255) for _ in range(size * size))
    mask = b"\0" * (((size + 31) // 32) * 4 * size)
    info = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, len(xor) + len(mask), 0, 0, 0, 0)
    image = info + xor + mask
    head = struct.pack("<HHH", 0, 2, 1)
    entry = struct.pack("<BBBBHHII", size, size, 0, 0, hot_x, hot_y, len(image), 6 + 16)
    return head + entry + image


# Six 16-pixel images and 4 pixels more; magenta (the mask colour) in the
# top-left pixel of every image.
def strip_pixel(x, y):
    if x % 16 == 0 and y == 0:
        return (255, 0, 255)  # BGR
    return (0, 128, 0)


put("app/STRINGS", "100\tApp hundred\n101\tApp only\n104\t" + "x" * 9000 + "\n")
put("modA/STRINGS", "100\tModule A\n")
put("modB/STRINGS", "100\tModule B\n103\tline\\nbreak\\\\end\n")
put("file/STRINGS", "100\tFile module\n")
put("app/BITMAP/200", bmp(100, 16, strip_pixel))
put("app/ICON/400", bmp(32, 32, lambda x, y: (0, 0, 255)))
put("app/CURSOR/300", cur(16, 3, 5))
put("app/DATA/SHARED", "from app")
put("app/DATA/APPONLY", "app only")
put("modA/DATA/SHARED", "from A")
put("modB/DATA/SHARED", "from B")
put("app/#10/500", "rcdata")
put("app/QEMMGR-CPZ/KIV_QEM", zlib.compress(b"<QemMgr>system project</QemMgr>"))
put("app/TEXT-CPZ/WMM_DCL", zlib.compress(b"Wikipedia"))
put("app/TEXT/PLAIN", "plain text")
put("app/BROKEN-CPZ/X", b"\x78\x9c not a deflate stream")

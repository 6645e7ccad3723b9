#!/usr/bin/env python3
"""Decodes a picture block's 1268-byte head record from the record table,
independently of the C++ reader.

usage: picture_header.py FILE OFFSET
prints "name=value" lines: the head's fields and, for each descriptor in
use, d<i>=count,bytes,offset; the title decoded from descriptor 0 (its
string data: int32 count, then UTF-16) as title=..."""
import struct
import sys


def main():
    data = open(sys.argv[1], "rb").read()
    at = int(sys.argv[2])
    h = data[at:at + 1268]
    names = ["size", "Type", "Level", "DrawOrder", "Status", "Transparent", "SuspendRotation",
             "ClearBackground"]
    for name, value in zip(names, struct.unpack_from("<8i", h, 0)):
        print("%s=%d" % (name, value))
    image_colour, tp_colour, param = struct.unpack_from("<IId", h, 32)
    print("ImageColor=%06X" % image_colour)
    print("TpColor=%06X" % tp_colour)
    print("ImageParam=%r" % param)
    mask, alpha_flag, alpha = struct.unpack_from("<iii", h, 48)
    print("BitMask=%d" % mask)
    print("AlphaFlag=%d" % alpha_flag)
    print("Alpha=%d" % alpha)
    print("NoGDIPlus=%d MemFixMode=%d LegendOptions=%d pad=%d" % tuple(h[60:64]))
    print("FrameType=%d" % h[64])
    print("TransparentEx=%d" % struct.unpack_from("<i", h, 1140)[0])
    print("tail_zero=%s" % (h[1144:1268] == bytes(124)))
    for i in range(16):
        count, _, length, offset = struct.unpack_from("<iiqq", h, 756 + 24 * i)
        if count or length or offset:
            print("d%d=%d,%d,%d" % (i, count, length, offset))
    count, _, length, offset = struct.unpack_from("<iiqq", h, 756)
    n = struct.unpack_from("<i", data, at + offset)[0]
    print("title=%s" % data[at + offset + 4:at + offset + 4 + 2 * n].decode("utf-16-le"))


main()

#!/usr/bin/env python3
"""Decodes quick-shape element records, written independently of the C++
reader from the record table: base part, then the kind's part.

usage: qshape_record.py KIND HEX   (KIND: V, S, T or Pat)
prints one "name=value" per line; floats with repr, texts as UTF-8."""
import struct
import sys


def main():
    kind, data = sys.argv[1], bytes.fromhex(sys.argv[2])
    pos = 0

    def take(fmt):
        nonlocal pos
        values = struct.unpack_from("<" + fmt, data, pos)
        pos += struct.calcsize("<" + fmt)
        return values

    def text():
        (n,) = take("i")
        raw = data[pos:pos + 2 * n]
        take("%ds" % (2 * n))
        return raw.decode("utf-16-le")

    out = []
    t, uid, utm, fix, memo_type = take("iqqBi")
    out += [("Type", t), ("uID", uid), ("uTm", utm), ("Fix", fix), ("MemoType", memo_type)]
    out.append(("MemoText", text()))
    if kind == "V":
        names = ["LineType", "Width", "Color", "Arrow", "ArrowFlag", "FillType", "FillColor", "Alpha"]
        out += list(zip(names, take("ififIiif")))
        (m,) = take("i")
        out.append(("Points", m))
        for i in range(m):
            out.append(("P%d" % i, "%r,%r,%r" % take("ddd")))
    elif kind == "S":
        size, colour = take("fi")
        out += [("Size", size), ("Color", colour), ("Pos", "%r,%r,%r" % take("ddd")), ("Open", take("i")[0])]
    elif kind == "T":
        out.append(("Pos", "%r,%r,%r" % take("ddd")))
        out += list(zip(["Height", "Color", "BkMode", "ColorBk", "Align"], take("fiBii")))
        out.append(("Text", text()))
    elif kind == "Pat":
        rid, size = take("id")
        out += [("RenderID", rid), ("Size", size), ("Pos", "%r,%r,%r" % take("ddd"))]
    out.append(("left", len(data) - pos))
    for name, value in out:
        print("%s=%s" % (name, value))


main()

#!/usr/bin/env python3
"""Decodes a network file of the current form with struct alone, from the
offset tables, and prints what it holds, one `key value` a line."""
import struct
import sys

b = open(sys.argv[1], "rb").read()
size, type_, version, sections, total = struct.unpack_from("<iiiiI", b, 0)
print("header", size, type_, hex(version), sections)
start = 0
head = total + 8
hs, oid, disp, form = struct.unpack_from("<ii8xii", b, head)
print("head", hs, oid, disp, form)


def desc(at):
    return struct.unpack_from("<iiqq", b, at)  # count, 0, bytes, offset


def text(d):
    count, _, nbytes, off = d
    if count == 0:
        return ""
    n = struct.unpack_from("<i", b, start + off)[0]
    return b[start + off + 4:start + off + 4 + 2 * n].decode("utf-16-le")


print("title", text(desc(head + 84)))
print("path", text(desc(head + 84 + 6 * 24)))
fcount, _, fbytes, foff = desc(head + 84 + 24)
block = start + foff
print("block", fcount, fbytes, struct.unpack_from("<i", b, block)[0])
print("frame_type", b[block + 16], "datum", b[block + 17])
for k in range(2, 16):
    if desc(head + 84 + 24 * k) != (0, 0, 0, 0):
        print("unexpected head descriptor", k)
pc, _, pbytes, poff = desc(block + 1732)
tc, _, tbytes, toff = desc(block + 1732 + 24)
print("points", pc, pbytes)
for i in range(pc):
    print("p", i, "%.17g %.17g %.17g" % struct.unpack_from("<ddd", b, start + poff + 24 * i))
print("triangles", tc, tbytes)
for i in range(tc):
    r = start + toff + 128 * i
    tid, res = struct.unpack_from("<ii", b, r)
    v = struct.unpack_from("<iii", b, r + 8)
    n = struct.unpack_from("<iii", b, r + 20)
    c = struct.unpack_from("<ddd", b, r + 32)
    nz = struct.unpack_from("<d", b, r + 72)[0]
    box = struct.unpack_from("<6d", b, r + 80)
    print("t", i, tid, res, *v, *n, "%.17g %.17g %.17g" % c, "%.6f" % nz, " ".join("%.17g" % x for x in box))

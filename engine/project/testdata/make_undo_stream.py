#!/usr/bin/env python3
"""The undo stream that project_undo_test.cpp records, packed with struct.

Layer id 7001 and database id 7002 as the test sets them. Element records
in their 32-bit form: node 44, arc 92, polygon 88, point 36 and union 36
bytes, packed to 4 bytes, list pointers stored as 0. Writes undo_stream.hex
(one record a line, hex).
"""
import os
import struct

L, DB = 7001, 7002


def head(kind, obj, sub, index, payload):
    return struct.pack("<6i", kind, obj, sub, index, 0, 24 + len(payload)) + payload


def pt(x, y, z):
    return struct.pack("<3d", x, y, z)


def rect(x0, y0, x1, y1):
    return struct.pack("<4d", x0, y0, x1, y1)


records = []
# Node 1, live: status, flag, time, arc count, point, list pointer; its arcs.
node = struct.pack("<B3xIii", 1, 5, 1000, 2) + pt(1.5, 2.5, 0) + struct.pack("<I", 0)
records.append(head(1, L, 0, 1, node + struct.pack("<2i", 1, -2)))
# Arc 1, live: no extension record (n = 0).
arc = (struct.pack("<BBxxIiiiiii", 1, 0, 0x20, 2000, 1, 2, 3, 0, 2) + rect(0, 0, 10, 5) + pt(5, 2.5, 1)
       + struct.pack("<I", 0))
records.append(head(2, L, 0, 1, arc + pt(0, 0, 0) + pt(10, 5, 0.5) + struct.pack("<i", 0)))
# Arc 2, dead: the record alone, whatever its count says.
dead = struct.pack("<BBxxIiiiiii", 2, 0, 0, 0, 0, 0, 0, 0, 3) + rect(0, 0, 0, 0) + pt(0, 0, 0) + struct.pack("<I", 0)
records.append(head(2, L, 0, 2, dead))
# Point 1.
records.append(head(3, L, 0, 1, struct.pack("<B3xIi", 1, 1, 3000) + pt(7, 8, 9)))
# Polygon 0 (never live): its children, not its boundary.
pol0 = struct.pack("<BBBxIiiii", 0, 0, 0, 0, 0, 0, 0, 1) + rect(0, 0, 0, 0) + pt(0, 0, 0) + struct.pack("<II", 0, 0)
records.append(head(5, L, 0, 0, pol0 + struct.pack("<i", 1)))
# Polygon 1, live: boundary, then (no) children.
pol1 = struct.pack("<BBBxIiiii", 1, 0, 0, 0, 4000, 0, 2, 0) + rect(0, 0, 10, 5) + pt(2, 2, 1) + struct.pack("<II", 0, 0)
records.append(head(5, L, 0, 1, pol1 + struct.pack("<2i", 1, -2)))
# Union 1 of points, live: pilot, three spare words, count, list pointer; members.
union = struct.pack("<B3xIii3iiI", 1, 0, 5000, 1, 0, 0, 0, 2, 0)
records.append(head(6, L, 4, 1, union + struct.pack("<2i", 1, 2)))
# A quick shape that is not there: the bare header, object id 0.
records.append(head(7, 0, 0, 3, b""))
# Markers.
records.append(head(101, L, 0, 5, b""))
records.append(head(102, L, 0, 6, b""))
records.append(head(106, L, 2, 9, b""))
records.append(head(107, 0, 0, 4, b""))
# Record 1 of the stand-alone database: field 0, an integer 42.
image = struct.pack("<4i", 6221, 16 + 8 + 4, 1, 1) + struct.pack("<3i", 0, 4, 42)
records.append(head(11, DB, 0, 1, image))

out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "undo_stream.hex")
with open(out, "w") as f:
    for r in records:
        f.write(r.hex() + "\n")

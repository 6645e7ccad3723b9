#!/usr/bin/env python3
"""Writes view_state.bin, a project's window-state blob (id 256) laid out
byte by byte with Python's struct module, as the tests of the view-state
reader expect it. Offsets count from the record that holds them."""
import os
import struct

blob = bytearray(4096)


def put(offset, fmt, *values):
    struct.pack_into("<" + fmt, blob, offset, *values)


def placement(at, seed):
    put(at, "11i", 44, 0, seed, 1, 2, 3, 4, 10, 20, 30, 40)


def pane(at, cx, rotation):
    put(at, "i", 264)
    put(at + 16, "5d", cx, 35.5, 0.25, 0.125, 0.0)      # ViewPos: centre, size, fifth double
    put(at + 56, "4d", 0.0, 0.0, 800.0, 600.0)           # client rectangle
    put(at + 88, "BB", 1, 2)
    put(at + 90, "B", 3)
    put(at + 92, "BB", 4, 5)
    put(at + 96, "8i", 1, 2, 3, 4, 5, 6, 7, 8)
    put(at + 128, "d", rotation)


def view(at, rows, cols, pane_positions):
    put(at, "i", 248)
    placement(at + 16, 7)
    put(at + 60, "4i", 5, 6, 7, 8)
    put(at + 76, "BB", 1, 0)
    put(at + 80, "2i", rows, cols)
    blob[at + 88:at + 104] = bytes(range(16))
    put(at + 184, "i", 99)
    for i, p in enumerate(pane_positions):
        put(at + 248 + 8 * i, "Q", p - at)


# Document record at 0 with three views behind it.
put(0, "ii", 272, 0x1234)
placement(16, 1)
put(60, "4i", 100, 200, 900, 700)
put(124, "BB", 1, 0)
put(128, "i", 3)
put(144, "iiQ", 8, 1, 2500)          # database table: M = 1 at 2500
put(160, "iiQ", 1, 3, 3400)          # text section: value 1, count 3, at 3400
for i, v in enumerate((600, 1300, 1600)):
    put(272 + 8 * i, "Q", v)

view(600, 1, 1, [1000])              # pane at 1000 under a view at 600: offset 400
pane(1000, 139.75, 30.0)
view(1300, 2, 3, [])                 # six panes: the view is dropped
view(1600, 1, 2, [1900, 2200])
pane(1900, 140.0, 0.0)
pane(2200, 141.0, 0.0)

put(2500, "Q", 2600 - 0)             # offsets in the table count from the document
put(2600, "i", 176)
put(2616, "4i", 1, 2, 3, 4)
put(2632, "iii", 5, 2, 6)            # valueF, W = 2, valueE
put(2776, "QQ", 2800 - 2600, 3100 - 2600)
put(2800, "i", 244)
put(2880, "i", 77)
put(3100, "i", 240)                  # a window record of the wrong size

put(3400, "i", 3)
blob[3404:3410] = "abc".encode("utf-16-le")

out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "view_state.bin")
with open(out, "wb") as f:
    f.write(bytes(blob[:3410]))

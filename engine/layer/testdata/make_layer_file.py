#!/usr/bin/env python3
"""Writes layer_v7.nav, a version-7 layer file built straight from the
format's offset tables, independently of the C++ record descriptions.

The layer sits behind 16 bytes of padding, so every offset counts from the
layer's own common header (the C++ test seeks to 16 first). Contents (the
values qem_layer_file_test.cpp expects):

  header:   id 77, access flags 0, sort key 5, title "海図レイヤ"
  switches: PolType 2, PolCPosType 3, spare 1, PolFillLevel 7,
            NoTextAlign 1, TextInScreen 0, NoAttrInq 1, NoQDispBk only
  nodes:    1 live (0,0) arcs [1]; 2 live (10,0) arcs [-1]; 3 dead with an
            arc count of 5 (takes no list)
  arcs:     1 live, nodes 1 -> 2, RA 1, points (0,0) (5,5,2) (10,0);
            2 dead with a point count of 4 (takes no list)
  polygons: root with children [1]; 1 live, boundary [1], Flag 0x10
  points:   1 dead; 2 live (3,4,5) Flag 1
  control points: 1 live, CoordType 1, P (1,2,3), R (4,5,6), W 0.5
  unions:   of points: 1 live, Pilot 1, members [2]
  titles:   arc render title "道路"
  scale:    Ctrl 1, MinDenomi 1000, MaxDenomi 50000
  extension records: arc 1, type 10, TM as arc 1, points (0,0) (10,0)
  cells:    4 columns, 3 rows, cells (1,1) (1,1) (-1,-1)

Also layer_first.navzz (the layer without padding as the first entry, a
note second) and layer_second.navzz (the note first).
"""
import os
import struct
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
ARC_TM = 1700000000


def text_data(s):
    units = s.encode("utf-16-le")
    return struct.pack("<i", len(units) // 2) + units


def common_header():
    # 96-byte head, 32 empty descriptors, no sections; then the byte sum.
    total = 96 + 32 * 24
    record = struct.pack("<5i", 96, 2, 0x700, 32, total) + bytes(76) + bytes(32 * 24)
    return record + struct.pack("<q", sum(b & 0xE7 for b in record))


def desc(count, length, offset):
    return struct.pack("<iiqq", count, 0, length, offset)


class Layer:
    def __init__(self):
        self.out = bytearray(common_header())
        self.header = bytearray(3104)
        struct.pack_into("<iiiiii", self.header, 0, 3104, 77, 0, 0, 5, 0)
        self.header_at = len(self.out)
        self.out += self.header

    def pos(self):
        return len(self.out)

    def put(self, data):
        at = self.pos()
        self.out += data
        return at

    def header_slot(self, slot, count, length, offset):
        self.header[32 + 24 * slot:56 + 24 * slot] = desc(count, length, offset)

    def finish(self):
        self.out[self.header_at:self.header_at + 3104] = self.header
        return bytes(self.out)


def point(x, y, z=0.0):
    return struct.pack("<3d", x, y, z)


def build():
    L = Layer()
    title = text_data("海図レイヤ")
    L.header_slot(0, 5, len(title), L.put(title))

    main = bytearray(1176)
    struct.pack_into("<i", main, 0, 1176)
    struct.pack_into("<BBBBi", main, 696, 2, 3, 1, 1, 7)
    struct.pack_into("<BBBB", main, 704, 1, 0, 1, 2)
    main_at = L.put(main)
    L.header_slot(1, 1, 1176, main_at)

    # List area: node lists, arc points, polygon lists, union members.
    lists = struct.pack("<i", 1) + struct.pack("<i", -1)
    lists += point(0, 0) + point(5, 5, 2) + point(10, 0)
    lists += struct.pack("<i", 1)                       # root's children
    lists += struct.pack("<i", 1)                       # polygon 1 boundary
    lists += struct.pack("<i", 2)                       # union members
    list_at = L.put(lists)
    struct.pack_into("<qq", main, 712, list_at, len(lists))

    tables = []
    nodes = bytes(40)
    nodes += struct.pack("<B3xIii", 1, 0, 100, 1) + point(0, 0)
    nodes += struct.pack("<B3xIii", 1, 0, 100, 1) + point(10, 0)
    nodes += struct.pack("<B3xIii", 0, 0, 100, 5) + point(99, 99)
    tables.append((0, 3, nodes))

    def arc(status, flag, tm, n1, n2, ra, la, count, ext, cp):
        return struct.pack("<B3xIiiiiii", status, flag, tm, n1, n2, ra, la, count) + struct.pack("<4d", *ext) + point(*cp)

    arcs = bytes(88)
    arcs += arc(1, 0, ARC_TM, 1, 2, 1, 0, 3, (0, 0, 10, 5), (0, 0, 0))
    arcs += arc(0, 0, ARC_TM, 0, 0, 0, 0, 4, (0, 0, 0, 0), (0, 0, 0))
    tables.append((1, 2, arcs))

    def pol(status, flag, par, nb, nc):
        return struct.pack("<B3xIiiii", status, flag, 100, par, nb, nc) + struct.pack("<4d", 0, 0, 10, 5) + point(0, 0)

    pols = struct.pack("<B3xIiiii", 0, 0, 0, 0, 0, 1) + bytes(56)
    pols += pol(1, 0x10, 0, 1, 0)
    tables.append((2, 1, pols))

    pnts = bytes(36)
    pnts += struct.pack("<B3xIi", 0, 0, 100) + point(1, 1)
    pnts += struct.pack("<B3xIi", 1, 1, 100) + point(3, 4, 5)
    tables.append((3, 2, pnts))

    nrm = bytes(76) + struct.pack("<BB2xIi", 1, 1, 0, 100) + point(1, 2, 3) + point(4, 5, 6) + struct.pack("<d", 0.5) + bytes(8)
    tables.append((4, 1, nrm))

    unions = bytes(32) + struct.pack("<B3xIiiiiii", 1, 0, 100, 1, 0, 0, 0, 1)
    tables.append((8, 1, unions))

    for slot, count, data in tables:
        assert len(data) % (count + 1) == 0
        at = L.put(data)
        main[728 + 24 * slot:752 + 24 * slot] = desc(count, len(data), at)
    L.out[main_at:main_at + 1176] = main

    block = bytearray(464)
    struct.pack_into("<i", block, 0, 464)
    block_at = L.put(block)
    L.header_slot(5, 5, 464, block_at)
    road = text_data("道路")
    block[16 + 24:40 + 24] = desc(2, len(road), L.put(road))
    L.out[block_at:block_at + 464] = block

    scale = struct.pack("<iff", 1, 1000, 50000)
    L.header_slot(8, 1, 12, L.put(scale))

    fit = struct.pack("<8i", 0x024B19BF, 1, 10, ARC_TM, 2, 0, 0, 0) + point(0, 0) + point(10, 0)
    section = struct.pack("<i", 96) + bytes(12) + struct.pack("<ii", 1, 96) + bytes(72) + fit
    L.header_slot(9, 1, len(section), L.put(section))

    cells = struct.pack("<iiii", 176, 4, 3, 3) + bytes(160)
    cells_at = L.put(cells)
    L.put(struct.pack("<6i", 1, 1, 1, 1, -1, -1))
    L.header_slot(15, 1, 176, cells_at)
    return L.finish()


layer = build()
with open(os.path.join(HERE, "layer_v7.nav"), "wb") as f:
    f.write(bytes(16) + layer)

# Zipped layers: the layer as the first entry, and behind a note.
for name, entries in (("layer_first.navzz", [("chart.nav", layer), ("readme.txt", b"note")]),
                      ("layer_second.navzz", [("readme.txt", b"note"), ("chart.nav", layer)])):
    with zipfile.ZipFile(os.path.join(HERE, name), "w", zipfile.ZIP_DEFLATED) as z:
        for entry, data in entries:
            info = zipfile.ZipInfo(entry, date_time=(2020, 1, 1, 0, 0, 0))
            info.compress_type = zipfile.ZIP_DEFLATED
            z.writestr(info, data)

#!/usr/bin/env python3
"""Writes display modes of the older forms into the folder given as the
first argument, laid out with struct from the forms' offset tables,
independently of the C++ readers (texts of versions 5 and 4 in code page
932; the identification record as ../../db/testdata/make_old_db.py makes
it):

dm6.qdm      version 6 (header 0x602, type 13): title "表示6"; parameter
             record with Grid 1 and GridSpace (1.5, 2.5); one layer entry
             in the 640-byte block: id 42, status 2, PolFillLevel 3,
             NoAttrInq 1, NoTextAlign 1, TextInScreen 1, scale (1, 500,
             9000), title "海図", arc render title "道路", display records
             of two kinds (arc BK 0: LDShape[0] 6, colour 0x123456), one
             arc field "水深" (Type 1, Order 2, DispKeyF 1); draw order
             [3, 4].
cur640.qdm   the current form (header 0x700) holding that 640-byte block.
dm5.qdm      version 5: title "表示5"; a 520-byte record with Grid,
             BkColor, GridCoord, HideBpos, Union, BackProject 1, GridSpace
             (1.5, 2.5), foreground ArcLine 1, background TNode 1, and
             bytes the conversion drops (BkMapType, SemiCoordConv,
             ScaleBar2, GridType, DrawLayerMode, second grid on); one
             layer record: id 7, title "レイヤー1", arc render title
             "道路", arc BK 0 display record (LDShape[0] 4, font
             "ＭＳ 明朝", colour 0x00FF00), background image Disp 1 Level
             2, status 2, PolFillLevel 3, NoTextAlign 1, TextInScreen 1,
             scale (1, 100, 2000); arc fields "名前" (DispKeyF 1,
             RenderKey 1, Type 3, Order 0) and "Depth" (DispKeyB 1, Type
             1, Order 1).
dm5bad.qdm   dm5.qdm whose parameter entry says 500 bytes.
dm4.qdm      version 4: title "表示4"; Grid and IndirectDraw 1, GridCoord,
             GridAuto 1, byte 28 = 7, HideBpos, Union 1, GridSpace (3, 4),
             foreground ArcLine 1, background Pnt 1; one layer record:
             title "L4", node render title "点", 1216 bytes of 0xAB where
             the display records would be, Disp 1, Level 1, one point
             field "F" (Type 2, Order 5).
"""
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'base', 'testdata'))
from qem_fixture import appender, cp932, id_record as legacy_id, title_data as text16  # noqa: E402

out = sys.argv[1]


def header(version):
    if version == 0x602:
        record = struct.pack('<5i', 96, 13, 0x602, 32, 96 + 32 * 16) + bytes(76) + bytes(32 * 16)
    else:
        record = struct.pack('<5i', 96, 13, 0x700, 32, 96 + 32 * 24) + bytes(76) + bytes(32 * 24)
    return record + struct.pack('<q', sum(b & 0xE7 for b in record))


def disp184(shape0, colour):
    r = bytearray(184)
    struct.pack_into('<i', r, 0, 184)
    r[16] = shape0
    struct.pack_into('<I', r, 40, colour)
    return bytes(r)


def field48(name, type_code, order, key_f):
    head = bytearray(48)
    struct.pack_into('<iii', head, 0, 48, type_code, order)
    head[12] = key_f
    t = text16(name)
    struct.pack_into('<iiq', head, 16, len(t), len(name), 48)
    return bytes(head) + t


def block640():
    """The 640-byte block with its sections behind it (offsets from the
    block's start)."""
    b = bytearray(640)
    tail = bytearray()

    def put(payload):
        at = 640 + len(tail)
        tail.extend(payload)
        return at

    def desc(at, length, count, offset):
        struct.pack_into('<iiq', b, at, length, count, offset)

    struct.pack_into('<i', b, 0, 640)
    struct.pack_into('<i', b, 8, 42)
    struct.pack_into('<i', b, 16, 2)
    struct.pack_into('<i', b, 32, 3)
    b[44] = 1
    b[50] = 1
    b[51] = 1
    struct.pack_into('<iff', b, 52, 1, 500.0, 9000.0)
    t = text16('海図')
    desc(64, len(t), 2, put(t))
    t = text16('道路')
    desc(80 + 16 * 1, len(t), 2, put(t))
    disps = disp184(0, 0) + disp184(0, 0) + disp184(6, 0x123456) + disp184(0, 0)
    desc(160, len(disps), 2, put(disps))
    f = field48('水深', 1, 2, 1)
    desc(320 + 16 * 1, len(f), 1, put(f))
    return bytes(b) + bytes(tail)


def params_record():
    r = bytearray(520)
    struct.pack_into('<ii', r, 0, 520, 5)
    return r


def sectioned(version):
    data = bytearray(header(version))
    table_at = len(data)
    table = bytearray(272)
    struct.pack_into('<i', table, 0, 272)
    data += table

    put = appender(data)

    def desc(slot, length, count, offset):
        struct.pack_into('<iiq', table, 16 + 16 * slot, length, count, offset)

    t = text16('表示6')
    desc(0, len(t), 3, put(t))
    p = params_record()
    p[16] = 1
    struct.pack_into('<3d', p, 48, 1.5, 2.5, 0.0)
    desc(1, 520, 520, put(p))
    block = block640()
    sub_at = put(bytes(16))
    block_at = put(block)
    struct.pack_into('<iiq', data, sub_at, len(block), 1, block_at)
    desc(2, 16 + len(block), 1, sub_at)
    order = struct.pack('<BBH', 0, 0, 3) + struct.pack('<BBH', 0, 0, 4)
    desc(3, len(order), 2, put(order))
    data[table_at:table_at + 272] = table
    return bytes(data)


def old_disp(shape0, colour, face):
    r = bytearray(152)
    r[0] = shape0
    struct.pack_into('<5i8B', r, 24, -12, 0, 0, 0, 400, 0, 0, 0, 128, 0, 0, 0, 0)
    r[52:84] = cp932(face, 32)
    struct.pack_into('<I', r, 84, colour)
    return bytes(r)


def field272(name, key_f, key_b, render, type_code, order):
    r = bytearray(272)
    r[0:256] = cp932(name, 256)
    r[256] = key_f
    r[257] = key_b
    r[258] = render
    struct.pack_into('<HH', r, 260, type_code, order)
    return bytes(r)


def dm5(params_size=520):
    data = bytearray(legacy_id(13, 5))
    table_at = len(data)
    table = bytearray(144)
    struct.pack_into('<i', table, 0, 144)
    data += table

    put = appender(data)

    def entry(k, size, offset):
        struct.pack_into('<ii', table, 16 + 8 * k, size, offset)

    t = '表示5'.encode('cp932')
    entry(0, len(t), put(t))
    p = params_record()
    for at in (16, 18, 24, 29, 30, 34):
        p[at] = 1
    struct.pack_into('<3d', p, 48, 1.5, 2.5, 0.0)
    p[96] = 1  # foreground ArcLine
    p[180 + 4] = 1  # background TNode
    for at in (26, 27, 35, 36, 264, 272):
        p[at] = 1
    entry(1, params_size, put(p))
    rec = bytearray(2796)
    struct.pack_into('<i', rec, 0, 7)
    rec[8:264] = cp932('レイヤー1', 256)
    rec[264 + 256:264 + 512] = cp932('道路', 256)
    rec[1288 + 304 * 1:1288 + 304 * 1 + 152] = old_disp(4, 0x00FF00, 'ＭＳ 明朝')
    rec[2504] = 1
    rec[2505] = 2
    rec[2506] = 2
    struct.pack_into('<4i', rec, 2508, 0, 2, 0, 0)
    rec[2540] = 3
    rec[2541] = 1
    rec[2542] = 1
    struct.pack_into('<iff', rec, 2544, 1, 100.0, 2000.0)
    fields = field272('名前', 1, 0, 1, 3, 0) + field272('Depth', 0, 1, 0, 1, 1)
    entry(2, 1, put(bytes(rec) + fields))
    data[table_at:table_at + 144] = table
    return bytes(data)


def dm4():
    h = bytearray(528)
    struct.pack_into('<i', h, 0, 528)
    h[8:264] = cp932('表示4', 256)
    h[264] = 1  # foreground ArcLine
    h[348 + 8] = 1  # background Pnt
    h[432] = 1  # Grid
    h[435] = 1  # IndirectDraw
    struct.pack_into('<i', h, 440, 1)
    struct.pack_into('<3d', h, 448, 3.0, 4.0, 0.0)
    h[496] = 1
    h[497] = 1
    h[500] = 7
    h[501] = 1
    h[502] = 1
    rec = bytearray(2532)
    rec[0:256] = cp932('L4', 256)
    rec[256:512] = cp932('点', 256)
    rec[1280:2496] = b'\xab' * 1216
    rec[2496] = 1
    rec[2497] = 1
    struct.pack_into('<4i', rec, 2500, 0, 0, 0, 1)
    return bytes(h) + bytes(rec) + field272('F', 0, 0, 0, 2, 5)


files = {
    'dm6.qdm': sectioned(0x602),
    'cur640.qdm': sectioned(0x700),
    'dm5.qdm': dm5(),
    'dm5bad.qdm': dm5(500),
    'dm4.qdm': dm4(),
}
for name, data in files.items():
    with open(os.path.join(out, name), 'wb') as f:
        f.write(data)

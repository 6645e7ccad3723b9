#!/usr/bin/env python3
"""Builds the engine image files the reader must take, in the current form and the older ones, independently
of the engine, with struct and zlib:

  image_v600.rez   version 600: common header 0x602 (type 4), 1416-byte
                   header, title "古い画像", one 64-byte control point,
                   ImageRecord160, pixel kind 6 (zlib) of a 4 x 3 24-bit DIB
  image_v600_k1.rez  the same with pixel kind 1 (zlib)
  image_v500.rez   version 500: id record (kind 3, generation 5), 888-byte
                   header, ANSI title "old500", pixel kind 0 (zlib) behind
                   the header, JpegQ 77
  image_v400.rez   version 400: id record (kind 3, generation 4), 684-byte
                   header, title by file position, one 76-byte control point,
                   raw pixels behind the header
  image_v400_empty.rez  version 400 whose header announces a DIB size of 0
  image_v700.rez   the current form: common header 0x700 (type 4), 1692-byte
                   header, title "海図", four 76-byte control points (the
                   last one used), ImageRecord160, pixel code 6 (zlib)

The 4 x 3 DIB: pixel (x, y) from the top has blue 10 x, green 20 y, red 7.
"""
import os
import struct
import sys
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'base', 'testdata'))
from qem_fixture import id_record  # noqa: E402

W, H = 4, 3
STRIDE = (W * 24 + 31) // 32 * 4


def dib():
    head = struct.pack('<IiiHHIIiiII', 40, W, H, 1, 24, 0, STRIDE * H, 2835, 2835, 0, 0)
    rows = b''
    for r in range(H):          # bottom row first
        y = H - 1 - r
        row = b''.join(bytes([10 * x, 20 * y, 7]) for x in range(W))
        rows += row + bytes(STRIDE - len(row))
    return head, head + rows


BMI, DIB = dib()
FRAME420 = bytes([3]) + bytes(419)          # a paper frame in the old form


def image_id_record(generation):
    return id_record(3, generation)


def text_data(s):
    units = s.encode('utf-16-le')
    return struct.pack('<i', len(units) // 2) + units


def record160():
    r = bytearray(160)
    struct.pack_into('<ddd', r, 64, 15.0, 210.0, 210.0)
    r[0] = 0x42
    return bytes(r)


def point64(px, py, rx, ry):
    return struct.pack('<BBxxiiiii', 1, 2, 0, 0, px, py, 0) + struct.pack('<ddd', rx, ry, 0) + \
        struct.pack('<d', 1.0) + bytes(8)


def point76(px, py, rx, ry):
    return struct.pack('<BBxxii', 1, 0, 0, 0) + struct.pack('<ddd', px, py, 0) + \
        struct.pack('<ddd', rx, ry, 0) + struct.pack('<d', 1.0) + bytes(8)


def common_v602():
    base = 96 + 32 * 16
    head = struct.pack('<5i', 96, 4, 0x602, 32, base) + bytes(76)
    record = head + bytes(32 * 16)
    return record + struct.pack('<q', sum(b & 0xE7 for b in record))


def v600(kind):
    common = common_v602()
    start_header = len(common)
    sections = {}
    data = b''
    base = start_header + 1416

    def add(num, first, second, payload):
        nonlocal data
        sections[num] = (first, second, base + len(data))
        data += payload

    title = text_data('古い画像')
    add(0, len(title), 4, title)
    add(1, 64, 1, point64(1, 2, 100.5, 200.25))
    add(10, 160, 1, record160())
    packed = zlib.compress(DIB)
    add(31, len(packed), kind, packed)
    header = bytearray(1416)
    struct.pack_into('<i', header, 0, 1416)
    header[4:44] = BMI
    struct.pack_into('<iiIiiiiii', header, 44, len(DIB), len(packed), 0x00FF00, 1, 96, 1, 6, 2, 80)
    header[80] = 0x33
    frame = bytearray(692)
    frame[0] = 3
    header[84:84 + 692] = frame
    for i in range(32):
        if i in sections:
            struct.pack_into('<iiq', header, 776 + 16 * i, *sections[i])
    struct.pack_into('<di', header, 1288, 0.5, 33)
    return common + bytes(header) + data


def v500():
    idr = image_id_record(5)
    header = bytearray(888)
    struct.pack_into('<i', header, 0, 888)
    header[4:44] = BMI
    packed = zlib.compress(DIB)
    struct.pack_into('<iiIiiiiii', header, 44, len(DIB), len(packed), 0x0000FF, 1, 150, 0, 6, 1, 77)
    header[80] = 0x11
    header[84:504] = FRAME420
    pixels_at = 496 + 888
    title_at = pixels_at + len(packed)
    title = b'old500\0'
    struct.pack_into('<ii', header, 504 + 8 * 0, len(title), title_at)
    struct.pack_into('<ii', header, 504 + 8 * 31, 0, 0)   # kind 0: behind the header
    return idr + bytes(header) + packed + title


def v400(dib_size=None):
    idr = image_id_record(4)
    header = bytearray(684)
    struct.pack_into('<i', header, 0, 684)
    header[4:44] = BMI
    size = len(DIB) if dib_size is None else dib_size
    struct.pack_into('<iiIiii', header, 44, size, 0, 0xC0C0C0, 0, 300, 5)
    header[68] = 0x22
    header[72:492] = FRAME420
    pixels_at = 496 + 684
    title = b'v4\0'
    title_at = pixels_at + len(DIB)
    point = point76(3.5, 1.5, 10.0, 20.0)
    points_at = title_at + len(title)
    struct.pack_into('<iiii', header, 492, len(title), title_at, len(point), points_at)
    return idr + bytes(header) + DIB + title + point


def common_v700():
    base = 96 + 32 * 24
    head = struct.pack('<5i', 96, 4, 0x700, 32, base) + bytes(76)
    record = head + bytes(32 * 24)
    return record + struct.pack('<q', sum(b & 0xE7 for b in record))


def v700():
    common = common_v700()
    sections = {}
    data = b''
    base = len(common) + 1692

    def add(num, count, payload):
        nonlocal data
        sections[num] = (count, len(payload), base + len(data))
        data += payload

    title = text_data('海図')
    add(0, 2, title)
    add(1, 4, bytes(76 * 3) + point76(5.5, 6.5, 139.75, 35.5))
    add(10, 1, record160())
    packed = zlib.compress(DIB)
    add(31, 6, packed)
    header = bytearray(1692)
    struct.pack_into('<i', header, 0, 1692)
    header[4:44] = BMI
    struct.pack_into('<qqIiiiiii', header, 44, len(DIB), len(packed), 0x0000FF, 1, 200, 1, 6, 1, 85)
    header[88:91] = bytes([0x44, 0, 1])
    frame = bytearray(692)
    frame[0] = 3
    header[92:92 + 692] = frame
    struct.pack_into('<di', header, 784, 0.25, 21)
    for i in range(32):
        if i in sections:
            struct.pack_into('<iiqq', header, 924 + 24 * i, sections[i][0], 0, sections[i][1], sections[i][2])
    return common + bytes(header) + data


for name, data in [('image_v700.rez', v700()), ('image_v600.rez', v600(6)), ('image_v600_k1.rez', v600(1)), ('image_v500.rez', v500()),
                   ('image_v400.rez', v400()), ('image_v400_empty.rez', v400(0))]:
    with open(name, 'wb') as f:
        f.write(data)

#!/usr/bin/env python3
"""Writes databases of the older forms into the folder given as the first
argument, laid out with struct from the form tables, independently of the
C++ readers (texts of the version-5 and oldest forms in code page 932):

v6.ndv      version-6 form (header 0x602): title "旧6"; fields Name (String,
            CharSize 10), Depth (Integer), Pos (Circle), Size (TextSize,
            RenderSubKey 1), Att (BLOB); two records: ("Kobe", 12, circle
            Range0 7 and double 2.5, -, -), ("神戸港", -4, circle record
            whose size word is 400, -, -); record 2 marked; LockField 3,
            DispMode 2, kept value 0.
v5.ndv      version-5 form written by engine 5.2.2.6: title "港湾"; fields
            Name (String, CharSize 8) with DispKeyF 1, N (Integer) with
            DateTimeType 0, C (Circle); two records ("大阪", 5, circle pen
            Range0 9, brush Range0 11), ("x", 6, unset); scratch record -1
            Name "tmp"; a DAO link whose connection holds a password; font
            height -13 "ＭＳ 明朝". v5b.ndv: the same written by 5.2.2.7.
oldest.ndv  oldest form, field records of 1820 bytes: Name (String,
            CharSize 6, HideWin 1), Old (type 20), Arrow (ArcArrow), Circ
            (Circle); two records ("ab", 77, arrow parts (3, 250, 0) with
            floats 1.5, circle size word 300), ("cdefgh", 78, -, -); title
            "最古"; marked list [1].
"""
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'base', 'testdata'))
from qem_fixture import check_value, cp932, id_record, utf16  # noqa: E402,F401

out = sys.argv[1]


def legacy_id(kind, generation, version):
    """The id record with the writer's version bytes at 304."""
    return id_record(kind, generation, signature=b'Qem-Atlas Ver5', body_bytes=[(304, bytes(version))])


# ---- version 6 ----

def header602():
    # a common header record of the 0x602 kind without sections
    base = 96 + 32 * 16
    head = struct.pack('<5i', 96, 3, 0x602, 32, base) + bytes(76)
    record = head + bytes(32 * 16)
    return record + struct.pack('<q', sum(b & 0xE7 for b in record))


def field3124(name, type_code, char_size, render_sub=0):
    r = bytearray(3124)
    struct.pack_into('<iI', r, 0, 3124, 0x01123456)
    r[16:16 + 512] = utf16(name, 256)
    struct.pack_into('<4i', r, 656, type_code, 0, 0, 0)
    struct.pack_into('<4i', r, 672, char_size, 80, 8, 1)
    r[691] = render_sub
    r[696] = 0x12
    return bytes(r)


def circle444(size_word, range0, x):
    r = bytearray(444)
    struct.pack_into('<i', r, 0, size_word)
    r[4:4 + 128] = utf16('pen', 64)
    struct.pack_into('<6i', r, 4 + 128, range0, range0 + 1, 0, 0, 0xFF, 0)
    r[228:228 + 128] = utf16('brush', 64)
    struct.pack_into('<4i', r, 228 + 128, 20, 21, 0x00FF00, 0)
    struct.pack_into('<di', r, 416, x, 99)
    return bytes(r)


def v6():
    common = header602()
    body = bytearray()
    start = len(common) + 1628
    sections = {}

    def add(num, payload, count):
        sections[num] = (len(payload), count, start + len(body))
        body.extend(payload)

    title = '旧6'.encode('utf-16-le')
    add(0, struct.pack('<i', len(title) // 2) + title, 1)
    fields = [field3124('Name', 0, 10), field3124('Depth', 1, 16), field3124('Pos', 17, 16),
              field3124('Size', 13, 16, 1), field3124('Att', 30, 16)]
    add(1, b''.join(fields), len(fields))
    n = 2
    texts = ['', 'Kobe', '神戸港']
    columns = [
        b''.join(utf16(t, 12) for t in texts),
        struct.pack('<3i', 0, 12, -4),
        bytes(444) + circle444(444, 7, 2.5) + circle444(400, 8, 3.5),
        bytes(40 * 3),
        bytes(16 * 3),
    ]
    table_at = start + len(body)
    body.extend(bytes(8 * len(columns)))
    offsets = []
    for c in columns:
        offsets.append(start + len(body))
        body.extend(c)
    struct.pack_into('<%dq' % len(offsets), body, table_at - start, *offsets)
    sections[2] = (8 * len(columns), n, table_at)
    add(6, struct.pack('<i', 2), 1)
    h = bytearray(1628)
    struct.pack_into('<i', h, 0, 1628)
    struct.pack_into('<5i', h, 16, 3, 2, 0, 0, 0)
    for num, (length, count, offset) in sections.items():
        struct.pack_into('<iiq', h, 604 + 16 * num, length, count, offset)
    return common + bytes(h) + bytes(body)


# ---- version 5 ----

def field1764(name, type_code, char_size, disp_key_f=0, date_type=0x12):
    r = bytearray(1764)
    struct.pack_into('<i', r, 0, 1764)
    r[16:16 + 256] = cp932(name, 256)
    struct.pack_into('<4i', r, 336, type_code, 0, 0, 0)
    struct.pack_into('<4i', r, 352, char_size, 64, 8, 1)
    r[368] = disp_key_f
    r[376] = date_type
    return bytes(r)


def pen160(range0):
    r = bytearray(160)
    r[0:64] = cp932('線', 64)
    struct.pack_into('<5if', r, 64, range0, range0, 0, 0, 0x0000FF, 0.35)
    return bytes(r)


def brush124(range0):
    r = bytearray(124)
    r[0:64] = cp932('面', 64)
    struct.pack_into('<4i', r, 64, range0, range0, 0x00FF00, 0)
    struct.pack_into('<f', r, 112, 1.0)
    return bytes(r)


def circle320(range0):
    return struct.pack('<i', 320) + pen160(range0) + brush124(range0 + 2) + struct.pack('<di', 4.25, 5) + bytes(20)


def logfonta(height, face):
    return struct.pack('<5i8B', height, 0, 0, 0, 400, 0, 0, 0, 128, 0, 0, 0, 0) + cp932(face, 32)


def v5(version=(5, 2, 2, 6, 0)):
    ident = legacy_id(2, 5, list(version))
    base_body = len(ident) + 1116
    body = bytearray()
    sec = {}

    def add(num, payload, size=None):
        sec[num] = (len(payload) if size is None else size, base_body + len(body))
        body.extend(payload)

    add(0, '港湾'.encode('cp932'))
    add(1, field1764('Name', 0, 8, 1) + field1764('N', 1, 16, 0, 0) + field1764('C', 17, 16), 3)
    n = 2
    names = b''.join(cp932(t, 12) for t in ['', '大阪', 'x'])
    numbers = struct.pack('<3i', 0, 5, 6)
    circles = bytes(320) + circle320(9) + bytes(320)
    table_at = base_body + len(body)
    body.extend(bytes(12))
    # the String column follows the table; the others at their offsets
    body.extend(names)
    n_at = base_body + len(body)
    body.extend(numbers)
    c_at = base_body + len(body)
    body.extend(circles)
    struct.pack_into('<3i', body, table_at - base_body, 0, n_at, c_at)
    sec[2] = (n, table_at)
    add(3, cp932('tmp', 12) + bytes(4) + bytes(320), 1)
    add(4, struct.pack('<ii', 28, 1) + b'T\0P\0DSN=x;PWD=secret;UID=u\0SELECT\0Tab\0Q\0')
    h = bytearray(1116)
    struct.pack_into('<i', h, 0, 1116)
    struct.pack_into('<4i', h, 16, 2, 1, 0, 4)
    h[32:92] = logfonta(-13, 'ＭＳ 明朝')
    for num, (size, at) in sec.items():
        struct.pack_into('<ii', h, 604 + 8 * num, size, at)
    return ident + bytes(h) + bytes(body)


# ---- oldest ----

def field1820(name, type_code, char_size, hide_win=0):
    r = bytearray(1820)
    r[0:256] = cp932(name, 256)
    struct.pack_into('<4i', r, 320, type_code, 0, 0, 0)
    struct.pack_into('<4i', r, 336, char_size, 50, 6, 0)
    r[360] = hide_win
    r[358] = 9  # HideWin of the 1424-byte form: not read here
    return bytes(r)


def arrow104():
    r = bytearray(104)
    struct.pack_into('<i', r, 0, 104)
    for part, first in enumerate([3, 250, 0]):
        struct.pack_into('<iif', r, 4 + 28 * part, first, 1, 1.5)
    return bytes(r)


def oldest():
    ident = legacy_id(2, 4, [4, 0, 0, 0, 0])
    fields = field1820('Name', 0, 6, 1) + field1820('Old', 20, 16) + field1820('Arrow', 18, 16) + \
        field1820('Circ', 17, 16)
    n = 2
    values = b''.join(cp932(t, 8) for t in ['', 'ab', 'cdefgh'])
    values += struct.pack('<3i', 0, 77, 78)
    values += bytes(104) + arrow104() + bytes(104)
    values += bytes(304) + struct.pack('<i', 300) + bytes(300) + bytes(304)
    after = len(ident) + 1376 + len(fields) + len(values)
    title = '最古'.encode('cp932')
    marked = struct.pack('<i', 1)
    h = bytearray(1376)
    struct.pack_into('<i', h, 0, 1376)
    struct.pack_into('<8i', h, 264, 4, 5, 1820, n, 1, 0, 3, 0)
    struct.pack_into('<ii', h, 804, len(title), after)
    struct.pack_into('<ii', h, 804 + 80, 1, after + len(title))
    h[1316:1376] = logfonta(-12, 'Gothic')
    return ident + bytes(h) + fields + values + title + marked


for name, data in [('v6.ndv', v6()), ('v5.ndv', v5()), ('v5b.ndv', v5((5, 2, 2, 7, 0))),
                   ('oldest.ndv', oldest())]:
    with open(os.path.join(out, name), 'wb') as f:
        f.write(data)

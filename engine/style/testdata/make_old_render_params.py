#!/usr/bin/env python3
"""Writes drawing parameters of the older forms into the folder given as
the first argument, laid out with struct from the forms' offset tables,
independently of the C++ readers (texts of version 5 and the oldest form
in code page 932):

rp6.qmp  version 6 (header 0x602, type 10): title "旧パレット6"; pens
         "実線" (10-19, colour 0xFF, width 0.5, factor 2, a version-6
         symbol of one polyline segment "線" (5, colour 0x00FF00, width
         1.5, points (0,0) (10,10)), bytes 248-259 filled) and 1-9 with a
         2 x 2 one-bit DIB; brush "塗り" (100, colour 0x123456, spare
         bytes filled); point pattern 7 (factor 3, a DIB, bytes 160-166
         filled); a plane frame; palette list [pen 0, pen 1, brush 0,
         point 0], widths [30, 40], window Dan 3.
rp5.qmp  version 5: title "旧パレット5"; pens "赤線" (20-29, colour 0xFF,
         width 0.7, extras: factor 1.5, options 0x200, FixSize 1, Color2
         0xABCDEF and a version-5 symbol "記号" (3, colour 0x0000FF)) and
         1-9; brush "青" (50-59, colour 0xFF0000, a DIB pattern); point
         pattern 8 (Spot (0.5, 0.25), factor 2, ExPat 3, alpha 200); a
         plane frame in the 420-byte form; palette list of four, window
         Dan 2 with font "ＭＳ ゴシック".
rp4.qmp  the oldest form (version 4): title "最古パレット"; pen 30; brush
         60 with a DIB (108-byte record); point patterns: one without
         ExPat or pattern (dropped), one with ExPat 2; palette list with
         the old kind bits [pen 0, brush 0, point 0], 256-byte window Dan
         4 with font "Gothic" and ArcPen mode 0.
"""
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'base', 'testdata'))
from qem_fixture import appender, cp932, id_record as legacy_id, title_data as text16, utf16  # noqa: E402

out = sys.argv[1]


def dib():
    head = struct.pack('<iiiHHiiiiii', 40, 2, 2, 1, 1, 0, 8, 0, 0, 0, 0)
    return head + struct.pack('<II', 0, 0xFFFFFF) + struct.pack('<II', 0x80, 0x40)


def logfonta(height, face):
    return struct.pack('<5i8B', height, 0, 0, 0, 400, 0, 0, 0, 128, 0, 0, 0, 0) + cp932(face, 32)


def symbol_head(segments, size):
    return struct.pack('<ii4dfiii', 56, 0, 0.0, 0.0, 10.0, 10.0, 0.0, segments, size, 0)


def plane692():
    r = bytearray(692)
    r[0] = 1
    struct.pack_into('<3d', r, 8, 100.0, 200.0, 0.0)
    struct.pack_into('<2d', r, 104, 10.0, 10.0)
    struct.pack_into('<d', r, 428, 1.0)
    return bytes(r)


# ---- version 6 ----

def symbol6():
    body = bytearray(228)
    body[0:128] = utf16('線', 64)
    struct.pack_into('<ii', body, 128, 5, 5)
    struct.pack_into('<If', body, 144, 0x00FF00, 1.5)
    seg = struct.pack('<ii4x', 1, 2) + bytes(body) + struct.pack('<6d', 0, 0, 0, 10, 10, 0)
    return symbol_head(1, len(seg)) + seg


def pen260(caption, r0, r1, colour, width, bitmap, symbol_size, factor):
    r = bytearray(260)
    r[0:128] = utf16(caption, 64)
    struct.pack_into('<iiII', r, 128, r0, r1, 0, 0)
    struct.pack_into('<If', r, 144, colour, width)
    struct.pack_into('<i', r, 208, bitmap)
    struct.pack_into('<iif', r, 224, 1 if symbol_size else 0, symbol_size, factor)
    r[248:260] = b'\x77' * 12
    return bytes(r)


def brush188(caption, r0, colour):
    r = bytearray(188)
    r[0:128] = utf16(caption, 64)
    struct.pack_into('<iiI', r, 128, r0, r0, colour)
    r[145] = 0x55
    r[146] = 0x55
    return bytes(r)


def pat200(r0, factor, size):
    r = bytearray(200)
    struct.pack_into('<ii', r, 128, r0, r0)
    struct.pack_into('<f', r, 160, 2.0)
    r[164] = 5
    struct.pack_into('<fii', r, 168, factor, size, 0)
    struct.pack_into('<i', r, 184, 1)
    return bytes(r)


def header602(type_code):
    record = struct.pack('<5i', 96, type_code, 0x602, 32, 96 + 32 * 16) + bytes(76) + bytes(32 * 16)
    return record + struct.pack('<q', sum(b & 0xE7 for b in record))


def window552(dan):
    w = bytearray(552)
    struct.pack_into('<i', w, 0, 552)
    struct.pack_into('<i', w, 132, dan)
    return bytes(w)


def rp6():
    data = bytearray(header602(10))
    block_at = len(data)
    block = bytearray(784)
    struct.pack_into('<ii', block, 0, 784, 6)
    data += block

    put = appender(data)

    def desc(k, length, count, offset):
        struct.pack_into('<iiq', block, 16 + 16 * k, length, count, offset)

    t = text16('旧パレット6')
    desc(0, len(t), 6, put(t))
    sym = symbol6()
    pens = pen260('実線', 10, 19, 0xFF, 0.5, 0, len(sym), 2.0) + sym + pen260('', 1, 9, 0, 0, 1, 0, 0) + dib()
    desc(1, len(pens), 2, put(pens))
    brushes = brush188('塗り', 100, 0x123456)
    desc(2, len(brushes), 1, put(brushes))
    pats = pat200(7, 3.0, len(dib())) + dib()
    desc(3, len(pats), 1, put(pats))
    desc(10, 692, 692, put(plane692()))
    palette = struct.pack('<5i', 4, 0x1000000, 0x1000001, 0x2000000, 0x4000000) + struct.pack('<3i', 2, 30, 40)
    palette += window552(3)
    desc(11, len(palette), 1, put(palette))
    data[block_at:block_at + 784] = block
    return bytes(data)


# ---- version 5 and the oldest form ----

def pen160(caption, r0, r1, colour, width, bitmap=0):
    r = bytearray(160)
    r[0:64] = cp932(caption, 64)
    struct.pack_into('<iiiiIf', r, 64, r0, r1, 0, 0, colour, width)
    struct.pack_into('<i', r, 144, bitmap)
    struct.pack_into('<iff', r, 148, 0, 0.0, 0.0)
    return bytes(r)


def symbol5():
    body = bytearray(164)
    body[0:160] = pen160('記号', 3, 3, 0x0000FF, 0.3)
    seg = struct.pack('<iii', 1, 2, 176 + 48) + bytes(body) + struct.pack('<6d', 1, 2, 0, 3, 4, 0)
    return symbol_head(1, len(seg)) + seg


def brush124(caption, r0, r1, colour, pattern_size, flag):
    r = bytearray(124)
    r[0:64] = cp932(caption, 64)
    struct.pack_into('<iiII', r, 64, r0, r1, colour, 0)
    struct.pack_into('<ii', r, 88, 0, flag)
    struct.pack_into('<if', r, 108, pattern_size, 1.0)
    return bytes(r)


def pat136(r0, factor, expat, alpha, flag=0, size=0):
    r = bytearray(136)
    struct.pack_into('<ii', r, 64, r0, r0)
    struct.pack_into('<2d', r, 80, 0.5, 0.25)
    struct.pack_into('<fiii', r, 104, factor, size, expat, flag)
    r[132] = alpha
    return bytes(r)


def plane420():
    return plane692()[:420]


def rp5():
    data = bytearray(legacy_id(10, 5))
    block_at = len(data)
    block = bytearray(1296)
    struct.pack_into('<ii', block, 0, 1296, 5)
    data += block

    put = appender(data)

    def pair(k, count, at):
        struct.pack_into('<ii', block, 16 + 8 * k, count, at)

    t = '旧パレット5'.encode('cp932')
    pair(0, len(t), put(t))
    pair(1, 2, put(pen160('赤線', 20, 29, 0xFF, 0.7) + pen160('', 1, 9, 0, 0)))
    sym = symbol5()
    extras = struct.pack('<iifIBBBBI', 1, len(sym), 1.5, 0x200, 1, 0, 0, 0, 0xABCDEF) + sym
    extras += struct.pack('<iifIBBBBI', 0, 0, 0.0, 0, 0, 0, 0, 0, 0)
    pair(6, 2, put(extras))
    pair(2, 1, put(brush124('青', 50, 59, 0xFF0000, len(dib()), 1) + dib()))
    pair(3, 1, put(pat136(8, 2.0, 3, 200)))
    pair(10, 1, put(plane420()))
    w = bytearray(520)
    struct.pack_into('<i', w, 0, 520)
    struct.pack_into('<i', w, 132, 2)
    w[144:204] = logfonta(-12, 'ＭＳ ゴシック')
    palette = struct.pack('<5i', 4, 0x1000000, 0x1000001, 0x2000000, 0x4000000) + struct.pack('<i', 0) + bytes(w)
    pair(11, 1, put(palette))
    data[block_at:block_at + 1296] = block
    return bytes(data)


def rp4():
    block = bytearray(532)
    struct.pack_into('<ii', block, 0, 532, 4)
    block[8:264] = cp932('最古パレット', 256)
    struct.pack_into('<3i', block, 264, 1, 1, 2)
    sections = pen160('', 30, 30, 0x0F0F0F, 0.1)
    sections += brush124('', 60, 60, 0x00AA00, 0, 1)[:108] + dib()
    sections += pat136(70, 1.0, 0, 0) + pat136(71, 1.0, 2, 9)
    palette_at = 532 + len(sections)
    struct.pack_into('<ii', block, 276, 0, palette_at)
    w = bytearray(256)
    struct.pack_into('<i', w, 0, 256)
    struct.pack_into('<iii', w, 4, 0, 1, 1)
    struct.pack_into('<ii', w, 24, 4, 5)
    w[32:92] = logfonta(-10, 'Gothic')
    palette = struct.pack('<4i', 3, 0x10000000, 0x20000000, 0x40000000) + struct.pack('<i', 0) + bytes(w)
    return bytes(block) + sections + palette


for name, data in [('rp6.qmp', rp6()), ('rp5.qmp', rp5()), ('rp4.qmp', rp4())]:
    with open(os.path.join(out, name), 'wb') as f:
        f.write(data)

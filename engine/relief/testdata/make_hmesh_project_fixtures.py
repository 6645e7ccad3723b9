#!/usr/bin/env python3
"""Writes the elevation projects of the older forms, laid out with struct and
zlib from the form tables, independently of the C++ readers. The files are
committed; the tests read them and never run this script.

hmesh_project_v6.bin  version-6 form (common header 0x602, type 5): title
    "旧形式6"; compression 0, display byte 0 with its valid byte 0, transparency
    1, alpha 77, transparent colour 0x123456; colour scales at slot 1 (water
    0x00FF0000, light azimuth 300, two stops 0 and 100) and at slot 300 (set
    aside); a view block at slot 0 (I48 640, D132 7.5); a plane frame; three
    meshes: a deflated 3 x 2 plane mesh "東" (KEI 9), a degree mesh (refused:
    another frame type than the first), a raw 2 x 2 plane mesh "西" with KEI and
    UtmZone 0 (reads as KEI 9).
hmesh_project_v5.bin  version-5 form (identification record, kind 5): title
    "相模湾" in CP932; display byte 0 valid 1; a colour scale at slot 2 naming
    300 stops of which 256 follow (read as 256); a 776-byte view block at slot
    3 (I16 5, D56 3.5, P96 (0.25, 0.75, 80), D132 12.5, texts "視点" and "光");
    two meshes: a raw 2 x 2 plane mesh titled "海底" in CP932 and a deflated one.
"""
import os
import struct
import sys
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'base', 'testdata'))
from qem_fixture import frame_plane, id_record  # noqa: E402

os.chdir(os.path.dirname(os.path.abspath(__file__)))
NODATA = -0x0FFFFFFF
WATER = -0x0FFFFFFE


def text16(s):
    return struct.pack('<i', len(s)) + s.encode('utf-16-le')


def desc16(length, count, offset):
    return struct.pack('<iiq', length, count, offset)


def header602(kind):
    base = 96 + 32 * 16
    record = struct.pack('<5i', 96, kind, 0x602, 32, base) + bytes(76) + bytes(32 * 16)
    return record + struct.pack('<q', sum(b & 0xE7 for b in record))


def scale320(water, azimuth, stops, count=None):
    rec = bytearray(320)
    struct.pack_into('<ii', rec, 0, 320, len(stops) if count is None else count)
    struct.pack_into('<IIII', rec, 16, water, 0x00808080, 0x00FFFFFF, 0)
    struct.pack_into('<dddd', rec, 32, azimuth, 45.0, 0.5, 0.25)
    struct.pack_into('<II', rec, 64, 0x000000FF, 0x0000FF00)
    body = b''.join(struct.pack('<IBBxxdddd', c, 0, 0, v, 0.0, 0.0, 0.0) for c, v in stops)
    return bytes(rec) + body


def view348(i48, d132):
    rec = bytearray(348)
    struct.pack_into('<i', rec, 0, 348)
    struct.pack_into('<i', rec, 48, i48)
    struct.pack_into('<d', rec, 132, d132)
    return bytes(rec)


def mesh_fields(rec, width, height, coord, packed, lo, hi, rect, factor, upp, kei, utm, jgd):
    struct.pack_into('<iiiiiii', rec, 0, len(rec), width, height, coord, packed, lo, hi)
    struct.pack_into('<4d', rec, 128, *rect)
    struct.pack_into('<dd', rec, 160, factor, upp)
    struct.pack_into('<BBB', rec, 176, kei, utm, jgd)


def mesh6(width, height, coord, heights, packed, title, kei=9, utm=54):
    raw = struct.pack('<%di' % len(heights), *heights)
    stored = zlib.compress(raw) if packed else raw
    rec = bytearray(280)
    ordinary = [h for h in heights if h not in (NODATA, WATER)]
    mesh_fields(rec, width, height, coord, len(stored) if packed else 0, min(ordinary), max(ordinary),
                (1000.0, 2000.0, 1000.0 + 100 * width, 2000.0 + 100 * height), 0.01, 100.0, kei, utm, 1)
    t = text16(title)
    # descriptors from the record's start: title, heights, no cell table
    rec[211:227] = desc16(len(t), len(title), 280)
    rec[227:243] = desc16(len(stored), width * height, 280 + len(t))
    return bytes(rec) + t + stored


def project_v6():
    out = bytearray(header602(5))
    block_at = len(out)
    meshes = [mesh6(3, 2, 1, [1, 2, 3, NODATA, WATER, -40], True, '東'),
              mesh6(2, 2, 2, [5, 6, 7, 8], False, '度'),
              mesh6(2, 2, 1, [10, 20, 30, 40], False, '西', kei=0, utm=0)]
    block = bytearray(528)
    struct.pack_into('<iii', block, 0, 528, len(meshes), 0)
    block[12], block[13], block[14] = 0, 0, 1
    struct.pack_into('<iI', block, 16, 77, 0x123456)
    out += bytes(528) + bytes(16 * len(meshes))
    descs = {}
    title = text16('旧形式6')
    descs[0] = desc16(len(title), 4, len(out))
    out += title
    scales = (struct.pack('<i', 1) + scale320(0x00FF0000, 300.0, [(0x0000FF, 0.0), (0xFF0000, 100.0)]) +
              struct.pack('<i', 300) + scale320(0x000001, 1.0, [(0x00FF00, 5.0)]))
    descs[2] = desc16(len(scales), 2, len(out))
    out += scales
    views = struct.pack('<i', 0) + view348(640, 7.5)
    descs[3] = desc16(348, 1, len(out))
    out += views
    frame = frame_plane(1000.0, 2000.0, 1300.0, 2200.0)
    descs[4] = desc16(692, 1, len(out))
    out += frame
    table = bytearray()
    for m in meshes:
        table += desc16(len(m), 1, len(out))
        out += m
    for k, d in descs.items():
        struct.pack_into('16s', block, 272 + 16 * k, d)
    out[block_at:block_at + 528] = block
    out[block_at + 528:block_at + 528 + len(table)] = table
    return bytes(out)


def mesh5(width, height, heights, packed, title):
    raw = struct.pack('<%di' % len(heights), *heights)
    stored = zlib.compress(raw) if packed else raw
    rec = bytearray(336)
    mesh_fields(rec, width, height, 1, len(stored) if packed else 0, min(heights), max(heights),
                (0.0, 0.0, 10.0 * width, 10.0 * height), 1.0, 10.0, 0, 0, 1)
    t = title.encode('cp932')
    rec[208:208 + len(t)] = t
    return bytes(rec) + stored


def view776():
    rec = bytearray(776)
    struct.pack_into('<iiiii', rec, 0, 776, 5, 6, 7, 8)
    struct.pack_into('<d', rec, 48, 3.5)
    struct.pack_into('<3d', rec, 88, 0.25, 0.75, 80.0)
    struct.pack_into('<d', rec, 648, 12.5)
    a, b = '視点'.encode('cp932'), '光'.encode('cp932')
    rec[124:124 + len(a)] = a
    rec[384:384 + len(b)] = b
    return bytes(rec)


def project_v5():
    out = bytearray(id_record(5, 5))
    block_at = len(out)
    out += bytes(512)
    title = '相模湾'.encode('cp932')
    title_at = len(out)
    out += title
    meshes = [mesh5(2, 2, [1, 2, 3, 4], False, '海底'), mesh5(2, 2, [-5, 6, 7, 9], True, '沖')]
    positions_at = len(out)
    out += bytes(4 * len(meshes))
    scales_at = len(out)
    many = [(0x010101 * (k % 200), float(k)) for k in range(256)]
    out += struct.pack('<i', 2) + scale320(0x0000FF00, 90.0, many, count=300)
    views_at = len(out)
    out += struct.pack('<i', 3) + view776()
    positions = []
    for m in meshes:
        positions.append(len(out))
        out += m
    out[positions_at:positions_at + 8] = struct.pack('<2i', *positions)
    block = bytearray(512)
    struct.pack_into('<iii', block, 0, 512, len(meshes), 1)
    block[12], block[13] = 0, 1
    struct.pack_into('<8i', block, 256, len(title), title_at, 0, positions_at, 1, scales_at, 1, views_at)
    out[block_at:block_at + 512] = block
    return bytes(out)


with open('hmesh_project_v6.bin', 'wb') as f:
    f.write(project_v6())
with open('hmesh_project_v5.bin', 'wb') as f:
    f.write(project_v5())

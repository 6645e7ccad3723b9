#!/usr/bin/env python3
"""Writes layers of the older forms (versions 6, 5 and 4) into the folder
given as the first argument, laid out with struct from the forms' offset
tables, independently of the C++ readers. Texts of versions 5 and 4 are
code page 932; the embedded databases come from ../../db/testdata/
make_old_db.py (run into a scratch folder).

Every layer holds the same elements, on a plane frame with origin (100,
200), resolution 10 and heights z * 2 + 5 (grid triples below; the C++
test expects them converted):

  nodes:    1 live (0,0,0) arcs [1]; 2 live (100,0,0) arcs [-1]; 3 dead
            with an arc count of 5 (takes no list)
  arcs:     1 live, nodes 1 -> 2, RA 1, points (0,0,0) (50,50,3)
            (100,0,0), extent (0,0)-(100,50), label point (50,25,1)
            (version 6 only); 2 dead with a point count of 4
  polygons: root with children [1]; 1 live, boundary [1], Flag 0x10,
            label point (40,10,0) (grid z 0: left unset)
  points:   1 dead; 2 live (30,40,5) Flag 1
  control:  1 live, CoordType 1, P (10,20,3), R (4,5,6), W 0.5
  unions:   1 live, Pilot 1, TM 77, members point 2 then arc 1 (a point
            union of [2]); 2 live with no members (dropped)

v6.lay       title "旧レイヤー6", access flags 0, sort key 9, switches
             PolType 2, PolCPosType 3, PolFillLevel 7, NoTextAlign 1,
             NoAttrInq 1, NoQDispBk only; arc database v6.ndv (kept
             title flag 1); one display slot (node, BK 0 colour 0x112233);
             arc render title "道路"; path "/tmp/x.lay"; memo "メモ";
             scale Ctrl 1, 1000, 50000; key pair "k" = "v".
v5.lay       title "旧レイヤー5", the same switches but no NoQDispBk;
             arc database v5.ndv; display records with the arc's BK 1
             font "ＭＳ ゴシック" colour 0x0000FF; arc render title
             "道路"; scale as v6; list area plain; offsets counted from
             the identification record (the layer sits behind 64 bytes).
v5z.lay      v5.lay with its list area zlib-compressed.
v5as4.lay    v5.lay whose identification record says version 4 (read by
             the version 4 reader: fails, its header is not one).
v5kind2.lay  v5.lay whose identification record says kind 2.
v4.lay       title "旧レイヤー4", PolType 2, PolFillLevel 7, CoordZ from
             the block; databases oldest-form titled "DB-1" (node),
             "Layer1" (arc), "Roads" (polygon), "属性データベース1"
             (point), all keep flags 0, build 4511; the end position
             after 32 trailing bytes.
v4z.lay      v4.lay with a compressed list area.
v4b4512.lay  v4.lay written by build 4512.
v4short.lay  v4.lay whose list area is cut short by one node entry (its
             lists reach past the area).
v4badarc.lay v4.lay whose arc table size is not (A + 1) x 52.
v6type3.lay  v6.lay whose common header says type 3.
list_v4.bin  a wide-area slots' layer list (form 400: a 1024-byte head,
             capacity 9) of two v4.lay layers, each behind its 16-byte
             record (status 1 and 0), the second one compressed; their
             paths "old\\a.nav" and "old\\b.nav".
"""
import os
import struct
import sys
import zlib

out = sys.argv[1]
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '..', '..', 'base', 'testdata'))
from qem_fixture import appender, cp932, load_script  # noqa: E402


db = load_script(os.path.join(HERE, '..', '..', 'db', 'testdata', 'make_old_db.py'))


def oldest_db(title, at):
    """An oldest-form database of one String field and one record, placed
    at file position `at` (its sections name file positions)."""
    ident = db.legacy_id(2, 4, [4, 0, 0, 0, 0])
    fields = db.field1820('Name', 0, 6)
    values = b''.join(cp932(t, 8) for t in ['', 'ab'])
    after = at + len(ident) + 1376 + len(fields) + len(values)
    t = title.encode('cp932')
    h = bytearray(1376)
    struct.pack_into('<i', h, 0, 1376)
    struct.pack_into('<8i', h, 264, 1, 0, 1820, 1, 1, 0, 0, 0)
    struct.pack_into('<ii', h, 804, len(t), after)
    h[1316:1376] = db.logfonta(-12, 'Gothic')
    return ident + bytes(h) + fields + values + t


def db_bytes(name):
    return {'v6': db.v6, 'v5': db.v5}[name]()


# ---- the frame ----

def frame692():
    r = bytearray(692)
    r[0] = 1  # plane
    struct.pack_into('<3d', r, 8, 100.0, 200.0, 0.0)
    struct.pack_into('<2d', r, 104, 10.0, 10.0)
    struct.pack_into('<2d', r, 420, 5.0, 2.0)
    return bytes(r)


def frame420():
    return frame692()[:420]


# ---- elements (grid triples) ----

def node(status, p, count):
    return struct.pack('<B3xIi3iii', status, 0, 0, *p, count, 0)


def arc(status, n1, n2, ra, count, ext, cp, version):
    r = struct.pack('<B3xIi5ii4i', status, 0, 0, n1, n2, ra, 0, count, 0, *ext)
    if version == 6:
        r += struct.pack('<3i', *cp)
    return r


def pol(status, flag, boundary, children, ext, cp, version):
    r = struct.pack('<B3xIiiii8x4i', status, flag, 0, 0, boundary, children, *ext)
    if version >= 5:
        r += struct.pack('<3i', *cp)
    return r


def pnt(status, flag, p):
    return struct.pack('<B3xIi3i', status, flag, 0, *p)


def nrm(status, kind, p, ref, w):
    return struct.pack('<BB2xIi3i3dd8x', status, kind, 0, 0, *p, *ref, w)


def union(status, pilot, tm, count):
    return struct.pack('<B3xIii28xi20x', status, 0, tm, pilot, count)


def tables(version):
    zero_arc = arc(0, 0, 0, 0, 0, (0, 0, 0, 0), (0, 0, 0), version)
    zero_pol = pol(0, 0, 0, 1, (0, 0, 0, 0), (0, 0, 0), version)
    return [
        node(0, (0, 0, 0), 0) + node(1, (0, 0, 0), 1) + node(1, (100, 0, 0), 1) + node(2, (7, 7, 7), 5),
        zero_arc + arc(1, 1, 2, 1, 3, (0, 0, 100, 50), (50, 25, 1), version) +
        arc(2, 0, 0, 0, 4, (0, 0, 0, 0), (0, 0, 0), version),
        zero_pol + pol(1, 0x10, 1, 0, (0, 0, 100, 50), (40, 10, 0), version),
        pnt(0, 0, (0, 0, 0)) + pnt(2, 0, (9, 9, 9)) + pnt(1, 1, (30, 40, 5)),
        nrm(0, 0, (0, 0, 0), (0, 0, 0), 0) + nrm(1, 1, (10, 20, 3), (4.0, 5.0, 6.0), 0.5),
        union(0, 0, 0, 0) + union(1, 1, 77, 2) + union(1, 0, 0, 0),
    ], [3, 2, 1, 2, 1, 2]


def list_area():
    return (struct.pack('<2i', 1, -1) + struct.pack('<9i', 0, 0, 0, 50, 50, 3, 100, 0, 0) +
            struct.pack('<i', 1) + struct.pack('<i', 1) +
            struct.pack('<BxxxiBxxxi', 4, 2, 1, 1))


def old_disp(shape0, colour, face):
    r = bytearray(152)
    r[0] = shape0
    r[16] = 1
    struct.pack_into('<5i8B', r, 24, -12, 0, 0, 0, 400, 0, 0, 0, 128, 0, 0, 0, 0)
    r[52:84] = cp932(face, 32)
    struct.pack_into('<I', r, 84, colour)
    return bytes(r)


def disp184(shape0, colour):
    r = bytearray(184)
    struct.pack_into('<i', r, 0, 184)
    r[16] = shape0
    struct.pack_into('<I', r, 40, colour)
    return bytes(r)


def text16(s):
    u = s.encode('utf-16-le')
    return struct.pack('<i', len(u) // 2) + u


# ---- version 6 ----

def header602(type_code):
    base = 96 + 32 * 16
    record = struct.pack('<5i', 96, type_code, 0x602, 32, base) + bytes(76) + bytes(32 * 16)
    return record + struct.pack('<q', sum(b & 0xE7 for b in record))


def v6(type_code=2):
    data = bytearray(header602(type_code))
    header_at = len(data)
    header = bytearray(3088)
    struct.pack_into('<i', header, 0, 3088)
    struct.pack_into('<ii', header, 12, 0, 9)
    data += header

    put = appender(data)

    def desc(block, at, slot, length, count, offset):
        struct.pack_into('<iiq', block, at + 16 * slot, length, count, offset)

    def string(block, at, slot, s):
        t = text16(s)
        desc(block, at, slot, len(t), len(s), put(t))

    string(header, 1040, 0, '旧レイヤー6')
    recs, counts = tables(6)
    main = bytearray(1996)
    struct.pack_into('<i', main, 0, 1996)
    main[4:696] = frame692()
    main[696] = 2
    main[697] = 3
    struct.pack_into('<i', main, 700, 7)
    main[704] = 1
    main[706] = 1
    main[707] = 2
    for k, (r, n) in enumerate(zip(recs, counts)):
        desc(main, 716, k, len(r), n, put(r))
    area = list_area()
    struct.pack_into('<ii', main, 708, put(area), len(area))
    desc(header, 1040, 1, 1996, 1, put(main))

    dbs = bytearray(1300)
    struct.pack_into('<i', dbs, 0, 1300)
    dbs[4 + 1] = 1
    body = db_bytes('v6')
    desc(dbs, 20, 1, len(body), 1, put(body))
    desc(header, 1040, 2, 1300, 1, put(dbs))

    desc(header, 1040, 3, 2 * 184, 1, put(disp184(5, 0x112233) + disp184(0, 0)))

    titles = bytearray(176)
    struct.pack_into('<i', titles, 0, 176)
    string(titles, 16, 1, '道路')
    desc(header, 1040, 5, 176, 1, put(titles))
    string(header, 1040, 6, '/tmp/x.lay')
    string(header, 1040, 7, 'メモ')
    desc(header, 1040, 8, 12, 1, put(struct.pack('<iff', 1, 1000.0, 50000.0)))
    pairs = text16('k') + text16('v')
    desc(header, 1040, 12, len(pairs), 1, put(pairs))
    data[header_at:header_at + 3088] = header
    return bytes(data)


# ---- versions 5 and 4 ----

def legacy_id(generation):
    version = [5, 2, 0, 0, 0] if generation >= 5 else [4, 0, 0, 0, 0]
    return db.legacy_id(1, generation, version)


def old_titles():
    r = bytearray(2088)
    struct.pack_into('<ii', r, 0, 2088, 2)
    r[8 + 256:8 + 512] = cp932('道路', 256)
    return bytes(r)


def old_disps():
    records = [bytes(152)] * 12
    records[1 * 2 + 1] = old_disp(3, 0x0000FF, 'ＭＳ ゴシック')
    return b''.join(records)


def v5(generation=5, kind=1, packed=False, lead=64):
    ident = bytearray(db.legacy_id(kind, generation, [5, 2, 0, 0, 0]))
    data = bytearray(bytes(lead)) + ident
    header_at = len(data)
    header = bytearray(2064)
    struct.pack_into('<i', header, 0, 2064)
    data += header

    put = appender(data, -lead)

    def entry(k, payload):
        struct.pack_into('<ii', header, 1040 + 8 * k, len(payload), put(payload))

    entry(0, '旧レイヤー5'.encode('cp932'))
    recs, counts = tables(5)
    main = bytearray(1916)
    struct.pack_into('<i', main, 0, 1916)
    main[4:424] = frame420()
    struct.pack_into('<2d', main, 424, 5.0, 2.0)
    for k, (r, n) in enumerate(zip(recs, counts)):
        struct.pack_into('<3i', main, 688 + 12 * k, n, put(r), len(r))
    area = list_area()
    stored = zlib.compress(area) if packed else area
    struct.pack_into('<ii', main, 680, put(stored), len(area))
    struct.pack_into('<i', main, 880, len(stored) if packed else 0)
    main[884] = 2
    main[885] = 3
    struct.pack_into('<iii', main, 888, 7, 1, 1)
    struct.pack_into('<ii', main, 896, 1, 0)
    struct.pack_into('<i', main, 904, 1)
    entry(1, main)

    dbs = bytearray(1108)
    struct.pack_into('<i', dbs, 0, 1108)
    struct.pack_into('<i', dbs, 4 + 4 * 1, put(db_bytes('v5')))
    dbs[68 + 1] = 1
    entry(2, dbs)
    head = bytearray(80)
    struct.pack_into('<ii', head, 0, 80, 152)
    entry(3, bytes(head) + old_disps())
    entry(5, old_titles())
    entry(6, '/tmp/x.lay'.encode('cp932'))
    entry(7, 'メモ'.encode('cp932'))
    entry(8, struct.pack('<iff', 1, 1000.0, 50000.0))
    data[header_at:header_at + 2064] = header
    return bytes(data)


def v4(build=4511, packed=False, short=False, bad_arc=False, base=0, path=None):
    data = bytearray(legacy_id(4))
    header_at = len(data)
    header = bytearray(1544)
    struct.pack_into('<i', header, 0, 1544)
    data += header

    put = appender(data, base)

    def entry(k, payload):
        struct.pack_into('<ii', header, 520 + 8 * k, len(payload), put(payload))

    entry(0, '旧レイヤー4'.encode('cp932'))
    recs, counts = tables(4)
    main = bytearray(1648)
    struct.pack_into('<i', main, 0, 1648)
    main[4:424] = frame420()
    for k, (r, n) in enumerate(zip(recs, counts)):
        size = len(r) + (4 if bad_arc and k == 1 else 0)
        struct.pack_into('<3i', main, 432 + 12 * k, n, put(r), size)
    area = list_area()
    if short:
        area = area[:4]
    stored = zlib.compress(area) if packed else area
    struct.pack_into('<ii', main, 424, put(stored), len(area))
    struct.pack_into('<i', main, 624, len(stored) if packed else 0)
    struct.pack_into('<iii', main, 628, 2, 7, 1)
    struct.pack_into('<2d', main, 640, 5.0, 2.0)
    entry(1, main)

    positions = [put(oldest_db(t, len(data) + base)) for t in ['DB-1', 'Layer1', 'Roads', '属性データベース1']]
    dbs = bytearray(1092)
    struct.pack_into('<i', dbs, 0, 1092)
    struct.pack_into('<4i', dbs, 4, *positions)
    struct.pack_into('<i', dbs, 84, build)
    entry(2, dbs)
    records_at = put(old_disps())
    head = bytearray(84)
    struct.pack_into('<ii', head, 0, 84, 152)
    struct.pack_into('<i', head, 16, records_at)
    entry(3, head)
    entry(5, old_titles())
    if path:
        entry(6, path.encode('cp932'))
    entry(7, 'メモ'.encode('cp932'))
    data += bytes(32)
    struct.pack_into('<i', header, 16, len(data) + base)
    if base == 0:
        data += b'NEXT'
    data[header_at:header_at + 1544] = header
    return bytes(data)


def with_generation(data, lead, generation):
    """The same file with the id record's version byte changed (its check
    value recomputed)."""
    b = bytearray(data)
    body = bytearray(b[lead + 16:lead + 496])
    body[16] = generation
    struct.pack_into('<I', b, lead + 8, db.check_value(body))
    b[lead + 16:lead + 496] = body
    return bytes(b)


files = {
    'v6.lay': v6(),
    'v6type3.lay': v6(3),
    'v5.lay': v5(),
    'v5z.lay': v5(packed=True),
    'v5as4.lay': with_generation(v5(), 64, 4)[64:],
    'v5kind2.lay': v5(kind=2)[64:],
    'v4.lay': v4(),
    'v4z.lay': v4(packed=True),
    'v4b4512.lay': v4(4512),
    'v4short.lay': v4(short=True),
    'v4badarc.lay': v4(bad_arc=True),
}
def layer_list():
    head = bytearray(1024)
    struct.pack_into('<4i', head, 0, 1024, 1, 2, 9)
    data = bytearray(head)
    for status, packed, path in [(1, False, 'old\\a.nav'), (0, True, 'old\\b.nav')]:
        data += struct.pack('<4i', 16, status, 0, 0)
        data += v4(packed=packed, base=len(data), path=path)
    return bytes(data)


files['list_v4.bin'] = layer_list()
for name, data in files.items():
    with open(os.path.join(out, name), 'wb') as f:
        f.write(data)

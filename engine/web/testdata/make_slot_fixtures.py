#!/usr/bin/python3
# Regenerates the fixtures of the wide-area slot tests, built byte by byte
# with `struct` and `zlib`: the slot manager's current, older and legacy
# blocks and its layer list, a legacy slot block, and two ".wnav" files (plain and zlib items) whose
# items are the layer file our layer writer made (engine/layer/testdata/
# layer_v7.nav, an independent encoder's). The files are committed; the tests read them and never run
# this script.
import os
import struct
import sys
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'base', 'testdata'))
from qem_fixture import Body, check_value, frame_plane, id_record, pool_table, title_data, write_into  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
LAYER = os.path.join(HERE, '..', '..', 'layer', 'testdata', 'layer_v7.nav')


def disp120(shape, colour):
    """The 120-byte display record: shapes, attributes, four switches, spare, colour, font."""
    r = bytearray(120)
    r[0] = shape
    r[8] = shape + 1
    r[16] = 1
    struct.pack_into('<I', r, 24, colour)
    struct.pack_into('<i', r, 28, -12)  # font height
    name = 'MS Gothic'.encode('utf-16-le')
    r[28 + 28:28 + 28 + len(name)] = name
    return bytes(r)


def disp152(shape, colour):
    """The older 152-byte display record: switches, an ANSI LOGFONTA, colour."""
    r = bytearray(152)
    r[0] = shape
    r[8] = shape + 1
    r[16] = 1
    struct.pack_into('<i', r, 24, -14)  # font height
    r[24 + 23] = 128  # SHIFTJIS_CHARSET
    name = 'ＭＳ ゴシック'.encode('cp932')
    r[24 + 28:24 + 28 + len(name)] = name
    struct.pack_into('<I', r, 84, colour)
    return bytes(r)


def entry1216(status, flags, counts, scale, disps, frame):
    r = struct.pack('<iiii4i', status, 0, 0, flags, *counts) + struct.pack('<iff', *scale)
    r += b''.join(disps) + frame
    assert len(r) == 1216
    return r


def slot692(title, entries, status=1, attr=1, option=7, order=0, switches=(1, 0, 1),
            scale=(1, 50000.0, 10000.0), disps=None):
    """entries: (path, title, status, flags, counts, scale, frame)."""
    desc = [(0, 0, 0)] * 16
    body = Body(692)
    put = body.put

    t = title_data(title)
    desc[0] = (len(title), len(t), put(t))
    if entries:
        recs = b''.join(entry1216(e[2], e[3], e[4], e[5], [disp120(k, 0x0000FF) for k in range(4)], e[6])
                        for e in entries)
        desc[1] = (len(entries), len(recs), put(recs))
        texts = []
        for e in entries:
            texts += [e[0], e[1]]
        pool = pool_table(texts)
        desc[2] = (2 * len(entries), len(pool), put(pool))
    sc = struct.pack('<iff', *scale)
    desc[3] = (1, 12, put(sc))
    disps = disps or [disp120(k + 2, 0x00FF00) for k in range(4)]
    block = b''.join(bytes(4) + d for d in disps)
    desc[4] = (1, 496, put(block))
    head = bytearray(692)
    struct.pack_into('<iiiiii', head, 0, 692, status, attr, option, 1, order)
    head[32:35] = bytes(switches)
    for i, (count, length, off) in enumerate(desc):
        struct.pack_into('<iiqq', head, 52 + 24 * i, count, 0, length, off)
    return bytes(head) + bytes(body)


def manager700(slots, cache=24, order_flag=1):
    """slots: (entry count, block)."""
    head = bytearray(544)
    struct.pack_into('<ii8xiiii', head, 0, 544, 700, sum(n for n, _ in slots), cache, len(slots), order_flag)
    table = bytearray(24 * len(slots))
    out = bytearray()
    at = 544 + len(table)
    for i, (n, block) in enumerate(slots):
        struct.pack_into('<iiqq', table, 24 * i, n, 0, len(block), at)
        out.extend(block)
        at += len(block)
    return bytes(head) + bytes(table) + bytes(out)


def slot564_ansi(title, entries):
    """The older slot block with an ANSI pool: texts named by byte offset."""
    desc = [(0, 0, 0)] * 16
    body = Body(564)
    put = body.put

    t = struct.pack('<i', len(title)) + title.encode('utf-16-le')
    desc[0] = (len(t), len(title), put(t))
    pool = bytearray(b'\0')
    recs = bytearray()
    for path, name in entries:
        pid = len(pool)
        pool += path.encode('cp932') + b'\0'
        tid = len(pool)
        pool += name.encode('cp932') + b'\0'
        r = bytearray(entry1216(1, 0, (1, 2, 3, 4), (0, 0.0, 0.0), [disp120(k, 0) for k in range(4)],
                                frame_plane(0, 0, 10, 10)))
        struct.pack_into('<ii', r, 4, tid, pid)
        recs += r
    desc[1] = (len(recs), len(entries), put(bytes(recs)))
    desc[2] = (len(pool), 1, put(bytes(pool)))
    head = bytearray(564)
    struct.pack_into('<iiiii', head, 0, 564, 1, 0, 3, 0)
    head[32:35] = bytes([0, 1, 0])
    for i, (length, count, off) in enumerate(desc):
        struct.pack_into('<iiq', head, 52 + 16 * i, length, count, off)
    return bytes(head) + bytes(body)


def manager600(slot_blocks, cache=12):
    head = bytearray(544)
    struct.pack_into('<ii8xiiii', head, 0, 544, 600, 0, cache, len(slot_blocks), 1)
    table = bytearray(16 * len(slot_blocks))
    out = bytearray()
    at = 544 + len(table)
    for i, block in enumerate(slot_blocks):
        struct.pack_into('<iiq', table, 16 * i, len(block), 0, at)
        out.extend(block)
        at += len(block)
    return bytes(head) + bytes(table) + bytes(out)


def legacy_entry(title, path, status, scale):
    r = bytearray(1828)
    struct.pack_into('<i4i', r, 0, status, 11, 12, 13, 14)
    t = title.encode('cp932')
    r[20:20 + len(t)] = t
    p = path.encode('cp932')
    r[276:276 + len(p)] = p
    struct.pack_into('<iff', r, 788, *scale)
    for k in range(4):
        r[800 + 152 * k:800 + 152 * (k + 1)] = disp152(k + 5, 0x112233)
    return bytes(r)


def slot656(title, entries):
    head = bytearray(656)
    struct.pack_into('<iii', head, 0, 656, 1, 1)
    body = Body(656)
    put = body.put

    t = title.encode('cp932')
    pairs = [(len(t), put(t))]
    recs = b''.join(legacy_entry(*e) for e in entries)
    pairs.append((len(entries), put(recs)))
    pairs.append((1, put(struct.pack('<iiff', 0, 1, 30000.0, 5000.0))))
    pairs.append((1, put(struct.pack('<i', 9) + b''.join(disp152(k, 0x445566) for k in range(4)))))
    for i, (count, off) in enumerate(pairs):
        struct.pack_into('<ii', head, 16 + 8 * i, count, off)
    head[144:147] = bytes([1, 1, 0])
    return bytes(head) + bytes(body)


def manager500(first_entries, slot_blocks, table_extra=(), cache=20, kind=11, generation=5, version=5):
    """The id record, the 656-byte head, the first slot's 1828-byte entries and
    a table of offsets (from the id record) to the slots' legacy blocks;
    table_extra: further table entries naming a block by its index, or an
    offset as it stands when it is a negative int."""
    at = 496 + 656
    body = bytearray()
    recs = b''.join(legacy_entry(*e) for e in first_entries)
    recs_at = at
    body += recs
    at += len(recs)
    offsets = []
    for block in slot_blocks:
        offsets.append(at)
        body += block
        at += len(block)
    table = offsets + [offsets[x] if x >= 0 else -x for x in table_extra]
    table_at = at
    body += struct.pack('<%di' % len(table), *table)
    head = bytearray(656)
    struct.pack_into('<iiii', head, 0, 656, version, 0, cache)
    struct.pack_into('<iiii', head, 16, len(table), table_at, len(first_entries), recs_at)
    return id_record(kind, generation) + bytes(head) + bytes(body)


def with_path(layer, path):
    """The layer with a stored path; its cell block moves behind the path so
    that reading the layer ends at its last byte."""
    out = bytearray(layer)
    header = 96 + 32 * 24 + 8
    text = title_data(path)
    struct.pack_into('<iiqq', out, header + 32 + 24 * 6, len(path), 0, len(text), len(out))
    out += text
    count, _, length, offset = struct.unpack_from('<iiqq', out, header + 32 + 24 * 15)
    cells = bytes(out[offset:offset + length + 8 * 3])
    struct.pack_into('<iiqq', out, header + 32 + 24 * 15, count, 0, length, len(out))
    out += cells
    return bytes(out)


def layer_list(layers, count=None, cache=9, tail=b''):
    """layers: (status, layer bytes), each behind its 16-byte record."""
    head = bytearray(1024)
    struct.pack_into('<iiii', head, 0, 1024, 1, len(layers) if count is None else count, cache)
    body = b''.join(struct.pack('<ii8x', 16, status) + data for status, data in layers)
    return bytes(head) + body + tail


def file_header(type_, version):
    """The common file header record with no sections, and its sum."""
    total = 96 + 32 * 24
    rec = bytearray(total)
    struct.pack_into('<iiiiI', rec, 0, 96, type_, version, 32, total)
    return bytes(rec) + struct.pack('<q', sum(b & 0xE7 for b in rec))


def disp_block(shape):
    b = bytearray(184)
    struct.pack_into('<i', b, 0, 184)
    b[16:136] = disp120(shape, 0x00AA00 + shape)
    return bytes(b)


def wnav(payload, compressed, rects, bad=(), type_=101, version=0x700, size_word=1808, disp_count=7, shared=False):
    """shared: every item names the one payload."""
    common = file_header(type_, version)
    base = len(common)
    title = title_data('海岸線広域')
    data = zlib.compress(payload) if compressed else payload
    n = len(rects)
    at = base + 1808
    title_at = at
    at += len(title)
    index_at = at
    at += 256 * n
    frame_at = at
    frame = frame_plane(-1000, -2000, 3000, 4000)
    at += 692
    disp_at = at
    disps = b''.join(disp_block(j * 2 + t) for j in range(disp_count) for t in range(2))
    at += len(disps)
    index = bytearray()
    payloads = bytearray()
    for i, r in enumerate(rects):
        e = bytearray(256)
        struct.pack_into('<iiiq4d4i', e, 0, 0x1111 if i in bad else 0x0219A350, len(data), 77,
                         at + (0 if shared else len(payloads)), *r, 10 + i, 20, 30, 40)
        index += e
        if not shared or not payloads:
            payloads += data
    head = bytearray(1808)
    struct.pack_into('<ii', head, 0, size_word, 1 if compressed else 0)
    for i, (count, length, off) in enumerate([(len('海岸線広域'), len(title), title_at), (n, 256 * n, index_at),
                                              (1, 692, frame_at), (disp_count, len(disps), disp_at)]):
        struct.pack_into('<iiqq', head, 272 + 24 * i, count, 0, length, off)
    return common + bytes(head) + title + bytes(index) + frame + disps + bytes(payloads)


def write(name, data):
    write_into(HERE, name, data)


def main():
    coast = [('coast/a.nav', '海岸線A', 1, 1, (5, 6, 2, 0), (1, 25000.0, 0.0), frame_plane(0, 0, 100, 100)),
             ('coast/B.navzz', '海岸線B', 0, 0, (7, 8, 9, 1), (0, 0.0, 0.0), frame_plane(100, 0, 200, 100))]
    depth = [('depth/d.wnav', '等深線', 1, 1, (1, 1, 1, 1), (0, 0.0, 0.0), frame_plane(0, 0, 50, 50))]
    write('slots_v700.bin', manager700([(2, slot692('海岸線', coast, order=2)),
                                        (0, slot692('SLOT-2', [], attr=0, option=0, switches=(0, 0, 0),
                                                    scale=(0, 0.0, 0.0))),
                                        (1, slot692('等深線', depth, order=1))]))
    write('slots_v600.bin', manager600([slot564_ansi('古い枠', [('data\\古い.nav', '古い層')])]))
    write('slot_v500.bin', slot656('旧枠', [('旧層', 'old\\層.nav', 1, (1, 40000.0, 20000.0))]))
    with open(LAYER, 'rb') as f:
        payload = f.read()[16:]  # the fixture's layer file starts after 16 pad bytes
    # Three slots and 30 more naming the third's empty block, so the 33rd
    # is added to the 32 a manager has; a 34th offset lies outside the file.
    write('slots_v500.bin', manager500([('索引A', 'idx\\a.nav', 1, (0, 0.0, 0.0))],
                                       [slot656('索引', [('旧層', 'old\\層.nav', 1, (1, 40000.0, 20000.0))]),
                                        slot656('等深線', [('深1', 'd\\1.nav', 0, (0, 0.0, 0.0)),
                                                           ('深2', 'd\\2.nav', 1, (0, 0.0, 0.0))]),
                                        slot656('空', [])],
                                       table_extra=[2] * 30 + [-10 ** 7]))
    write('slots_list.bin', layer_list([(0, with_path(payload, 'coast\\a.nav')),
                                        (1, with_path(payload, 'coast\\b.nav'))],
                                       count=3, tail=struct.pack('<ii8x', 15, 1)))
    rects = [(0, 0, 100, 100), (100, 0, 200, 100), (500, 500, 600, 600)]
    write('items.wnav', wnav(payload, False, rects, bad={1}))
    write('items_z.wnav', wnav(payload, True, rects))
    write('many_z.wnav', wnav(payload, True, [(i, 0, i + 1, 1) for i in range(66)], shared=True))
    # Refused files need no items; version 1792 with none is read.
    write('empty_type100.wnav', wnav(b'', False, [], type_=100))
    write('empty_v1791.wnav', wnav(b'', False, [], version=1791))
    write('empty_v1792.wnav', wnav(b'', False, [], version=1792))
    write('empty_size1807.wnav', wnav(b'', False, [], size_word=1807))


if __name__ == '__main__':
    main()

#!/usr/bin/env python3
"""Independent reader of the display-mode binary form (type 13).

Decodes a file from the layout tables alone (common header, 272-byte
section table, 520-byte parameter record, layer-list blocks of 672 bytes
with their 48-byte field blocks, 4-byte draw-order entries) and prints one
line per part, for the tests to compare with what the program wrote.
"""
import struct
import sys


def i32(b, o):
    return struct.unpack_from('<i', b, o)[0]


def desc16(b, o):
    return struct.unpack_from('<iiq', b, o)       # bytes, count, offset


def text(b, base, d):
    length, count, off = d
    if not count:
        return ''
    n = i32(b, base + off)
    return b[base + off + 4:base + off + 4 + 2 * n].decode('utf-16-le')


def layer_block(b, at):
    size, version, layer_id = struct.unpack_from('<iii', b, at)
    status = i32(b, at + 16)
    fill = i32(b, at + 32)
    no_attr, no_align, in_screen = b[at + 44], b[at + 50], b[at + 51]
    ctrl, mn, mx = struct.unpack_from('<iff', b, at + 52)
    d = [desc16(b, at + 64 + 16 * k) for k in range(8)]
    titles = [text(b, at, d[k]) for k in (1, 2, 3, 4, 7)]
    print('entry', size, version, layer_id, status, fill, no_attr, no_align, in_screen,
          ctrl, mn, mx, 'title=' + text(b, at, d[0]), 'render=' + '|'.join(titles))
    length, kinds, off = d[6]
    disps = [b[at + off + 184 * i:at + off + 184 * (i + 1)] for i in range(2 * kinds)]
    print('disps', kinds, length, ' '.join(str(i32(x, 0)) for x in disps))
    print('bkimage', i32(b, at + d[5][2]) if d[5][1] else 0)
    for k in range(5):
        length, count, off = desc16(b, at + 320 + 16 * k)
        p = at + off
        for _ in range(count):
            fsize, ftype, order = struct.unpack_from('<iii', b, p)
            keys = b[p + 12:p + 16]
            nd = desc16(b, p + 16)
            name = text(b, p, nd)
            print('field', k, fsize, ftype, order, *keys, 'name=' + name)
            p += 48 + (4 + 2 * len(name) if name else 0)


def main(path):
    b = open(path, 'rb').read()
    ftype, version = i32(b, 4), i32(b, 8)
    start = 0
    table = struct.unpack_from('<I', b, 16)[0] + 8   # header record and its sum
    print('type', ftype, hex(version), 'table', i32(b, table))
    d = [desc16(b, table + 16 + 16 * k) for k in range(16)]
    print('title', text(b, start, d[0]))
    length, count, off = d[1]
    r = b[off:off + 520]
    print('params', length, count, i32(r, 0), i32(r, 4),
          'bytes16-39=' + r[16:40].hex(),
          'space=%g,%g,%g' % struct.unpack_from('<ddd', r, 48),
          'fg=' + r[96:115].hex(), 'bg=' + r[180:199].hex(),
          'tail=' + r[264:272].hex(), 'grid2=' + r[272:280].hex())
    length, count, off = d[2]
    print('layers', length, count, off != 0)
    for e in range(count):
        blen, one, boff = desc16(b, off + 16 * e)
        layer_block(b, boff)
    length, count, off = d[3]
    print('order', length, count,
          ' '.join('%d:%d:%d' % struct.unpack_from('<BBH', b, off + 4 * k) for k in range(count)))
    print('unused', all(x == (0, 0, 0) for x in d[4:]))


if __name__ == '__main__':
    main(sys.argv[1])

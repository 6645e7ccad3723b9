#!/usr/bin/env python3
"""Independent reader of the drawing-parameter binary form (type 10).

Decodes a file from the layout tables alone and prints one line per part,
for the tests to compare with what the program wrote.
"""
import struct
import sys


def i32(b, o):
    return struct.unpack_from('<i', b, o)[0]


def text16(raw):
    s = raw.decode('utf-16-le')
    return s.split('\0', 1)[0]


def main(path):
    b = open(path, 'rb').read()
    head_total = struct.unpack_from('<I', b, 16)[0]
    p = head_total + 8                      # header record and its sum
    size, version, fmt = struct.unpack_from('<iii', b, p)
    print('block', size, version, fmt)
    desc = [struct.unpack_from('<iiqq', b, p + 16 + 24 * k) for k in range(32)]
    count, _, _, off = desc[0]
    if count:
        n = i32(b, off)
        print('title', b[off + 4:off + 4 + 2 * n].decode('utf-16-le'))
    for k in range(1, 6):
        count, _, length, off = desc[k]
        if not count:
            continue
        print('table', k, count)
        for e in range(count):
            esize, one, eoff = struct.unpack_from('<iiq', b, off + 16 * e)
            entry = b[eoff:eoff + esize]
            caption = text16(entry[-652:-128]) if fmt else text16(entry[:128])
            r0, r1 = i32(entry, 128), i32(entry, 132)
            if k == 1:
                dib = 0
                if i32(entry, 208):
                    w, h = i32(entry, 264), i32(entry, 268)
                    bits = struct.unpack_from('<H', entry, 260 + 14)[0]
                    used = struct.unpack_from('<I', entry, 260 + 32)[0]
                    colours = (1 << bits) if used == 0 and bits <= 8 else used
                    dib = 40 + 4 * colours + ((bits * w + 31) // 32) * 4 * h
                sym = i32(entry, 228)
                print('pen', r0, r1, 'order=%d' % entry[249], 'dib=%d' % dib,
                      'symbol=%d' % sym, 'caption=' + caption)
            elif k == 2:
                print('brush', r0, r1, 'pattern=%d' % i32(entry, 156), 'caption=' + caption)
            else:
                print('pattern', k, r0, r1, 'pattern=%d' % i32(entry, 172), 'caption=' + caption)
    if desc[10][0]:
        print('frame', desc[10][2])
    count, _, length, off = desc[11]
    if count:
        n = i32(b, off)
        m = i32(b, off + 4 + 4 * n)
        w = off + 8 + 4 * n + 4 * m
        print('palette refs=%d widths=%d window=%d dan=%d retsu=%d' %
              (n, m, i32(b, w), i32(b, w + 132), i32(b, w + 136)))
    count, _, length, off = desc[12]
    if count:
        print('spare', i32(b, off), i32(b, off + 16), i32(b, off + 20))


if __name__ == '__main__':
    main(sys.argv[1])

#!/usr/bin/env python3
"""Independent reader of the system-environment block.

Prints the header, the directory and a few fields of each width, decoded
from the block's layout alone.
"""
import struct
import sys


def main(path):
    b = open(path, 'rb').read()
    head, total, entries, code = struct.unpack_from('<iiii', b, 0)
    print('header', head, total, entries, '%X' % code, len(b))
    d = struct.unpack_from('<64i', b, 32)
    print('absent', ' '.join(str(i) for i in range(64) if d[i] == 0))

    def at(i, fmt):
        return struct.unpack_from('<' + fmt, b, d[i])

    def text(i):
        n = at(i, 'i')[0]
        return b[d[i] + 4:d[i] + 4 + 2 * n].decode('utf-16-le')

    print('int32', at(1, 'i')[0], at(50, 'i')[0])
    print('uint32 %08X' % at(29, 'I')[0])
    print('double', repr(at(3, 'd')[0]), repr(at(19, 'd')[0]))
    print('text', text(7), text(20), text(44))
    print('markers', ' '.join(repr(v) for v in at(16, '5d')))
    print('tip', at(34, 'i')[0], ' '.join(str(v) for v in at(35, '4i')))
    h = at(47, 'i')[0]
    face = b[d[47] + 28:d[47] + 92].decode('utf-16-le').split('\0', 1)[0]
    print('font', h, face, '%06X' % at(48, 'I')[0])
    print('credit', ' '.join('%X' % v for v in at(46, '4I')))
    print('limits', ' '.join(repr(v) for v in at(56, 'iidd')))
    print('order', 'ascending' if all(d[i] < d[i + 1] for i in range(1, 56) if i != 35 and i != 36) else 'not')


if __name__ == '__main__':
    main(sys.argv[1])

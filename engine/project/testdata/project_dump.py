#!/usr/bin/env python3
"""Independent reader of the binary project file (type 1, block 0x7000).

    project_dump.py <file> <start>

Decodes a project written at file position START from the layout tables
alone: the common header (96-byte head, 32 descriptors, byte-sum check),
the 1568-byte project block with its 64 descriptors (offsets from START),
the title, the layer list head and 64-byte layer records, the database
records with their "ViewInfo" bytes, the display-mode list, the folder
trees (names pass then extras pass), the path pairs, the memo, the access
block and an area map stored inline (decoded again at its own START).
Embedded objects are named by their own header's type only.

Prints one line per part; every offset and length is checked against the
bytes present and a failed check ends the run with status 1.
"""
import struct
import sys


class Bad(Exception):
    pass


def i32(b, o):
    need(b, o, 4)
    return struct.unpack_from('<i', b, o)[0]


def need(b, o, n):
    if o < 0 or n < 0 or o + n > len(b):
        raise Bad('%d bytes at %d lie outside the file (%d bytes)' % (n, o, len(b)))


def desc24(b, o):
    need(b, o, 24)
    count, zero, length, offset = struct.unpack_from('<iiqq', b, o)
    if zero != 0:
        raise Bad('descriptor at %d: word 1 is %d' % (o, zero))
    return count, length, offset


def string_data(b, o):
    n = i32(b, o)
    need(b, o + 4, 2 * n)
    return b[o + 4:o + 4 + 2 * n].decode('utf-16-le'), o + 4 + 2 * n


def header(b, start):
    """The common header at start: (type, app text, password length, end)."""
    size, typ, version, ndesc, total = struct.unpack_from('<iiiiI', b, start)
    if size != 96 or ndesc != 32 or version != 0x700:
        raise Bad('header at %d: %d %d 0x%x' % (start, size, ndesc, version))
    need(b, start, total + 8)
    if any(b[start + 20:start + 96]):
        raise Bad('header head bytes 20-95 not zero')
    record = b[start:start + total]
    (stored,) = struct.unpack_from('<q', b, start + total)
    if stored != sum(x & 0xE7 for x in record):
        raise Bad('header check sum')
    texts = {}
    for k in (10, 14):
        count, length, offset = desc24(b, start + 96 + 24 * k)
        texts[k] = string_data(b, start + offset)[0] if count else ''
    return typ, texts[10], len(texts[14]), start + total + 8


def tree(b, at, out, depth):
    """The names pass of one folder; returns the position after it."""
    need(b, at, 64)
    size, children, items, title_len, one = struct.unpack_from('<iiiii', b, at)
    if size != 64 or one != 1 or any(b[at + 20:at + 64]) or children < 0 or items < 0:
        raise Bad('names record at %d' % at)
    need(b, at + 64, 2 * title_len)
    title = b[at + 64:at + 64 + 2 * title_len].decode('utf-16-le')
    out.append('%s%s(%d)' % ('.' * depth, title, items))
    at += 64 + 2 * title_len
    for _ in range(children):
        at = tree(b, at, out, depth + 1)
    return at


def extras(b, at, limit, kind):
    """The extras pass of one folder: its record, its own object (an object
    of the list's type, whose body this reader does not decode), the child
    offset table; returns the number of folders it holds."""
    need(b, at, 64)
    size, children = struct.unpack_from('<ii', b, at)
    if size != 64 or any(b[at + 8:at + 64]) or children < 0:
        raise Bad('extras record at %d' % at)
    pos = at + 64
    if i32(b, pos) == 96 and i32(b, pos + 12) == 32:
        typ, _, _, body = header(b, pos)
        if typ != kind:
            raise Bad('folder object of type %d in a tree of type %d' % (typ, kind))
        pos = body
    folders = 1
    if children:
        # The table ends where the first child's record begins; its first
        # entry says where that is, which finds the table behind the body.
        table = next((t for t in range(pos, limit - 4 * children + 1)
                      if at + i32(b, t) == t + 4 * children), None)
        if table is None:
            raise Bad('no child offset table behind the extras record at %d' % at)
        offsets = [i32(b, table + 4 * k) for k in range(children)]
        if offsets != sorted(offsets) or at + offsets[-1] >= limit:
            raise Bad('child extras offsets %s' % offsets)
        for off in offsets:
            folders += extras(b, at + off, limit, kind)
    return folders


def item_table(b, start, at, count):
    need(b, at, 24 * count)
    return [desc24(b, at + 24 * k) for k in range(count)]


def dump(b, start, indent=''):
    p = lambda *words: print(indent + ' '.join(str(w) for w in words))
    typ, app, password, at = header(b, start)
    p('header type', typ, 'app', app, 'password', password)
    block = at
    need(b, block, 1568)
    size, version, lock, kind = struct.unpack_from('<iiii', b, block)
    if size != 1568 or version != 0x7000 or any(b[block + 19:block + 32]):
        raise Bad('project block %d 0x%x' % (size, version))
    p('block', size, hex(version), 'lock', lock, 'kind', kind, 'options', b[block + 16], b[block + 17],
      b[block + 18])
    d = [desc24(b, block + 32 + 24 * k) for k in range(64)]
    end = len(b) - start
    for k, (count, length, offset) in enumerate(d):
        if (count or length or offset) and not (block + 1568 - start <= offset <= end and
                                                offset + max(length, 0) <= end):
            raise Bad('descriptor %d (%d, %d, %d) outside [block end, end of file)' % (k, count, length,
                                                                                      offset))
    p('sections', ' '.join(str(k) for k in range(64) if d[k][0] or d[k][2]))

    count, _, offset = d[0]
    p('title', string_data(b, start + offset)[0] if count else '')

    if d[1][2]:
        at = start + d[1][2]
        need(b, at, 64)
        head, cur, n = struct.unpack_from('<iii', b, at)
        if head != 64 or n != d[1][0]:
            raise Bad('layer head %d %d/%d' % (head, n, d[1][0]))
        p('layers', n, 'current', cur)
        for count, length, offset in item_table(b, start, at + 64, n):
            r = start + offset
            need(b, r, 64)
            size, visible, lock, path_len, zero, access, spare = struct.unpack_from('<7i', b, r)
            if size != 64 or zero != 0 or count != 1:
                raise Bad('layer record at %d' % r)
            if path_len:
                path, after = string_data(b, r + 64)
                if len(path) != path_len:
                    raise Bad('layer path length %d for %r' % (path_len, path))
                if length != after - r:
                    raise Bad('linked layer item of %d bytes' % length)
                what = 'path ' + path
            else:
                what = 'embedded type %d' % header(b, r + 64)[0]
            p('layer visible', visible, 'lock', lock, 'access', access, 'spare', spare, what)
    for k, name, kind in ((2, 'layers', 2), (4, 'params', 10), (9, 'databases', 3)):
        count, length, offset = d[k]
        if not count:
            continue
        names = []
        at = tree(b, start + offset, names, 0)
        folders = extras(b, at, start + offset + length, kind)
        if folders != len(names):
            raise Bad('%s: %d folders named, %d in the extras pass' % (name, len(names), folders))
        p('tree', name, ' '.join(names))

    if d[3][0]:
        kinds = ['path' if c == 2 else 'embedded' for c, _, _ in item_table(b, start, start + d[3][2], d[3][0])]
        p('params', ' '.join(kinds))
    if d[5][0]:
        kinds = []
        for c, length, offset in item_table(b, start, start + d[5][2], d[5][0]):
            kinds.append('path' if c == 2 else 'type%d' % header(b, start + offset)[0])
        p('modes', d[5][0], ' '.join(kinds))
    if d[7][0]:
        p('sysenv', d[7][0], 'bytes', d[7][1])

    if d[8][0]:
        p('databases', d[8][0])
        for count, length, offset in item_table(b, start, start + d[8][2], d[8][0]):
            r = start + offset
            need(b, r, 64)
            size, visible, view, path_len, lock, access = struct.unpack_from('<6i', b, r)
            if size != 64 or count != 1 or length != 0 or view < 0:
                raise Bad('database record at %d' % r)
            need(b, r + 64, view)
            view_bytes = b[r + 64:r + 64 + view]
            if path_len:
                path, _ = string_data(b, r + 64 + view)
                if len(path) != path_len:
                    raise Bad('database path length')
                what = 'path ' + path
            else:
                what = 'embedded type %d' % header(b, r + 64 + view)[0]
            p('database visible', visible, 'lock', lock, 'access', access, 'view', view_bytes.hex(), what)

    if d[14][0]:
        p('memo', string_data(b, start + d[14][2])[0])
    if d[20][0]:
        at = start + d[20][2]
        pairs = []
        for _ in range(d[20][0]):
            a, at = string_data(b, at)
            c, at = string_data(b, at)
            pairs.append(a + '=' + c)
        p('path pairs', ' '.join(pairs))
    if d[42][0] or d[42][2]:
        p('access block', d[42][1])
    if d[25][0]:
        r = start + d[25][2]
        need(b, r, 64)
        size, path_len = struct.unpack_from('<ii', b, r)
        if size != 64:
            raise Bad('area-map record')
        if path_len:
            p('area map path', string_data(b, r + 64)[0])
        else:
            p('area map inline at', r + 64)
            dump(b, r + 64, indent + '  ')


def main():
    with open(sys.argv[1], 'rb') as f:
        b = f.read()
    try:
        dump(b, int(sys.argv[2]))
    except (Bad, struct.error, UnicodeDecodeError) as e:
        print('bad:', e)
        sys.exit(1)


if __name__ == '__main__':
    main()

#!/usr/bin/env python3
# Writes bookmark_tree.bin from the block tables alone (independent of the
# C++ writer): 8 bytes of padding, then a root list "Root" holding one
# bookmark and one sub-list "Sub" with two bookmarks. Base = 0.
import struct

def text(s):
    units = s.encode('utf-16-le')
    return struct.pack('<i', len(units) // 2) + units

def desc16(nbytes, count, offset):
    return struct.pack('<iiq', nbytes, count, offset)

def bookmark(start, title, v=(0, 0, 0), v4=0, view=bytes(40), date=0.0, text1='', text2=''):
    body = b''
    pos = start + 144
    descs = []
    for s in (title, None, text1, None, text2):
        if s:
            t = text(s)
            descs.append(desc16(len(t), len(s), pos - start))
            body += t
            pos += len(t)
        else:
            descs.append(bytes(16))
    head = struct.pack('<iBBBBii', 128, v[0], v[1], v[2], 1, v4, 0) + view + struct.pack('<d', date)
    head += descs[0] + descs[1] + descs[2] + descs[3]
    return head + descs[4] + body

def lst(start, base, title, marks, subs):
    m, k = len(marks), len(subs)
    pos = start + 96 + 4 * m + 16 * k
    offsets, blocks = [], b''
    for mk in marks:
        offsets.append(pos - start)
        b = bookmark(pos, **mk)
        blocks += b
        pos += len(b)
    sub_descs = []
    for s in subs:
        b = lst(pos, base, **s)
        sub_descs.append(desc16(len(b), len(s['marks']) + len(s['subs']), pos - base))
        blocks += b
        pos += len(b)
    t = text(title)
    tdesc = desc16(len(t), len(title), pos - base)
    head = struct.pack('<iii', 96, m, k) + bytes(20) + tdesc + bytes(48)
    table = b''.join(struct.pack('<i', o) for o in offsets) + b''.join(sub_descs)
    return head + table + blocks + t

tree = lst(8, 0, 'Root',
           [dict(title='港', v=(1, 2, 3), v4=-7, view=bytes(range(40)), date=45000.5,
                 text1='a', text2='second')],
           [dict(title='Sub', marks=[dict(title='b1', date=1.0), dict(title='b2', date=2.0)], subs=[])])
open('bookmark_tree.bin', 'wb').write(b'PADDING!' + tree)
print(len(tree))

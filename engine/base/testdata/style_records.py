#!/usr/bin/env python3
# Writes the style-record fixtures from the layout tables alone: one pen,
# brush and point pattern with every field distinct, their caption-extension
# records and the compact pen and brush of a vector-symbol segment.
import struct

def caption(text, units):
    b = text[:units - 1].encode('utf-16-le')
    return b + bytes(2 * units - len(b))

CAP = 'Pen ' + 'x' * 96          # 100 characters
EXT = bytes(range(128))
SCALE = struct.pack('<iff', 3, 1000.0, 50000.0)
DASH = struct.pack('<12f', *[0.5 * (i + 1) for i in range(12)])

pen = (caption(CAP, 64) + struct.pack('<iiiiIf', 10, 19, 0x12103, 4, 0x00112233, 0.35)
       + bytes([5, 1, 2, 128]) + DASH + struct.pack('<i', 7)
       + struct.pack('<i', 1) + SCALE + struct.pack('<i', 1)
       + struct.pack('<ifi', 300, 1.5, 0x10000121) + bytes([1, 2, 3, 4])
       + struct.pack('<I', 0x00445566) + bytes([9, 8, 7, 1]) + struct.pack('<f', 2.25)
       + bytes(4))
assert len(pen) == 260
brush = (caption(CAP, 64) + struct.pack('<iiII', 20, 29, 0x00ABCDEF, 0x00C0C0C0)
         + bytes([9, 1, 6, 0, 12, 200, 30, 3]) + struct.pack('<iif', 2, 640, 0.75)
         + bytes([1, 99, 1, 5]) + struct.pack('<f', 3.5) + struct.pack('<i', 1) + SCALE)
assert len(brush) == 188
pnt = (caption(CAP, 64) + struct.pack('<iiiI', 30, 39, 1, 0x00FF00FF)
       + struct.pack('<dd', 1.25, -2.5) + struct.pack('<f', 0.8) + bytes([4, 5, 6, 0])
       + struct.pack('<fii', 1.75, 1234, 0x20000001) + bytes([77, 1, 2, 3])
       + struct.pack('<i', 1) + SCALE)
assert len(pnt) == 200
ext = caption(CAP, 262) + EXT
assert len(ext) == 652
cpen = (caption('Compact pen name', 16) + struct.pack('<iiiiIf', 10, 19, 0x12103, 4, 0x00112233, 0.35)
        + bytes([5, 0x11, 2, 128]) + DASH)
assert len(cpen) == 108
cbrush = (caption('Compact brush', 16) + struct.pack('<iiII', 20, 29, 0x00ABCDEF, 0x00C0C0C0)
          + bytes([9, 99, 0, 0, 12, 200, 30, 0x13]))
assert len(cbrush) == 56
for name, data in (('pen', pen), ('brush', brush), ('pntpat', pnt), ('style_ext', ext),
                   ('compact_pen', cpen), ('compact_brush', cbrush)):
    open('style_%s.bin' % name if not name.startswith('style') else name + '.bin', 'wb').write(data)

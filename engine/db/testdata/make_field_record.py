#!/usr/bin/env python3
"""Writes field_record.bin: one field record with every block present,
laid out with struct independently of the C++ reader and writer."""
import struct, sys

def text(s, units):
    b = s.encode('utf-16-le')
    assert len(b) < units * 2
    return b + b'\0' * (units * 2 - len(b))

fixed = bytearray(3076)
def put(fmt, off, *v):
    struct.pack_into('<' + fmt, fixed, off, *v)

put('i', 0, 3076)
put('I', 4, (1 << 24) | 0x123456)           # colour set, RGB
fixed[16:528] = text('水深', 256)
fixed[528:592] = text('約', 32)
fixed[592:656] = text('m', 32)
put('iiIiiiii', 656, 4, 2, 0x11, 3, 20, 32, 10, 2)  # Type..Disp2
put('8B', 688, 1, 2, 0, 1, 1, 0, 0, 1)   # DispKeyF..SearchKey
put('4B', 696, 0x21, 2, 1, 1)            # DateTimeType, blank, auto, show empty
put('8B', 700, 1, 0, 1, 0, 0, 0, 0, 7)   # hiding bytes
put('6B', 708, 1, 2, 3, 4, 5, 1)         # Lock, Qdisp, DateTimeTypeEx, render, spare, CMYK
put('ii', 716, 1, 0)                     # link Status, Mode
fixed[724:1236] = text('KEY', 256)
fixed[1236:1748] = text('港湾', 256)
fixed[1748:2260] = text('CODE', 256)
fixed[2260:2772] = text('NAME', 256)
put('BB', 2792, 2, 1)                    # rank, switched off
put('i', 2796, -5)
put('B', 2816, 3)
put('i', 2820, 9)
put('3B', 2824, 1, 1, 0)
put('i', 2828, 0x5F)
put('B', 2832, 1)

calc = 'Round([x]*2)'

# A pie chart of one item ("ab", opaque blue) with the default settings.
chart = bytearray(552)
struct.pack_into('<ii', chart, 0, 552, 1)
struct.pack_into('<d', chart, 16, 1.0)
struct.pack_into('<dd', chart, 48, 0.7, 0.0)
struct.pack_into('<d', chart, 64, 0.2)
struct.pack_into('<dd', chart, 128, 90.0, 60.0)
chart[145] = chart[146] = 1
struct.pack_into('<dd', chart, 152, 5.0, 1.0)
struct.pack_into('<ii', chart, 424, 552, 1)
struct.pack_into('<ii', chart, 440, 552 + 12, 1)
chart = bytes(chart) + struct.pack('<ii', 4, 2) + 'ab'.encode('utf-16-le') + struct.pack('<I', 0x0000FF)
blocks = [
    struct.pack('<i12xi12x', 32, len(calc)) + calc.encode('utf-16-le'),
    text('x', 256) + struct.pack('<ii20xI', 0, 2, 0)
        + struct.pack('<i4xdd', 1, 0.0, 10.5) + struct.pack('<i4xdd', 2, 10.5, 99.0),
    chart,
    b'',
    'メモ'.encode('utf-16-le'),
    text('有', 32) + text('無', 32),
    struct.pack('<i20xI', 2, 0) + struct.pack('<i4x', 1) + text('一', 256)
        + struct.pack('<i4x', 7) + text('七', 256),
    struct.pack('<ii', 1, 0) + text('A', 256) + text('B', 256) + struct.pack('<ii', 3, 4)
        + bytes(3 * 1040),
    b'',
]
offset = 3076
for k, b in enumerate(blocks):
    put('ii', 2948 + 8 * k, len(b), offset if b else 0)
    offset += len(b)

with open(sys.argv[1] if len(sys.argv) > 1 else 'field_record.bin', 'wb') as f:
    f.write(fixed + b''.join(blocks))

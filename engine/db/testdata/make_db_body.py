#!/usr/bin/env python3
"""Writes db_body.bin: an attribute database form after its common file
header, built with struct from the database header, section table, column
offset tables, null bytes and 480-byte circle records as the format states.
Offsets count from the first byte of the common header, which the test
writes itself: it is HEAD bytes long.

Content: title "Ports"; fields N (nullable Integer), S (String), C (Circle);
records 1..2: N = 7, (null); S = "ab", ""; C record 1 = radius 12.5, -3;
record 2 marked; LockField 4, DispMode 2, kept value 0 (reads as 100),
byte option 9; font height -20 "Mincho"."""
import struct

HEAD = 994
out = bytearray()


def at():
    return HEAD + len(out)


def utf16(s, units):
    b = s.encode('utf-16-le')
    return b + bytes(units * 2 - len(b))


def field_record(name, type_code, nullable):
    fixed = bytearray(3076)
    struct.pack_into('<i', fixed, 0, 3076)
    fixed[16:16 + 512] = utf16(name, 256)
    struct.pack_into('<i', fixed, 656, type_code)
    fixed[2832] = 1 if nullable else 0
    labels = utf16('On', 32) + utf16('Off', 32)
    struct.pack_into('<ii', fixed, 2948 + 8 * 5, len(labels), 3076)
    return bytes(fixed) + labels


desc = [(0, 0, 0)] * 64  # (count, length, offset)
header_at = at()
out += bytes(1636)

start = at()
out += struct.pack('<i', 5) + 'Ports'.encode('utf-16-le')
desc[0] = (5, at() - start, start)

records = [field_record('N', 1, True), field_record('S', 0, False), field_record('C', 17, False)]
start = at()
table_pos = len(out)
out += bytes(24 * len(records))
entries = []
for r in records:
    entries.append((1, len(r), at()))
    out += r
for i, (c, l, o) in enumerate(entries):
    struct.pack_into('<iiqq', out, table_pos + 24 * i, c, 0, l, o)
desc[1] = (len(records), at() - start, start)

# Values of slots 0..2.
start = at()
table_pos = len(out)
out += bytes(8 * 3)
blocks = []
blocks.append(at())
out += struct.pack('<iii', 0, 7, 0)
blocks.append(at())
head = bytearray(64)
struct.pack_into('<iii', head, 0, 64, 1, 3)
out += head + struct.pack('<H', 0) + struct.pack('<H', 2) + 'ab'.encode('utf-16-le') + struct.pack('<H', 0)
blocks.append(at())
for r in range(3):
    rec = bytearray(480)
    if r == 1:
        struct.pack_into('<i', rec, 0, 480)
        struct.pack_into('<di', rec, 452, 12.5, -3)
    out += rec
for i, b in enumerate(blocks):
    struct.pack_into('<q', out, table_pos + 8 * i, b)
desc[2] = (2, at() - start, start)

# Null bytes: only the nullable field has a block.
start = at()
table_pos = len(out)
out += bytes(8 * 3)
struct.pack_into('<q', out, table_pos, at())
out += bytes([0, 0, 1])
desc[21] = (2, at() - start, start)

start = at()
out += struct.pack('<i', 2)
desc[6] = (1, 4, start)

start = at()
font = bytearray(236)
struct.pack_into('<ii', font, 0, 236, 0)
struct.pack_into('<i', font, 16, -20)
struct.pack_into('<i', font, 16 + 16, 400)
font[16 + 28:16 + 28 + 64] = utf16('Mincho', 32)
out += font
desc[10] = (1, 236, start)

hdr = bytearray(1636)
struct.pack_into('<i', hdr, 0, 1636)
struct.pack_into('<iiiii', hdr, 16, 4, 2, 0, 0, 0)
hdr[36] = 9
for i, (c, l, o) in enumerate(desc):
    struct.pack_into('<iiqq', hdr, 100 + 24 * i, c, 0, l, o)
out[0:1636] = hdr

with open('db_body.bin', 'wb') as f:
    f.write(out)
print(len(out), 'bytes')

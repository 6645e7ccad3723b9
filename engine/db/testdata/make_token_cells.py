#!/usr/bin/env python3
# Builds a Circle cell (1528 bytes) and an ArcArrow cell (140 bytes) with
# python's struct, placing each value at the offset the value text forms
# name, and prints the plain texts those cells must give. Writes
# token_cells.bin (the two cells one after the other).
import struct

circle = bytearray(1528)
struct.pack_into('<i', circle, 0, 1528)
struct.pack_into('<III', circle, 536, 7, 3, 0x00FF8040)
struct.pack_into('<f', circle, 548, 0.75)
struct.pack_into('<I', circle, 1320, 0x123456)
circle[1332] = 2
struct.pack_into('<I', circle, 1324, 99)
circle[1328] = 5
struct.pack_into('<d', circle, 1500, 12.5)
struct.pack_into('<i', circle, 1508, -3)
for at, v in zip((1349, 1333, 1334, 1335, 1348, 1350), (200, 11, 12, 13, 1, 4)):
    circle[at] = v
struct.pack_into('<f', circle, 1352, 1.25)
circle[555] = 128

arrow = bytearray(140)
struct.pack_into('<i', arrow, 0, 140)
for part, base in enumerate((4, 44, 84)):
    struct.pack_into('<i', arrow, base, part + 1)
    struct.pack_into('<I', arrow, base + 4, 0x10 * (part + 1))
    struct.pack_into('<f', arrow, base + 8, 1.5 + part)
    arrow[base + 16] = 20 + part
    struct.pack_into('<f', arrow, base + 12, 0.25 * (part + 1))
    struct.pack_into('<f', arrow, base + 20, 2.125 + part)
    arrow[base + 17] = 7 + part

with open('token_cells.bin', 'wb') as f:
    f.write(circle)
    f.write(arrow)

c = lambda fmt, at: struct.unpack_from(fmt, circle, at)[0]
print('%u,%u,%u,%.3f,%u,%u,%u,%u,%.2f,%d, %d,%d,%d,%d,%d,%d,%.2f,%d' % (
    c('<I', 536), c('<I', 540), c('<I', 544), c('<f', 548), c('<I', 1320), circle[1332], c('<I', 1324),
    circle[1328], c('<d', 1500), c('<i', 1508), circle[1349], circle[1333], circle[1334], circle[1335],
    circle[1348], circle[1350], c('<f', 1352), circle[555]))
parts = []
for base in (4, 44, 84):
    a = lambda fmt, at: struct.unpack_from(fmt, arrow, base + at)[0]
    parts.append('%d,%u,%.2f,%d,%.2f,%.3f' % (a('<i', 0), a('<I', 4), a('<f', 8), arrow[base + 16], a('<f', 12),
                                             a('<f', 20)))
print(','.join(parts) + ',%d,%d,%d' % (arrow[21], arrow[61], arrow[101]))

#!/usr/bin/env python3
"""Builds header_v700.bin: a common header record written independently of
the engine (no scrambled sections), followed by a 4-byte body "BODY".

Type 2, version 0x700, values 1..16, value64 0x0102030405060708,
text 0 "KIV2", text 1 "日本", no times section.
"""
import struct

def text_data(s):
    units = s.encode('utf-16-le')
    return struct.pack('<i', len(units) // 2) + units

sections = {}
data = b''
base = 96 + 32 * 24
def add(num, count, payload):
    global data
    sections[num] = (count, len(payload), base + len(data))
    data += payload

add(0, 16, struct.pack('<16i', *range(1, 17)))
add(1, 1, struct.pack('<q', 0x0102030405060708))
add(10, 4, text_data('KIV2'))
add(11, 2, text_data('日本'))
total = base + len(data)
head = struct.pack('<5i', 96, 2, 0x700, 32, total) + bytes(76)
table = b''.join(struct.pack('<iiqq', *((sections[i][0], 0, sections[i][1], sections[i][2])
                                        if i in sections else (0, 0, 0, 0))) for i in range(32))
record = head + table + data
assert len(record) == total
checksum = sum(b & 0xE7 for b in record)
with open('header_v700.bin', 'wb') as f:
    f.write(record + struct.pack('<q', checksum) + b'BODY')

# header_v602.bin: the version 0x602 form, 16-byte descriptors
# {int32 length, int32 count, int64 offset}; type 3, text 0 "Qem6App",
# text 2 "old", values 7 x 16.
sections = {}
data = b''
base = 96 + 32 * 16
add(0, 16, struct.pack('<16i', *([7] * 16)))
add(10, 7, text_data('Qem6App'))
add(12, 3, text_data('old'))
total = base + len(data)
head = struct.pack('<5i', 96, 3, 0x602, 32, total) + bytes(76)
table = b''.join(struct.pack('<iiq', *((sections[i][1], sections[i][0], sections[i][2])
                                       if i in sections else (0, 0, 0))) for i in range(32))
record = head + table + data
checksum = sum(b & 0xE7 for b in record)
with open('header_v602.bin', 'wb') as f:
    f.write(record + struct.pack('<q', checksum))

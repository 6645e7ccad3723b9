#!/usr/bin/env python3
"""Builds legacy_id_ver4.bin: a plain 496-byte identification record of a
version 4 file (kind 1, flags 0x8000, engine version 5.2.2.7.0), with its
check value computed here."""
import struct

def check_value(data):
    s = 0
    for i, b in enumerate(data):
        v = b
        for _ in range(i):
            v = ((v << 1) | ((v >> 7) & 1)) & 0xFFFFFFFF
        s = (s + v * (i + 1)) & 0xFFFFFFFF
    return s

body = bytearray(480)
body[0:14] = b'Qem-Atlas Ver4'
body[16] = 4                       # offset 32: generation
body[304 - 16:309 - 16] = bytes([5, 2, 2, 7, 0])
body[100] = 0x5A                   # something in the unread part
record = struct.pack('<iiIi', 496, 1, check_value(body), 0x8000) + bytes(body)
assert len(record) == 496
open('legacy_id_ver4.bin', 'wb').write(record)

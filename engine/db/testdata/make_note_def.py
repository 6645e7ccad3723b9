#!/usr/bin/env python3
"""Writes note_def.bin (the 992-byte note definition block and its names)
and note_def_old.bin (the older 864-byte form), laid out with struct
independently of the C++ reader and writer."""
import struct

NAMES = ['名称', '', 'Colour & "tint"', '', '', '', '', '', '', 'Show', '']


def block(old):
    size = 864 if old else 992
    b = bytearray(size)
    struct.pack_into('<i', b, 0, size)
    struct.pack_into('<11i', b, 4, 3, -2, 4, -1, -2, -1, -2, -1, -1, 5, -1)
    struct.pack_into('<i', b, 64, 108)                 # FontFace tag
    struct.pack_into('<i', b, 64 + 16, -16)            # lfHeight
    face = 'IPAGothic'.encode('utf-16-le')
    b[64 + 44:64 + 44 + len(face)] = face               # lfFaceName
    struct.pack_into('<I', b, 172, 0x1E140A)           # TextColor
    struct.pack_into('<i', b, 176, 40)                 # TextSize tag
    struct.pack_into('<3d', b, 176 + 16, 3.5, 3.0, 0.0)
    struct.pack_into('<d', b, 216, 12.5)               # Rotation
    struct.pack_into('<i', b, 224, 16)                 # TextAlign
    if old:
        struct.pack_into('<i', b, 228, 258)            # TextMask, int32
    else:
        b[228] = 2                                     # TextMask, low byte
        b[229] = 1                                     # DispHide
    struct.pack_into('<iff', b, 232, 1, 5000.0, 50000.0)
    data = bytearray()
    for i, name in enumerate(NAMES):
        if not name:
            continue
        at = size + len(data)
        chunk = struct.pack('<i', len(name)) + name.encode('utf-16-le')
        if old:
            struct.pack_into('<iiq', b, 604 + 16 * i, len(chunk), len(name), at)
        else:
            struct.pack_into('<iiqq', b, 604 + 24 * i, len(name), 0, len(chunk), at)
        data += chunk
    return bytes(b + data)


with open('note_def.bin', 'wb') as f:
    f.write(block(False))
with open('note_def_old.bin', 'wb') as f:
    f.write(block(True))

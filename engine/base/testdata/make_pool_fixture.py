#!/usr/bin/env python3
"""String and blob tables built independently of the engine.

strings_utf16.bin: 3 entries "abc", "", "日本～" (UTF-16, not keyed).
strings_cp932.bin: the same texts as an 8-bit table (encoding 0) in CP932;
  "～" is 0x81 0x60 there (U+FF5E; plain Shift_JIS would give U+301C).
blobs.bin: 3 entries b"\\x00\\x01\\x02", none, 13 bytes 0x41..0x4D.
"""
import struct

texts = ['abc', '', '日本～']

def table(encoding, encode):
    out = struct.pack('<4i', 64, encoding, len(texts), 0) + bytes(48)
    for t in texts:
        b = encode(t)
        n = len(b) // 2 if encoding == 1 else len(b)
        out += struct.pack('<H', n) + b
    return out

open('strings_utf16.bin', 'wb').write(table(1, lambda t: t.encode('utf-16-le')))
open('strings_cp932.bin', 'wb').write(table(0, lambda t: t.encode('cp932')))

blobs = [b'\x00\x01\x02', None, bytes(range(0x41, 0x4E))]
out = struct.pack('<3i', 64, 0, len(blobs)) + bytes(52)
for b in blobs:
    out += struct.pack('<i', len(b) if b else 0) + (b or b'')
open('blobs.bin', 'wb').write(out)

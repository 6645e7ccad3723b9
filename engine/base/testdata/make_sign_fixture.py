#!/usr/bin/env python3
"""sign_container.bin: an edit-stamp container of one stamp (numbers 7 and 9,
time 1700000000, texts "a", "", "ccc", digest bytes 1..20), enciphered with
RC4 under the first 16 bytes of SHA-1("file-key"), the key stream restarting
for every message (header, then each stamp block)."""
import hashlib
import struct

def rc4(key, data):
    s = list(range(256))
    j = 0
    for i in range(256):
        j = (j + s[i] + key[i % len(key)]) & 0xFF
        s[i], s[j] = s[j], s[i]
    i = j = 0
    out = bytearray()
    for b in data:
        i = (i + 1) & 0xFF
        j = (j + s[i]) & 0xFF
        s[i], s[j] = s[j], s[i]
        out.append(b ^ s[(s[i] + s[j]) & 0xFF])
    return bytes(out)

key = hashlib.sha1(b'file-key').digest()[:16]

def text(s):
    u = s.encode('utf-16-le')
    return struct.pack('<i', len(u) // 2) + u

block = struct.pack('<iiiiiiq', 32, 1, 3, 0, 7, 9, 1700000000)
block += struct.pack('<iiq', 6, 1, 80) + struct.pack('<iiq', 0, 0, 0) + struct.pack('<iiq', 10, 3, 86)
block += text('a') + text('ccc')
assert len(block) == 96
header = struct.pack('<iiii', 112, 1, 1, 0) + bytes(range(1, 21)) + bytes(76)
stamp = rc4(key, block)
container = rc4(key, header) + struct.pack('<iiq', len(stamp), 1, 128) + stamp
open('sign_container.bin', 'wb').write(container)

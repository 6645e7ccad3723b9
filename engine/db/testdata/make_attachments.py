#!/usr/bin/env python3
"""Writes attachment blocks into the folder given as the first argument,
laid out with struct and zlib from the block format, independently of the
C++ reader:

  sound.blk    kind 6: 65432 ms recorded 2024-03-05 07:08:09, format 1,
               the data a WAV file (the wave module: mono, 8000 Hz,
               16-bit, 800 frames) deflated with zlib; sound.wav is that
               WAV as written.
  capture.blk  kind 7: 2023-12-31 23:59:01, an image header of 640 x 480,
               the data three bytes "JPG" deflated.
  bad_capture.blk  the same with the record's size word 120.
  files.blk    kind 1: three entries a.txt, dir\\b.png, c.doc; the middle
               one's data descriptor has a second word of 0.
  bomb.blk     kind 6 whose data inflates to 2 MiB of zeros.
"""
import io
import os
import struct
import sys
import wave
import zlib

MAGIC = 0x017E2FA7
out = sys.argv[1]


def systemtime(y, mo, d, h, mi, s):
    return struct.pack('<8H', y, mo, 0, d, h, mi, s, 0)


def block(kind, count, body):
    # head: magic, kind, payload size, item count, 16 unused bytes
    payload = struct.pack('<i', count) + bytes(16) + body
    return struct.pack('<Iii', MAGIC, kind, len(payload)) + payload


def desc(size, present, offset):
    return struct.pack('<iiq', size, present, offset)


def write(name, data):
    with open(os.path.join(out, name), 'wb') as f:
        f.write(data)


def sound(data, size_word=88, ms=65432):
    record = bytearray(88)
    struct.pack_into('<ii', record, 0, size_word, ms)
    record[8:24] = systemtime(2024, 3, 5, 7, 8, 9)
    struct.pack_into('<i', record, 24, 1)
    packed = zlib.compress(data)
    at = 32 + 88 + 16
    return block(6, 1, bytes(record) + desc(len(packed), 1, at) + packed)


wav = io.BytesIO()
with wave.open(wav, 'wb') as w:
    w.setnchannels(1)
    w.setsampwidth(2)
    w.setframerate(8000)
    w.writeframes(bytes(range(256)) * 6 + bytes(64))
write('sound.wav', wav.getvalue())
write('sound.blk', sound(wav.getvalue()))


def capture(size_word):
    record = bytearray(128)
    struct.pack_into('<i', record, 0, size_word)
    record[8:24] = systemtime(2023, 12, 31, 23, 59, 1)
    struct.pack_into('<IiiHHI', record, 24, 40, 640, 480, 1, 24, 0)
    packed = zlib.compress(b'JPG')
    at = 32 + 128 + 16
    return block(7, 1, bytes(record) + desc(len(packed), 1, at) + packed)


write('capture.blk', capture(128))
write('bad_capture.blk', capture(120))


def text(s):
    units = s.encode('utf-16-le')
    return struct.pack('<i', len(units) // 2) + units


names = ['a.txt', 'dir\\b.png', 'c.doc']
entries = bytearray()
data = bytearray()
at = 32 + 32 * len(names)
for i, n in enumerate(names):
    t = text(n)
    name_at = at + len(data)
    data += t
    file_at = at + len(data)
    data += b'xyz'
    entries += desc(len(t), 1, name_at) + desc(3, 0 if i == 1 else 1, file_at)
write('files.blk', block(1, len(names), bytes(entries) + bytes(data)))

write('bomb.blk', sound(bytes(2 << 20)))

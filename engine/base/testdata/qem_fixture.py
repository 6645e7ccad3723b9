#!/usr/bin/python3
"""Writers the engine's fixture scripts share: the identification record
with its check value, the plane frame record, the string pool and title
texts, fixed-size code page 932 and UTF-16 text fields, a block body and an
appender that hand out each piece's offset as it grows, and the loading of
another fixture script as a module. Scripts elsewhere import it after
putting this folder on sys.path."""
import importlib.util
import os
import struct
import sys
import tempfile


def check_value(data):
    """The id record's check value over its bytes 16 to 495."""
    s = 0
    for i, b in enumerate(data):
        v = b
        for _ in range(i):
            v = ((v << 1) | ((v >> 7) & 1)) & 0xFFFFFFFF
        s = (s + v * (i + 1)) & 0xFFFFFFFF
    return s


def id_record(kind, generation, signature=None, flags=0, body_bytes=()):
    """A 496-byte identification record; `body_bytes` are (offset in the
    record, bytes) put in before the check value is taken."""
    body = bytearray(480)
    if signature is None:
        signature = b'Qem-Atlas Ver5' if generation >= 5 else b'Qem-Atlas Ver4'
    body[0:len(signature)] = signature
    body[16] = generation  # offset 32
    for at, data in body_bytes:
        body[at - 16:at - 16 + len(data)] = data
    return struct.pack('<iiIi', 496, kind, check_value(body), flags) + bytes(body)


def frame_plane(x0, y0, x1, y1, kei=9, scale=2500):
    """A 692-byte plane frame: corners lower left, upper left, upper right, lower right."""
    rec = bytearray(692)
    rec[0] = 1
    pts = [(x0, y0), (x0, y1), (x1, y1), (x1, y0)]
    for i, (x, y) in enumerate(pts):
        struct.pack_into('<3d', rec, 8 + 24 * i, x, y, 0.0)
    struct.pack_into('<i', rec, 120, kei)
    struct.pack_into('<d', rec, 128, scale)
    return bytes(rec)


def pool_table(texts):
    """The string pool's table: a 64-byte head, then u16 units and UTF-16 text."""
    head = struct.pack('<iiii', 64, 1, len(texts), 0) + bytes(48)
    body = b''.join(struct.pack('<H', len(t)) + t.encode('utf-16-le') for t in texts)
    return head + body


def cp932(s, room):
    """A code page 932 text in a field of `room` bytes, nul-padded."""
    b = s.encode('cp932')
    assert len(b) < room
    return b + bytes(room - len(b))


def utf16(s, units):
    """A UTF-16 text in a field of `units` code units, nul-padded."""
    b = s.encode('utf-16-le')
    return b + bytes(units * 2 - len(b))


def title_data(text):
    return struct.pack('<i', len(text)) + text.encode('utf-16-le')


def appender(data, shift=0):
    """A put(payload) that appends to the bytearray `data` and gives the
    piece's offset in it plus `shift` (where the form counts offsets from)."""

    def put(payload):
        at = len(data)
        data.extend(payload)
        return at + shift

    return put


class Body:
    """The bytes after a block's head, each piece put at the next offset."""

    def __init__(self, start):
        self.at = start
        self.data = bytearray()

    def put(self, data):
        off = self.at
        self.data.extend(data)
        self.at += len(data)
        return off

    def __bytes__(self):
        return bytes(self.data)


def write_into(folder, name, data):
    with open(os.path.join(folder, name), 'wb') as f:
        f.write(data)


def load_script(path):
    """Another fixture script as a module, its own files written into a
    scratch folder, so that its writers can be called."""
    spec = importlib.util.spec_from_file_location(os.path.splitext(os.path.basename(path))[0], path)
    module = importlib.util.module_from_spec(spec)
    saved = sys.argv
    with tempfile.TemporaryDirectory() as scratch:
        sys.argv = [path, scratch]
        try:
            spec.loader.exec_module(module)
        finally:
            sys.argv = saved
    return module

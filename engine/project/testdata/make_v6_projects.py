#!/usr/bin/env python3
"""Writes project files of the previous generation from the record tables,
independently of the C++ reader: version-6 files (the 0x602 common header,
the 1056-byte block of 16-byte descriptors) and enciphered projects (the
180-byte header, the check section, the body, the edit stamps).

usage: make_v6_projects.py FOLDER LAYER_BYTES LINKED_LAYER_PATH BK_PROJECT_PATH
       make_v6_projects.py --data-set OUT LAYER_BYTES PASSWORD TITLE
(the second form writes one enciphered data set holding the layer)

LAYER_BYTES is a layer as the engine writes it, embedded as the first
layer; LINKED_LAYER_PATH is stored as the second, linked layer;
BK_PROJECT_PATH is the project file a background-project record names.

The cipher is python3-cryptography's ARC4 under the first 16 bytes of
SHA-1(password), restarted for every 4 MiB block of the body; the digest is
hashlib's SHA-1. The program's own scrambler (no outside tool has it) is
written here from its key schedule: three streams of 23, 24 and 25
schedule bytes whose XOR is the key byte."""
import hashlib
import os
import struct
import sys

try:
    from cryptography.hazmat.decrepit.ciphers.algorithms import ARC4
except ImportError:
    from cryptography.hazmat.primitives.ciphers.algorithms import ARC4
from cryptography.hazmat.primitives.ciphers import Cipher

from scrambler import scramble

OLD_KEY = b'Kv2QemSect6'   # sections of 0x602 headers and records
CHECK_TEXT = b'Kv2QemCrypt'
PASSWORD = 'chart-2026'
BLOCK = 4194304


def rc4(password, data):
    key = hashlib.sha1(password.encode('ascii')).digest()[:16]
    return Cipher(ARC4(key), mode=None).encryptor().update(data)


def rc4_blocks(password, data):
    return b''.join(rc4(password, data[i:i + BLOCK]) for i in range(0, len(data), BLOCK))


def text_data(s, key=None):
    units = s.encode('utf-16-le')
    return struct.pack('<i', len(units) // 2) + (scramble(units, key) if key else units)


def desc16(length, count, offset):
    return struct.pack('<iiq', length, count, offset)


class Body:
    """Bytes after a fixed head; put() returns the offset from START."""

    def __init__(self, start):
        self.start = start
        self.data = bytearray()

    def put(self, data):
        off = self.start + len(self.data)
        self.data.extend(data)
        return off


def header6(version, password=''):
    """The 0x602 common header: 96-byte head, 32 16-byte descriptors, the
    sections, then the 8-byte sum of (byte AND 0xE7)."""
    base = 96 + 32 * 16
    body = Body(base)
    table = {}
    t0 = text_data('Qem6App')
    table[10] = desc16(len(t0), 7, body.put(t0))
    if password:
        t4 = text_data(password, OLD_KEY)
        table[14] = desc16(len(t4), len(password), body.put(t4))
    total = base + len(body.data)
    head = struct.pack('<5i', 96, 1, version, 32, total) + bytes(76)
    record = head + b''.join(table.get(i, bytes(16)) for i in range(32)) + bytes(body.data)
    return record + struct.pack('<q', sum(x & 0xE7 for x in record))


def v6_project(version=0x602, password='', kind=0, options=3, layer=b'', linked='', memo='',
               sec31=None, sec32=None, pair_key=None, bk=(), title='旧版の海図', modes=(), palette=b''):
    """A version-6 project file. sec31: (url, user, password, data name);
    sec32: (host, server name, data name, port text)."""
    head = header6(version, password)
    blocks = 2 if password else 1
    body = Body(len(head) + 1056 * blocks)
    d = {}

    def string_section(i, s):
        t = text_data(s)
        d[i] = desc16(len(t), len(s), body.put(t))

    string_section(0, title)
    items = []
    if layer:
        items.append(struct.pack('<7i', 64, 1, 0, 0, 0, 0, 0) + bytes(36) + layer)
    if linked:
        items.append(struct.pack('<7i', 64, 1, 0, len(linked), 0, 0, 0) + bytes(36) + text_data(linked))
    if items:
        offsets = [body.put(item) for item in items]
        table = b''.join(desc16(len(item), 1, off) for item, off in zip(items, offsets))
        at = body.put(struct.pack('<3i', 64, 0, len(items)) + bytes(52) + table)
        d[1] = desc16(64 + len(table), len(items), at)
    if modes:
        offsets = [body.put(m) for m in modes]
        table = b''.join(desc16(len(m), 1, off) for m, off in zip(modes, offsets))
        d[5] = desc16(len(table), len(modes), body.put(table))
    if palette:
        d[6] = desc16(len(palette), 1, body.put(palette))
    if memo:
        string_section(14, memo)
    if bk:
        records = [body.put(r) for r in bk]
        table = b''.join(desc16(len(r), 1, off) for r, off in zip(bk, records))
        d[29] = desc16(len(table), len(bk), body.put(table))
    if sec31:
        url, user, pw, name = sec31
        data = text_data(url) + text_data(user, OLD_KEY) + text_data(pw, OLD_KEY) + text_data(name, OLD_KEY)
        d[31] = desc16(len(data), 1, body.put(data))
    if sec32:
        host, server, name, port = sec32
        data = text_data(host) + text_data(server, OLD_KEY) + text_data(name, OLD_KEY) + text_data(port)
        d[32] = desc16(len(data), 1, body.put(data))
    block = struct.pack('<4i', 1056, 0, options, kind) + bytes(16)
    block += b''.join(d.get(i, bytes(16)) for i in range(64))
    assert len(block) == 1056
    pair = b''
    if password:
        pair = scramble(block, (pair_key or password).encode('ascii'))
    return head + block + pair + bytes(body.data)


def bk_record(kind, strings, visible=1, scale=None):
    """A background-project record of this version: the 64-byte head, five
    descriptors (offsets from the record), the strings, the scale control."""
    data = b''
    descs = b''
    for i, (s, key) in enumerate(strings):
        t = text_data(s, key)
        descs += desc16(len(t), len(s), 144 + len(data))
        data += t
    descs += bytes(16 * (5 - len(strings)))
    scale_at = 144 + len(data) if scale else 0
    head = struct.pack('<6i', 64, visible, 0, 0, kind, scale_at) + bytes(40)
    return head + descs + data + (struct.pack('<3i', *scale) if scale else b'')


def stamp_container(password, stamps):
    """The edit-stamp block: a 112-byte header and a table of 16-byte
    entries, then each 80-byte stamp block with its texts; the header and
    every stamp enciphered on their own."""
    blocks = []
    for id1, id2, time, texts in stamps:
        data = b''
        descs = b''
        for s in texts:
            if s:
                t = text_data(s)
                descs += desc16(len(t), len(s), 80 + len(data))
                data += t
            else:
                descs += bytes(16)
        blocks.append(rc4(password, struct.pack('<iiiiiiq', 32, 1, 3, 0, id1, id2, time) + descs + data))
    header = struct.pack('<iiii', 112, 1, len(blocks), 0) + bytes(range(1, 21)) + bytes(76)
    at = 112 + 16 * len(blocks)
    table = b''
    for b in blocks:
        table += desc16(len(b), 1, at)
        at += len(b)
    return rc4(password, header) + table + b''.join(blocks)


def crypt_cipher(plain, password=PASSWORD, check=CHECK_TEXT, whole=False, stamps=(), body_password=None):
    """Cipher mode: header, check section, body, stamp block."""
    sec0 = rc4(password, check)
    body_password = body_password or password
    body = rc4(body_password, plain) if whole else rc4_blocks(body_password, plain)
    stamp = stamp_container(password, stamps) if stamps else bytes(112)
    body_at = 180 + len(sec0)
    head = struct.pack('<iiii', 180, 0, 0, 5555) + hashlib.sha1(plain).digest() + bytes(16)
    head += desc16(len(sec0), 1, 180) + desc16(len(stamp), 1, body_at + len(body)) + bytes(6 * 16)
    assert len(head) == 180
    return head + sec0 + body + stamp


def crypt_scrambler(plain, password=PASSWORD, stored=None):
    """Scrambler mode: the password as a scrambled string section, then the
    body scrambled as one stream under the password."""
    stored = password if stored is None else stored
    sec0 = text_data(stored, OLD_KEY)
    head = struct.pack('<iiii', 180, 0, 0, 5555) + hashlib.sha1(plain).digest() + bytes(16)
    head += desc16(len(sec0), len(stored), 180) + bytes(7 * 16)
    return head + sec0 + scramble(plain, password.encode('ascii'))


def held_project_picture(project):
    """A version-6 picture block (1140-byte head, 16-byte descriptors from
    offset 756) of kind 101 holding a project in descriptor 2."""
    h = bytearray(1140)
    struct.pack_into('<8i', h, 0, 1140, 101, 2, 99, 1, 1, 1, 1)
    title = text_data('旧い図')
    struct.pack_into('<iiq', h, 756, len(title), 1, 1140)
    struct.pack_into('<iiq', h, 756 + 32, len(project), 1, 1140 + len(title))
    return bytes(h) + title + project


def main():
    if sys.argv[1] == '--bench':
        # A project of about SIZE MiB (most of it the memo), enciphered.
        out, layer_path, password, size = sys.argv[2:6]
        layer = open(layer_path, 'rb').read()
        plain = v6_project(layer=layer, memo='海' * (int(size) * 1024 * 1024 // 2))
        with open(out, 'wb') as f:
            f.write(crypt_cipher(plain, password=password))
        return
    if sys.argv[1] == '--data-set':
        out, layer_path, password, title = sys.argv[2:6]
        layer = open(layer_path, 'rb').read()
        with open(out, 'wb') as f:
            f.write(crypt_cipher(v6_project(layer=layer, title=title), password=password))
        return
    folder, layer_path, linked, bk_path = sys.argv[1:5]
    layer = open(layer_path, 'rb').read()
    server = ('chart.example', 'seaserver', 'harbour', '8080')
    files = {
        'v6_plain.qem': v6_project(layer=layer, linked=linked, memo='メモ～', sec32=server),
        'v6_6ff.qem': v6_project(version=0x6FF, layer=layer),
        'v6_700.qem': v6_project(version=0x700, layer=layer),
        'v6_5ff.qem': v6_project(version=0x5FF, layer=layer),
        'v6_password.qem': v6_project(password='pass', layer=layer),
        'v6_badpair.qem': v6_project(password='pass', layer=layer, pair_key='other'),
        'v6_no_layer.qem': v6_project(memo='only'),
        'v6_both_sources.qem': v6_project(layer=layer, options=0x10000,
                                          sec31=('https://maps.example/svc', 'alice', 's3cret', 'bay'),
                                          sec32=server),
        'v6_only31.qem': v6_project(layer=layer, options=0x10000,
                                    sec31=('https://maps.example/svc', 'alice', 's3cret', 'bay')),
        'v6_kind9.qem': v6_project(kind=9, layer=layer),
        'v6_bk.qem': v6_project(layer=layer, bk=[
            bk_record(0, [(bk_path, None)], visible=0, scale=(1, 1000, 50000)),
            bk_record(0, [(os.path.join(folder, 'gone.qem'), None)]),
            # A data source; no transport answers in the tests.
            bk_record(1, [('https://maps.example/svc', None), ('bob', OLD_KEY), ('pw', OLD_KEY),
                          ('bay', OLD_KEY)]),
        ]),
    }
    member = lambda name: open(os.path.join(folder, name), 'rb').read()
    if os.path.exists(os.path.join(folder, 'palette3.bin')):
        files['v6_palette3.qem'] = v6_project(layer=layer, palette=member('palette3.bin'))
        files['v6_palette4.qem'] = v6_project(layer=layer, palette=member('palette4.bin'))
        # The first entry is no display mode; the others are.
        files['v6_dispmodes.qem'] = v6_project(layer=layer, modes=[b'\xff' * 40, member('mode_a.bin'),
                                                                   member('mode_b.bin')])
    plain = files['v6_plain.qem']
    stamps = [(7, 9, 1700000000, ('a', '', 'ccc')), (8, 10, 1700000500, ('編集者', 'pc', ''))]
    # A body over 4 MiB: a long memo.
    big = v6_project(layer=layer, memo='海' * (3 * 1024 * 1024))
    files.update({
        'crypt_cipher.qem': crypt_cipher(plain, stamps=stamps),
        'crypt_big.qem': crypt_cipher(big),
        'crypt_one_stream.qem': crypt_cipher(big, whole=True),
        'crypt_truncated.qem': crypt_cipher(plain)[:180 + 11 + len(plain) // 2],
        'crypt_wrong_check.qem': crypt_cipher(plain, check=b'Kv2QemCrypX'),
        'crypt_wrong_body_key.qem': crypt_cipher(plain, body_password='other-key'),
        'crypt_empty_check.qem': crypt_cipher(plain, check=b''),
        'crypt_long_check.qem': crypt_cipher(plain, check=CHECK_TEXT + bytes(289)),
        'crypt_password6.qem': crypt_cipher(v6_project(password=PASSWORD, layer=layer)),
        'crypt_scrambler.qem': crypt_scrambler(plain),
        'crypt_scrambler_big.qem': crypt_scrambler(big),
        'crypt_scrambler_wrong.qem': crypt_scrambler(plain, stored='Chart-2026'),
        'not_crypt_magic.qem': struct.pack('<iiii', 180, 0, 0, 5556) + bytes(164) + plain,
        'v6_held_project.pic': held_project_picture(plain),
        'not_crypt_size.qem': struct.pack('<iiii', 181, 0, 0, 5555) + bytes(164) + plain,
    })
    for name, data in files.items():
        with open(os.path.join(folder, name), 'wb') as f:
            f.write(data)


main()

#!/usr/bin/env python3
"""Writes version-5 project files from the record tables, independently of
the C++ reader: the 496-byte id record (engine/base's fixture helper), the
2576-byte main block (and its copy scrambled with the stored password)
whose directory of {size, offset} pairs counts from the id record, 528-byte
collection heads with their item offsets, 160-byte layer entries, 256-byte
folder records, the 936-byte old system environment and the script block.
Texts are ANSI (CP932, through iconv), with 0x8160 to tell CP932 from
Shift_JIS. The scrambler is the program's own (no outside tool has it),
written here from its key schedule.

usage: make_v5_projects.py FOLDER LAYER_BYTES LINKED_LAYER_PATH MODE_BYTES
       make_v5_projects.py --data-set OUT LAYER_BYTES TITLE
       make_v5_projects.py --members OUT LAYER_BYTES IMAGE_BYTES MESH_BYTES
(--members: a project whose index map and thumbnail are IMAGE_BYTES and
whose elevation project is MESH_BYTES, inline, as their libraries' own
older forms.)"""
import os
import struct
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'base', 'testdata'))
from qem_fixture import id_record  # noqa: E402
from scrambler import scramble  # noqa: E402


def ansi(text):
    return subprocess.run(['iconv', '-f', 'UTF-8', '-t', 'CP932'], input=text.encode('utf-8'),
                          capture_output=True, check=True).stdout


def folder(title, children, items):
    rec = bytearray(256)
    struct.pack_into('<3i', rec, 0, 256, children, items)
    t = ansi(title)
    rec[12:12 + len(t)] = t
    return bytes(rec)


def collection(items, current=0):
    """A 528-byte head and the item offsets (from the section), then the items."""
    head = struct.pack('<3i', 528, len(items), current) + bytes(516)
    at = 528 + 4 * len(items)
    offsets, body = [], b''
    for item in items:
        offsets.append(at + len(body))
        body += item
    return head + struct.pack('<%di' % len(items), *offsets) + body


def layer_entry(visible, name=b'', inline=b''):
    e = bytearray(160)
    struct.pack_into('<5i', e, 0, 160, visible, 0, 0, len(name))
    return bytes(e) + name + inline


def sys_env():
    b = bytearray(936)
    struct.pack_into('<i', b, 8, 1)
    struct.pack_into('<d', b, 16, 1.5)
    b[32:33] = b','
    struct.pack_into('<i', b, 240, 4)
    u = ansi('（海里）')
    b[248:248 + len(u)] = u
    return bytes(b)


def script(text, events):
    head = bytearray(528)
    body = ansi(text)
    struct.pack_into('<iI', head, 0, 528, len(body))
    for e in events:
        word = struct.unpack_from('<I', head, 16 + 4 * (e // 32))[0] | (1 << (e % 32))
        struct.pack_into('<I', head, 16 + 4 * (e // 32), word)
    return bytes(head) + body


def link_block(texts, at, port=0):
    """The 400-byte link block with its texts after it; text offsets count
    from the project's (or entry's) start, the block standing at `at`."""
    b = bytearray(400)
    struct.pack_into('<ii', b, 0, 400, port)
    data = b''
    for i, t in enumerate(texts):
        raw = ansi(t)
        struct.pack_into('<ii', b, 16 + 8 * i, len(raw), at + 400 + len(data))
        data += raw
    return bytes(b) + data


def bk_entry(visible, name=b'', link=None):
    """A 64-byte background-project entry, its name or link block, then an
    empty display-mode list."""
    e = bytearray(64)
    struct.pack_into('<iiii', e, 0, 64, len(name), 0, visible)
    tail = name if name else link_block(link, 64)
    return bytes(e) + tail + struct.pack('<ii', 528, 0) + bytes(520)


def relief_head(name=b'', scale=(0, 0, 0)):
    """The 160-byte head of an elevation project or a network, with the
    mesh's scale control; the name (or the object inline) follows."""
    h = bytearray(160)
    struct.pack_into('<ii', h, 0, 160, 0)
    struct.pack_into('<i', h, 16, len(name))
    struct.pack_into('<3i', h, 32, *scale)
    return bytes(h) + name


def relocate_mesh5(data, base):
    """A version-5 elevation project (id record, 512-byte block whose four
    {size, offset} entries at 256 and mesh position table hold absolute
    offsets) moved to file position `base`."""
    b = bytearray(data)
    block = 496
    count = struct.unpack_from('<i', b, block + 4)[0]
    table = struct.unpack_from('<i', b, block + 256 + 12)[0]
    for k in range(4):
        at = block + 256 + 8 * k + 4
        offset = struct.unpack_from('<i', b, at)[0]
        if offset > 0:
            struct.pack_into('<i', b, at, offset + base)
    for i in range(count):
        at = table + 4 * i
        struct.pack_into('<i', b, at, struct.unpack_from('<i', b, at)[0] + base)
    return bytes(b)


def stand_in(tag, value):
    """The member objects of these sections are their own libraries'; the
    tests stand in for them with a 4-byte tag and an int32."""
    return tag + struct.pack('<i', value)


def v5_project(sections, password=b'', pad=0, pair_key=None, http_link=None, tcp_link=None):
    """sections: index -> bytes (size is the length, except 26: entries)."""
    record = id_record(0, 5, b'Qem-Atlas Ver5', body_bytes=[(240, password)] if password else [])
    blocks = 2 if password else 1
    at = 496 + 2576 * blocks
    body = b''
    directory = {}
    for index, data in sorted(sections.items()):
        size = len(data) if index != 26 else data[0]
        directory[index] = (size, at + len(body))
        body += data if index != 26 else data[1]
    block = bytearray(2576)
    struct.pack_into('<i', block, 0, 2576)
    for field, link in ((20, http_link), (16, tcp_link)):
        if link:
            texts, port = link
            here = at + len(body)
            body += link_block(texts, here, port)
            struct.pack_into('<i', block, field, here)
    for i, (size, offset) in directory.items():
        struct.pack_into('<ii', block, 528 + 8 * i, size, offset)
    pair = scramble(bytes(block), pair_key or password) if password else b''
    return b'Z' * pad + record + bytes(block) + pair + body


def attachments():
    data = b'ATTACHED'
    return (1, struct.pack('<3i', 7, 32, len(data)) + bytes(20) + data)


def main():
    if sys.argv[1] == '--data-set':
        # One data set holding the layer under a title.
        out, layer_path, title = sys.argv[2:5]
        layer = open(layer_path, 'rb').read()
        with open(out, 'wb') as f:
            f.write(v5_project({0: ansi(title) + b'\0', 1: collection([layer_entry(1, inline=layer)])}))
        return
    if sys.argv[1] == '--members':
        out, layer_path, image_path, mesh_path = sys.argv[2:6]
        layer, image, mesh = (open(p, 'rb').read() for p in (layer_path, image_path, mesh_path))
        sections = {1: collection([layer_entry(1, inline=layer)]), 11: image, 18: image}
        # The mesh form's offsets are file positions: moved to where the
        # mesh lands, after the sections before it and its head.
        sections[15] = relief_head(scale=(1, 200000, 5000)) + relocate_mesh5(
            mesh, 496 + 2576 + len(sections[1]) + len(sections[11]) + 160)
        with open(out, 'wb') as f:
            f.write(v5_project(sections))
        return
    out, layer_path, linked, mode_path = sys.argv[1:5]
    layer = open(layer_path, 'rb').read()
    mode = open(mode_path, 'rb').read()
    sections = {
        0: ansi('五版の海図～') + b'\0',
        1: collection([layer_entry(1, inline=layer), layer_entry(0, ansi(os.path.join(out, 'gone.nav'))),
                       layer_entry(1, ansi(linked))], current=1),
        # Root: one place; child "子": two places (the missing layer's and
        # the linked one's).
        2: folder('根', 1, 1) + folder('子', 0, 2),
        5: collection([mode, mode]),
        7: sys_env(),
        14: ansi('備考') + b'\0',
        24: script("Sub OnOpen()\r\nEnd Sub\r\n", [1, 8, 5]),
        26: attachments(),
    }
    files = {
        'v5_plain.qem': v5_project(sections),
        'v5_padded.qem': v5_project({0: ansi('ずれ') + b'\0', 1: collection([layer_entry(1, inline=layer)])},
                                    pad=11),
        'v5_password.qem': v5_project({1: collection([layer_entry(1, inline=layer)])}, password=b'pw5'),
        'v5_badpair.qem': v5_project({1: collection([layer_entry(1, inline=layer)])}, password=b'pw5',
                                     pair_key=b'other'),
    }
    member = v5_project({0: ansi('背景') + b'\0', 1: collection([layer_entry(1, inline=layer)])})
    files['v5_bk_member.qem'] = member
    files['v5_bk.qem'] = v5_project({
        1: collection([layer_entry(1, inline=layer)]),
        28: collection([bk_entry(0, ansi(os.path.join(out, 'v5_bk_member.qem'))),
                        bk_entry(1, ansi(os.path.join(out, 'gone.qem'))),
                        bk_entry(1, link=['https://maps.example/svc', 'bob', 'pw', 'bay'])]),
    })
    files['v5_link.qem'] = v5_project({5: collection([mode])},
                                      http_link=(['https://maps.example/svc', 'carol', 'secret', 'chart'], 0),
                                      tcp_link=(['tcp.example', 'req', 'chart.qem'], 7000))
    # Area maps inline, each a whole version-5 project, seven deep.
    nested = b''
    for depth in range(7, -1, -1):
        inner = {0: ansi('深さ%d' % depth) + b'\0', 1: collection([layer_entry(1, inline=layer)])}
        if nested:
            inner[25] = struct.pack('<ii', 528, 0) + bytes(520) + nested
        nested = v5_project(inner)
    files['v5_area_maps.qem'] = nested
    # Index map, elevation project (inline) with its scale control, network
    # by name, thumbnail; then each of them damaged or missing.
    with open(os.path.join(out, 'v5_tin.bin'), 'wb') as f:
        f.write(stand_in(b'TIN5', 17))
    files['v5_images.qem'] = v5_project({
        1: collection([layer_entry(1, inline=layer)]),
        11: stand_in(b'IMG5', 11),
        15: relief_head(scale=(1, 50000, 1000)) + stand_in(b'MSH5', 15),
        17: relief_head(ansi(os.path.join(out, 'v5_tin.bin'))),
        18: stand_in(b'IMG5', 18),
    })
    files['v5_images_bad.qem'] = v5_project({
        1: collection([layer_entry(1, inline=layer)]),
        11: stand_in(b'JUNK', 11),
        15: struct.pack('<i', 159) + relief_head()[4:] + stand_in(b'MSH5', 15),
        17: relief_head(ansi(os.path.join(out, 'gone.tin'))),
        18: stand_in(b'JUNK', 18),
    })
    # Print layouts: the first is the project's own, one does not read (and
    # leaves no place); root "根" holds one, its child "図" the other.
    files['v5_print.qem'] = v5_project({
        0: ansi('印刷～') + b'\0',
        1: collection([layer_entry(1, inline=layer)]),
        22: collection([stand_in(b'PRN5', 1), stand_in(b'PRN5', 2), stand_in(b'JUNK', 9), stand_in(b'PRN5', 3)]),
        23: folder('根', 1, 1) + folder('図', 0, 1),
    })
    for name, data in files.items():
        with open(os.path.join(out, name), 'wb') as f:
            f.write(data)


main()

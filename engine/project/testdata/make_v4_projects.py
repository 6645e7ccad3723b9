#!/usr/bin/env python3
"""Writes version-4 project files from the record tables, independently of
the C++ reader: the 496-byte id record (engine/base's fixture helper), the
1548-byte main block with its directory of absolute {size, offset} pairs,
the 496-byte layer records right after it, and the sections. Titles are
ANSI (CP932, through iconv), with 0x8160 to tell CP932 from Shift_JIS.

usage: make_v4_projects.py FOLDER LAYER_BYTES LINKED_LAYER_PATH MODE_BYTES PARAMS_BYTES DB_BYTES

LAYER_BYTES is a layer as the engine writes it (stored inline);
LINKED_LAYER_PATH is a layer file named by the file; MODE_BYTES a display
mode, drawing parameters and a database as the engine writes them."""
import os
import struct
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'base', 'testdata'))
from qem_fixture import id_record  # noqa: E402


def ansi(text):
    return subprocess.run(['iconv', '-f', 'UTF-8', '-t', 'CP932'], input=text.encode('utf-8'),
                          capture_output=True, check=True).stdout


def layer_record(visible, name=b'', inline=False, lock=0):
    rec = bytearray(496)
    struct.pack_into('<ii', rec, 0, 496, visible)
    rec[8:8 + len(name)] = name
    struct.pack_into('<ii', rec, 368, 1 if inline else 0, lock)
    return bytes(rec)


def folder(title, items, children=0):
    units = title.encode('utf-16-le')
    return struct.pack('<5i', 64, children, items, len(units) // 2, 1) + bytes(44) + units


def db_record(name=b'', inline=False, lock=0, attachment=False, hidden=False):
    rec = bytearray(496)
    struct.pack_into('<i', rec, 0, 496)
    rec[4:4 + len(name)] = name
    struct.pack_into('<iiii', rec, 364, 1 if inline else 0, lock, 1 if attachment else 0, 2 if hidden else 0)
    return bytes(rec)


def attachment(rows):
    return struct.pack('<ii', 60, rows) + bytes(52) + b''.join(bytes([r]) * 160 for r in range(rows))


def v4_project(layers, title='', memo='', tree=b'', modes=(), lock=0, current=0, kind=0, major=4,
               block_size=1548, pad=0, params=(), dbs=(), pictures=(), objects=None):
    """layers: bytes of each layer record (and its inline layer)."""
    start = pad
    head = id_record(kind, major, b'Qem-Atlas Ver%d' % major)
    at = start + 496 + 1548 + sum(len(x) for x in layers)
    body = bytearray()
    directory = {}

    def put(index, data, size=None):
        directory[index] = (len(data) if size is None else size, at + len(body))
        body.extend(data)

    if title:
        put(0, ansi(title) + b'\0')
    if modes:
        put(2, struct.pack('<ii', 136, len(modes)) + bytes(128) + b''.join(modes))
    if params:
        put(1, struct.pack('<ii', 72, len(params)) + bytes(64) + b''.join(params))
    if dbs:
        put(5, struct.pack('<ii', 136, len(dbs)) + bytes(128) + b''.join(dbs))
    if memo:
        put(10, ansi(memo) + b'\0')
    if pictures:
        # The records first, then the head and its table of their positions.
        first = at + len(body)
        records = b''.join(pictures)
        body.extend(records)
        offsets, here = [], first
        for r in pictures:
            offsets.append(here)
            here += len(r)
        put(12, struct.pack('<ii', 72, len(pictures)) + bytes(64) + struct.pack('<%di' % len(offsets), *offsets))
    # Other sections as given: index -> (size, bytes).
    for index, (size, data) in sorted((objects or {}).items()):
        put(index, data, size)
    if tree:
        put(30, tree)
    block = bytearray(1548)
    struct.pack_into('<iiii', block, 0, block_size, lock, len(layers), current)
    for i, (size, offset) in directory.items():
        struct.pack_into('<ii', block, 524 + 8 * i, size, offset)
    return b'Z' * pad + head + bytes(block) + b''.join(layers) + bytes(body)


def main():
    folder_path, layer_path, linked, mode_path, params_path, db_path = sys.argv[1:7]
    layer = open(layer_path, 'rb').read()
    mode = open(mode_path, 'rb').read()
    named = ansi(linked)
    gone = ansi(os.path.join(folder_path, 'gone.nav'))
    # Root holds one layer; child folder "海" the next two (the missing
    # one keeps its place).
    tree = folder('', 1, 1) + folder('海', 2)
    mesh_name = ansi(os.path.join(folder_path, 'v4_mesh.bin'))
    with open(os.path.join(folder_path, 'v4_mesh.bin'), 'wb') as f:
        f.write(b'MSH4' + struct.pack('<i', 11))
    files = {
        'v4_plain.qem': v4_project(
            [layer_record(1, inline=True) + layer, layer_record(0, gone), layer_record(1, named, lock=0)],
            title='旧い海図～', memo='メモ', tree=tree, modes=[mode, mode], lock=2, current=1),
        # Behind 7 bytes of something else: offsets stay absolute.
        'v4_padded.qem': v4_project([layer_record(1, inline=True) + layer], title='ずれ', pad=7),
        'v4_bad_block.qem': v4_project([layer_record(1, inline=True) + layer], block_size=1500),
        'v4_layer_kind.qem': v4_project([layer_record(1, inline=True) + layer], kind=1),
        'v4_no_layer.qem': v4_project([], title='空'),
        'v4_members.qem': v4_project(
            [layer_record(1, inline=True) + layer],
            params=[open(params_path, 'rb').read()] * 2,
            dbs=[db_record(inline=True, attachment=True, hidden=True) + attachment(2) + open(db_path, 'rb').read(),
                 db_record(ansi(os.path.join(folder_path, 'gone.ndb')))],
            pictures=[struct.pack('<i', 488) + ansi(os.path.join(folder_path, 'gone.pic')).ljust(360, b'\0') +
                      bytes(124)]),
        # Index map and thumbnail inline; the elevation project by name (the
        # size is the name's length), the network inline (size 0). The member
        # objects stand in as a 4-byte tag and an int32.
        'v4_images.qem': v4_project([layer_record(1, inline=True) + layer], objects={
            7: (8, b'IMG4' + struct.pack('<i', 7)),
            11: (len(mesh_name), mesh_name),
            13: (0, b'TIN4' + struct.pack('<i', 13)),
            14: (8, b'IMG4' + struct.pack('<i', 14)),
        }),
        'v5_id.qem': v4_project([layer_record(1, inline=True) + layer], major=5),
    }
    for name, data in files.items():
        with open(os.path.join(folder_path, name), 'wb') as f:
            f.write(data)


main()

#!/usr/bin/env python3
"""Writes picture blocks in the three older forms (versions 6, 5 and 4)
from their record tables, independently of the C++ reader.

usage: make_old_pictures.py OUTDIR EMF
EMF is a small enhanced metafile that the metafile cases embed. Each case
is a file OUTDIR/<name>.pic whose block starts at byte 100 (the bytes in
front are padding), so that every offset must count from the block."""
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "base", "testdata"))
from qem_fixture import appender, load_script, title_data, write_into  # noqa: E402

PAD = 100


def frame420():
    f = bytearray(420)
    f[0] = 2  # degrees
    f[1] = 1
    struct.pack_into("<dd", f, 16, 135.25, 34.5)
    return bytes(f)


def frame692():
    f = bytearray(692)
    f[:420] = frame420()
    struct.pack_into("<dd", f, 420, 0.0, 1.0)
    return bytes(f)


def common_head(size, kind):
    """Bytes 0-59 shared by versions 6 and 5."""
    h = bytearray(size)
    struct.pack_into("<8i", h, 0, size, kind, 2, 99, 1, 1, 1, 1)  # 12: not read
    struct.pack_into("<IId", h, 32, 0x112233, 0x445566, 0.5)
    struct.pack_into("<iii", h, 48, 0x1A5, 1, 77)
    return h


def v6(kind, sections, path=None):
    """sections: descriptor index -> (count, bytes)."""
    h = common_head(1140, kind)
    h[60] = 1  # NoGDIPlus
    h[61] = 1  # MemFixMode
    h[64:756] = frame692()
    struct.pack_into("<i", h, 1140 - 4, 0x7777)  # not read
    body = bytearray()
    put = appender(body, 1140)
    for index, (count, data) in sorted(sections.items()):
        struct.pack_into("<iiq", h, 756 + 16 * index, len(data), count, put(data))
    return bytes(h) + bytes(body)


def ansi(text):
    return text.encode("cp932")


def v5(kind, entries):
    """entries: index -> bytes; each is stored after the head."""
    h = common_head(740, kind)
    h[64:484] = frame420()
    body = bytearray()
    put = appender(body, 740)
    for index, data in sorted(entries.items()):
        struct.pack_into("<ii", h, 484 + 8 * index, len(data), put(data))
    return bytes(h) + bytes(body)


def v4(kind, follows):
    h = bytearray(96)
    struct.pack_into("<7i", h, 0, 96, kind, 3, 1, 1, 0x010203, 0x040506)
    h[28] = 0x5A
    struct.pack_into("<i", h, 32, 1)
    return bytes(h) + follows


def old_metafile(emf, title):
    """The older metafile form: 684-byte head, the EMF, then the title."""
    h = bytearray(684)
    struct.pack_into("<iI", h, 0, 684, len(emf))
    h[8:428] = frame420()
    name = ansi(title) + b"\0"
    struct.pack_into("<ii", h, 428, len(name), 684 + len(emf))
    return bytes(h) + emf + name


def logfont_a(height, face):
    f = bytearray(60)
    struct.pack_into("<5i", f, 0, height, 0, 0, 0, 700)
    f[23] = 128  # SHIFTJIS_CHARSET
    name = ansi(face)
    f[28:28 + len(name)] = name
    return bytes(f)


def table_style_204():
    b = bytearray(204)
    struct.pack_into("<i", b, 0, 204)
    font = bytearray(92)
    struct.pack_into("<i", font, 0, -16)
    face = "Meiryo".encode("utf-16-le")
    font[28:28 + len(face)] = face
    b[16:108] = font
    struct.pack_into("<IIfIfI", b, 108, 0x0000FF, 0x00FF00, 0.75, 0xFF0000, 0.5, 0x40102030)
    b[132:138] = bytes([1, 1, 1, 1, 1, 1])
    return bytes(b)


def table_style_168():
    b = bytearray(168)
    struct.pack_into("<i", b, 0, 168)
    b[16:76] = logfont_a(-13, "ＭＳ ゴシック")
    struct.pack_into("<IIfIfI", b, 76, 0x0000FF, 0x00FF00, 0.75, 0xFF0000, 0.5, 0x40102030)
    b[100:106] = bytes([1, 0, 1, 0, 1, 0])
    return bytes(b)


def palette_520():
    b = bytearray(520)
    struct.pack_into("<i", b, 0, 520)
    struct.pack_into("<5i", b, 4, 0, 1, 0, 1, 0)  # the five table switches
    struct.pack_into("<iii", b, 132, 3, 4, 2)  # rows, columns, layout
    b[144:204] = logfont_a(-20, "メイリオ")
    struct.pack_into("<5i", b, 204, 0x0A0B0C, 0, 1, 0, 1)
    struct.pack_into("<d", b, 224, 0.35)
    struct.pack_into("<d", b, 232, 9.0)  # no room for it in the new block
    struct.pack_into("<6i", b, 240, 10, 20, 300, 400, 2, 1)
    b[264:267] = bytes([1, 0, 1])
    b[268:271] = bytes([0, 1, 1])
    return bytes(b)


def old_render_params():
    """The version-5 drawing parameters of the style library's own encoder
    (../../style/testdata/make_old_render_params.py)."""
    return load_script(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "style", "testdata",
                                    "make_old_render_params.py")).rp5()


def main():
    out = sys.argv[1]
    emf = open(sys.argv[2], "rb").read()
    scale = struct.pack("<iff", 1, 1000.0, 50000.0)
    mask = bytearray(180)
    struct.pack_into("<i", mask, 0, 180)
    mask[16] = 0x3C
    mask[17] = 0x01
    struct.pack_into("<I", mask, 20, 0x00ABCDEF)
    cases = {
        "v6_scalebar": v6(11, {0: (1, title_data("Scale bar")), 6: (1, bytes(mask)), 8: (1, scale)}),
        "v6_table": v6(102, {0: (1, title_data("Ports")), 1: (1, title_data("ports.ndv")),
                             4: (1, table_style_204())}),
        "v6_image_no_path": v6(1, {0: (1, title_data("Gone"))}),
        "v5_compass": v5(12, {0: ansi("方位記号") + b"\0"}),
        "v5_metafile": v5(2, {0: ansi("平面図") + b"\0", 2: old_metafile(emf, "inner")}),
        "v5_linked_emf": v5(2, {0: ansi("plan") + b"\0", 1: ansi("plan.emf") + b"\0"}),
        "v5_palette": v5(3, {0: ansi("凡例") + b"\0", 1: ansi("legend.qmp") + b"\0", 3: palette_520()}),
        "v5_held_palette": v5(3, {0: ansi("旧凡例") + b"\0", 2: old_render_params()}),
        "v5_table": v5(102, {0: ansi("港") + b"\0", 1: ansi("ports.ndv") + b"\0", 3: table_style_168()}),
        "v5_missing_file": v5(2, {1: ansi("nowhere.emf") + b"\0"}),
        "v4_compass": v4(12, frame420() + (ansi("コンパス") + b"\0").ljust(512, b"\0")),
        "v4_metafile": v4(2, old_metafile(emf, "港の図")),
        "v4_unknown_type": v4(7, b""),
        "v4_short_block": v4(11, frame420()[:300]),
    }
    for name, block in cases.items():
        write_into(out, name + ".pic", b"p" * PAD + block)
    # Damage: a version-5 object entry that points past the end, and a
    # title whose stated length runs past it.
    past = bytearray(v5(2, {2: old_metafile(emf, "x")}))
    struct.pack_into("<i", past, 484 + 8 * 2 + 4, 1 << 30)
    long_title = bytearray(v5(11, {0: b"abc\0"}))
    struct.pack_into("<i", long_title, 484, 0x7FFFFFF0)
    for name, block in (("v5_object_past_end", past), ("v5_title_past_end", long_title)):
        write_into(out, name + ".pic", b"p" * PAD + bytes(block))


main()

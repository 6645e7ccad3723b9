#!/usr/bin/env python3
"""Writes the tile base-map block of the tests with python's struct module,
from the layout alone, and prints it as hex: the block the engine must
write byte for byte and read back."""
import struct
import sys


def text(s):
    units = s.encode("utf-16-le")
    return struct.pack("<i", len(units) // 2) + units


def string_section(s, at, base):
    """A 16-byte descriptor {bytes, characters, offset from base} and the
    bytes of a string section written at file offset `at`."""
    body = text(s)
    return struct.pack("<iiq", len(body), len(s), at - base), body


def block():
    out = bytearray(684)
    # KML links
    kml_at = len(out)
    overlays = [b"\x01\x02\x03", b"abcd"]
    rec = struct.pack("<iii", 2, 1, 128) + text("港") + text("https://k.invalid/a.kml")
    rec += struct.pack("<iii", 2, 3, -1) + struct.pack("<4d", 139.0, 35.0, 140.0, 36.0)
    rec += struct.pack("<i", len(overlays))
    offset = 16 * len(overlays)
    for o in overlays:
        rec += struct.pack("<iiq", len(o), 1, offset)
        offset += len(o)
    rec += b"".join(overlays)
    out += rec
    kml = (1, len(out) - kml_at, kml_at)

    # layer sets: a table of offsets from the block start, then the records
    sets_at = len(out)
    table_at = len(out)
    out += b"\0" * 8
    rec_at = len(out)
    struct.pack_into("<q", out, table_at, rec_at)
    head = bytearray(528)
    out += head
    descs = [b"\0" * 16] * 32
    d, body = string_section("夜", len(out), rec_at)
    descs[0] = d
    out += body
    for z, names in ((3, ["std-1", "@base"]), (19, ["ort-1"])):
        list_at = len(out)
        out += b"\0" * (16 * len(names))
        entries = b""
        for n in names:
            d, body = string_section(n, len(out), rec_at)
            entries += d
            out += body
        out[list_at:list_at + len(entries)] = entries
        descs[1 + z] = struct.pack("<iiq", len(out) - list_at, len(names), list_at - rec_at)
    head = struct.pack("<ii", 528, 2) + b"\0" * 8 + b"".join(descs)
    out[rec_at:rec_at + 528] = head
    sets = (1, len(out) - sets_at, sets_at)

    # web sources
    web_at = len(out)
    out += b"\0" * 8
    struct.pack_into("<q", out, web_at, len(out))
    out += struct.pack("<iiii", 3, 1, 200, 4)
    out += struct.pack("<iii", 2 * 256 + 17, 1 * 256 + 3, 9) + b"\0" * 8
    out += text("@WMTS") + text("2")
    web = (1, len(out) - web_at, web_at)

    out += text("C:\\Tiles\\")

    struct.pack_into("<ii", out, 0, 684, 300)
    struct.pack_into("<iiii", out, 16, 10, 17, 18, 5)
    struct.pack_into("<iff", out, 32, 1, 1000.0, 50000.0)
    for i, (count, length, offset) in enumerate((kml, sets, web)):
        struct.pack_into("<iiqq", out, 44 + 24 * i, count, 0, length, offset)
    struct.pack_into("<iiiii", out, 428, 0x4431, 0x410, 12345, 7, 3)
    struct.pack_into("<iiii", out, 448, 11, 1, 20, 30)
    struct.pack_into("<ii", out, 464, 1 | 2, 15)
    struct.pack_into("<ii", out, 472, 9, 8)
    struct.pack_into("<iii", out, 480, 0x10000001, 0x12345, 16)
    return bytes(out)


if __name__ == "__main__":
    sys.stdout.write(block().hex())

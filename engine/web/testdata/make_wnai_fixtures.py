#!/usr/bin/python3
"""Writes the ".wnai" tile-pyramid fixtures of the tests with python's struct
module, from the file layout alone: a 3,324-byte header (magic 0x024B19BF,
descriptors at 2812), a title section, the tiles and the tile index. The
tiles come from independent coders: zlib, cjpeg (libjpeg-turbo-progs), PIL's
PNG writer and Group 4 strips cut from files that `tiffcp -c g4` wrote.

Every pixel follows pixel(level, x, y) below, which the tests compute again.
Run from anywhere: /usr/bin/python3 make_wnai_fixtures.py [folder]
"""
import io
import os
import struct
import subprocess
import sys
import tempfile
import zlib

from PIL import Image

HEADER = 3324
MAGIC = 0x024B19BF


def rgb(level, x, y):
    """The colour of pixel (x, y) of a level of the true-colour fixtures."""
    return (min(255, 2 * x + 20 * level), min(255, 3 * y), 128 + 30 * level)


def index8(level, x, y):
    return (x // 5 + y // 7 + level) % 16


def ramp4(level, x, y):
    return (x + 2 * y) % 16


def mono(level, x, y):
    return 1 if ((x // 3) + (y // 2)) % 3 == 0 else 0


def row_bytes(width, bits):
    return ((width * bits + 31) // 32) * 4


def level_size(w, h, n):
    return (w - 1) // (1 << n) + 1, (h - 1) // (1 << n) + 1


def level_grid(w, h, tw, th, n):
    return ((w - 1) >> n) // tw + 1, ((h - 1) >> n) // th + 1


def raw_tile(pixel, bits, level, lw, lh, tw, th, c, r):
    """One raw tile, top row first, rows padded to 4 bytes. Pixels beyond the
    level's edge carry no image; they continue the pattern, so that JPEG
    tiles have no edge to blur."""
    out = bytearray()
    stride = row_bytes(tw, bits)
    for ty in range(th):
        row = bytearray(stride)
        for tx in range(tw):
            x, y = c * tw + tx, r * th + ty
            if bits == 24:
                red, green, blue = pixel(level, x, y)
                row[3 * tx:3 * tx + 3] = bytes((blue, green, red))
            else:
                v = pixel(level, x, y)
                per = 8 // bits
                row[tx // per] |= v << ((per - 1 - tx % per) * bits)
        out += row
    return bytes(out)


def tile_image(raw, bits, tw, th, palette):
    stride = row_bytes(tw, bits)
    if bits == 24:
        img = Image.new("RGB", (tw, th))
        img.putdata([(raw[y * stride + 3 * x + 2], raw[y * stride + 3 * x + 1], raw[y * stride + 3 * x])
                     for y in range(th) for x in range(tw)])
        return img
    per = 8 // bits
    values = [(raw[y * stride + x // per] >> ((per - 1 - x % per) * bits)) & ((1 << bits) - 1)
              for y in range(th) for x in range(tw)]
    img = Image.new("P", (tw, th))
    img.putdata(values)
    flat = []
    for (red, green, blue) in palette:
        flat += [red, green, blue]
    img.putpalette(flat + [0] * (768 - len(flat)))
    return img


def cjpeg(img, flip):
    if flip:
        img = img.transpose(Image.Transpose.FLIP_TOP_BOTTOM)
    ppm = io.BytesIO()
    img.save(ppm, format="PPM")
    return subprocess.run(["cjpeg", "-quality", "95"], input=ppm.getvalue(), check=True,
                          stdout=subprocess.PIPE).stdout


def png(img, bits):
    out = io.BytesIO()
    img.save(out, format="PNG", bits=bits) if bits < 8 else img.save(out, format="PNG")
    return out.getvalue()


def g4(raw, tw, th):
    """The T.6 strip of a 1-bit tile. The engine's coder reads white runs as
    1 bits; libtiff codes 0 bits as white runs under min-is-white, so the
    uncompressed file holds the inverted bits."""
    stride = row_bytes(tw, 1)
    packed = (tw + 7) // 8
    data = bytearray()
    for y in range(th):
        data += bytes((~b) & 0xFF for b in raw[y * stride:y * stride + packed])
    entries = [(256, 3, 1, tw), (257, 3, 1, th), (258, 3, 1, 1), (259, 3, 1, 1), (262, 3, 1, 0),
               (273, 4, 1, 0), (277, 3, 1, 1), (278, 3, 1, th), (279, 4, 1, len(data))]
    ifd_at = 8
    data_at = ifd_at + 2 + 12 * len(entries) + 4
    ifd = struct.pack("<H", len(entries))
    for tag, kind, count, value in entries:
        if tag == 273:
            value = data_at
        ifd += struct.pack("<HHI", tag, kind, count) + (struct.pack("<HH", value, 0) if kind == 3
                                                          else struct.pack("<I", value))
    tiff = b"II*\0" + struct.pack("<I", ifd_at) + ifd + b"\0\0\0\0" + bytes(data)
    with tempfile.TemporaryDirectory() as tmp:
        src, dst = os.path.join(tmp, "in.tif"), os.path.join(tmp, "g4.tif")
        open(src, "wb").write(tiff)
        subprocess.run(["tiffcp", "-c", "g4", "-r", str(th), src, dst], check=True)
        with Image.open(dst) as coded:
            offset, size = coded.tag_v2[273], coded.tag_v2[279]
            offset = offset[0] if isinstance(offset, tuple) else offset
            size = size[0] if isinstance(size, tuple) else size
        return open(dst, "rb").read()[offset:offset + size]


def text(s):
    units = s.encode("utf-16-le")
    return struct.pack("<i", len(units) // 2) + units


def frame_record():
    rec = bytearray(692)
    rec[0] = 2  # degrees
    rec[1] = 1  # JGD2000
    # A degree frame keeps its corners (lower left, upper left, upper right,
    # lower right; x, y, z each) behind the plane part, at byte 140.
    corners = [(139.0, 35.0), (139.0, 35.5), (139.5, 35.5), (139.5, 35.0)]
    for i, (x, y) in enumerate(corners):
        struct.pack_into("<ddd", rec, 140 + 24 * i, x, y, 0.0)
    return bytes(rec)


def write(path, w, h, bits, palette, tw, th, levels, formats, tile_code, mono_code, fill, encode,
          specials=None, title="", flag=0):
    """encode(level, raw, bits) gives the stored bytes of a tile; specials maps
    (level, tile number) to "empty", "raw", "oversize" or stored bytes."""
    specials = specials or {}
    body = bytearray()
    title_desc = (0, 0, 0)
    if title:
        t = text(title)
        title_desc = (len(t), len(title), HEADER)
        body += t
    index = bytearray()
    for n in range(levels):
        fmt = formats[n] if n < len(formats) else 0
        lbits = bits if fmt == 0 else fmt & 0x7F
        ramp = (fmt & 0x80) != 0
        pixel = level_pixel(bits, lbits, ramp)
        lw, lh = level_size(w, h, n)
        cols, rows = level_grid(w, h, tw, th, n)
        index += struct.pack("<i", cols * rows)
        raw_size = row_bytes(tw, lbits) * th
        for r in range(rows):
            for c in range(cols):
                number = r * cols + c
                raw = raw_tile(pixel, lbits, n, lw, lh, tw, th, c, r)
                special = specials.get((n, number))
                if special == "empty":
                    index += struct.pack("<iiq", 0, raw_size, 0)
                    continue
                if special == "raw":
                    stored = raw
                elif special == "oversize":
                    stored = raw + b"\0\0\0\0"
                elif isinstance(special, bytes):
                    stored = special
                else:
                    stored = encode(n, raw, lbits)
                    if len(stored) >= len(raw):
                        stored = raw  # a producer keeps such tiles raw
                offset = HEADER + len(body)
                body += stored
                index += struct.pack("<iiq", len(stored), raw_size, offset)
    index_at = HEADER + len(body)
    head = bytearray(HEADER)
    cols0, rows0 = level_grid(w, h, tw, th, 0)
    struct.pack_into("<ii", head, 0, HEADER, MAGIC)
    struct.pack_into("<9i", head, 16, w, h, bits, len(palette), cols0, rows0, tw, th, levels)
    struct.pack_into("<BBB", head, 52, tile_code, mono_code, flag)
    head[56] = fill
    head[64:64 + 692] = frame_record()
    for i, (red, green, blue) in enumerate(palette):
        head[756 + 4 * i:756 + 4 * i + 4] = bytes((blue, green, red, 0))
    for i, fmt in enumerate(formats):
        head[1780 + i] = fmt
    struct.pack_into("<iiq", head, 2812, *title_desc)
    struct.pack_into("<iiq", head, 2828, len(index), levels, index_at)
    open(path, "wb").write(bytes(head) + bytes(body) + bytes(index))


def level_pixel(bits, lbits, ramp):
    if lbits == 24:
        return rgb
    if ramp and lbits == 4:
        return ramp4
    if lbits == 1:
        return mono
    return index8


GREYS = [(17 * i, 17 * i, 17 * i) for i in range(16)]


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))

    def zlib_tile(n, raw, bits):
        return zlib.compress(raw, 9)

    # True colour in zlib tiles, with the awkward entries the reader must
    # survive: a tile stored raw, an empty one, one longer than a raw tile,
    # one that is no zlib stream, one that inflates to one byte too many and
    # one that inflates short.
    raw5 = raw_tile(rgb, 24, 0, 100, 70, 32, 32, 1, 1)
    write(os.path.join(folder, "rgb_zlib.wnai"), 100, 70, 24, [], 32, 32, 3, [], 0, 5, 0xFF, zlib_tile,
          specials={(0, 5): "raw", (0, 6): "empty", (0, 7): "oversize", (0, 8): b"not a zlib stream",
                    (0, 9): zlib.compress(raw_tile(rgb, 24, 0, 100, 70, 32, 32, 1, 2) + b"x"),
                    (0, 10): zlib.compress(raw5[:-1])},
          title="港の図", flag=1)

    def jpeg(flip):
        return lambda n, raw, bits: cjpeg(tile_image(raw, 24, 32, 32, None), flip)

    small = cjpeg(Image.new("RGB", (16, 16), (10, 20, 30)), False)
    write(os.path.join(folder, "rgb_jpeg7.wnai"), 100, 70, 24, [], 32, 32, 2, [], 7, 5, 0xFF, jpeg(False),
          specials={(0, 3): small})
    write(os.path.join(folder, "rgb_jpeg1.wnai"), 100, 70, 24, [], 32, 32, 2, [], 1, 5, 0xFF, jpeg(True))

    # An 8-bit palette image in PNG tiles whose level 1 is a 4-bit ramp, and
    # an empty tile drawn in the fill byte.
    def png_tile(n, raw, bits):
        return png(tile_image(raw, bits, 32, 32, GREYS), bits)

    write(os.path.join(folder, "pal_png.wnai"), 80, 48, 8, GREYS, 32, 32, 2, [0, 0x84], 8, 5, 3, png_tile,
          specials={(0, 4): "empty"})

    # A 1-bit image: Group 4 tiles at level 0 (40 pixels wide, so rows are
    # padded) and a 4-bit ramp level in zlib tiles.
    def mono_tile(n, raw, bits):
        return g4(raw, 40, 32) if bits == 1 else zlib.compress(raw)

    write(os.path.join(folder, "mono_g4.wnai"), 96, 64, 1, [(0, 0, 0), (255, 255, 255)], 40, 32, 2, [0, 0x84],
          0, 5, 0xFF, mono_tile)

    # 24 tiles of 4 x 4 8-bit pixels in one level, for the cache budget.
    write(os.path.join(folder, "cache_8bit.wnai"), 32, 12, 8, GREYS, 4, 4, 1, [], 0, 5, 0xFF, zlib_tile)

    # Eight levels of an 8-bit image, for the choice of level by scale.
    write(os.path.join(folder, "levels8.wnai"), 64, 40, 8, GREYS[:12], 16, 16, 8, [], 9, 5, 0xFF, zlib_tile)


if __name__ == "__main__":
    main()

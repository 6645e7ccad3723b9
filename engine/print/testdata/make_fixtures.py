#!/usr/bin/env python3
"""Builds the stored print blocks of the tests from their offset tables with
struct, independently of the C++ writers: frame texts and layouts (388 and 220
bytes), the older 5,176 and 5,128-byte frame records, the window print
settings (804), the print layout (420), the older 208 + 30,784-byte layout and
the ANSI and wide printer records (DEVMODEA 156, DEVMODEW 220, DEVNAMES).

The record layouts of DEVMODEA/W, DEVNAMES and LOGFONTA/W are the published
Windows structures (wingdi.h, commdlg.h). Run it from this folder; the output
is checked in."""
import struct

CP = "cp932"


def i32(v): return struct.pack("<i", v)
def u16(v): return struct.pack("<H", v)
def f64(v): return struct.pack("<d", v)
def f32(v): return struct.pack("<f", v)


def put(buf, at, data):
    buf[at:at + len(data)] = data


def desc16(length, count, offset):
    return struct.pack("<iiq", length, count, offset)


def wide(text):
    return text.encode("utf-16-le")


def string_section(text):
    # int32 character count, then UTF-16 units
    return i32(len(text)) + wide(text)


def logfont_w(height, weight, face, italic=0):
    b = bytearray(92)
    put(b, 0, i32(height))
    put(b, 16, i32(weight))
    b[20] = italic
    b[23] = 128  # SHIFTJIS_CHARSET
    put(b, 28, wide(face)[:62])
    return bytes(b)


def logfont_a(height, weight, face):
    b = bytearray(60)
    put(b, 0, i32(height))
    put(b, 16, i32(weight))
    b[23] = 128
    put(b, 28, face.encode(CP)[:31])
    return bytes(b)


def font_size_ex(size, flag, height, width, pitch):
    return i32(size) + i32(flag) + bytes(8) + f64(height) + f64(width) + f64(pitch)


def frame_text(disp, colour, size, font, text):
    """220-byte header, then the text's string section."""
    h = bytearray(220)
    put(h, 0, i32(220))
    h[16] = disp & 0xFF
    put(h, 20, i32(colour))
    put(h, 24, size)
    put(h, 64, font)
    body = b""
    if text:
        body = string_section(text)
        put(h, 156, desc16(len(body), len(text), 220))
    return bytes(h) + body


def frame_info(title, texts, text_count):
    """388-byte header, title, texts, two all-zero 260-byte pen records."""
    h = bytearray(388)
    put(h, 0, i32(388))
    h[16], h[17], h[18] = 1, 0, 1
    put(h, 20, f64(1) + f64(2) + f64(3) + f64(4))
    put(h, 52, f64(5) + f64(6) + f64(7) + f64(8))
    put(h, 84, f64(2.5))
    put(h, 92, logfont_w(-13, 400, "ＭＳ 明朝"))
    put(h, 184, i32(3))
    put(h, 188, i32(0x123456))
    h[192], h[193] = 1, 1
    out = bytearray()
    at = 388
    ts = string_section(title)
    put(h, 260, desc16(len(ts), len(title), at))
    out += ts
    at += len(ts)
    blob = b"".join(texts)
    put(h, 276, desc16(len(blob), text_count, at))
    out += blob
    at += len(blob)
    pens = bytes(520)
    put(h, 292, desc16(len(pens), 2, at))
    out += pens
    return bytes(h) + bytes(out)


def text_entry(disp, text, font, colour, old_size, flag, height, width, pitch):
    """360-byte text of the older frame records."""
    e = bytearray(360)
    put(e, 0, i32(disp))
    put(e, 8, text.encode(CP)[:255])
    put(e, 264, font)
    put(e, 324, i32(colour))
    put(e, 328, i32(old_size) + i32(flag) + f64(height) + f64(width) + f64(pitch))
    return bytes(e)


def old_pen(caption, width, colour, pen_bytes):
    """160-byte older pen record (184 with the 24 bytes of symbol settings)."""
    p = bytearray(pen_bytes)
    put(p, 0, caption.encode(CP)[:63])
    put(p, 64, i32(10) + i32(20) + i32(0x10000) + i32(0))
    put(p, 80, i32(colour))
    put(p, 84, f32(width))
    p[88] = 2
    p[91] = 200
    put(p, 92, f32(1.5) + f32(0.5))
    put(p, 140, i32(1))
    put(p, 148, i32(1) + f32(50000) + f32(1000))
    if pen_bytes == 184:
        put(p, 160, i32(0) + i32(0) + f32(1.25) + i32(0x10000210))
        p[176:180] = bytes([1, 2, 3, 4])
        put(p, 180, i32(0x00FF00))
    return bytes(p)


def frame_record(size):
    r = bytearray(size)
    put(r, 0, i32(size))
    put(r, 4, "旧図枠".encode(CP))
    put(r, 264, i32(1) + i32(1) + i32(0))
    font = logfont_a(-12, 700, "ＭＳ ゴシック")
    texts = b"".join(
        text_entry(1 if k % 2 == 0 else 0, "テキスト%d" % (k + 1), font, 0x0000FF, 32 if k < 6 else 0, k & 1,
                   4.0, 2.0, 0.25) for k in range(12))
    if size == 5176:
        put(r, 276, old_pen("内枠", 0.3, 0x0000FF, 184))
        put(r, 460, old_pen("外枠", 0.7, 0xFF0000, 184))
        base = 648
        put(r, 792, texts)
        put(r, 5112, i32(1))
        r[5116] = 1
    else:
        put(r, 276, old_pen("内枠", 0.3, 0x0000FF, 160))
        put(r, 436, old_pen("外枠", 0.7, 0xFF0000, 160))
        base = 600
        put(r, 744, texts)
        put(r, 5064, i32(1))
        r[5068] = 1
    put(r, base, f64(11) + f64(12) + f64(13) + f64(14))
    put(r, base + 32, f64(21) + f64(22) + f64(23) + f64(24))
    put(r, base + 64, f64(4.5))
    put(r, base + 72, font)
    put(r, base + 132, i32(1))
    put(r, base + 136, i32(0x00AA00))
    return bytes(r)


def printer_xml():
    return ('<?xml version="1.0" encoding="utf-8"?>\r\n<QemPrinterInfo>\r\n'
            '\t<QemPrinter Type="1" />\r\n\t<Prop dx="1.5" dy="2" Default="1" />\r\n'
            '\t<Form Name="A4 &amp; more" />\r\n</QemPrinterInfo>\r\n').encode("utf-8")


def win_print():
    h = bytearray(804)
    put(h, 0, i32(804))
    put(h, 16, f64(25000) + f64(420) + f64(297))
    put(h, 40, i32(1) + i32(2) + i32(3) + i32(1) + i32(1) + i32(1))
    put(h, 64, f64(100) + f64(200) + f64(300) + f64(400) + f64(0.5))
    put(h, 104, i32(7) + i32(8))
    put(h, 112, f64(1) + f64(2) + f64(3) + f64(4) + f64(-0.25))
    put(h, 152, i32(1) + i32(1) + i32(4961) + i32(3508) + i32(300))
    put(h, 172, f64(12.5) + f64(7.5))
    put(h, 188, i32(5) + i32(42))
    put(h, 196, i32(1) + i32(1) + i32(0) + i32(1) + i32(1) + i32(0))
    put(h, 220, f64(10.5))
    put(h, 484, i32(3) + f32(0.25) + i32(1) + f32(0.5) + f32(0.75) + f32(1.0) + f32(1.25) + i32(1) + i32(1) +
        i32(1))
    out = bytearray()
    at = 804
    pxml = printer_xml()
    put(h, 292, desc16(len(pxml), 1, at))
    out += pxml
    at += len(pxml)
    for off, text in ((228, "@Clipboard@"), (244, "frame.qpf"), (260, "tmpl.qem"), (276, "tmpl.qdb"),
                      (324, "注記")):
        s = string_section(text)
        put(h, off, desc16(len(s), len(text), at))
        out += s
        at += len(s)
    return bytes(h) + bytes(out)


def print_info():
    h = bytearray(420)
    put(h, 0, i32(420))
    h[16] = 1
    put(h, 20, i32(1))
    out = bytearray()
    at = 420
    title = "A3横 港湾"
    s = string_section(title)
    put(h, 84, desc16(len(s), len(title), at))
    out += s
    at += len(s)
    w = win_print()
    put(h, 36, desc16(len(w), 1, at))
    out += w
    return bytes(h) + bytes(out)


def devmode_a(extra):
    d = bytearray(156 + extra)
    put(d, 0, "プリンタA".encode(CP))
    put(d, 32, u16(0x0401) + u16(0x0003) + u16(156) + u16(extra))
    put(d, 40, i32(0x0001FF13))
    shorts = [2, 9, 2970, 2100, 100, 3, 7, 600, 2, 2, 600, 1, 1]
    for k, v in enumerate(shorts):
        put(d, 44 + 2 * k, struct.pack("<h", v))
    put(d, 70, "A4".encode(CP))
    put(d, 102, u16(96))
    put(d, 104, i32(24) + i32(1000) + i32(2000))
    for k in range(10):
        put(d, 116 + 4 * k, i32(100 + k))
    for k in range(extra):
        d[156 + k] = (0xA0 + k) & 0xFF
    return bytes(d)


def devnames_a():
    names = [n.encode(CP) + b"\0" for n in ("winspool", "プリンタA", "USB001:")]
    off = 8
    offsets = []
    for n in names:
        offsets.append(off)
        off += len(n)
    return u16(offsets[0]) + u16(offsets[1]) + u16(offsets[2]) + u16(1) + b"".join(names) + bytes(6)


def legacy_layout():
    h = bytearray(208)
    put(h, 0, i32(208))
    b = bytearray(30784)
    put(b, 0, i32(30784))
    put(b, 4, i32(2))
    put(b, 8, i32(1))
    put(b, 280, f64(50000) + f64(594) + f64(420))
    put(b, 304, i32(1) + i32(2))
    put(b, 316, "出力.bmp".encode(CP))
    put(b, 576, i32(1))
    put(b, 580, f64(1) + f64(2) + f64(3) + f64(4) + f64(0.1))
    put(b, 620, i32(9) + i32(10))
    put(b, 628, i32(4))
    put(b, 632, "テンプレート.qem".encode(CP))
    put(b, 892, frame_record(5128))
    put(b, 6020, f64(5) + f64(6) + f64(7) + f64(8) + f64(0.2))
    put(b, 6060, i32(1) + i32(1) + i32(800) + i32(600) + i32(144))
    put(b, 6080, f64(33.5) + f64(44.5))
    put(b, 6104, "台帳.qdb".encode(CP))
    put(b, 6364, i32(17))
    put(b, 10468, i32(1024) + i32(768) + i32(24) + i32(150) + i32(2))
    put(b, 10488, "画像.png".encode(CP))
    put(b, 10748, i32(31))
    put(b, 10752, f64(9) + f64(8) + f64(7) + f64(6) + f64(0.3))
    put(b, 10792, i32(41) + i32(42))
    put(b, 10800, i32(44))
    put(b, 10804, "画像テキスト1".encode(CP))
    put(b, 11064, frame_record(5128))
    put(b, 16192, "画像テキスト2".encode(CP))
    put(b, 16452, i32(99))
    put(b, 16456, f64(1.5) + f64(2.5) + f64(3.5) + f64(4.5) + f64(0.4))
    put(b, 16496, i32(43))
    for k in range(7):
        put(b, 20600 + 8 * k, f64(10 + k))
    put(b, 20656, i32(51))
    put(b, 20660, "補助1".encode(CP))
    put(b, 20920, i32(52) + i32(53) + i32(54) + i32(55))
    put(b, 20936, i32(56))
    put(b, 20940, f64(11) + f64(12) + f64(13) + f64(14) + f64(0.5))
    put(b, 20980, i32(57) + i32(58))
    put(b, 20988, i32(60))
    put(b, 20992, "補助閉じ".encode(CP))
    put(b, 21252, frame_record(5128))
    put(b, 26380, "補助最後".encode(CP))
    put(b, 26640, i32(61))
    put(b, 26644, f64(21) + f64(22) + f64(23) + f64(24) + f64(0.6))
    put(b, 26684, i32(59))
    tail = bytearray()
    at = 208 + 30784
    title = "旧レイアウト".encode(CP) + b"\0"
    dm = devmode_a(4)
    dn = devnames_a()
    for k, data in enumerate((title, dm, dn)):
        put(h, 16 + 8 * k, i32(len(data)) + i32(at))
        tail += data
        at += len(data)
    return bytes(h) + bytes(b) + bytes(tail)


def devmode_w(extra):
    """The DEVMODEW the ANSI record above converts to."""
    d = bytearray(220 + extra)
    put(d, 0, wide("プリンタA"))
    put(d, 64, u16(0x0401) + u16(0x0003) + u16(220) + u16(extra))
    put(d, 72, i32(0x0001FF13))
    shorts = [2, 9, 2970, 2100, 100, 3, 7, 600, 2, 2, 600, 1, 1]
    for k, v in enumerate(shorts):
        put(d, 76 + 2 * k, struct.pack("<h", v))
    put(d, 102, wide("A4"))
    put(d, 166, u16(96))
    put(d, 168, i32(24) + i32(1000) + i32(2000))
    for k in range(10):
        put(d, 180 + 4 * k, i32(100 + k))
    for k in range(extra):
        d[220 + k] = (0xA0 + k) & 0xFF
    return bytes(d)


def devnames_w():
    names = ["winspool", "プリンタA", "USB001:"]
    off = 4
    offsets = []
    body = b""
    for n in names:
        offsets.append(off)
        off += len(n) + 1
        body += wide(n) + b"\0\0"
    # the source's six bytes behind its names keep twice their room, zeroed
    return u16(offsets[0]) + u16(offsets[1]) + u16(offsets[2]) + u16(0) + body + bytes(12)


FIXTURES = {
    "frame_text.bin": frame_text(1, 0x0000FF, font_size_ex(40, 1, 3.5, 1.75, 0.5),
                                 logfont_w(-16, 700, "ＭＳ ゴシック"), "縮尺 %SCALE%"),
    "frame_info.bin": frame_info("港湾図", [
        frame_text(1, 0x10 + k, font_size_ex(40, 0, 3.0 + k, 1.5, 0), logfont_w(-12, 400, "@ＭＳ 明朝"),
                   "text%d" % (k + 1)) for k in range(5)
    ], 5),
    "frame_5176.bin": frame_record(5176),
    "frame_5128.bin": frame_record(5128),
    "win_print.bin": win_print(),
    "print_info.bin": print_info(),
    "print_legacy.bin": legacy_layout(),
    "devmode_a.bin": devmode_a(4),
    "devmode_w.bin": devmode_w(4),
    "devnames_a.bin": devnames_a(),
    "devnames_w.bin": devnames_w(),
}

if __name__ == "__main__":
    for name, data in FIXTURES.items():
        with open(name, "wb") as f:
            f.write(data)

#!/usr/bin/python3
# The display connectors of the monitor tests, laid out as the kernel's
# DRM class folder shows them (status, modes, edid), one root a case:
#   monitor    a disconnected DP-1 and an HDMI monitor of 1920 x 1080
#              announcing 53 x 30 cm
#   projector  an EDID that states no image size (0 x 0 cm)
#   short      an EDID cut to 127 bytes
#   header     an EDID whose header is wrong
# The blocks are EDID 1.3 base blocks with one detailed timing (1080p60)
# and a valid checksum; edid-decode reads them in the tests.
#   cd common/sym/testdata/monitors && /usr/bin/python3 make_monitors.py
import os
import struct


def edid(width_cm, height_cm):
    b = bytearray(128)
    b[0:8] = bytes([0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00])
    # manufacturer "KIV" (5-bit letters), product 1, serial 1, week 1 of 2020
    m = ((ord("K") - 64) << 10) | ((ord("I") - 64) << 5) | (ord("V") - 64)
    b[8:10] = struct.pack(">H", m)
    b[10:12] = struct.pack("<H", 1)
    b[12:16] = struct.pack("<I", 1)
    b[16], b[17] = 1, 2020 - 1990
    b[18], b[19] = 1, 3  # EDID 1.3
    b[20] = 0x80  # digital input
    b[21], b[22] = width_cm, height_cm
    b[23] = 120  # gamma 2.2
    b[24] = 0x0E  # RGB colour, sRGB, preferred timing is the first descriptor
    b[25:35] = bytes([0xEE, 0x91, 0xA3, 0x54, 0x4C, 0x99, 0x26, 0x0F, 0x50, 0x54])
    b[35:38] = bytes([0, 0, 0])
    b[38:54] = bytes([0x01, 0x01] * 8)  # no standard timings
    # 1920x1080 at 60 Hz: 148.5 MHz, blanking 280 x 45, sync 88/44, 4/5
    # image size in mm, from the same centimetres
    hmm, vmm = width_cm * 10, height_cm * 10
    d = bytearray(18)
    d[0:2] = struct.pack("<H", 14850)
    d[2], d[3], d[4] = 1920 & 0xFF, 280 & 0xFF, ((1920 >> 8) << 4) | (280 >> 8)
    d[5], d[6], d[7] = 1080 & 0xFF, 45 & 0xFF, ((1080 >> 8) << 4) | (45 >> 8)
    d[8], d[9], d[10], d[11] = 88, 44, (4 << 4) | 5, 0
    d[12], d[13], d[14] = hmm & 0xFF, vmm & 0xFF, ((hmm >> 8) << 4) | (vmm >> 8)
    d[15], d[16], d[17] = 0, 0, 0x1E
    b[54:72] = d
    # monitor name, range limits (56-76 Hz, 30-83 kHz, 170 MHz), a dummy
    b[72:90] = bytes([0, 0, 0, 0xFC, 0]) + b"KIV TEST\n    "[:13]
    b[90:108] = bytes([0, 0, 0, 0xFD, 0, 56, 76, 30, 83, 17, 0, 0x0A] + [0x20] * 6)
    b[108:126] = bytes([0, 0, 0, 0x10, 0] + [0] * 13)
    b[126] = 0  # no extensions
    b[127] = (256 - sum(b[:127]) % 256) % 256
    return bytes(b)


def connector(root, name, status, modes=None, block=None):
    path = os.path.join(root, name)
    os.makedirs(path, exist_ok=True)
    with open(os.path.join(path, "status"), "w") as f:
        f.write(status + "\n")
    with open(os.path.join(path, "modes"), "w") as f:
        f.write("".join(m + "\n" for m in (modes or [])))
    with open(os.path.join(path, "edid"), "wb") as f:
        f.write(block or b"")


full = ["1920x1080", "1280x720", "720x400"]
connector("monitor", "card0-DP-1", "disconnected")
connector("monitor", "card0-HDMI-A-1", "connected", full, edid(53, 30))
connector("projector", "card1-HDMI-A-2", "connected", full, edid(0, 0))
connector("short", "card0-eDP-1", "connected", full, edid(53, 30)[:127])
bad = bytearray(edid(53, 30))
bad[7] = 0xFF
connector("header", "card0-eDP-1", "connected", full, bytes(bad))

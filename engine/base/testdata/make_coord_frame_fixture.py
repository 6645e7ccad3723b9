#!/usr/bin/env python3
"""Builds coord_frame_block.bin: a frame block (96-byte head, 692-byte
record) written independently of the engine, with a distinct value in every
field so that a field read from a wrong offset shows.
"""
import struct

head = struct.pack('<i12xi76x', 96, 692)
pt = lambda a: struct.pack('<3d', a, a + 0.25, a + 0.5)
rec = struct.pack('<BBxxi', 1, 2, 1)                   # Type, JGD, RectCornerMode
rec += b''.join(pt(10 + i) for i in range(4))          # RectQP @8
rec += struct.pack('<2d', 104.5, 112.5)                # RectResolution @104
rec += struct.pack('<ii', 9, 54)                       # RectKei, UtmZone @120
rec += struct.pack('<d', 128.5)                        # RectScaleDenomi @128
rec += struct.pack('<i', 1)                            # DegCornerMode @136
rec += b''.join(pt(140 + i) for i in range(4))         # DegQP @140
# DegPixelsPerDegree x/y, HorizontalUnit, VerticalUnit, HorizontalPixel,
# VerticalPixel, DegScaleDenomi @236
rec += struct.pack('<7d', 236.5, 244.5, 252.5, 260.5, 268.5, 276.5, 284.5)
rec += pt(292) + pt(316)                               # DegCentre, DegOriginUtm
rec += struct.pack('<2d', 340.5, 348.5)                # MetresPerDegree
# PaperSize w/h, PaperResolution x2, PaperScaleDenomi @356
rec += struct.pack('<5d', 356.5, 364.5, 372.5, 380.5, 388.5)
rec += pt(396)                                         # PaperOrigin
rec += struct.pack('<3d', 420.5, 428.5, 436.5)         # CoordZ Offset, Factor, Tolerance
rec += struct.pack('<3i', 444, 1, 452)                 # ToleranceFixed, CornersFixed, ProjectionFlag
rec += bytes((i * 7 + 3) & 0xFF for i in range(236))   # reserved
assert len(rec) == 692, len(rec)
open('coord_frame_block.bin', 'wb').write(head + rec)

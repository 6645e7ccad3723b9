#!/usr/bin/env python3
"""Writes the KML link fixtures of qem_paint_kml_links_test.cpp.

Run from this folder: python3 make_fixtures.py. Judges: `xmllint --noout *.kml sub/*.kml`
and `zipinfo doc.kmz` (an image entry first, then the document).
"""
import struct
import zipfile
import zlib

def png(width, height, rgb):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    row = b"\x00" + bytes(rgb) * width
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(row * height)) + chunk(b"IEND", b""))

HEAD = ('<?xml version="1.0" encoding="UTF-8"?>\n<kml xmlns="http://www.opengis.net/kml/2.2" '
        'xmlns:gx="http://www.google.com/kml/ext/2.2">\n<Document>\n')
TAIL = '</Document>\n</kml>\n'

def overlay(name, href, n, s, e, w):
    return (f"<GroundOverlay><name>{name}</name><Icon><href>{href}</href></Icon>\n"
            f"<LatLonBox><north>{n}</north><south>{s}</south><east>{e}</east><west>{w}</west></LatLonBox>"
            "</GroundOverlay>\n")

def link(href, region=None):
    r = ""
    if region:
        n, s, e, w, lod = region
        r = (f"<Region><LatLonAltBox><north>{n}</north><south>{s}</south><east>{e}</east><west>{w}</west>"
             f"</LatLonAltBox><Lod><minLodPixels>{lod}</minLodPixels></Lod></Region>")
    return f"<NetworkLink><name>{href}</name>{r}<Link><href>{href}</href></Link></NetworkLink>\n"

def write(path, body):
    with open(path, "w", encoding="utf-8") as f:
        f.write(HEAD + body + TAIL)

# The box of the red overlay: inside the tests' view around 139.5, 35.25.
BOX = (35.255, 35.245, 139.51, 139.49)
write("ground.kml", "<name>地上</name>\n" + overlay("赤い枠", "img/red.png", *BOX))
# The answer of the bounding-box service: one overlay, address relative
# to the service.
write("bbox.kml", overlay("bbox", "img/blue.png", *BOX))
# Its own overlay (green) is not drawn once its link drew the red one.
write("top.kml", overlay("緑", "img/green.png", 35.26, 35.24, 139.48, 139.46) + link("ground.kml"))
# A link whose region is too small on the screen ends the walk; one east of
# the view is passed over.
write("lod.kml", link("ground.kml", (35.2501, 35.2500, 139.5001, 139.5000, 128)) +
      link("never.kml", (35.26, 35.24, 150.1, 150.0, 0)))
# A sub-image (gx:x, gx:y, gx:w, gx:h; y from the bottom edge) and an
# upper-case JPEG name, in boxes of their own.
write("forms.kml",
      overlay("下半分", "img/halves.png", *BOX).replace(
          "</href>", "</href><gx:x>0</gx:x><gx:y>0</gx:y><gx:w>16</gx:w><gx:h>8</gx:h>") +
      overlay("写真", "img/photo.JPG", 35.26, 35.256, 139.51, 139.49))
write("self.kml", link("self.kml") + link("../k/self.kml"))
write("parent.kml", link("sub/child.kml"))
import os
os.makedirs("sub", exist_ok=True)
write("sub/child.kml", link("../parent.kml"))
with zipfile.ZipFile("doc.kmz", "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("files/red.png", png(8, 8, (255, 0, 0)))
    z.writestr("doc.kml", HEAD + overlay("圧縮", "files/red.png", *BOX) + TAIL)

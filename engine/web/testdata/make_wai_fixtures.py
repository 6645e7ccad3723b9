#!/usr/bin/python3
# Regenerates the fixtures of the background image tests with independent
# tools: the four binary forms of the manager and its layers built byte by
# byte with `struct` (and Shift_JIS paths with Python's cp932 codec), and
# the rasters made by GDAL with the corners and pixel sizes gdalinfo
# reports for them (georef.txt). The files are committed; the tests read
# them and never run this script.
import json
import os
import struct
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'base', 'testdata'))
from qem_fixture import Body, frame_plane, pool_table, title_data, write_into  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))


def bih(w, h, bits):
    return struct.pack('<IiiHHIIiiII', 40, w, h, 1, bits, 0, 0, 0, 0, 0, 0)


def record756(path_id, we, state, hide, ppm, header, frame):
    r = struct.pack('<iiiBB2xd', path_id, we, 7, state, hide, ppm) + header + frame
    assert len(r) == 756
    return r


def bitmask(mask, maskc, colours):
    b = bytearray(180)
    struct.pack_into('<i', b, 0, 180)
    b[16] = mask
    b[17] = maskc
    for i, c in enumerate(colours):
        struct.pack_into('<I', b, 20 + 4 * i, c)
    return bytes(b)


def layer700(title, images, hide=0, top=0, transparent=0, blend=0, alpha=128, slave=0,
             scale=(0, 0.0, 0.0), tex=0, reso=None, colour=0x808080):
    """images: (path, we, state, hide, header, frame)."""
    desc = [(0, 0, 0)] * 16
    body = Body(684)
    put = body.put

    t = title_data(title)
    desc[0] = (len(title), len(t), put(t))
    if images:
        recs = b''.join(record756(2 + 2 * i, im[1], im[2], im[3], 0.0, im[4], im[5])
                        for i, im in enumerate(images))
        desc[1] = (len(images), len(recs), put(recs))
        pool = pool_table([im[0] for im in images])
        desc[2] = (len(images), len(pool), put(pool))
    bm = bitmask(3, 0x81, [0x0000FF, 0x00FF00])
    desc[3] = (1, 180, put(bm))
    if reso:
        rb = struct.pack('<ddi', *reso) + bytes(36)
        desc[4] = (1, 56, put(rb))
    head = bytearray(684)
    struct.pack_into('<iiiiII', head, 0, 684, 700, 0, 1, colour, 0xFFFFFF)
    head[24:32] = bytes([hide, top, 0, transparent, 3, blend, alpha, slave])
    struct.pack_into('<iff', head, 32, *scale)
    for i, (count, length, off) in enumerate(desc):
        struct.pack_into('<iiqq', head, 44 + 24 * i, count, 0, length, off)
    struct.pack_into('<I', head, 428, tex)
    return bytes(head) + bytes(body)


def manager700(layers, cache=64, draw_all=1):
    head = bytearray(292)
    struct.pack_into('<ii8xii', head, 0, 292, 700, len(layers), cache)
    head[32] = draw_all
    table = bytearray(24 * len(layers))
    out = bytearray()
    at = 292 + len(table)
    for i, (n, block) in enumerate(layers):
        struct.pack_into('<iiqq', table, 24 * i, n, 0, len(block), at)
        out.extend(block)
        at += len(block)
    return bytes(head) + bytes(table) + bytes(out)


def layer6(title, paths_sjis, frames, utf16=False):
    desc = [(0, 0, 0)] * 16
    body = Body(556)
    put = body.put

    t = title_data(title)
    desc[0] = (len(t), len(title), put(t))
    # The pool as kept in memory: texts at byte offsets, offset 0 empty.
    pool = bytearray(4)
    ids = []
    for p in paths_sjis:
        ids.append(len(pool))
        pool.extend(p + (b'\0\0' if utf16 else b'\0'))
        while len(pool) % 4:
            pool.append(0)
    recs = b''.join(record756(ids[i], 10 - i, 0x11, 0, 0.0, bih(400, 300, 24), frames[i]) + b'\xee' * 4
                    for i in range(len(paths_sjis)))
    desc[1] = (len(recs), len(paths_sjis), put(recs))
    desc[2] = (len(pool), 1, put(bytes(pool)))
    desc[3] = (180, 1, put(bitmask(1, 0, [0xFF])))
    head = bytearray(556)
    struct.pack_into('<iiiiII', head, 0, 556, 6, 0, 1 if utf16 else 0, 0x102030, 0xFFFFFE)
    head[24:31] = bytes([1, 1, 1, 0, 1, 1, 90])
    struct.pack_into('<iff', head, 32, 1, 50000.0, 1000.0)
    for i, (length, count, off) in enumerate(desc):
        struct.pack_into('<iiq', head, 44 + 16 * i, length, count, off)
    return bytes(head) + bytes(body)


def manager6(blocks):
    head = bytearray(292)
    struct.pack_into('<ii8xii', head, 0, 292, 6, len(blocks), 32)
    head[32] = 1
    table = bytearray(16 * len(blocks))
    out = bytearray()
    at = 292 + len(table)
    for i, block in enumerate(blocks):
        struct.pack_into('<iiq', table, 16 * i, 0, 0, at)
        out.extend(block)
        at += len(block)
    return bytes(head) + bytes(table) + bytes(out)


def record_old(size, path_at, frame_at, header_at, we_at, path, we, frame, header):
    r = bytearray(size)
    r[path_at:path_at + len(path)] = path
    struct.pack_into('<i', r, we_at, we)
    r[frame_at:frame_at + 420] = frame[:420]
    r[header_at:header_at + 40] = header
    return bytes(r)


def layer5(title_sjis, images):
    recs = b''.join(record_old(1044, 0, 520, 940, 512, p, we, f, bih(640, 480, 8)) for p, we, f in images)
    head = bytearray(444)
    struct.pack_into('<iiiiIIii', head, 0, 444, 5, 0, 0, 0x0000FF, 0x00FF00, 1, 1)
    head[32] = 2
    struct.pack_into('<ii', head, 36, 1, 77)
    struct.pack_into('<iff', head, 48, 1, 25000.0, 0.0)
    title_at = 444
    recs_at = title_at + len(title_sjis)
    struct.pack_into('<ii', head, 60, len(title_sjis), title_at)
    struct.pack_into('<ii', head, 68, len(images), recs_at)
    return bytes(head) + title_sjis + recs


def manager5(blocks):
    head = bytearray(1040)
    struct.pack_into('<iiiii', head, 0, 1040, 5, len(blocks), 16, 1)
    offsets = bytearray(4 * len(blocks))
    out = bytearray()
    at = 1040 + len(offsets)
    for i, b in enumerate(blocks):
        struct.pack_into('<i', offsets, 4 * i, at)
        out.extend(b)
        at += len(b)
    return bytes(head) + bytes(offsets) + bytes(out)


def layer1(images, truncate=0):
    recs = b''.join(record_old(984, 8, 268, 688, 728, p, we, f, bih(100, 80, 1)) for p, we, f in images)
    head = bytearray(1040)
    struct.pack_into('<iiiIiBxxxiI', head, 0, 1040, 1, len(images), 0x00AABB, 1, 4, 1, 0x010203)
    struct.pack_into('<iff', head, 32, 1, 0.0, 5000.0)
    data = bytes(head) + recs
    return data[:len(data) - truncate] if truncate else data


def manager1(blocks):
    head = bytearray(1040)
    struct.pack_into('<iiii', head, 0, 1040, 1, len(blocks), 8)
    return bytes(head) + b''.join(blocks)


def write(name, data):
    write_into(HERE, name, data)


# Current form: a layer with two images, an empty layer, a third with one.
a = layer700('海図', [('C:\\Charts\\a.tif', 5, 0x1F, 0, bih(1000, 800, 24), frame_plane(-1000, 2000, 0, 2800)),
                     ('b.jpg', 2, 0x01, 1, bih(500, 400, 8), frame_plane(0, 2000, 1000, 2800))],
             hide=1, top=1, transparent=1, blend=1, alpha=60, slave=1, scale=(1, 50000.0, 1000.0),
             tex=3221225472, reso=(2.5, 2.5, 3))
b = layer700('', [])
c = layer700('C', [('c.png', 0, 0, 0, bih(10, 10, 32), frame_plane(0, 0, 10, 10))])
write('wai_v700.bin', manager700([(2, a), (0, b), (1, c)]))

# Version 6 with Shift_JIS paths.
sjis = ['海図\\港～.bmp', 'ｶﾅ.tif']
write('wai_v6.bin', manager6([layer6('古い層', [s.encode('cp932') for s in sjis],
                                     [frame_plane(0, 0, 100, 100), frame_plane(100, 0, 200, 100)])]))
write('wai_v6_path0.cp932', sjis[0].encode('cp932'))

# Version 5 and version 1 (records sorted by their lower left y, then x).
write('wai_v5.bin', manager5([layer5('五'.encode('cp932'),
                                     [('z.bmp'.encode('cp932'), 3, frame_plane(0, 500, 10, 510)),
                                      ('地図.bmp'.encode('cp932'), 4, frame_plane(0, 100, 10, 110))])]))
write('wai_v1.bin', manager1([layer1([(b'one.bmp', 1, frame_plane(5, 5, 6, 6)),
                                       (b'two.bmp', 2, frame_plane(1, 1, 2, 2))]),
                              layer1([(b'three.bmp', 3, frame_plane(0, 0, 1, 1))])]))
# A version-1 layer whose second record is cut short: one record is read.
write('wai_v1_short.bin', manager1([layer1([(b'one.bmp', 1, frame_plane(5, 5, 6, 6)),
                                             (b'two.bmp', 2, frame_plane(1, 1, 2, 2))], truncate=100)]))

# Rasters and what gdalinfo says of them.
from osgeo import gdal, osr  # noqa: E402
import numpy as np  # noqa: E402
gdal.UseExceptions()


def raster(name, w, h, epsg, gt, driver='GTiff', options=(), block=1):
    ds = gdal.GetDriverByName('MEM').Create('', w, h, 3, gdal.GDT_Byte)
    y, x = np.mgrid[0:h, 0:w]
    x, y = x // block, y // block
    for b in range(3):
        ds.GetRasterBand(b + 1).WriteArray(((x * (b + 2) + y * (3 + b)) % 256).astype(np.uint8))
    s = osr.SpatialReference()
    s.ImportFromEPSG(epsg)
    ds.SetProjection(s.ExportToWkt())
    ds.SetGeoTransform(gt)
    gdal.GetDriverByName(driver).CreateCopy(os.path.join(HERE, name), ds, options=list(options))


raster('plane.tif', 200, 100, 6677, (-20000.0, 0.5, 0, -40000.0, 0, -0.5))
raster('degree.tif', 120, 90, 6668, (139.5, 0.001, 0, 35.5, 0, -0.001))
raster('tiled.tif', 1024, 1024, 6677, (0.0, 1.0, 0, 0.0, 0, -1.0),
       options=['TILED=YES', 'BLOCKXSIZE=256', 'BLOCKYSIZE=256', 'COMPRESS=DEFLATE'], block=64)
raster('world.png', 64, 32, 6677, (1000.0, 2.0, 0, 5000.0, 0, -2.0), driver='PNG',
       options=['WORLDFILE=YES'])
# The PNG's world file under the name its readers look for.
os.replace(os.path.join(HERE, 'world.wld'), os.path.join(HERE, 'world.pgw'))
for aux in os.listdir(HERE):
    if aux.endswith('.aux.xml'):
        os.remove(os.path.join(HERE, aux))

with open(os.path.join(HERE, 'georef.txt'), 'w') as out:
    out.write('# name width height ulx uly lrx lry pixelx pixely  (gdalinfo -json)\n')
    for name in ['plane.tif', 'degree.tif', 'world.png']:
        info = json.loads(subprocess.check_output(['gdalinfo', '-json', os.path.join(HERE, name)]))
        cc = info['cornerCoordinates']
        gt = info['geoTransform']
        out.write('%s %d %d %.10f %.10f %.10f %.10f %.10f %.10f\n' % (
            name, info['size'][0], info['size'][1], cc['upperLeft'][0], cc['upperLeft'][1],
            cc['lowerRight'][0], cc['lowerRight'][1], gt[1], -gt[5]))

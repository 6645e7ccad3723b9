#!/usr/bin/env bash
# Regenerates the TIFF fixtures of the raster tests with independent tools:
# GDAL 3.6 (gdal_translate, gdaladdo, python3-gdal) and libtiff's tiffcp.
# Beside each image, NAME.pix holds the pixels as GDAL decodes them (bands
# interleaved by pixel, rows from the top; for pyramids one file per level,
# NAME.L.pix), and georef.txt the corner coordinates gdalinfo reports.
# The files are committed; the tests read them and never run these tools.
set -euo pipefail
cd "$(dirname "$0")/tiff"
rm -f ./*.tif ./*.pix ./*.png ./*.pgw ./*.jpg ./*.jgw ./*.jpw ./*.tab ./*.txt ./*.aux.xml

/usr/bin/python3 - <<'PY'
import numpy as np
from osgeo import gdal, osr
gdal.UseExceptions()

def pattern(w, h, bands, kind=np.uint8, scale=1):
    y, x = np.mgrid[0:h, 0:w]
    out = []
    for b in range(bands):
        out.append(((x * (3 + b) + y * (5 + 2 * b) + 40 * b) * scale) % (256 * scale if kind == np.uint8 else 65536))
    return [a.astype(kind) for a in out]

def save(name, arrays, srs=None, gt=None, options=(), dtype=gdal.GDT_Byte, ct=None, nbits=None):
    drv = gdal.GetDriverByName('MEM')
    h, w = arrays[0].shape
    ds = drv.Create('', w, h, len(arrays), dtype)
    for i, a in enumerate(arrays):
        ds.GetRasterBand(i + 1).WriteArray(a)
    if ct is not None:
        ds.GetRasterBand(1).SetRasterColorTable(ct)
    if srs:
        s = osr.SpatialReference(); s.ImportFromEPSG(srs); ds.SetProjection(s.ExportToWkt())
    if gt:
        ds.SetGeoTransform(gt)
    gdal.GetDriverByName('GTiff').CreateCopy(name, ds, options=list(options))

save('rgb_tiled_lzw.tif', pattern(70, 50, 3), 6677, (-20000, 2.0, 0, -40000, 0, -2.0),
     ['TILED=YES', 'BLOCKXSIZE=32', 'BLOCKYSIZE=16', 'COMPRESS=LZW', 'PREDICTOR=2'])
save('grey_strip_deflate.tif', pattern(37, 23, 1), 4612, (139.0, 0.01, 0, 36.0, 0, -0.01),
     ['COMPRESS=DEFLATE', 'BLOCKYSIZE=5'])
ct = gdal.ColorTable()
for i in range(256):
    ct.SetColorEntry(i, (i, (i * 7) % 256, 255 - i, 255))
save('palette_packbits.tif', pattern(33, 17, 1), None, None, ['COMPRESS=PACKBITS'], ct=ct)
save('rgb_jpeg_ycbcr.tif', pattern(64, 48, 3), 2451, (-20000, 1.0, 0, -40000, 0, -1.0),
     ['COMPRESS=JPEG', 'PHOTOMETRIC=YCBCR', 'JPEG_QUALITY=95'])
save('rgba_strip.tif', pattern(21, 13, 4), None, None, ['ALPHA=YES', 'PHOTOMETRIC=RGB'])
save('grey_alpha.tif', pattern(19, 11, 2), None, None, ['ALPHA=YES'])
save('grey16_bigtiff.tif', pattern(29, 15, 1, np.uint16, 257), 30169, (-20000, 1.0, 0, -40000, 0, -1.0),
     ['BIGTIFF=YES', 'COMPRESS=LZW'], dtype=gdal.GDT_UInt16)
save('rgb16.tif', pattern(9, 7, 3, np.uint16, 259), None, None, ['PHOTOMETRIC=RGB'], dtype=gdal.GDT_UInt16)
save('bits2.tif', [a % 4 for a in pattern(23, 9, 1)], None, None, ['NBITS=2'])
save('bits1_g4.tif', [(a % 3 == 0).astype(np.uint8) for a in pattern(45, 20, 1)], None, None,
     ['NBITS=1', 'COMPRESS=CCITTFAX4'])
save('rgb_pyramid.tif', pattern(256, 192, 3), 6677, (-20000, 1.0, 0, -40000, 0, -1.0),
     ['TILED=YES', 'BLOCKXSIZE=64', 'BLOCKYSIZE=64', 'COMPRESS=LZW'])
ds = gdal.Open('rgb_pyramid.tif', gdal.GA_Update)
ds.BuildOverviews('NEAREST', [4, 16])
ds = None
# The same pixels in strips, its overviews tiled (GDAL's way): rgb_pyramid*.pix hold them.
save('rgb_pyramid_strip.tif', pattern(256, 192, 3), 6677, (-20000, 1.0, 0, -40000, 0, -1.0),
     ['COMPRESS=DEFLATE', 'BLOCKYSIZE=10'])
ds = gdal.Open('rgb_pyramid_strip.tif', gdal.GA_Update)
ds.BuildOverviews('NEAREST', [4, 16])
ds = None
# CIE L*a*b*: white, black and sRGB red, green and blue (D65).
lab = np.array([[100, 0, 0], [0, 0, 0], [53.24, 80.09, 67.20], [87.73, -86.18, 83.18], [32.30, 79.19, -107.86]])
L = np.array([np.round(lab[:, 0] * 2.55)]).astype(np.uint8)
a = np.array([np.round(lab[:, 1])]).astype(np.int8).view(np.uint8)
b = np.array([np.round(lab[:, 2])]).astype(np.int8).view(np.uint8)
save('cielab.tif', [L, a, b], None, None, ['PHOTOMETRIC=CIELAB'])

def dump(name):
    ds = gdal.Open(name)
    levels = [ds.GetRasterBand(1)] + [ds.GetRasterBand(1).GetOverview(i) for i in range(ds.GetRasterBand(1).GetOverviewCount())]
    for li in range(len(levels)):
        arrays = []
        for b in range(ds.RasterCount):
            band = ds.GetRasterBand(b + 1)
            arrays.append((band if li == 0 else band.GetOverview(li - 1)).ReadAsArray())
        data = np.stack(arrays, axis=-1)
        out = name[:-4] + ('.pix' if li == 0 else '.%d.pix' % li)
        data.astype(data.dtype.newbyteorder('<')).tofile(out)

for n in ['rgb_tiled_lzw.tif', 'grey_strip_deflate.tif', 'palette_packbits.tif', 'rgb_jpeg_ycbcr.tif',
          'rgba_strip.tif', 'grey_alpha.tif', 'grey16_bigtiff.tif', 'rgb16.tif', 'bits2.tif', 'bits1_g4.tif',
          'rgb_pyramid.tif']:
    dump(n)

# Side files of plain rasters, their corners as GDAL reads them.
def png(name, w, h):
    save_ds = gdal.GetDriverByName('MEM').Create('', w, h, 1, gdal.GDT_Byte)
    driver = 'JPEG' if name.endswith('.jpg') else 'PNG'
    gdal.GetDriverByName(driver).CreateCopy(name, save_ds)
png('plain.png', 4, 2)
open('plain.pgw', 'w').write('0.5\n0\n0\n-0.5\n139.25\n35.75\n')
png('rotated.png', 40, 30)
open('rotated.pgw', 'w').write('2.0\n0.5\n0.25\n-1.5\n-20000.0\n-40000.0\n')
png('table.jpg', 200, 100)
open('table.tab', 'w').write('!table\n!version 300\n!charset WindowsLatin1\n\nDefinition Table\n'
    '  File "table.jpg"\n  Type "RASTER"\n'
    '  (139.0,36.0) (0,0) Label "Pt 1",\n  (141.0,36.0) (200,0) Label "Pt 2",\n'
    '  (141.0,35.0) (200,100) Label "Pt 3",\n  (139.0,35.0) (0,100) Label "Pt 4"\n'
    '  CoordSys Earth Projection 1, 104\n  Units "degree"\n')
with open('georef.txt', 'w') as f:
    f.write('# name ulx uly llx lly urx ury lrx lry  (gdalinfo cornerCoordinates)\n')
    for n in ['plain.png', 'rotated.png', 'table.jpg', 'rgb_tiled_lzw.tif', 'grey_strip_deflate.tif']:
        c = gdal.Info(n, format='json')['cornerCoordinates']
        vals = c['upperLeft'] + c['lowerLeft'] + c['upperRight'] + c['lowerRight']
        f.write(n + ' ' + ' '.join('%.10f' % v for v in vals) + '\n')
PY

# Separate planes made by libtiff itself from the chunky file.
tiffcp -p separate -c none rgb_tiled_lzw.tif rgb_separate.tif 2>/dev/null
rm -f ./*.aux.xml

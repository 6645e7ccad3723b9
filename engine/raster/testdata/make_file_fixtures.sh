#!/usr/bin/env bash
# Regenerates the raster-file fixtures of the raster tests with independent
# tools: ImageMagick (convert), netpbm, giflib-tools (gifbuild) and exiftool
# (libimage-exiftool-perl). The source picture is a 6 x 4 PPM whose pixel
# (x, y) from the top is red 40x + 10, green 60y + 5, blue 13xy mod 256; the
# tests compare what they decode with that formula. The files are
# committed; the tests read them and never run these tools.
set -euo pipefail
cd "$(dirname "$0")/files"
rm -f ./*

{
  echo "P3 6 4 255"
  for y in 0 1 2 3; do
    for x in 0 1 2 3 4 5; do
      echo "$((40 * x + 10)) $((60 * y + 5)) $(((13 * x * y) % 256))"
    done
  done
} > src.ppm

# BMP: 40-byte (bmp3) and 124-byte (default) headers; an
# 8-bit palette file from netpbm.
convert src.ppm -define bmp:format=bmp3 BMP3:rgb24_v3.bmp
convert src.ppm BMP:rgb24_v5.bmp
ppmtobmp -bpp=8 src.ppm > pal8.bmp 2>/dev/null

# PCX: 24-bit (three planes) and 8-bit with the table at the end.
ppmtopcx -24bit src.ppm > rgb24.pcx 2>/dev/null
ppmtopcx -8bit src.ppm > pal8.pcx 2>/dev/null

# TGA: raw and run-length true colour, colour-mapped.
ppmtotga -rgb -norle src.ppm > rgb24.tga 2>/dev/null
ppmtotga -rgb src.ppm > rgb24_rle.tga 2>/dev/null
ppmtotga -cmap -norle src.ppm > cmap8.tga 2>/dev/null

# GIF with the pixel (0, 0) colour transparent; PNG with pHYs of 300 dpi;
# PNG palette with one transparent entry.
convert src.ppm -transparent "rgb(10,5,0)" trans.gif
convert src.ppm -units PixelsPerInch -density 300 rgb24_300dpi.png
convert src.ppm -transparent "rgb(10,5,0)" PNG8:pal8_trns.png

# JPEG: 200 dpi (JFIF), then EXIF written by exiftool: GPS in Intel order
# and orientation 6; the same tags in Motorola order; and a JPEG whose GPS
# has a latitude but no longitude.
convert src.ppm -resize 600% -quality 95 -units PixelsPerInch -density 200 base.jpg
cp base.jpg gps_o6.jpg
exiftool -q -overwrite_original -Orientation#=6 -GPSLatitude=35.5 -GPSLatitudeRef=N \
  -GPSLongitude=139.75 -GPSLongitudeRef=E -GPSAltitude=12.5 -GPSAltitudeRef#=1 \
  -GPSTimeStamp=01:02:03 -GPSMapDatum=TOKYO -GPSImgDirection=90 \
  -DateTimeOriginal="2024:05:06 07:08:09" -Copyright="著作権 テスト" gps_o6.jpg
cp base.jpg gps_mm.jpg
exiftool -q -overwrite_original -ExifByteOrder=MM -GPSLatitude=35.5 -GPSLatitudeRef=S \
  -GPSLongitude=139.75 -GPSLongitudeRef=W -DateTimeOriginal="2024:05:06 07:08:09" gps_mm.jpg
cp base.jpg lat_only.jpg
exiftool -q -overwrite_original -GPSLatitude=35.5 -GPSLatitudeRef=N lat_only.jpg
convert src.ppm -compress none -define tiff:endian=lsb plain.tif
exiftool -q -overwrite_original -GPSLatitude=35.5 -GPSLatitudeRef=N -GPSLongitude=139.75 \
  -GPSLongitudeRef=E -DateTimeOriginal="2024:05:06 07:08:09" plain.tif
rm -f base.jpg

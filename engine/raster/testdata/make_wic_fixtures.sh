#!/usr/bin/env bash
# Regenerates the codec-wrapper fixtures of the raster tests with
# ImageMagick and jxrlib's JxrEncApp. The source is a 3 x 2 picture whose
# pixel (x, y) from the top is red 80x + 20, green 100y + 30, blue 50 + 7x,
# alpha 255 - 60x (rgba.png only). NAME.cmyk holds the C, M, Y, K bytes of
# a CMYK fixture as ImageMagick decodes them, rows from the top. The files
# are committed; the tests read them and never run these tools.
set -euo pipefail
cd "$(dirname "$0")/wic"
rm -f ./*
px() { echo "$1,$2: ($((80 * $1 + 20)),$((100 * $2 + 30)),$((50 + 7 * $1)),$3)"; }
{
  echo "# ImageMagick pixel enumeration: 3,2,255,srgba"
  for y in 0 1; do for x in 0 1 2; do px $x $y $((255 - 60 * x)); done; done
} > src.txt
convert txt:src.txt -units PixelsPerCentimeter -density 37.8 PNG32:rgba.png
convert txt:src.txt -alpha off -density 300 -units PixelsPerInch rgb.jpg
convert txt:src.txt -alpha off -colorspace CMYK -density 72 -units PixelsPerInch -compress none cmyk.tif
convert cmyk.tif -depth 8 cmyk:cmyk_tif.cmyk
convert txt:src.txt -alpha off -colorspace CMYK -quality 100 cmyk.jpg
convert cmyk.jpg -depth 8 cmyk:cmyk_jpg.cmyk
convert txt:src.txt -alpha off BMP3:src.bmp
JxrEncApp -i src.bmp -o photo.hdp -q 1 >/dev/null
rm -f src.bmp
convert txt:src.txt ICO:icon.ico

#pragma once
// Packed DIBs (a BITMAPINFOHEADER, biClrUsed colour entries, then pixel rows
// padded to 4 bytes, bottom row first for a positive height) and QImage.

#include <vector>

#include <QtCore/QByteArray>
#include <QtGui/QImage>

#include "platform/core/value_types.h"

// Row stride of a packed DIB: ((bits + 31) >> 5) × 4.
inline qsizetype DibStride(int width, int bitCount)
{
    return ((static_cast<qsizetype>(width) * bitCount + 31) >> 5) * 4;
}

// Colour-table entries that follow the header: biClrUsed, or the full table
// of a palette depth when biClrUsed is 0; none above 8 bits.
int DibColorCount(const BITMAPINFOHEADER& h);

// A top-down ARGB32 image of a DIB whose header, table and pixels may lie
// apart (`table` may be null when the depth has none; `bits` points at the
// first stored row). Supported: BI_RGB at 1, 4, 8, 16 (5-5-5), 24 and 32
// bits; BI_BITFIELDS 16 (5-6-5 or 5-5-5) and 32 (8-8-8). The fourth byte of
// 32-bit pixels is taken as alpha when `keepAlpha`, else the image is opaque.
// A null image for any other layout.
QImage DibToImage(const BITMAPINFOHEADER& h, const RGBQUAD* table, const void* bits, bool keepAlpha = false);
// The same for one packed block; `size` bounds what may be read (-1: trusted).
QImage PackedDibToImage(const void* dib, qsizetype size = -1, bool keepAlpha = false);

// A packed DIB of an image at 24 or 32 bits (bottom-up, no colour table).
QByteArray ImageToPackedDib(const QImage& img, int bitCount);

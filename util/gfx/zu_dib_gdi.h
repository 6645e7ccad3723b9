#pragma once
// Packed DIBs that the anti-aliased drawing object makes for itself: dither
// tiles, copies of device bitmaps, nearest-pixel resampled and cropped
// copies. Each is one block from the C heap (`release()` hands it to a
// caller who frees it).

#include <cstdint>

#include "platform/core/value_types.h"
#include "platform/gfx/gdi_objects.h"
#include "util/gfx/zu_dib.h"

namespace ZuDib {

// An 8 x 8 24-bit DIB approximating the colour by ordered dithering (Bayer
// thresholds times 4, the first raised to 1), or null.
ZuDibPtr CreateDitherPattern(COLORREF colour);
// The pixels of a device bitmap as a DIB of its depth (24 when it has none),
// or null.
ZuDibPtr FromBitmap(HBITMAP bitmap);
// Nearest-pixel copy of the source rectangle (rows counted from the top)
// at a new size; parts outside the DIB stay filled with bytes
// FF. Null for empty sizes, blocks over 2^30 bytes or no memory.
ZuDibPtr ResampleCopy(int newWidth, int newHeight, int sx, int sy, int sw, int sh,
                      const BITMAPINFOHEADER* dib);
// The rectangle whose top-left pixel is (sx, sy), counted from the top, as a
// DIB of exactly that size; pixels outside the source are white. Null for
// an empty size or no memory.
ZuDibPtr CropCopy(const BITMAPINFOHEADER* dib, int sx, int sy, int width, int height);

}  // namespace ZuDib

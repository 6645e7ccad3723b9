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

// The names the painters call these by: Crop is CropCopy; DrawAlpha32 draws
// a 32-bit DIB with its per-pixel alpha (other depths as Draw does).
inline ZuDibPtr Crop(const BITMAPINFOHEADER* dib, int x, int y, int width, int height)
{
    return CropCopy(dib, x, y, width, height);
}
inline int DrawAlpha32(CDC* dc, int x0, int y0, int x1, int y1, const BITMAPINFOHEADER* dib, double sx0,
                       double sy0, double sx1, double sy1, int mode)
{
    return DrawBlended(dc, x0, y0, x1, y1, dib, sx0, sy0, sx1, sy1, 255, 0, 0, mode);
}
// Blends the source context's part at (sx, sy) onto the target rectangle,
// same size: constant alpha `opacity` (0-255), or with `perPixel` the
// source's own alpha scaled by it. A copy the device refuses whole goes in
// bands. 1 drawn, 0 not.
int AlphaBlendRect(CDC* target, const RECT& rect, const CDC* source, int sx, int sy, int opacity,
                   int perPixel);

}  // namespace ZuDib

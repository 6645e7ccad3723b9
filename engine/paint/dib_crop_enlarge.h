#pragma once
// Pixel-block enlargement: when the view magnifies an image so that one
// image pixel covers several device pixels, the raster painters cut out the
// part in view and enlarge it by a whole factor into sharp blocks instead
// of leaving the stretch to the device, which would blur it or, on huge
// zooms, blit an enormous bitmap.

#include <cstdint>

#include "platform/core/value_types.h"
#include "util/gfx/zu_dib.h"
#include "util/core/zu_types.h"

// The largest piece DibCropEnlarge makes, header and spare rows included.
constexpr int64_t kDibCropEnlargeLimit = 0x40000000;

// A new packed DIB of the source rectangle (x, y, width, height) with each
// pixel made factor x factor pixels; y counts stored rows, from the bottom
// row. Pixels outside the source are white (255 bytes; index 15 at 4 bits;
// at 1 bit the lighter of a two-entry palette). 8- and 24-bit pieces have
// their first coloured pixel of each row and column copied one step out,
// so that a see-through white border never bites into the image. Rows
// default to those behind the source's palette; a palette DIB whose
// biClrUsed is 0 has 2^bits entries (the piece names them). Null for no
// source, a top-down source, an empty or wholly outside rectangle, or a
// piece above kDibCropEnlargeLimit bytes.
ZuDibPtr DibCropEnlarge(int x, int y, int width, int height, int factor, const BITMAPINFOHEADER* source,
                        const uint8_t* rows = nullptr);

// The visible window of a w x h image (counted from the top row) in whole
// pixels, clamped to the image.
struct PixelWindow {
    int left = 0, top = 0, right = 0, bottom = 0;
};
PixelWindow WholePixelWindow(const FRect& window, int w, int h);

// The image point at fractions (u, v) (u from the left, v from the bottom)
// of an image placed by its corners bottom-left, top-left, top-right,
// bottom-right: their bilinear blend.
_FPOINT BlendImageCorners(const _FPOINT corners[4], double u, double v);
// The corners (same order) of the window's piece of the w x h image.
void PieceCorners(const _FPOINT corners[4], const PixelWindow& window, int w, int h, _FPOINT out[4]);

#pragma once
// Packed device-independent bitmaps and their drawing: where the pixels of a
// DIB lie, validation of headers before anything is allocated, resampled
// copies, strip-wise stretched drawing, keyed copies and tiles, the pixel
// arithmetic of the blends, and the drawing with colour keys, opacity and
// CMYK that the renderer uses.
//
// A packed DIB is one heap block: a 40-byte BITMAPINFOHEADER, exactly
// biClrUsed colour entries (blue, green, red, 0), then the pixel rows,
// bottom row first, each padded to 4 bytes. Blocks made here come from the
// C heap (`ZuDibPtr` frees them; `release()` hands them to a caller who
// calls free()).
//
// Conventions shared by every operation here:
//  - Source rectangles count x from the left column and y from the bottom
//    row of the DIB (row 0 of memory); device rectangles are the device's.
//  - Opacity is one byte; 0 and 255 both mean opaque.
//  - 32-bit DIBs carry straight (not premultiplied) alpha in the fourth byte.
//  - A key word: bit 31 turns the transparent colour on, bits 0-23 hold it
//    as a COLORREF; with bits 31 and 30 both set, bits 24-29 times 10 give a
//    colour tolerance.
//  - Mode flags: bit 0 multiplies the image onto the device instead of
//    mixing it.
// No operation throws; failures return 0 or null as stated.

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/core/value_types.h"
#include "platform/gfx/device_context.h"
#include "platform/gfx/gdi_objects.h"
#include "util/core/zu_array.h"

struct ZuDibFree {
    void operator()(void* p) const { std::free(p); }
};
// A packed DIB that this library allocated.
using ZuDibPtr = std::unique_ptr<BITMAPINFOHEADER, ZuDibFree>;

using PointArray = ZuArray<POINT>;

namespace ZuDib {

// ---- layout and validation ----

// Largest width or height accepted, and the largest pixel block (the image
// size field of the header is 32 bits).
constexpr int64_t kMaxSide = 1 << 20;
constexpr int64_t kMaxImageBytes = 0x7FFFFFFF;

// WidthBytes(biBitCount × biWidth): bytes of one stored row.
int32_t RowBytes(const BITMAPINFOHEADER* h);
// Row bytes of a width at a depth, in 64 bits.
int64_t RowBytes64(int64_t width, int bitCount);
// The first pixel byte: header + 40 + 4 × biClrUsed; null for a null DIB.
uint8_t* Bits(BITMAPINFOHEADER* dib);
const uint8_t* Bits(const BITMAPINFOHEADER* dib);
// The colour table right behind the header.
RGBQUAD* Colors(BITMAPINFOHEADER* dib);
const RGBQUAD* Colors(const BITMAPINFOHEADER* dib);
// True for a header this library can work on: biSize 40, width and height
// 1 to kMaxSide (bottom-up), one plane, BI_RGB, a bit count of 1, 4, 8,
// 16, 24 or 32, biClrUsed 1 to 2^bitcount (0 above 8 bits) and a pixel
// block of at most kMaxImageBytes.
bool IsValidHeader(const BITMAPINFOHEADER* h);
// Header + table + pixels, or -1 for a header that is not valid.
int64_t TotalBytes(const BITMAPINFOHEADER* h);
// A new packed DIB (pixels zeroed, table zeroed; biSizeImage set), or null
// when the size is not valid or memory runs out.
ZuDibPtr Alloc(int width, int height, int bitCount, int colorCount);

// ---- sections, palettes, conversion, resampling, stretching ----

// 1 when the device's horizontal resolution is at least 200 pixels per inch.
int IsHighResDevice(const CDC* dc);
// A DIB section: bit counts up to 1 as given, 2 to 24 become 24, above 24
// become 32. `outInfo` (optional) receives the header used followed by one
// zero colour entry; `outBits` the pixel memory.
HBITMAP CreateSection(const CDC* dc, int width, int height, int bitCount, BITMAPINFO* outInfo = nullptr,
                      void** outBits = nullptr);
// A palette from the DIB's colour table; null when the DIB is null or has
// no table.
HPALETTE CreatePalette(const BITMAPINFOHEADER* dib);
// A 24-bit copy. `background` with bit 31 set composes 32-bit pixels over
// its low 24 bits (a COLORREF) by their alpha; otherwise alpha is dropped.
// 16-bit pixels are read as 5-5-5.
ZuDibPtr To24Bit(const BITMAPINFOHEADER* dib, uint32_t background);

// Nearest-neighbour copies of a source rectangle at a new size, same format
// as the DIB. `bits` (optional) are the pixels when they do not follow the
// header. Outside the image the copy is white (index 255, index 15, or for
// 1 bit the lighter colour / bit 1).
ZuDibPtr ExtractScaled(int outWidth, int outHeight, int sx, int sy, int sw, int sh,
                       const BITMAPINFOHEADER* dib, const void* bits = nullptr);
// Source rectangle in doubles; a rectangle reaching past the image widens
// the copy so the inside part keeps the asked density.
ZuDibPtr ExtractScaledF(int outWidth, int outHeight, double sx, double sy, double sw, double sh,
                        const BITMAPINFOHEADER* dib, const void* bits = nullptr);
// The same after the enlargement cap (halving while both sides more than
// double and the copy would exceed 24,000,000 pixels).
ZuDibPtr ExtractScaledLimited(int outWidth, int outHeight, int sx, int sy, int sw, int sh,
                              const BITMAPINFOHEADER* dib, const void* bits = nullptr);
ZuDibPtr ExtractScaledLimitedF(int outWidth, int outHeight, double sx, double sy, double sw, double sh,
                               const BITMAPINFOHEADER* dib, const void* bits = nullptr);
// The out size after the enlargement cap.
void LimitEnlargement(int& outWidth, int& outHeight, double sw, double sh);

// One vertical strip of a stretched draw.
struct Strip {
    int dx, dw, sx, sw;
};
// The strips a row of `bitCount` bits is cut into for the device kind.
std::vector<Strip> PlanStrips(bool highRes, bool win9x, int bitCount, int dx, int dy, int dw, int dh, int sx,
                              int sw);
// StretchDIBits (SRCCOPY) in vertical strips; the sum of the strip results.
int StretchDIBitsStrips(CDC* dc, int dx, int dy, int dw, int dh, int sx, int sy, int sw, int sh,
                        const void* bits, const BITMAPINFO* bmi, UINT usage);
// Stretched draw: StretchDIBits for enlargements, a resampled copy first for
// shrinking (and on printers for sources not starting at column 0). Scan
// lines drawn (> 0) or 0. `bits` null: the pixels follow the header.
int StretchDraw(CDC* dc, int dx, int dy, int dw, int dh, int sx, int sy, int sw, int sh, const void* bits,
                const BITMAPINFOHEADER* dib, UINT usage, DWORD rop = SRCCOPY);
int StretchDrawResampled(CDC* dc, int dx, int dy, int dw, int dh, int sx, int sy, int sw, int sh,
                         const void* bits, const BITMAPINFOHEADER* dib, UINT usage, DWORD rop = SRCCOPY);
int StretchDrawF(CDC* dc, int dx, int dy, int dw, int dh, double sx, double sy, double sw, double sh,
                 const void* bits, const BITMAPINFOHEADER* dib, UINT usage, DWORD rop = SRCCOPY);
// The whole DIB 1:1, centred in the client rectangle (its left and top
// taken as 0). 1, or 0 without DIB or with an empty rectangle.
int DrawCentered(CDC* dc, const RECT& client, const BITMAPINFOHEADER* dib);

// ---- pixel arithmetic ----

// v / 255, at most 255.
int Div255(int v);
// d × (65025 − F × (255 − s)) / 65025, at most 255.
int MultiplyBlend(int d, int s, int f);
// ((255 − F) × d + s × F) / 255, at most 255.
int MixBlend(int d, int s, int f);
// True when T ≥ 3·|Δblue| + 3·|Δred| + 4·|Δgreen| (COLORREFs).
bool ColourNear(COLORREF pixel, COLORREF key, int tolerance);

struct KeyWord {
    bool on = false;
    COLORREF colour = 0;
    int tolerance = 0;  // 0 to 630
};
KeyWord DecodeKey(uint32_t key);
// 0 and 255 both opaque: the opacity a blend works with (1 to 255).
inline int EffectiveOpacity(int opacity)
{
    opacity &= 0xFF;
    return opacity == 0 ? 255 : opacity;
}

// ---- keyed copies and tiles ----

// Copies the bitmap to (x, y, width, height) from its (0, 0); with key bit
// 31 the key colour is left out (width and height 0 then mean the bitmap's
// size). 1 or 0.
int KeyedBlt(CDC* dc, HBITMAP bitmap, int x, int y, int width, int height, uint32_t key);
// One tile of a tiled draw: destination offset and size, source offset and size.
struct Tile {
    int dx, dy, dw, dh, sx, sy, sw, sh;
};
// Tiles of at most 2048 × 2048: counts from the destination size, tile
// sizes from the source size, the last column and row taking the rest.
std::vector<Tile> PlanTiles(int width, int height, int sourceWidth, int sourceHeight);
// KeyedBlt in tiles; the OR of the tile results, 0 without a bitmap.
int DrawBitmapTiled(CDC* dc, HBITMAP bitmap, int x, int y, int width, int height, uint32_t key);
// Stretches the source context's area at (0, 0) onto the rectangle tile by
// tile, each tile through KeyedBlt; the OR of the results.
int DrawBitmapTiledStretch(CDC* dc, int x, int y, int width, int height, CDC* src, int unused1, int unused2,
                           int sourceWidth, int sourceHeight, uint32_t key);

// ---- blends ----

// A 24-bit copy of a 1-, 4- or 8-bit DIB kept in `temp`, or the DIB itself
// for deeper ones. Null when memory runs out or the DIB is not valid.
const BITMAPINFOHEADER* IndexedTo24(const BITMAPINFOHEADER* dib, const void* bits, ZuDibPtr& temp);
// Blends the source DIB's area at (sx, sy) onto the destination DIB at
// (dx, dy); positions count rows from the top. 1, or 0 for missing DIBs,
// empty sizes or unsupported depths.
int BlendOnto(BITMAPINFOHEADER* dst, void* dstBits, int dx, int dy, int width, int height,
              const BITMAPINFOHEADER* src, const void* srcBits, int sx, int sy, uint32_t key, int opacity,
              int mode);
// Blends a 32-bit bitmap's area onto another bitmap (24 or 32 bits) by the
// source's alpha times the opacity; rows count from the top of bottom-up
// pixel blocks. 1, or 0 when the clipped area is empty.
int BlendPixels32(BITMAP& dst, int dx, int dy, int width, int height, const BITMAP& src, int sx, int sy,
                  int opacity);
// Blends the source context's area onto the destination with a constant
// opacity, by the source bitmap's alpha as well when `perPixel`.
int AlphaBlendDC(CDC* dc, int dx, int dy, int width, int height, CDC* src, int sx, int sy, int opacity,
                 bool perPixel);

// ---- GDI helpers of the same family ----

// The dialog face colour of the platform.
COLORREF FaceColour();
// Fills the rectangle with the dialog face colour.
int FillFace(CDC* dc, int x, int y, int width, int height);
// Draws the polyline shifted sideways by the distance.
int PolylineOffset(CDC* dc, const POINT* pts, int count, double distance);
// Draws shifted copies on the sides chosen by flag bits 0 and 1; offset
// mode flags in bits 8 and up.
int PolylineOffsetSides(CDC* dc, const POINT* pts, int count, double distance, int flags);
// Half the sum of x[i+1]·y[i] − x[i]·y[i+1] with wrap-around; 0 below 3 points.
double SignedArea(const PointArray& pts);

// ---- drawing with colour keys, opacity and CMYK ----

// 0x00BBGGRR of CMYK ink bytes.
COLORREF CmykToRgb(int c, int m, int y, int k);

// Which of the three ways Draw works for these arguments.
enum class DrawPath { Software, Bitmap, Stretch };
DrawPath ChooseDrawPath(const BITMAPINFOHEADER* dib, int opacity, uint32_t key, int mode);

// Draws the source rectangle (sx0, sy0)-(sx1, sy1) (inclusive) of the DIB
// into the device rectangle (x0, y0)-(x1, y1) (inclusive) with opacity, key
// and mode; a two-colour 1-bit DIB draws its darker colour in `ink`.
// 1 on success, 0 on failure. The DIB is never changed.
int Draw(CDC* dc, int x0, int y0, int x1, int y1, const BITMAPINFOHEADER* dib, double sx0, double sy0,
         double sx1, double sy1, int opacity, uint32_t key, COLORREF ink, int mode);
// Per-pixel drawing of 24-bit DIBs with a key or opacity and of 32-bit
// DIBs; everything else goes to Draw.
int DrawBlended(CDC* dc, int x0, int y0, int x1, int y1, const BITMAPINFOHEADER* dib, double sx0, double sy0,
                double sx1, double sy1, int opacity, uint32_t key, COLORREF ink, int mode);
// Draws a 32-bit CMYK DIB (yellow, magenta, cyan, black in the byte places
// of blue, green, red, alpha); other depths go to Draw.
int DrawCmyk32(CDC* dc, int x0, int y0, int x1, int y1, const BITMAPINFOHEADER* dib, double sx0, double sy0,
               double sx1, double sy1, int mode);
// Stretches the source part into a bitmap of the device rectangle's size,
// then draws that with the key. 1, or 0 without DIB or device.
int DrawViaBitmap(CDC* dc, int x0, int y0, int x1, int y1, const void* bits, const BITMAPINFOHEADER* dib,
                  int sx0, int sy0, int sx1, int sy1, uint32_t key);
// DrawViaBitmap of the whole DIB.
int DrawWholeViaBitmap(CDC* dc, int x0, int y0, int x1, int y1, const BITMAPINFOHEADER* dib, uint32_t key);
// StretchDraw when the key is off; when that fails or the key is on, the
// source part through DrawViaBitmap. 1 or that result.
int DrawWithFallback(CDC* dc, int x, int y, int width, int height, const BITMAPINFOHEADER* dib, int sx,
                     int sy, int sw, int sh, uint32_t key);

}  // namespace ZuDib

// Pixel arithmetic and the blends of one raster onto another.
//
// Alpha is straight everywhere: a 32-bit pixel's colour is not multiplied
// by its alpha, and composing a pixel of alpha A over one of alpha G gives
// alpha I = A + (255 − A)·G/255 and colour (s·A + d·G·(255 − A)/255) / I
// (Porter-Duff "over").

#include <algorithm>
#include <cmath>
#include <cstring>

#include "util/gfx/zu_dib.h"
#include "util/core/zu_types.h"

namespace ZuDib {

// Truncates and caps from above only: 255 * 300 comes back as 255 instead of 300, and 254 gives 0.
// A negative value is not raised to 0.
int Div255(int v) { return std::min(v / 255, 255); }

// Works at a scale of 255 * 255 = 65025, so that source and factor take part in a single division.
// Factor 0 or source 255 returns d unchanged; factor 255 reduces to d * s / 255, so 200 with 128
// gives 100.
int MultiplyBlend(int d, int s, int f) { return std::min(d * (65025 - f * (255 - s)) / 65025, 255); }

// A truncating linear mix that is exact at both ends: factor 0 returns d and 255 returns s. For d
// = 100, s = 200, f = 128 the sum 12700 + 25600 divided by 255 gives 150.
int MixBlend(int d, int s, int f) { return std::min(((255 - f) * d + s * f) / 255, 255); }

// A weighted sum of channel differences in which green counts 4 and red and blue 3 each. The limit
// is inclusive, and tolerance 0 accepts the key colour alone.
bool ColourNear(COLORREF pixel, COLORREF key, int tolerance)
{
    const int db = std::abs(GetBValue(pixel) - GetBValue(key));
    const int dg = std::abs(GetGValue(pixel) - GetGValue(key));
    const int dr = std::abs(GetRValue(pixel) - GetRValue(key));
    return tolerance >= 3 * db + 3 * dr + 4 * dg;
}

// Bit 31 switches the key on, and the low 24 bits are its COLORREF. Bits 24 to 29 count tolerance
// in steps of 10, but only when bits 31 and 30 are both set: 0xC5FFFFFF gives 5 * 10 = 50, while
// 0x85FFFFFF gives 0.
KeyWord DecodeKey(uint32_t key)
{
    KeyWord k;
    k.on = (key & 0x80000000u) != 0;
    k.colour = key & 0xFFFFFF;
    k.tolerance = (key & 0xC0000000u) == 0xC0000000u ? static_cast<int>((key >> 24) & 0x3F) * 10 : 0;
    return k;
}

namespace {

// Straight-alpha "over" of one colour byte; `i` is the result alpha (> 0).
inline int Over(int d, int s, int a, int g, int i)
{
    // The caller must pass i above 0, since it divides. With g = 0 the destination term vanishes
    // and i equals a, so s comes back undimmed: 200 * 128 / 128 = 200.
    return std::min((s * a + d * g * (255 - a) / 255) / i, 255);
}

}  // namespace

// Null bits mean that the pixels follow the header in the same block. Positions count rows from
// the top. The result is 0 for unusable input, but 1 once the formats are accepted, even if the
// rectangles do not overlap.
int BlendOnto(BITMAPINFOHEADER* dst, void* dstBits, int dx, int dy, int width, int height,
              const BITMAPINFOHEADER* src, const void* srcBits, int sx, int sy, uint32_t key, int opacity,
              int mode)
{
    if (!dst || !src || width <= 0 || height <= 0) return 0;
    if (!IsValidHeader(dst) || !IsValidHeader(src)) return 0;
    ZuDibPtr temp;
    const BITMAPINFOHEADER* s = IndexedTo24(src, srcBits, temp);
    if (!s) return 0;
    // A filled temp means that s now describes the converted copy. The caller's bits still hold
    // palette indices, so they are dropped and the copy's own pixels are read. temp has to live
    // until the loop ends.
    if (temp) srcBits = nullptr;
    const int sbpp = s->biBitCount, dbpp = dst->biBitCount;
    if ((sbpp != 24 && sbpp != 32) || (dbpp != 24 && dbpp != 32)) return 0;

    const KeyWord k = DecodeKey(key);
    const int op = EffectiveOpacity(opacity);
    const bool multiply = (mode & 1) != 0;
    const int sstep = sbpp / 8, dstep = dbpp / 8;
    const uint8_t* sp = srcBits ? static_cast<const uint8_t*>(srcBits) : Bits(s);
    uint8_t* dp = dstBits ? static_cast<uint8_t*>(dstBits) : Bits(dst);
    const int64_t srow = RowBytes(s), drow = RowBytes(dst);

    // Rows and columns inside both rasters.
    const int i0 = std::max({0, -dy, -sy});
    const int i1 =
        static_cast<int>(std::min<int64_t>({height, int64_t(dst->biHeight) - dy, int64_t(s->biHeight) - sy}));
    const int j0 = std::max({0, -dx, -sx});
    // The differences are taken in 64 bits so that a large negative offset cannot overflow. With
    // dx = -1, sx = 0 and everything 4 wide, j runs from 1 to 3, which puts source columns 1 to 3
    // on destination columns 0 to 2.
    const int j1 =
        static_cast<int>(std::min<int64_t>({width, int64_t(dst->biWidth) - dx, int64_t(s->biWidth) - sx}));
    for (int i = i0; i < i1; ++i) {
        // Rows are stored bottom-up, so row 0 from the top is the last one in memory.
        const uint8_t* srcRow = sp + (s->biHeight - 1 - (sy + i)) * srow;
        uint8_t* dstRow = dp + (dst->biHeight - 1 - (dy + i)) * drow;
        for (int j = j0; j < j1; ++j) {
            const uint8_t* px = srcRow + int64_t(sx + j) * sstep;
            uint8_t* q = dstRow + int64_t(dx + j) * dstep;
            if (k.on) {
                // Pixel bytes lie in the order blue, green, red. The key is tested before alpha,
                // so a keyed pixel is skipped whatever its fourth byte holds.
                const COLORREF c = RGB(px[2], px[1], px[0]);
                if ((k.tolerance > 0 && ColourNear(c, k.colour, k.tolerance)) || c == k.colour) continue;
            }
            const int srcAlpha = sbpp == 32 ? px[3] : 255;
            const int a = srcAlpha * op / 255;
            // Besides saving work, this keeps a at 1 or more below, so the result alpha cannot be
            // 0 when Over divides by it.
            if (a == 0) continue;
            if (dbpp == 24) {
                for (int c = 0; c < 3; ++c) {
                    if (multiply)
                        q[c] = static_cast<uint8_t>(MultiplyBlend(q[c], px[c], a));
                    else if (a == 255)
                        q[c] = px[c];
                    else
                        q[c] = static_cast<uint8_t>(MixBlend(q[c], px[c], a));
                }
                continue;
            }
            const int g = q[3];
            // Computed from the old destination alpha, which is overwritten only after the three
            // colour bytes. Alpha 128 over 128 gives 128 + 127 * 128 / 255 = 191.
            const int out = a + (255 - a) * g / 255;
            for (int c = 0; c < 3; ++c) {
                if (multiply) q[c] = static_cast<uint8_t>(MultiplyBlend(q[c], px[c], a));
                // An opaque source replaces, an opaque destination mixes:
                // both the exact value of "over", without its division.
                else if (a == 255)
                    q[c] = px[c];
                else if (g == 255)
                    q[c] = static_cast<uint8_t>(MixBlend(q[c], px[c], a));
                else if (out > 0)
                    q[c] = static_cast<uint8_t>(Over(q[c], px[c], a, g, out));
            }
            q[3] = static_cast<uint8_t>(out);
        }
    }
    return 1;
}

// Composes straight-alpha pixels in place, for a 32-bit source on a 24- or 32-bit destination.
// Unlike BlendOnto, it returns 0 when clipping leaves nothing to draw.
int BlendPixels32(BITMAP& dst, int dx, int dy, int width, int height, const BITMAP& src, int sx, int sy,
                  int opacity)
{
    if (!dst.bmBits || !src.bmBits || src.bmBitsPixel != 32) return 0;
    if (dst.bmBitsPixel != 24 && dst.bmBitsPixel != 32) return 0;
    // A negative start on either side moves the other and shortens the area.
    if (dx < 0) {
        // With dx = -1, sx = 0 and width 2, this leaves dx = 0, sx = 1 and width 1. The source
        // checks come afterwards and can only move dx and dy up, so no start is negative once all
        // four are done.
        sx -= dx;
        width += dx;
        dx = 0;
    }
    if (dy < 0) {
        sy -= dy;
        height += dy;
        dy = 0;
    }
    if (sx < 0) {
        dx -= sx;
        width += sx;
        sx = 0;
    }
    if (sy < 0) {
        dy -= sy;
        height += sy;
        sy = 0;
    }
    // Has to follow the shifts above, because the room left on each side is measured from the
    // moved starts.
    width =
        static_cast<int>(std::min<int64_t>({width, int64_t(dst.bmWidth) - dx, int64_t(src.bmWidth) - sx}));
    height =
        static_cast<int>(std::min<int64_t>({height, int64_t(dst.bmHeight) - dy, int64_t(src.bmHeight) - sy}));
    if (width <= 0 || height <= 0) return 0;
    const int op = EffectiveOpacity(opacity);
    const int dstep = dst.bmBitsPixel / 8;
    const auto* sp = static_cast<const uint8_t*>(src.bmBits);
    auto* dp = static_cast<uint8_t*>(dst.bmBits);
    for (int i = 0; i < height; ++i) {
        // Rows count from the top of bottom-up pixel blocks.
        const uint8_t* s = sp + int64_t(src.bmHeight - 1 - (sy + i)) * src.bmWidthBytes + int64_t(sx) * 4;
        uint8_t* d = dp + int64_t(dst.bmHeight - 1 - (dy + i)) * dst.bmWidthBytes + int64_t(dx) * dstep;
        for (int j = 0; j < width; ++j, s += 4, d += dstep) {
            int a = s[3];
            // Adding 127 rounds to nearest, where BlendOnto truncates: alpha 1 at opacity 254
            // stays 1 here and becomes 0 there.
            if (op != 255) a = (a * op + 127) / 255;
            if (a == 0) continue;
            for (int c = 0; c < 3; ++c)
                d[c] = static_cast<uint8_t>((s[c] * a + d[c] * (255 - a) + 127) / 255);
            if (dstep == 4) d[3] = static_cast<uint8_t>(a + ((255 - a) * d[3] + 127) / 255);
        }
    }
    return 1;
}

namespace {

bool BitmapOf(HBITMAP bmp, BITMAP& out)
{
    // GetObject leaves bmBits null for a bitmap that is not a DIB section, so success also means
    // that the pixels can be reached through memory.
    return bmp && GetObjectW(bmp, sizeof(BITMAP), &out) != 0 && out.bmBits;
}

}  // namespace

// Tries up to three ways: a per-pixel blend in memory, one constant-alpha call on the device, then
// the same call in parts. If the per-pixel way fails, the constant-alpha one is used in its place.
int AlphaBlendDC(CDC* dc, int dx, int dy, int width, int height, CDC* src, int sx, int sy, int opacity,
                 bool perPixel)
{
    if (!dc || !src || width <= 0 || height <= 0) return 0;
    const int op = EffectiveOpacity(opacity);
    HBITMAP srcBmp = src->GetCurrentBitmap();
    if (perPixel && srcBmp && srcBmp->bpp == 32) {
        BITMAP sb;
        void* bits = nullptr;
        HBITMAP section = CreateSection(dc, width, height, 32, nullptr, &bits);
        int result = 0;
        if (section && BitmapOf(srcBmp, sb)) {
            CDC mem;
            mem.CreateCompatibleDC(dc);
            HBITMAP old = mem.SelectObject(section);
            BITMAP db;
            // The order matters: the device area is read into the section, blended there and
            // written back. The chain stops at the first failure, so the device is not written
            // unless the first two steps succeeded.
            if (mem.BitBlt(0, 0, width, height, dc, dx, dy, SRCCOPY) && BitmapOf(section, db) &&
                BlendPixels32(db, 0, 0, width, height, sb, sx, sy, op) == 1 &&
                dc->BitBlt(dx, dy, width, height, &mem, 0, 0, SRCCOPY))
                result = 1;
            // GDI does not delete a bitmap that is still selected into a context, so the old one
            // goes back before DeleteObject.
            mem.SelectObject(old);
        }
        if (section) DeleteObject(section);
        if (result) return 1;
    }
    BLENDFUNCTION bf;
    bf.SourceConstantAlpha = static_cast<BYTE>(op);
    if (dc->AlphaBlend(dx, dy, width, height, src, sx, sy, width, height, bf)) return 1;
    if (width <= 1000 || height <= 1000) return 0;
    // Retried in parts of at most about 1000 pixels a side.
    const int nx = width / 1000 + 1, ny = height / 1000 + 1;
    // Steps are measured between the first and last pixel, hence the - 1. A width of 2500 gives 3
    // parts with a step of 2499 / 3 = 833.
    const double pw = static_cast<double>(width - 1) / nx, ph = static_cast<double>(height - 1) / ny;
    int result = 0;
    for (int j = 0; j < ny; ++j) {
        for (int i = 0; i < nx; ++i) {
            const double s0x = sx + i * pw, s0y = sy + j * ph;
            // The last part ends on the exact final pixel, so accumulated fractions cannot cut off
            // the edge.
            const double s1x = i == nx - 1 ? sx + width - 1 : s0x + pw;
            const double s1y = j == ny - 1 ? sy + height - 1 : s0y + ph;
            const int d0x = dx + static_cast<int>(std::trunc(s0x - sx));
            const int d0y = dy + static_cast<int>(std::trunc(s0y - sy));
            const int d1x = dx + static_cast<int>(std::ceil(s1x - sx));
            const int d1y = dy + static_cast<int>(std::ceil(s1y - sy));
            result =
                dc->AlphaBlend(d0x, d0y, d1x - d0x + 1, d1y - d0y + 1, src, RoundToInt(s0x), RoundToInt(s0y),
                               RoundToInt(s1x - s0x) + 1, RoundToInt(s1y - s0y) + 1, bf);
            // Parts drawn before the failing one stay on the device.
            if (!result) return 0;
        }
    }
    return result;
}

}  // namespace ZuDib

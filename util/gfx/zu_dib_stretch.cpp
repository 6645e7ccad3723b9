// Stretched drawing of packed DIBs: StretchDIBits in vertical strips, with a
// nearest-neighbour copy first where the device would shrink the image.

#include <algorithm>

#include "util/core/zu_sys.h"
#include "util/gfx/zu_dib.h"
#include "util/core/zu_types.h"

namespace ZuDib {

namespace {

// A packed DIB starts with its header and the colour table follows directly, which is the layout
// of a BITMAPINFO, so the pointer can be reinterpreted without a copy.
const BITMAPINFO* Info(const BITMAPINFOHEADER* dib) { return reinterpret_cast<const BITMAPINFO*>(dib); }

// A null bits pointer means the pixels sit in the packed block behind the colour table.
const void* PixelsOf(const void* bits, const BITMAPINFOHEADER* dib) { return bits ? bits : Bits(dib); }

// Draws a copy made for the destination whole into it.
int DrawCopy(CDC* dc, int dx, int dy, int dw, int dh, const BITMAPINFOHEADER* copy)
{
    // The copy can be smaller than the destination, because ExtractScaledLimited halves very large
    // requests, so the whole copy is the source rectangle and the device stretches what remains.
    return StretchDIBitsStrips(dc, dx, dy, dw, dh, 0, 0, copy->biWidth, copy->biHeight, Bits(copy),
                               Info(copy), DIB_RGB_COLORS);
}

}  // namespace

// Cuts the transfer into side by side strips by the widest row in bits and, on a screen, by the
// destination size. For 3000 pixels at 24 bits, 72,000 / 64,000 + 1 gives 2 and 3000 / 1200 + 1
// gives 3, so a screen gets three strips of 1000 pixels.
std::vector<Strip> PlanStrips(bool highRes, bool win9x, int bitCount, int dx, int dy, int dw, int dh, int sx,
                              int sw)
{
    const int64_t b = bitCount;
    // The products are 64 bits wide, since 32 bits times 100 million pixels no longer fits an int.
    const int64_t bsw = b * sw, bdw = b * dw;
    int64_t n = 1;
    if (win9x && (bsw >= 16000 || bdw >= 16000))
        n = std::max(bsw / 16000 + 1, bdw / 16000 + 1);
    else if (bsw >= 64000 || bdw >= 64000)
        n = bdw / 64000 + 1;
    if (!highRes) {
        // Long transfers to the screen are kept short; a destination that
        // starts above and left of the device gets shorter ones still.
        const int limit = dx < 0 && dy < 0 ? 1000 : 1200;
        // Height raises the count too, although the cuts only run vertically: dh = 2400 asks for
        // at least 3 strips.
        if (dw >= limit || dh >= limit)
            n = std::max({n, static_cast<int64_t>(dw / limit + 1), static_cast<int64_t>(dh / limit + 1)});
    }
    // Never a strip without width.
    n = std::min<int64_t>(n, std::max(1, std::min(dw, sw)));
    std::vector<Strip> strips;
    if (n <= 1) {
        strips.push_back(Strip{dx, dw, sx, sw});
        return strips;
    }
    const int k = static_cast<int>(n);
    // Both steps round down, and the last strip takes what is left, so the strips join without
    // gaps and end exactly at dw and sw. With dw = 4001 and three strips the widths are 1333, 1333
    // and 1335.
    const int dstep = dw / k, sstep = sw / k;
    for (int i = 0; i < k; ++i) {
        const bool last = i == k - 1;
        strips.push_back(Strip{dx + i * dstep, last ? dw - (k - 1) * dstep : dstep, sx + i * sstep,
                               last ? sw - (k - 1) * sstep : sstep});
    }
    return strips;
}

// The result adds up the scan lines of every strip, so three strips can report three times the
// image height. Callers should only test it for being above zero, which means at least one strip
// was drawn.
int StretchDIBitsStrips(CDC* dc, int dx, int dy, int dw, int dh, int sx, int sy, int sw, int sh,
                        const void* bits, const BITMAPINFO* bmi, UINT usage)
{
    if (!dc || !bits || !bmi) return 0;
    const auto strips = PlanStrips(IsHighResDevice(dc), ZuSys::Info().win9x, bmi->bmiHeader.biBitCount, dx,
                                   dy, dw, dh, sx, sw);
    // An error code below zero counts as no lines, so that it can't cancel the lines of strips
    // that were drawn.
    int sum = 0;
    for (const Strip& s : strips)
        sum +=
            std::max(0, dc->StretchDIBits(s.dx, dy, s.dw, dh, s.sx, sy, s.sw, sh, bits, bmi, usage, SRCCOPY));
    return sum;
}

int StretchDrawResampled(CDC* dc, int dx, int dy, int dw, int dh, int sx, int sy, int sw, int sh,
                         const void* bits, const BITMAPINFOHEADER* dib, UINT usage, DWORD)
{
    if (!dc || !IsValidHeader(dib) || dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0) return 0;
    const bool highRes = IsHighResDevice(dc);
    // One shrinking side is enough for the copy: 100 × 100 drawn into 50 × 200 is resampled first.
    if ((highRes && sx != 0) || dw < sw || dh < sh) {
        ZuDibPtr copy = ExtractScaledLimited(dw, dh, sx, sy, sw, sh, dib, bits);
        if (copy) return DrawCopy(dc, dx, dy, dw, dh, copy.get());
    }
    // Reached for plain enlargements, equal sizes and whenever no copy could be made.
    return StretchDIBitsStrips(dc, dx, dy, dw, dh, sx, sy, sw, sh, PixelsOf(bits, dib), Info(dib), usage);
}

// Tries the device first only when both sides grow. Equal or smaller sizes, Windows 9x and a
// nonzero sx on a high resolution device go to StretchDrawResampled.
int StretchDraw(CDC* dc, int dx, int dy, int dw, int dh, int sx, int sy, int sw, int sh, const void* bits,
                const BITMAPINFOHEADER* dib, UINT usage, DWORD rop)
{
    if (!dc || !IsValidHeader(dib) || dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0) return 0;
    if ((!IsHighResDevice(dc) || sx == 0) && !ZuSys::Info().win9x && dw > sw && dh > sh) {
        const int r =
            StretchDIBitsStrips(dc, dx, dy, dw, dh, sx, sy, sw, sh, PixelsOf(bits, dib), Info(dib), usage);
        if (r > 0) return r;
    }
    return StretchDrawResampled(dc, dx, dy, dw, dh, sx, sy, sw, sh, bits, dib, usage, rop);
}

// Keeps the fractional source rectangle only where rounding would show, at an enlargement of two
// or more on either side. Otherwise the rounded rectangle goes to the device or into an integer
// copy.
int StretchDrawF(CDC* dc, int dx, int dy, int dw, int dh, double sx, double sy, double sw, double sh,
                 const void* bits, const BITMAPINFOHEADER* dib, UINT usage, DWORD)
{
    // The negated comparisons also turn away NaN, which a test for sw <= 0 would let through.
    if (!dc || !IsValidHeader(dib) || dw <= 0 || dh <= 0 || !(sw > 0) || !(sh > 0)) return 0;
    const int rx = RoundToInt(sx), ry = RoundToInt(sy), rw = RoundToInt(sw), rh = RoundToInt(sh);
    ZuDibPtr copy;
    // For a source width of 100, and likewise for the height, a destination of 150 goes to the
    // device, 50 goes through the integer copy because 100 < 2 · 50 fails, and 400 takes the
    // double variant below.
    if (2 * sw > dw && 2 * sh > dh) {
        // Below a factor of two either way the device stretches well enough.
        if ((!IsHighResDevice(dc) || sx == 0) && sw < 2.0 * dw && sh < 2.0 * dh) {
            const int r = StretchDIBitsStrips(dc, dx, dy, dw, dh, rx, ry, rw, rh, PixelsOf(bits, dib),
                                              Info(dib), usage);
            if (r > 0) return r;
        }
        copy = ExtractScaledLimited(dw, dh, rx, ry, rw, rh, dib, bits);
    } else {
        copy = ExtractScaledLimitedF(dw, dh, sx, sy, sw, sh, dib, bits);
    }
    if (copy) return DrawCopy(dc, dx, dy, dw, dh, copy.get());
    return StretchDIBitsStrips(dc, dx, dy, dw, dh, rx, ry, rw, rh, PixelsOf(bits, dib), Info(dib), usage);
}

// Draws at the original size, with right and bottom taken as width and height, so client has to
// start at 0, 0. A 4 × 2 image in 10 × 10 lands at 3, 4; a larger image gets a negative origin and
// shows its middle.
int DrawCentered(CDC* dc, const RECT& client, const BITMAPINFOHEADER* dib)
{
    if (!dc || !IsValidHeader(dib) || client.right <= client.left || client.bottom <= client.top) return 0;
    // The caller's stretch mode is put back after drawing.
    const int old = dc->SetStretchBltMode(COLORONCOLOR);
    const int x = (client.right - dib->biWidth) / 2;
    const int y = (client.bottom - dib->biHeight) / 2;
    dc->StretchDIBits(x, y, dib->biWidth, dib->biHeight, 0, 0, dib->biWidth, dib->biHeight, Bits(dib),
                      Info(dib), DIB_RGB_COLORS, SRCCOPY);
    dc->SetStretchBltMode(old);
    return 1;
}

}  // namespace ZuDib

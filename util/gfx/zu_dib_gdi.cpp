/*
 * Builds packed DIBs, with header, colour table and pixels in one block, and blends one device
 * context onto another. A DIB comes from a dither colour, from a bitmap handle, or as a scaled or
 * cropped copy of another DIB. Each builder checks its input, allocates the block, fills in the
 * header and then the pixels, and hands it over in a ZuDibPtr, or returns null. Rows are padded to
 * four bytes and written bottom row first, so code that counts from the top turns the index round.
 * The blending function stands apart and works on device contexts alone.
 */
#include "util/gfx/zu_dib_gdi.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/gfx/device_context.h"
#include "util/core/zu_types.h"

namespace {

// The standard 8 x 8 ordered-dither (Bayer) matrix.
constexpr uint8_t kBayer[8][8] = {
    {0, 32, 8, 40, 2, 34, 10, 42},    {48, 16, 56, 24, 50, 18, 58, 26}, {12, 44, 4, 36, 14, 46, 6, 38},
    {60, 28, 52, 20, 62, 30, 54, 22}, {3, 35, 11, 43, 1, 33, 9, 41},    {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 37},   {63, 31, 55, 23, 61, 29, 53, 21},
};

// Bytes in a row, rounded up to a multiple of four: 33 pixels of 1 bit give (33 + 31) >> 5 = 2, so
// 8 bytes. The 64-bit arithmetic lets callers check the size before they allocate.
int64_t Row(int64_t width, int bits) { return ((width * bits + 31) >> 5) * 4; }

}  // namespace

namespace ZuDib {

ZuDibPtr CreateDitherPattern(COLORREF colour)
{
    // Eight pixels of three bytes make rows of 24 bytes, which need no padding, so the pixels take
    // 8 * 24 = 192 bytes. The zeroed block leaves the other header fields at 0.
    auto* dib = static_cast<BITMAPINFOHEADER*>(std::calloc(1, 40 + 192));
    if (!dib) return nullptr;
    dib->biSize = 40;
    dib->biWidth = 8;
    dib->biHeight = 8;
    dib->biPlanes = 1;
    dib->biBitCount = 24;
    dib->biSizeImage = 192;
    uint8_t* px = reinterpret_cast<uint8_t*>(dib) + 40;
    const int ch[3] = {GetBValue(colour), GetGValue(colour), GetRValue(colour)};
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c) {
            // Thresholds run in steps of 4 up to 252, so a channel of 255 lights every cell. The
            // first cell is raised from 0 to 1, or a channel of 0 would still light it. A channel
            // of 128 lights the 33 cells whose matrix value is at most 32.
            const int t = (r == 0 && c == 0) ? 1 : kBayer[r][c] * 4;
            for (int k = 0; k < 3; ++k) px[r * 24 + c * 3 + k] = ch[k] >= t ? 255 : 0;
        }
    return ZuDibPtr(dib);
}

ZuDibPtr FromBitmap(HBITMAP bitmap)
{
    if (!bitmap) return nullptr;
    BITMAP bm;
    if (!GetObjectW(bitmap, sizeof bm, &bm)) return nullptr;
    int depth = bm.bmPlanes * bm.bmBitsPixel;
    if (depth <= 0) depth = 24;
    // Up to 8 bits the block has room for a full table, 1 << 8 = 256 entries for example; deeper
    // bitmaps get none.
    const int colours = depth <= 8 ? 1 << depth : 0;
    const int64_t row = Row(bm.bmWidth, depth);
    const int64_t total = 40 + 4 * colours + row * bm.bmHeight;
    if (bm.bmWidth <= 0 || bm.bmHeight <= 0 || row * bm.bmHeight > 0x7FFFFFFF) return nullptr;
    auto* dib = static_cast<BITMAPINFOHEADER*>(std::calloc(1, size_t(total)));
    if (!dib) return nullptr;
    dib->biSize = 40;
    dib->biWidth = bm.bmWidth;
    dib->biHeight = bm.bmHeight;
    dib->biPlanes = 1;
    dib->biBitCount = WORD(depth);
    dib->biSizeImage = DWORD(row * bm.bmHeight);
    CDC screen;
    std::unique_ptr<CDC> mem = CDC::CompatibleWith(&screen);
    // The positive height in the header asks for the bottom row first. On failure the block has to
    // be freed by hand, as no ZuDibPtr owns it yet.
    if (!mem ||
        GetDIBits(mem.get(), bitmap, 0, UINT(bm.bmHeight), reinterpret_cast<uint8_t*>(dib) + 40 + 4 * colours,
                  reinterpret_cast<BITMAPINFO*>(dib), DIB_RGB_COLORS) <= 0) {
        std::free(dib);
        return nullptr;
    }
    // GetDIBits may fill in the colour count; the block holds the full table.
    if (colours) dib->biClrUsed = DWORD(colours);
    return ZuDibPtr(dib);
}

// Scales a part of the DIB to nw x nh by picking the nearest source pixel at or before each
// position, without averaging. The depth and colour table stay the same, and sy counts from the
// top.
ZuDibPtr ResampleCopy(int nw, int nh, int sx, int sy, int sw, int sh, const BITMAPINFOHEADER* dib)
{
    if (!ZuDib::IsValidHeader(dib) || nw <= 0 || nh <= 0 || sw <= 0 || sh <= 0) return nullptr;
    const int W = dib->biWidth, H = std::abs(dib->biHeight);
    const int uw = std::min(W - std::max(sx, 0), sw), uh = std::min(H - std::max(sy, 0), sh);
    if (uw <= 0 || uh <= 0) return nullptr;
    // These sizes serve only to refuse a part that would vanish: if 5 of 100 source columns exist
    // and nw is 10, 10 * 5 / 100 is 0 and the result is null.
    const int cw = uw < sw ? int(int64_t(nw) * uw / sw) : nw;
    const int ch = uh < sh ? int(int64_t(nh) * uh / sh) : nh;
    if (cw <= 0 || ch <= 0) return nullptr;
    const int bits = dib->biBitCount;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return nullptr;
    const int64_t colours = dib->biClrUsed;
    const int64_t row = Row(nw, bits);
    const int64_t total = 40 + 4 * colours + row * nh;
    if (total <= 0 || total > (int64_t(1) << 30)) return nullptr;
    auto* out = static_cast<BITMAPINFOHEADER*>(std::malloc(size_t(total)));
    if (!out) return nullptr;
    std::memcpy(static_cast<void*>(out), dib, size_t(40 + 4 * colours));
    out->biWidth = nw;
    out->biHeight = nh;
    out->biSizeImage = DWORD(row * nh);
    const uint8_t* src = reinterpret_cast<const uint8_t*>(dib) + 40 + 4 * colours;
    const int64_t srow = Row(W, bits);
    uint8_t* dst = reinterpret_cast<uint8_t*>(out) + 40 + 4 * colours;
    const int bytes = bits / 8;
    // The source column of every new one, once (-1 outside the DIB).
    std::vector<int> column(static_cast<size_t>(nw));
    for (int j = 0; j < nw; ++j) {
        // Enlarging 4 columns to 8, new column 5 reads sx + 4 * 5 / 8 = sx + 2. The product is
        // formed in 64 bits so that large sizes do not overflow.
        const int q = sx + int(int64_t(sw) * j / nw);
        column[size_t(j)] = q >= 0 && q < W ? q : -1;
    }
    // Every new pixel is mapped, not only the first cw x ch: with a source
    // starting left of or above the DIB the inside part lies to the right
    // or below. Pixels outside it, and the padding of rows of whole bytes, are bytes FF.
    for (int i = 0; i < nh; ++i) {
        const int u = sy + int(double(sh) / nh * i);
        uint8_t* d = dst + row * (nh - 1 - i);
        if (u < 0 || u >= H) {
            std::memset(d, 0xFF, size_t(row));
            continue;
        }
        const uint8_t* s = src + srow * (H - 1 - u);
        // The 1-bit and 4-bit cases below only OR bits in, and the block comes from malloc, so the
        // row has to start at zero.
        if (bits < 8) {
            std::memset(d, 0, size_t(row));  // bits are set one by one
        } else {
            std::memset(d + int64_t(nw) * bytes, 0xFF, size_t(row - int64_t(nw) * bytes));
        }
        for (int j = 0; j < nw; ++j) {
            const int q = column[size_t(j)];
            if (bits == 1) {
                if (q < 0 || (s[q >> 3] & (0x80 >> (q & 7)))) d[j >> 3] |= uint8_t(0x80 >> (j & 7));
            } else if (bits == 4) {
                // The left pixel of each pair sits in the high four bits. A column outside the DIB
                // gets index 15, and in the 1-bit case index 1.
                const int v = q >= 0 ? ((s[q >> 1] >> ((q & 1) ? 0 : 4)) & 0xF) : 0xF;
                d[j >> 1] |= uint8_t(v << ((j & 1) ? 0 : 4));
            } else if (bytes == 3) {
                uint8_t* p = d + int64_t(j) * 3;
                if (q < 0)
                    p[0] = p[1] = p[2] = 0xFF;
                else
                    p[0] = s[3 * q], p[1] = s[3 * q + 1], p[2] = s[3 * q + 2];
            } else if (q < 0) {
                std::memset(d + int64_t(j) * bytes, 0xFF, size_t(bytes));
            } else {
                std::memcpy(d + int64_t(j) * bytes, s + int64_t(q) * bytes, size_t(bytes));
            }
        }
    }
    return ZuDibPtr(out);
}

// Copies a width x height part at its own scale. sx and sy count from the top left and may be
// negative or reach past the edge; the result keeps the full size asked for.
ZuDibPtr CropCopy(const BITMAPINFOHEADER* dib, int sx, int sy, int width, int height)
{
    if (!ZuDib::IsValidHeader(dib) || width <= 0 || height <= 0) return nullptr;
    const int W = dib->biWidth, H = std::abs(dib->biHeight);
    const int bits = dib->biBitCount;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return nullptr;
    const int64_t colours = dib->biClrUsed;
    const int64_t row = Row(width, bits);
    const int64_t total = 40 + 4 * colours + row * height;
    if (row * height > 0x7FFFFFFF) return nullptr;
    auto* out = static_cast<BITMAPINFOHEADER*>(std::malloc(size_t(total)));
    if (!out) return nullptr;
    // Pixels outside the source stay white.
    std::memset(static_cast<void*>(out), 0xFF, size_t(total));
    // This has to follow the fill, which covers the header and colour table as well.
    std::memcpy(static_cast<void*>(out), dib, size_t(40 + 4 * colours));
    out->biWidth = width;
    out->biHeight = height;
    out->biSizeImage = DWORD(row * height);
    const uint8_t* src = reinterpret_cast<const uint8_t*>(dib) + 40 + 4 * colours;
    const int64_t srow = Row(W, bits);
    uint8_t* dst = reinterpret_cast<uint8_t*>(out) + 40 + 4 * colours;
    for (int i = 0; i < height; ++i) {
        const int u = sy + i;  // from the top
        if (u < 0 || u >= H) continue;
        const uint8_t* s = src + srow * (H - 1 - u);
        uint8_t* d = dst + row * (height - 1 - i);
        for (int j = 0; j < width; ++j) {
            const int q = sx + j;
            if (q < 0 || q >= W) continue;
            if (bits == 1) {
                // The row starts as all ones, so a source bit of 0 must be cleared, not merely
                // skipped. Column 10 is in byte 1 under the mask 0x80 >> 2 = 0x20.
                const uint8_t m = uint8_t(0x80 >> (j & 7));
                if (s[q >> 3] & (0x80 >> (q & 7)))
                    d[j >> 3] |= m;
                else
                    d[j >> 3] &= uint8_t(~m);
            } else if (bits == 4) {
                const int v = (s[q >> 1] >> ((q & 1) ? 0 : 4)) & 0xF;
                const int shift = (j & 1) ? 0 : 4;
                // Clears only this pixel's four bits before setting them, so that its neighbour in
                // the same byte survives.
                d[j >> 1] = uint8_t((d[j >> 1] & ~(0xF << shift)) | (v << shift));
            } else {
                const int b = bits / 8;
                std::memcpy(d + int64_t(j) * b, s + int64_t(q) * b, size_t(b));
            }
        }
    }
    return ZuDibPtr(out);
}

// Blends at 1:1, the source area having the size of the rectangle. The opacity is held to 0 to
// 255, so 300 counts as 255, and it applies together with the source's own alpha when perPixel is
// set.
int AlphaBlendRect(CDC* target, const RECT& rect, const CDC* source, int sx, int sy, int opacity,
                   int perPixel)
{
    if (!target || !source) return 0;
    const int w = rect.right - rect.left, h = rect.bottom - rect.top;
    if (w <= 0 || h <= 0) return 0;
    BLENDFUNCTION blend;
    blend.SourceConstantAlpha = BYTE(std::clamp(opacity, 0, 255));
    blend.AlphaFormat = perPixel ? AC_SRC_ALPHA : 0;
    if (target->AlphaBlend(rect.left, rect.top, w, h, source, sx, sy, w, h, blend)) return 1;
    // Bands of at most 1000 rows: devices that cannot take the whole copy.
    constexpr int kBand = 1000;
    // With 1000 rows or fewer a single band would just repeat the call that failed.
    if (h <= kBand) return 0;
    // A height of 2500 goes in bands of 1000, 1000 and 500, with source and target moving down
    // together. If a later band fails the result is 0, but the earlier ones are already on the
    // target.
    for (int y = 0; y < h; y += kBand) {
        const int n = std::min(kBand, h - y);
        if (!target->AlphaBlend(rect.left, rect.top + y, w, n, source, sx, sy + y, w, n, blend)) return 0;
    }
    return 1;
}

}  // namespace ZuDib

// Drawing packed DIBs over what the device already shows: plainly, with a
// colour key, with an opacity, multiplied, per pixel, or as CMYK.
//
// One rule for opacity and alpha holds on every path: opacity 0 and 255 are
// both opaque, and the fourth byte of a 32-bit DIB is its straight alpha.
// No path makes a colour transparent unless the key word turns it on.

#include <cmath>
#include <cstring>

#include "util/gfx/zu_dib.h"
#include "util/core/zu_types.h"

namespace ZuDib {

namespace {

// A memory context with a bitmap selected, put back on destruction.
class MemDC {
public:
    MemDC(const CDC* ref, HBITMAP bmp) : bmp_(bmp)
    {
        dc_.CreateCompatibleDC(ref);
        if (bmp_) old_ = dc_.SelectObject(bmp_);
    }
    ~MemDC()
    {
        Unselect();
        if (bmp_) DeleteObject(bmp_);
    }
    // A bitmap is selected in one context at a time: let go of it before
    // another context draws it.
    HBITMAP Unselect()
    {
        if (old_) dc_.SelectObject(old_);
        old_ = nullptr;
        return bmp_;
    }
    MemDC(const MemDC&) = delete;
    MemDC& operator=(const MemDC&) = delete;
    bool ok() const { return old_ != nullptr; }
    CDC* dc() { return &dc_; }

private:
    CDC dc_;
    HBITMAP bmp_ = nullptr;
    HBITMAP old_ = nullptr;
};

// A DIB section of the device's depth (24 or 32 bits) with its header.
struct Section {
    HBITMAP bmp = nullptr;
    BITMAPINFOHEADER header;
    uint8_t* bits = nullptr;
};

Section MakeSection(const CDC* dc, int w, int h, int depth = 0)
{
    Section s;
    if (!depth) depth = dc ? dc->GetDeviceCaps(BITSPIXEL) : 32;
    struct {
        BITMAPINFOHEADER h;
        RGBQUAD c[1];
    } info;
    void* bits = nullptr;
    s.bmp = CreateSection(dc, w, h, depth, reinterpret_cast<BITMAPINFO*>(&info), &bits);
    s.header = info.h;
    s.bits = static_cast<uint8_t*>(bits);
    return s;
}

// The caller's DIB as the drawing sees it: a two-colour 1-bit DIB gets the
// ink colour in place of its darker entry, in a copy of header and table
// (the caller's DIB is never written).
struct Source {
    std::vector<uint8_t> info;
    const BITMAPINFOHEADER* dib = nullptr;
    const uint8_t* bits = nullptr;
    bool inked = false;
};

Source WithInk(const BITMAPINFOHEADER* dib, COLORREF ink)
{
    Source s;
    s.dib = dib;
    s.bits = Bits(dib);
    if (dib->biBitCount != 1 || dib->biClrUsed != 2) return s;
    const RGBQUAD* t = Colors(dib);
    const int darker =
        t[1].rgbBlue + t[1].rgbGreen + t[1].rgbRed < t[0].rgbBlue + t[0].rgbGreen + t[0].rgbRed ? 1 : 0;
    const RGBQUAD inkQuad{GetBValue(ink), GetGValue(ink), GetRValue(ink), 0};
    if (t[darker].rgbBlue == inkQuad.rgbBlue && t[darker].rgbGreen == inkQuad.rgbGreen &&
        t[darker].rgbRed == inkQuad.rgbRed)
        return s;
    s.info.assign(reinterpret_cast<const uint8_t*>(dib), reinterpret_cast<const uint8_t*>(dib) + 48);
    reinterpret_cast<RGBQUAD*>(s.info.data() + 40)[darker] = inkQuad;
    s.dib = reinterpret_cast<const BITMAPINFOHEADER*>(s.info.data());
    s.inked = true;
    return s;
}

// A W × H nearest-neighbour copy of the source rectangle.
ZuDibPtr CopyAtSize(const Source& src, int w, int h, double sx0, double sy0, double sw, double sh)
{
    ZuDibPtr copy = ExtractScaledF(w, h, sx0, sy0, sw, sh, src.dib, src.bits);
    // A rectangle reaching past the image comes back denser; bring it to size.
    if (copy && (copy->biWidth != w || copy->biHeight != h))
        copy = ExtractScaled(w, h, 0, 0, copy->biWidth, copy->biHeight, copy.get());
    return copy;
}

// Path A: the device area read into a section, the image blended onto it
// in memory, written back.
int DrawSoftware(CDC* dc, int x0, int y0, int w, int h, const Source& src, double sx0, double sy0, double sw,
                 double sh, int opacity, uint32_t key, int mode)
{
    Section s = MakeSection(nullptr, w, h, dc->GetDeviceCaps(BITSPIXEL));
    if (!s.bmp) return 0;
    MemDC mem(dc, s.bmp);
    if (!mem.ok() || !mem.dc()->BitBlt(0, 0, w, h, dc, x0, y0, SRCCOPY)) return 0;
    auto* target = const_cast<BITMAPINFOHEADER*>(&s.header);
    if (RoundToInt(sw) == w && RoundToInt(sh) == h) {
        // 1:1; blend positions count rows from the top.
        const int top = src.dib->biHeight - RoundToInt(sy0) - h;
        BlendOnto(target, s.bits, 0, 0, w, h, src.dib, src.bits, RoundToInt(sx0), top, key, opacity, mode);
    } else {
        ZuDibPtr copy = CopyAtSize(src, w, h, sx0, sy0, sw, sh);
        if (copy) BlendOnto(target, s.bits, 0, 0, w, h, copy.get(), nullptr, 0, 0, key, opacity, mode);
    }
    dc->BitBlt(x0, y0, w, h, mem.dc(), 0, 0, SRCCOPY);
    return 1;
}

// The image composed over the device by its alpha (255 below 32 bits;
// 0 where the key takes the pixel), times the opacity, drawn premultiplied
// so that devices without read-back (printers, PDF) take it too. The way
// 32-bit DIBs are drawn, and where the device cannot be read, the stand-in
// for the other compositions (a multiply then lays the image over the
// device, which is exact over white paper).
int DrawComposed(CDC* dc, int x0, int y0, int w, int h, const Source& src, double sx0, double sy0, double sw,
                 double sh, int opacity, const KeyWord& k)
{
    ZuDibPtr copy = CopyAtSize(src, w, h, sx0, sy0, sw, sh);
    if (copy && copy->biBitCount != 32) copy = To24Bit(copy.get(), 0);
    if (!copy) return 0;
    ZuDibPtr argb = copy->biBitCount == 32 ? std::move(copy) : Alloc(w, h, 32, 0);
    if (!argb) return 0;
    const int step = copy ? 3 : 4;
    const int64_t srow = copy ? RowBytes(copy.get()) : RowBytes(argb.get());
    const uint8_t* sp = copy ? Bits(copy.get()) : Bits(argb.get());
    uint8_t* d = Bits(argb.get());
    for (int i = 0; i < h; ++i) {
        const uint8_t* p = sp + i * srow;
        for (int j = 0; j < w; ++j, p += step, d += 4) {
            const COLORREF c = RGB(p[2], p[1], p[0]);
            int a = step == 4 ? p[3] : 255;
            // 32-bit images take their key exactly, as the per-pixel path does.
            if (k.on && (step == 4 ? c == k.colour : ColourNear(c, k.colour, k.tolerance))) a = 0;
            const uint8_t b = p[0], g = p[1], r = p[2];
            d[0] = static_cast<uint8_t>((b * a + 127) / 255);
            d[1] = static_cast<uint8_t>((g * a + 127) / 255);
            d[2] = static_cast<uint8_t>((r * a + 127) / 255);
            d[3] = static_cast<uint8_t>(a);
        }
    }
    MemDC mem(dc, CreateDIBSectionOn(reinterpret_cast<const BITMAPINFO*>(argb.get()), Bits(argb.get())));
    if (!mem.ok()) return 0;
    BLENDFUNCTION bf;
    bf.SourceConstantAlpha = static_cast<BYTE>(opacity);
    bf.AlphaFormat = AC_SRC_ALPHA;
    return dc->AlphaBlend(x0, y0, w, h, mem.dc(), 0, 0, w, h, bf) ? 1 : 0;
}

// Stretches the source rectangle with the DIB's palette realized.
void StretchWithPalette(CDC* dc, int x, int y, int w, int h, const Source& src, double sx0, double sy0,
                        double sw, double sh)
{
    HPALETTE pal = CreatePalette(src.dib);
    HPALETTE oldPal = nullptr;
    if (pal) {
        oldPal = dc->SelectPalette(pal, FALSE);
        dc->RealizePalette();
    }
    dc->SetStretchBltMode(COLORONCOLOR);
    StretchDrawF(dc, x, y, w, h, sx0, sy0, sw, sh, src.bits, src.dib, DIB_RGB_COLORS);
    if (pal) {
        dc->SelectPalette(oldPal, FALSE);
        DeleteObject(pal);
    }
}

// Path B for DIBs of 24 bits or less: the image stretched into a bitmap of
// the device rectangle's size, then keyed and/or blended onto the device.
int DrawViaImage(CDC* dc, int x0, int y0, int w, int h, const Source& src, double sx0, double sy0, double sw,
                 double sh, int opacity, uint32_t key)
{
    Section img = MakeSection(nullptr, w, h, dc->GetDeviceCaps(BITSPIXEL));
    if (!img.bmp) return 0;
    MemDC image(dc, img.bmp);
    if (!image.ok()) return 0;
    image.dc()->PatBlt(0, 0, w, h, WHITENESS);
    StretchWithPalette(image.dc(), 0, 0, w, h, src, sx0, sy0, sw, sh);
    const KeyWord k = DecodeKey(key);
    // Two-colour images keep their look whatever the opacity.
    if (src.dib->biBitCount != 1 && opacity != 255) {
        if (!k.on) return AlphaBlendDC(dc, x0, y0, w, h, image.dc(), 0, 0, opacity, false);
        Section under = MakeSection(dc, w, h);
        if (!under.bmp) return 0;
        MemDC back(dc, under.bmp);
        if (!back.ok()) return 0;
        if (!back.dc()->BitBlt(0, 0, w, h, dc, x0, y0, SRCCOPY)) back.dc()->PatBlt(0, 0, w, h, WHITENESS);
        if (DrawBitmapTiled(back.dc(), image.Unselect(), 0, 0, w, h, key))
            AlphaBlendDC(dc, x0, y0, w, h, back.dc(), 0, 0, opacity, false);
        return 1;
    }
    return DrawBitmapTiled(dc, image.Unselect(), x0, y0, w, h, key);
}

bool Usable(CDC* dc, const BITMAPINFOHEADER* dib) { return dc && dc->HasTarget() && IsValidHeader(dib); }

}  // namespace

COLORREF CmykToRgb(int c, int m, int y, int k)
{
    if (c == 0 && m == 0 && y == 0 && k == 0) return RGB(255, 255, 255);
    if (k == 255) return RGB(0, 0, 0);
    const double kk = k / 255.0;
    auto channel = [kk](int x) {
        const double v = std::max(0.0, 1 - (1 - kk) * (x / 255.0) - kk);
        return static_cast<int>(std::trunc(v * 255 + 0.5));
    };
    return RGB(channel(c), channel(m), channel(y));
}

DrawPath ChooseDrawPath(const BITMAPINFOHEADER* dib, int opacity, uint32_t key, int mode)
{
    const KeyWord k = DecodeKey(key);
    if ((mode & 1) || k.tolerance > 0) return DrawPath::Software;
    if ((dib && dib->biBitCount == 32) || k.on || EffectiveOpacity(opacity) != 255) return DrawPath::Bitmap;
    return DrawPath::Stretch;
}

int Draw(CDC* dc, int x0, int y0, int x1, int y1, const BITMAPINFOHEADER* dib, double sx0, double sy0,
         double sx1, double sy1, int opacity, uint32_t key, COLORREF ink, int mode)
{
    if (!Usable(dc, dib)) return 0;
    const int w = x1 - x0 + 1, h = y1 - y0 + 1;
    const double sw = sx1 - sx0 + 1, sh = sy1 - sy0 + 1;
    if (w <= 0 || h <= 0 || !(sw > 0) || !(sh > 0)) return 0;
    const int op = EffectiveOpacity(opacity);
    const Source src = WithInk(dib, ink);
    switch (ChooseDrawPath(dib, op, key, mode)) {
        case DrawPath::Software:
            if (!dc->CanReadBack())
                return DrawComposed(dc, x0, y0, w, h, src, sx0, sy0, sw, sh, op, DecodeKey(key));
            return DrawSoftware(dc, x0, y0, w, h, src, sx0, sy0, sw, sh, op, key, mode);
        case DrawPath::Bitmap:
            if (dib->biBitCount == 32 ||
                (!dc->CanReadBack() && DecodeKey(key).on && op != 255 && dib->biBitCount != 1))
                return DrawComposed(dc, x0, y0, w, h, src, sx0, sy0, sw, sh, op, DecodeKey(key));
            return DrawViaImage(dc, x0, y0, w, h, src, sx0, sy0, sw, sh, op, key);
        case DrawPath::Stretch:
            break;
    }
    StretchWithPalette(dc, x0, y0, w, h, src, sx0, sy0, sw, sh);
    return 1;
}

int DrawBlended(CDC* dc, int x0, int y0, int x1, int y1, const BITMAPINFOHEADER* dib, double sx0, double sy0,
                double sx1, double sy1, int opacity, uint32_t key, COLORREF ink, int mode)
{
    if (!Usable(dc, dib)) return 0;
    const int op = EffectiveOpacity(opacity);
    const KeyWord k = DecodeKey(key);
    const int bpp = dib->biBitCount;
    const bool own = !(mode & 1) && (bpp == 32 || (bpp == 24 && (k.on || op != 255)));
    if (!own) return Draw(dc, x0, y0, x1, y1, dib, sx0, sy0, sx1, sy1, opacity, key, ink, mode);
    const int w = x1 - x0 + 1, h = y1 - y0 + 1;
    if (w <= 0 || h <= 0) return 0;
    Section s = MakeSection(nullptr, w, h, dc->GetDeviceCaps(BITSPIXEL));
    if (!s.bmp) return 0;
    MemDC mem(dc, s.bmp);
    if (!mem.ok()) return 0;
    mem.dc()->PatBlt(0, 0, w, h, WHITENESS);
    if (!mem.dc()->BitBlt(0, 0, w, h, dc, x0, y0, SRCCOPY))
        return Draw(dc, x0, y0, x1, y1, dib, sx0, sy0, sx1, sy1, opacity, key, ink, mode);

    const int dstep = s.header.biBitCount / 8;
    const int64_t drow = RowBytes(&s.header), srow = RowBytes(dib);
    const uint8_t* sp = Bits(dib);
    // Source column per destination column, -1 outside. The corners are
    // inclusive, as for Draw, so that 1:1 copies every column once.
    std::vector<int> cols(w);
    for (int j = 0; j < w; ++j) {
        const double v = (sx1 - sx0 + 1) * j / w + sx0;
        const double c = bpp == 24 ? std::floor(v) : std::trunc(v);
        cols[j] = c < 0 || c >= dib->biWidth ? -1 : static_cast<int>(c);
    }
    for (int i = 0; i < h; ++i) {
        // Memory row i of the section takes memory row r of the source.
        const double r = std::trunc((sy1 - sy0 + 1) / h * i + sy0);
        if (r < 0) continue;
        if (r >= dib->biHeight) break;
        const uint8_t* srcRow = sp + static_cast<int64_t>(r) * srow;
        uint8_t* d = s.bits + i * drow;
        for (int j = 0; j < w; ++j, d += dstep) {
            if (cols[j] < 0) continue;
            const uint8_t* p = srcRow + static_cast<int64_t>(cols[j]) * (bpp / 8);
            const COLORREF c = RGB(p[2], p[1], p[0]);
            int a = 255;
            if (bpp == 24) {
                if (k.on && ColourNear(c, k.colour, k.tolerance)) continue;
                a = op;
            } else {
                if (k.on && c == k.colour) continue;
                a = op == 255 ? p[3] : (p[3] * op + 127) / 255;
                if (a == 0) continue;
            }
            for (int ch = 0; ch < 3; ++ch)
                d[ch] = a == 255 ? p[ch] : static_cast<uint8_t>(MixBlend(d[ch], p[ch], a));
        }
    }
    dc->BitBlt(x0, y0, w, h, mem.dc(), 0, 0, SRCCOPY);
    return 1;
}

int DrawCmyk32(CDC* dc, int x0, int y0, int x1, int y1, const BITMAPINFOHEADER* dib, double sx0, double sy0,
               double sx1, double sy1, int mode)
{
    if (!Usable(dc, dib)) return 0;
    if (dib->biBitCount != 32) return Draw(dc, x0, y0, x1, y1, dib, sx0, sy0, sx1, sy1, 0, 0, 0, mode);
    const int w = x1 - x0 + 1, h = y1 - y0 + 1;
    if (w <= 0 || h <= 0) return 0;
    Section s = MakeSection(dc, w, h, 24);
    if (!s.bmp) return 0;
    MemDC mem(dc, s.bmp);
    if (!mem.ok()) return 0;
    const int64_t drow = RowBytes(&s.header), srow = RowBytes(dib);
    std::memset(s.bits, 0xFF, static_cast<size_t>(drow * h));
    std::vector<int> cols(w);
    for (int j = 0; j < w; ++j) {
        const double c = std::trunc((sx1 - sx0 + 1) / w * j + sx0);
        cols[j] = c < 0 || c >= dib->biWidth ? -1 : static_cast<int>(c);
    }
    const uint8_t* sp = Bits(dib);
    for (int i = 0; i < h; ++i) {
        const double r = std::trunc((sy1 - sy0 + 1) / h * i + sy0);
        if (r < 0) continue;
        if (r >= dib->biHeight) break;
        const uint8_t* srcRow = sp + static_cast<int64_t>(r) * srow;
        uint8_t* d = s.bits + i * drow;
        for (int j = 0; j < w; ++j, d += 3) {
            if (cols[j] < 0) continue;
            const uint8_t* p = srcRow + 4 * static_cast<int64_t>(cols[j]);
            const COLORREF c = CmykToRgb(p[2], p[1], p[0], p[3]);
            d[0] = GetBValue(c);
            d[1] = GetGValue(c);
            d[2] = GetRValue(c);
        }
    }
    dc->BitBlt(x0, y0, w, h, mem.dc(), 0, 0, SRCCOPY);
    return 1;
}

int DrawViaBitmap(CDC* dc, int x0, int y0, int x1, int y1, const void* bits, const BITMAPINFOHEADER* dib,
                  int sx0, int sy0, int sx1, int sy1, uint32_t key)
{
    if (!Usable(dc, dib)) return 0;
    const int w = x1 - x0 + 1, h = y1 - y0 + 1;
    if (w <= 0 || h <= 0) return 0;
    MemDC mem(dc, CreateCompatibleBitmap(dc, w, h));
    if (!mem.ok()) return 0;
    StretchDraw(mem.dc(), 0, 0, w, h, sx0, sy0, sx1 - sx0 + 1, sy1 - sy0 + 1, bits, dib, DIB_RGB_COLORS);
    DrawBitmapTiled(dc, mem.Unselect(), x0, y0, w, h, key);
    return 1;
}

int DrawWholeViaBitmap(CDC* dc, int x0, int y0, int x1, int y1, const BITMAPINFOHEADER* dib, uint32_t key)
{
    if (!Usable(dc, dib)) return 0;
    return DrawViaBitmap(dc, x0, y0, x1, y1, nullptr, dib, 0, 0, dib->biWidth - 1, dib->biHeight - 1, key);
}

int DrawWithFallback(CDC* dc, int x, int y, int width, int height, const BITMAPINFOHEADER* dib, int sx,
                     int sy, int sw, int sh, uint32_t key)
{
    if (!Usable(dc, dib)) return 0;
    if (!DecodeKey(key).on &&
        StretchDraw(dc, x, y, width, height, sx, sy, sw, sh, nullptr, dib, DIB_RGB_COLORS) > 0)
        return 1;
    // The fallback shows the same part of the DIB.
    return DrawViaBitmap(dc, x, y, x + width - 1, y + height - 1, nullptr, dib, sx, sy, sx + sw - 1,
                         sy + sh - 1, key);
}

}  // namespace ZuDib

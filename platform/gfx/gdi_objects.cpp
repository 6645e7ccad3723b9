/*
 * Implements GDI handles as pointers to reference-counted heap objects: bitmaps over raw pixel
 * memory, pens, brushes, fonts, palettes and regions. The creators check their arguments and
 * return null for input they refuse, and DeleteObject marks an object and drops one reference
 * through GdiRelease, so an object still referenced elsewhere outlives its deletion. Bitmap pixel
 * access goes through Row, which hides whether rows are stored top-down or bottom-up. Rounded and
 * polygonal regions are rasterised by RegionFromPath, while rectangles and most ellipses are built
 * directly. Stock objects come from the same creators and are then flagged, which exempts them
 * from release and deletion.
 */
#include "platform/gfx/gdi_objects.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include "platform/gfx/dib_image.h"
#include "platform/gfx/font_map.h"
#include "platform/gfx/gdi_color.h"
#include "platform/gfx/text_cache.h"

void GdiAddRef(GdiObject* o)
{
    if (o) ++o->refs;
}

// Null and stock objects are ignored, so callers can release whatever they had selected without
// checking it first. The count is never lowered for a stock object, which therefore lives until
// the process ends.
void GdiRelease(GdiObject* o)
{
    if (!o || o->stock) return;
    if (--o->refs == 0) delete o;
}

// An extended pen carries its type bits in style, so those decide. A pen from CreatePen stores
// only the line kind, which leaves the width as the sign: 0 is cosmetic, while 1 already counts as
// a pen with a real width.
bool PenObj::Cosmetic() const
{
    if (extended) return (style & PS_TYPE_MASK) != PS_GEOMETRIC;
    return width == 0;
}

// ---------------------------------------------------------------- bitmaps

BitmapObj::~BitmapObj()
{
    // The view wraps bits without owning them, so it is dropped before the memory goes. Bits
    // supplied from outside are left to their owner.
    view = QImage();
    if (ownsBits) std::free(bits);
}

// y counts from the top of the picture whatever the storage order. In a bottom-up bitmap 4 rows
// high, y = 0 is the last row in memory (4 - 1 - 0 = 3). There is no range check: y must lie in 0
// to height - 1.
uint8_t* BitmapObj::Row(int y) { return bits + (bottomUp ? height - 1 - y : y) * stride; }

const uint8_t* BitmapObj::Row(int y) const { return bits + (bottomUp ? height - 1 - y : y) * stride; }

// Reads the raw palette index of a pixel, leftmost pixel in the highest bits. With 1 bit per
// pixel, x = 10 is byte 1, shifted right by 7 - 2 = 5; with 4 bits, even x takes the high half of
// the byte. Depths above 8 have no index and give 0.
int BitmapObj::Index(int x, int y) const
{
    const uint8_t* r = Row(y);
    switch (bpp) {
        case 1:
            return (r[x >> 3] >> (7 - (x & 7))) & 1;
        case 4:
            return (x & 1) ? (r[x >> 1] & 0x0F) : (r[x >> 1] >> 4);
        case 8:
            return r[x];
        default:
            return 0;
    }
}

// Gives the colour of one pixel. Only the 32-bit case passes on the stored fourth byte as alpha;
// the other depths answer opaque. Neither x nor y is checked against the bitmap size.
QRgb BitmapObj::Pixel(int x, int y) const
{
    const uint8_t* r = Row(y);
    switch (bpp) {
        case 1:
        case 4:
        case 8: {
            const int i = Index(x, y);
            if (i < static_cast<int>(colors.size()))
                return qRgb(colors[i].rgbRed, colors[i].rgbGreen, colors[i].rgbBlue);
            // Reached when the index lies beyond the colour table, as with a device-dependent
            // monochrome bitmap, which has none: 1 is white and everything else black, matching
            // what NearestIndex writes.
            return bpp == 1 && i == 1 ? qRgb(255, 255, 255) : qRgb(0, 0, 0);
        }
        case 16: {
            // Little-endian 5-5-5 word, red on top. Each 5-bit channel is widened by repeating its
            // top bits in the low ones, so the full range is reached: 31 becomes 248 | 7 = 255,
            // and 16 becomes 128 | 4 = 132.
            const int v = r[2 * x] | (r[2 * x + 1] << 8);
            const int rr = (v >> 10) & 31, g = (v >> 5) & 31, b = v & 31;
            return qRgb((rr << 3) | (rr >> 2), (g << 3) | (g >> 2), (b << 3) | (b >> 2));
        }
        case 24:
            return qRgb(r[3 * x + 2], r[3 * x + 1], r[3 * x]);
        default:
            return qRgba(r[4 * x + 2], r[4 * x + 1], r[4 * x], r[4 * x + 3]);
    }
}

// Picks the table entry with the smallest squared RGB distance. The comparison is strict, so among
// equal or duplicate colours the lowest index wins; alpha plays no part.
int BitmapObj::NearestIndex(QRgb c) const
{
    if (colors.empty()) {  // device-dependent monochrome: white is 1, the rest 0
        return (c & 0xFFFFFF) == 0xFFFFFF ? 1 : 0;
    }
    int best = 0;
    // A negative distance means that no candidate has been seen yet, so entry 0 is accepted
    // whatever its distance.
    long bestD = -1;
    for (int i = 0; i < static_cast<int>(colors.size()); ++i) {
        const long dr = qRed(c) - colors[i].rgbRed, dg = qGreen(c) - colors[i].rgbGreen,
                   db = qBlue(c) - colors[i].rgbBlue;
        const long d = dr * dr + dg * dg + db * db;
        if (bestD < 0 || d < bestD) {
            bestD = d;
            best = i;
        }
        if (d == 0) break;
    }
    return best;
}

// Writes one pixel in the bitmap's own depth, converting the colour to the nearest table entry at
// 8 bits and below. Below 8 bits several pixels share a byte, so the neighbours' bits are read and
// kept. As in Pixel, the coordinates must already be inside the bitmap.
void BitmapObj::SetPixel(int x, int y, QRgb c)
{
    uint8_t* r = Row(y);
    switch (bpp) {
        case 1: {
            const int bit = NearestIndex(c);
            const uint8_t m = static_cast<uint8_t>(0x80 >> (x & 7));
            r[x >> 3] = bit ? (r[x >> 3] | m) : (r[x >> 3] & ~m);
            break;
        }
        case 4: {
            const int i = NearestIndex(c);
            uint8_t& b = r[x >> 1];
            // The index is merged without a mask, so it has to fit in 4 bits; a larger one would
            // spill into the neighbouring pixel or be cut off.
            b = (x & 1) ? static_cast<uint8_t>((b & 0xF0) | i) : static_cast<uint8_t>((b & 0x0F) | (i << 4));
            break;
        }
        case 8:
            r[x] = static_cast<uint8_t>(NearestIndex(c));
            break;
        case 16: {
            // The low three bits of each channel are dropped. A value that Pixel produced survives
            // the round trip: 132 >> 3 is 16, which reads back as 132.
            const int v = ((qRed(c) >> 3) << 10) | ((qGreen(c) >> 3) << 5) | (qBlue(c) >> 3);
            r[2 * x] = static_cast<uint8_t>(v & 0xFF);
            r[2 * x + 1] = static_cast<uint8_t>(v >> 8);
            break;
        }
        case 24:
            r[3 * x] = static_cast<uint8_t>(qBlue(c));
            r[3 * x + 1] = static_cast<uint8_t>(qGreen(c));
            r[3 * x + 2] = static_cast<uint8_t>(qRed(c));
            break;
        default:
            r[4 * x] = static_cast<uint8_t>(qBlue(c));
            r[4 * x + 1] = static_cast<uint8_t>(qGreen(c));
            r[4 * x + 2] = static_cast<uint8_t>(qRed(c));
            r[4 * x + 3] = static_cast<uint8_t>(qAlpha(c));
            break;
    }
}

// Copies a part of the bitmap into a separate top-down image. The result has the size of the
// clipped rectangle, so when rect starts at x = -5 the image's column 0 is bitmap column 0, not
// -5. A rectangle wholly outside gives a null image.
QImage BitmapObj::ToImage(const QRect& rect, bool keepAlpha) const
{
    const QRect r = rect.intersected(QRect(0, 0, width, height));
    if (r.isEmpty()) return {};
    QImage img(r.size(), QImage::Format_ARGB32);
    for (int y = 0; y < r.height(); ++y) {
        auto* d = reinterpret_cast<QRgb*>(img.scanLine(y));
        if (bpp == 32) {
            // A 32-bit pixel is stored as blue, green, red, alpha, which on a little-endian
            // machine is exactly a QRgb word, so rows can be copied without going through Pixel.
            const auto* s = reinterpret_cast<const QRgb*>(Row(r.y() + y)) + r.x();
            if (keepAlpha)
                std::memcpy(d, s, sizeof(QRgb) * r.width());
            else
                for (int x = 0; x < r.width(); ++x) d[x] = s[x] | 0xFF000000u;
        } else {
            for (int x = 0; x < r.width(); ++x) d[x] = Pixel(r.x() + x, r.y() + y) | 0xFF000000u;
        }
    }
    return img;
}

// Stores an image with its top left corner at (x0, y0), clipped to the bitmap. Both accepted
// formats hold plain, non-premultiplied words; any other format is converted first so the loops
// can read QRgb directly.
void BitmapObj::FromImage(const QImage& src, int x0, int y0)
{
    const QImage img = src.format() == QImage::Format_ARGB32 || src.format() == QImage::Format_RGB32
                           ? src
                           : src.convertToFormat(QImage::Format_ARGB32);
    // The loops run in bitmap coordinates and subtract the offset to find the source. With x0 =
    // -3, drawing starts at bitmap column 0 and reads source column 3.
    const QRect r = QRect(x0, y0, img.width(), img.height()).intersected(QRect(0, 0, width, height));
    for (int y = r.top(); y <= r.bottom(); ++y) {
        const auto* s = reinterpret_cast<const QRgb*>(img.constScanLine(y - y0));
        if (bpp == 32) {
            auto* d = reinterpret_cast<QRgb*>(Row(y));
            // The whole word is stored, so a 32-bit bitmap keeps the source's alpha; shallower
            // depths lose it in SetPixel.
            for (int x = r.left(); x <= r.right(); ++x) d[x] = s[x - x0];
            continue;
        }
        for (int x = r.left(); x <= r.right(); ++x) SetPixel(x, y, s[x - x0]);
    }
}

namespace {

// Common constructor of all bitmaps. Without external memory the bits are allocated zeroed and
// owned by the object; with it, the buffer must hold stride * h bytes and outlive the bitmap,
// since nothing here copies it. Returns null for sizes out of range or when memory runs out.
BitmapObj* NewBitmap(int w, int h, int bpp, bool bottomUp, qsizetype stride, uint8_t* external = nullptr)
{
    if (w <= 0 || h <= 0 || w > 65535 || h > 65535) return nullptr;
    // Computed in qsizetype, so the product is not cut to int before it is tested against the
    // limit of 2^31 bytes.
    const qsizetype bytes = stride * h;
    if (bytes <= 0 || bytes > (qsizetype(1) << 31)) return nullptr;
    auto* b = new BitmapObj;
    b->ownsBits = external == nullptr;
    b->bits = external ? external : static_cast<uint8_t*>(std::calloc(static_cast<size_t>(bytes), 1));
    if (!b->bits) {
        delete b;
        return nullptr;
    }
    b->width = w;
    b->height = h;
    b->bpp = bpp;
    b->bottomUp = bottomUp;
    b->stride = stride;
    // Only 16, 24 and 32 bits get a view; shallower bitmaps keep a null one. The view shares the
    // bits, so drawing on it changes the bitmap at once. It follows memory order, so for a
    // bottom-up bitmap its row 0 is the bottom row of the picture.
    QImage::Format f = QImage::Format_Invalid;
    if (bpp == 16) f = QImage::Format_RGB555;
    if (bpp == 24) f = QImage::Format_BGR888;
    if (bpp == 32) f = QImage::Format_RGB32;
    if (f != QImage::Format_Invalid) b->view = QImage(b->bits, w, h, stride, f);
    return b;
}

}  // namespace

HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitCount, const void* bits)
{
    // Only one-plane bitmaps of 1 or 32 bits are made here; other depths are available through
    // CreateDIBSection.
    if (planes != 1 || (bitCount != 1 && bitCount != 32)) return nullptr;
    BitmapObj* b = NewBitmap(width, height, static_cast<int>(bitCount), false,
                             DibStride(width, static_cast<int>(bitCount)));
    if (b && bitCount == 32) b->view.fill(0xFF000000u);  // opaque black, as Qt's RGB32 expects
    // The count is the largest DWORD, so it never limits the copy: bits must hold every row at
    // 2-byte padding. This comes after the fill, which would otherwise overwrite the pixels.
    if (b && bits) SetBitmapBits(b, 0xFFFFFFFFu, bits);
    return b;
}

namespace {

// Shared by both section creators: checks the header, then lays the bitmap over new or external
// memory. Only uncompressed data is taken, which is why 16-bit pixels can be read as 5-5-5
// everywhere else.
HBITMAP MakeSection(const BITMAPINFO* bmi, void** bitsOut, uint8_t* external)
{
    if (bitsOut) *bitsOut = nullptr;
    if (!bmi) return nullptr;
    const BITMAPINFOHEADER& h = bmi->bmiHeader;
    if (h.biSize < 40 || h.biPlanes != 1 || h.biWidth <= 0 || h.biHeight == 0) return nullptr;
    const int bpp = h.biBitCount;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return nullptr;
    if (h.biCompression != BI_RGB) return nullptr;
    const int w = h.biWidth;
    // The sign of biHeight tells the row order: positive is bottom-up, negative top-down. The
    // object stores the absolute height and keeps the order in bottomUp, so -100 becomes 100 rows
    // stored from the top.
    const int ht = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    BitmapObj* b = NewBitmap(w, ht, bpp, h.biHeight > 0, DibStride(w, bpp), external);
    if (!b) return nullptr;
    b->dibSection = true;
    // Palette depths take a private copy of the colour table, so later changes to the caller's
    // BITMAPINFO do not reach the bitmap.
    if (bpp <= 8) {
        const int n = DibColorCount(h);
        b->colors.assign(bmi->bmiColors, bmi->bmiColors + n);
    }
    // The caller may write pixels through this pointer directly. It points at the first row in
    // memory, which is the bottom row of a bottom-up section, and is valid only as long as the
    // bitmap.
    if (bitsOut) *bitsOut = b->bits;
    return b;
}

}  // namespace

HBITMAP CreateDIBSection(const BITMAPINFO* bmi, UINT usage, void** bitsOut)
{
    // Cleared before the usage test, so a refused call also leaves the caller with null rather
    // than a stale pointer.
    if (bitsOut) *bitsOut = nullptr;
    if (usage != DIB_RGB_COLORS) return nullptr;
    return MakeSection(bmi, bitsOut, nullptr);
}

// Lays a bitmap over memory the caller keeps. The buffer is neither copied nor freed, so it must
// cover all rows at the DIB stride and stay alive until the last reference to the bitmap is gone.
HBITMAP CreateDIBSectionOn(const BITMAPINFO* bmi, void* bits)
{
    if (!bits) return nullptr;
    return MakeSection(bmi, nullptr, static_cast<uint8_t*>(bits));
}

LONG GetBitmapBits(HBITMAP bmp, LONG count, void* out)
{
    if (!bmp || !out || count <= 0) return 0;
    // Device-dependent rows are padded to 2 bytes, top row first.
    const qsizetype wb = ((static_cast<qsizetype>(bmp->width) * bmp->bpp + 15) >> 4) * 2;
    auto* d = static_cast<uint8_t*>(out);
    LONG n = 0;
    // Copies whole rows only: a count that ends inside a row stops before it, and the return value
    // is the number of bytes copied. With 10 monochrome pixels a row takes ((10 + 15) >> 4) * 2 =
    // 2 bytes, so a count of 5 copies two rows and returns 4.
    for (int y = 0; y < bmp->height && n + wb <= count; ++y, n += static_cast<LONG>(wb))
        std::memcpy(d + n, bmp->Row(y), static_cast<size_t>(wb));
    return n;
}

// The inverse of GetBitmapBits, with the same 2-byte row padding and top row first. Rows are
// copied one at a time because the bitmap's own stride and row order can differ from the caller's
// layout.
LONG SetBitmapBits(HBITMAP bmp, DWORD count, const void* in)
{
    if (!bmp || !in) return 0;
    const qsizetype wb = ((static_cast<qsizetype>(bmp->width) * bmp->bpp + 15) >> 4) * 2;
    const auto* s = static_cast<const uint8_t*>(in);
    DWORD n = 0;
    for (int y = 0; y < bmp->height && n + wb <= count; ++y, n += static_cast<DWORD>(wb))
        std::memcpy(bmp->Row(y), s + n, static_cast<size_t>(wb));
    return static_cast<LONG>(n);
}

// ---------------------------------------------------------------- pens, brushes

HPEN CreatePen(int style, int width, COLORREF color)
{
    const int kind = style & PS_STYLE_MASK;
    // User-defined and alternating styles lie above this value and can only be had from
    // ExtCreatePen.
    if (kind > PS_INSIDEFRAME) return nullptr;
    auto* p = new PenObj;
    // Dashed styles exist only for thin pens; a wider one draws solid.
    p->style = (width > 1 && kind >= PS_DASH && kind <= PS_DASHDOTDOT) ? PS_SOLID : kind;
    // A negative width becomes 0, which Cosmetic() then reads as a cosmetic pen.
    p->width = std::max(0, width);
    p->color = color & 0xFFFFFF;
    return p;
}

HPEN CreatePenIndirect(const LOGPEN& lp)
{
    return CreatePen(static_cast<int>(lp.lopnStyle), lp.lopnWidth.x, lp.lopnColor);
}

// Unlike CreatePen, this refuses combinations it does not support instead of adjusting them. A
// dash list is required for PS_USERSTYLE, with 1 to 16 entries, and forbidden for every other
// style.
HPEN ExtCreatePen(DWORD style, DWORD width, const LOGBRUSH& brush, DWORD styleCount, const DWORD* styles)
{
    const int kind = static_cast<int>(style & PS_STYLE_MASK);
    const bool geometric = (style & PS_TYPE_MASK) == PS_GEOMETRIC;
    if (kind > PS_ALTERNATE) return nullptr;
    if (!geometric && width != 1) return nullptr;  // cosmetic pens are one unit wide
    if (kind == PS_USERSTYLE && (styleCount == 0 || styleCount > 16 || !styles)) return nullptr;
    if (kind != PS_USERSTYLE && styleCount != 0) return nullptr;
    if (kind == PS_ALTERNATE && geometric) return nullptr;
    auto* p = new PenObj;
    p->extended = true;
    // The full word is kept, not just the line kind, because Cosmetic() reads the type bits from
    // it.
    p->style = static_cast<int>(style);
    p->width = static_cast<int>(width);
    p->color = (brush.lbStyle == BS_NULL) ? 0 : (brush.lbColor & 0xFFFFFF);
    // A pen with a null brush must draw nothing, so its line kind is replaced by PS_NULL while the
    // other style bits stay as given.
    if (brush.lbStyle == BS_NULL) p->style = (p->style & ~PS_STYLE_MASK) | PS_NULL;
    if (kind == PS_USERSTYLE) p->dashes.assign(styles, styles + styleCount);
    return p;
}

HBRUSH CreateSolidBrush(COLORREF color)
{
    auto* b = new BrushObj;
    b->style = BS_SOLID;
    b->color = color & 0xFFFFFF;
    return b;
}

HBRUSH CreateHatchBrush(int hatch, COLORREF color)
{
    if (hatch < HS_HORIZONTAL || hatch > HS_DIAGCROSS) return nullptr;
    auto* b = new BrushObj;
    b->style = BS_HATCHED;
    b->hatch = hatch;
    b->color = color & 0xFFFFFF;
    return b;
}

HBRUSH CreatePatternBrush(HBITMAP bmp)
{
    if (!bmp) return nullptr;
    auto* b = new BrushObj;
    b->style = BS_PATTERN;
    // A 1-bit bitmap without a colour table has no colours of its own, so the brush keeps its
    // bits, one byte per pixel and top row first, for pixel (x, y) at y * width + x. A monochrome
    // section with a table takes the other branch and keeps real colours. Either way the pixels
    // are copied out, so the brush does not depend on the bitmap afterwards.
    if (bmp->bpp == 1 && bmp->colors.empty()) {
        b->monoPattern = true;
        b->monoBits.resize(static_cast<size_t>(bmp->width) * bmp->height);
        for (int y = 0; y < bmp->height; ++y)
            for (int x = 0; x < bmp->width; ++x)
                b->monoBits[static_cast<size_t>(y) * bmp->width + x] = static_cast<uint8_t>(bmp->Index(x, y));
        b->pattern = QImage(bmp->width, bmp->height, QImage::Format_ARGB32);
    } else {
        b->pattern = bmp->ToImage(QRect(0, 0, bmp->width, bmp->height));
    }
    return b;
}

HBRUSH CreateDIBPatternBrushPt(const void* dib, UINT usage)
{
    if (!dib || usage != DIB_RGB_COLORS) return nullptr;
    QImage img = PackedDibToImage(dib);
    if (img.isNull()) return nullptr;
    auto* b = new BrushObj;
    b->style = BS_DIBPATTERNPT;
    b->pattern = img;
    return b;
}

// lbStyle decides what lbHatch means: a hatch number, a bitmap handle or a pointer to a packed
// DIB. A style that does not match the value stored there would make the cast read a wrong
// address.
HBRUSH CreateBrushIndirect(const LOGBRUSH& lb)
{
    switch (lb.lbStyle) {
        case BS_SOLID:
            return CreateSolidBrush(lb.lbColor);
        case BS_HATCHED:
            return CreateHatchBrush(static_cast<int>(lb.lbHatch), lb.lbColor);
        case BS_NULL: {
            auto* b = new BrushObj;
            b->style = BS_NULL;
            return b;
        }
        case BS_PATTERN:
            return CreatePatternBrush(reinterpret_cast<HBITMAP>(lb.lbHatch));
        case BS_DIBPATTERNPT:
            return CreateDIBPatternBrushPt(reinterpret_cast<const void*>(lb.lbHatch), DIB_RGB_COLORS);
        default:
            return nullptr;
    }
}

// ---------------------------------------------------------------- fonts, palettes

HFONT CreateFontIndirectW(const LOGFONTW& lf)
{
    auto* f = new FontObj;
    // The request is stored unchanged beside the resolved font, so GetObjectW can return exactly
    // what was asked for even when another face was substituted.
    f->lf = lf;
    // The cache supplies the mapped font, its metrics and an id together; they are copied as one
    // set so that they describe the same face.
    const CachedFont m = TextCache::Font(lf);
    f->font = m.mapped.font;
    f->vertical = m.mapped.vertical;
    f->textCacheId = m.id;
    f->ascent = m.ascent;
    f->descent = m.descent;
    f->leading = m.leading;
    return f;
}

HFONT CreateFontW(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                  DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision,
                  DWORD quality, DWORD pitchAndFamily, const QString& face)
{
    LOGFONTW lf;
    lf.lfHeight = height;
    lf.lfWidth = width;
    lf.lfEscapement = escapement;
    lf.lfOrientation = orientation;
    lf.lfWeight = weight;
    // The flags and enumerations arrive as DWORD but are stored as bytes, so only the low 8 bits
    // count.
    lf.lfItalic = static_cast<BYTE>(italic);
    lf.lfUnderline = static_cast<BYTE>(underline);
    lf.lfStrikeOut = static_cast<BYTE>(strikeOut);
    lf.lfCharSet = static_cast<BYTE>(charSet);
    lf.lfOutPrecision = static_cast<BYTE>(outPrecision);
    lf.lfClipPrecision = static_cast<BYTE>(clipPrecision);
    lf.lfQuality = static_cast<BYTE>(quality);
    lf.lfPitchAndFamily = static_cast<BYTE>(pitchAndFamily);
    SetLogFontFaceName(lf, face);
    return CreateFontIndirectW(lf);
}

HPALETTE CreatePalette(const PALETTEENTRY* entries, int count)
{
    if (!entries || count <= 0 || count > 65536) return nullptr;
    auto* p = new PaletteObj;
    p->entries.assign(entries, entries + count);
    return p;
}

// With a null out this answers the total number of entries, so a caller can size its buffer.
// Otherwise it copies at most count entries from start on and returns how many were written, which
// is 0 when start is past the end.
UINT GetPaletteEntries(HPALETTE pal, UINT start, UINT count, PALETTEENTRY* out)
{
    if (!pal) return 0;
    if (!out) return static_cast<UINT>(pal->entries.size());
    UINT n = 0;
    for (UINT i = start; i < pal->entries.size() && n < count; ++i, ++n) out[n] = pal->entries[i];
    return n;
}

// The same squared-distance search as NearestIndex: the lowest index wins a tie, and the colour's
// top byte is ignored. CLR_INVALID marks a missing or empty palette.
UINT GetNearestPaletteIndex(HPALETTE pal, COLORREF c)
{
    if (!pal || pal->entries.empty()) return CLR_INVALID;
    UINT best = 0;
    long bestD = -1;
    for (UINT i = 0; i < pal->entries.size(); ++i) {
        const PALETTEENTRY& e = pal->entries[i];
        const long dr = GetRValue(c) - e.peRed, dg = GetGValue(c) - e.peGreen, db = GetBValue(c) - e.peBlue;
        const long d = dr * dr + dg * dg + db * db;
        if (bestD < 0 || d < bestD) {
            bestD = d;
            best = i;
        }
    }
    return best;
}

// ---------------------------------------------------------------- regions

namespace {

// A path that is one axis-aligned rectangle on whole pixels (how clip
// rectangles arrive, once per pass) covers exactly its pixels: no raster
// needed. Anything else answers false.
bool WholePixelRect(const QPainterPath& path, QRect* out)
{
    const int n = path.elementCount();
    // Four corners, or five points when the path returns to its start. Four are enough because
    // filling closes an open outline by itself.
    if (n < 4 || n > 5 || !path.elementAt(0).isMoveTo()) return false;
    double xs[5], ys[5];
    for (int i = 0; i < n; ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        if (i > 0 && !e.isLineTo()) return false;
        // Written as a negated test so that NaN, for which every comparison is false, is refused
        // too. The limit of 2^30 keeps the later conversions to int in range.
        if (!(std::abs(e.x) < 1073741824.0 && std::abs(e.y) < 1073741824.0)) return false;
        if (e.x != std::floor(e.x) || e.y != std::floor(e.y)) return false;
        xs[i] = e.x, ys[i] = e.y;
    }
    if (n == 5 && (xs[4] != xs[0] || ys[4] != ys[0])) return false;
    // Each side horizontal or vertical, alternating.
    const bool firstHorizontal = ys[1] == ys[0];
    // Walks the four sides, wrapping from corner 3 to 0. If side 0 is horizontal, sides 0 and 2
    // must keep y and sides 1 and 3 must keep x; otherwise the roles swap. This accepts either
    // winding and any starting corner.
    for (int i = 0; i < 4; ++i) {
        const int j = (i + 1) % 4;
        const bool horizontal = (i % 2 == 0) == firstHorizontal;
        if (horizontal ? ys[j] != ys[i] : xs[j] != xs[i]) return false;
    }
    // Corners 0 and 2 are opposite, so they give the extent whatever the direction. QRect's far
    // corner is inclusive, hence the - 1 below: corners (10,20) and (30,25) cover columns 10 to 29
    // and rows 20 to 24.
    const double l = std::min(xs[0], xs[2]), r = std::max(xs[0], xs[2]);
    const double t = std::min(ys[0], ys[2]), b = std::max(ys[0], ys[2]);
    *out = QRect(QPoint(int(l), int(t)), QPoint(int(r) - 1, int(b) - 1));
    return true;
}

}  // namespace

// Turns a filled path into the set of pixels it covers, by painting it into a mask and reading the
// spans back. An invalid bound, one without positive width and height, means no limit. Paths that
// are not finite, too large or without coverage give an empty region.
QRegion RegionFromPath(const QPainterPath& path, const QRect& bound)
{
    QRect whole;
    if (WholePixelRect(path, &whole)) {
        if (bound.isValid()) whole = whole.intersected(bound);
        // A rectangle without width or height comes out empty here, so a degenerate path gives an
        // empty region.
        return whole.isEmpty() ? QRegion() : QRegion(whole);
    }
    // Bounds kept well inside int, so a path from a file cannot overflow them.
    const QRectF b = path.boundingRect();
    if (!(std::isfinite(b.left()) && std::isfinite(b.top()) && std::isfinite(b.right()) &&
          std::isfinite(b.bottom())))
        return {};
    const auto c = [](double v) { return std::clamp(v, -1073741824.0, 1073741824.0); };  // 2^30
    // Rounded outwards and widened by one pixel on each side, so rounding in the rasteriser cannot
    // push a covered pixel outside the mask.
    const QRect reach = QRectF(QPointF(c(b.left()), c(b.top())), QPointF(c(b.right()), c(b.bottom())))
                            .toAlignedRect()
                            .adjusted(-1, -1, 1, 1);
    const QRect box = bound.isValid() ? reach.intersected(bound) : reach;
    // The area is multiplied in 64 bits and capped at 2^28 pixels, or 256 MB of mask. A larger box
    // gives an empty region, not a partial one; passing a bound keeps huge shapes below the cap.
    if (box.isEmpty() || static_cast<qint64>(box.width()) * box.height() > (qint64(1) << 28)) return {};
    // One byte of coverage a pixel: a quarter of the memory to clear and scan.
    // Small shapes wholly inside their box (clip bands, symbol parts: many a
    // frame) share one mask per thread, whose paint engine is made once;
    // only the box's corner of it is cleared and read.
    constexpr int kSharedMask = 512;
    thread_local QImage shared;
    const bool useShared = box == reach && box.width() <= kSharedMask && box.height() <= kSharedMask;
    if (useShared && shared.isNull()) shared = QImage(kSharedMask, kSharedMask, QImage::Format_Alpha8);
    QImage own;
    if (!useShared) own = QImage(box.size(), QImage::Format_Alpha8);
    QImage& mask = useShared ? shared : own;
    if (mask.isNull()) return {};
    // Needed for both kinds of mask: a new QImage has undefined contents, and the shared one still
    // holds the previous shape.
    for (int y = 0; y < box.height(); ++y) std::memset(mask.scanLine(y), 0, size_t(box.width()));
    {
        QPainter p(&mask);
        // Without antialiasing each pixel is either covered or not, so the scan below can treat
        // any non-zero byte as inside.
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        p.translate(-box.topLeft());
        p.drawPath(path);
    }
    // Bands of rows with the same spans, spans left to right: the banded
    // order QRegion keeps, merged so equal coverage gives equal regions.
    std::vector<QRect> rects;
    std::vector<std::pair<int, int>> prev, cur;
    size_t bandStart = 0;
    const int width = box.width(), height = box.height();
    for (int y = 0; y < height; ++y) {
        const uchar* row = mask.constScanLine(y);
        cur.clear();
        int x = 0;
        while (x < width) {
            while (x < width && row[x] == 0) ++x;
            const int start = x;
            while (x < width && row[x] != 0) ++x;
            if (x > start) cur.emplace_back(start, x - start);
        }
        // A row with the same spans as the one above only makes the current band taller; any other
        // row starts a new band. Three rows with the single span (2, 5) thus give one rectangle 5
        // wide and 3 high. An empty row adds nothing but still replaces prev, so equal spans on
        // both sides of a gap stay separate.
        if (!cur.empty() && cur == prev && y > 0) {
            for (size_t i = bandStart; i < rects.size(); ++i) rects[i].setHeight(rects[i].height() + 1);
        } else {
            bandStart = rects.size();
            for (const auto& [sx, sw] : cur) rects.emplace_back(box.x() + sx, box.y() + y, sw, 1);
        }
        prev.swap(cur);
    }
    QRegion r;
    if (!rects.empty()) r.setRects(rects.data(), static_cast<int>(rects.size()));
    return r;
}

int RegionType(const QRegion& r)
{
    if (r.isEmpty()) return NULLREGION;
    return r.rectCount() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

namespace {

// The tallest polygon Qt turns into a region itself.
constexpr int kQtRegionMaxHeight = 100000;
// Larger ellipses are built row by row.
constexpr int kLargeEllipse = 4096;

HRGN NewRegion(const QRegion& r)
{
    auto* o = new RegionObj;
    o->region = r;
    return o;
}

// Takes the corners in any order and excludes the right and bottom edges, as GDI does: (30, 20,
// 10, 5) covers columns 10 to 29 and rows 5 to 19. Equal edges give an empty rectangle.
QRect RectOf(int l, int t, int r, int b)
{
    return QRect(QPoint(std::min(l, r), std::min(t, b)), QPoint(std::max(l, r) - 1, std::max(t, b) - 1));
}

// Joins several polygons into one path so that the fill rule applies across all of them; under the
// odd-even rule a polygon inside another cuts a hole. The points lie back to back in pts, and
// counts says how many belong to each.
QPainterPath PolyPath(const POINT* pts, const int* counts, int polys, int fillMode)
{
    QPainterPath path;
    path.setFillRule(fillMode == WINDING ? Qt::WindingFill : Qt::OddEvenFill);
    const POINT* p = pts;
    for (int i = 0; i < polys; ++i) {
        const int n = counts[i];
        // A polygon without points is skipped and p stays put, since it owns no entries in pts.
        if (n <= 0) continue;
        path.moveTo(p[0].x, p[0].y);
        for (int k = 1; k < n; ++k) path.lineTo(p[k].x, p[k].y);
        path.closeSubpath();
        p += n;
    }
    return path;
}

}  // namespace

HRGN CreateRectRgn(int l, int t, int r, int b) { return NewRegion(QRegion(RectOf(l, t, r, b))); }
HRGN CreateRectRgnIndirect(const RECT& r) { return CreateRectRgn(r.left, r.top, r.right, r.bottom); }

// An ellipse as one span per row (rows of equal spans merged into bands).
// Qt's own ellipse region takes seconds to minutes for a box thousands of
// pixels across, as a damaged symbol at a large scale asks for.
QRegion EllipseByRows(const QRect& box)
{
    const double a = box.width() / 2.0, b = box.height() / 2.0;
    const double cx = box.x() + a;
    std::vector<QRect> rects;
    for (int y = 0; y < box.height(); ++y) {
        // Each row is sampled at its centre, scaled to -1 to 1. For a 10 by 10 box at the origin,
        // row 0 gives dy = -0.9 and half = 5 * sqrt(0.19), about 2.18, so the span runs from 3 up
        // to but not including 7.
        const double dy = (y + 0.5 - b) / b;
        const double half = a * std::sqrt(std::max(0.0, 1 - dy * dy));
        const int x0 = int(std::lround(cx - half)), x1 = int(std::lround(cx + half));
        if (x1 <= x0) continue;
        // The last rectangle grows only if it has the same span and ends on the row directly
        // above.
        if (!rects.empty() && rects.back().x() == x0 && rects.back().right() == x1 - 1 &&
            rects.back().bottom() == box.y() + y - 1)
            rects.back().setHeight(rects.back().height() + 1);
        else
            rects.emplace_back(x0, box.y() + y, x1 - x0, 1);
    }
    QRegion region;
    if (!rects.empty()) region.setRects(rects.data(), static_cast<int>(rects.size()));
    return region;
}

HRGN CreateEllipticRgn(int l, int t, int r, int b)
{
    const QRect box = RectOf(l, t, r, b);
    // Qt refuses an ellipse over 100000 pixels tall and leaks its edge tables
    // doing so; such an ellipse takes the path of any other shape.
    if (box.height() > kQtRegionMaxHeight) {
        QPainterPath path;
        path.addEllipse(QRectF(box));
        return NewRegion(RegionFromPath(path));
    }
    // Tested after the height limit above, so this covers boxes over 4096 pixels either way but no
    // taller than 100000. Smaller ellipses are left to Qt.
    if (box.width() > kLargeEllipse || box.height() > kLargeEllipse) return NewRegion(EllipseByRows(box));
    return NewRegion(QRegion(box, QRegion::Ellipse));
}

HRGN CreateRoundRectRgn(int l, int t, int r, int b, int w, int h)
{
    QPainterPath path;
    // w and h are the full size of the corner ellipse, while Qt wants radii, so w = 20 rounds the
    // corners with a radius of 10.
    path.addRoundedRect(QRectF(RectOf(l, t, r, b)), w / 2.0, h / 2.0);
    return NewRegion(RegionFromPath(path));
}

HRGN CreatePolygonRgn(const POINT* pts, int count, int fillMode)
{
    if (!pts || count < 2) return nullptr;
    // Four corners closed by PolyPath make five path elements, so an upright rectangle passed as a
    // polygon takes the WholePixelRect shortcut and needs no mask.
    return NewRegion(RegionFromPath(PolyPath(pts, &count, 1, fillMode)));
}

HRGN CreatePolyPolygonRgn(const POINT* pts, const int* counts, int polys, int fillMode)
{
    if (!pts || !counts || polys <= 0) return nullptr;
    return NewRegion(RegionFromPath(PolyPath(pts, counts, polys, fillMode)));
}

// Stores the result in an existing region and returns its type. dest may also be one of the
// sources, because each result is complete before it is assigned. b is not looked at for RGN_COPY,
// and on an error dest keeps its old contents.
int CombineRgn(HRGN dest, HRGN a, HRGN b, int mode)
{
    if (!dest || !a) return RGN_ERROR;
    if (mode == RGN_COPY) {
        dest->region = a->region;
        return RegionType(dest->region);
    }
    if (!b) return RGN_ERROR;
    switch (mode) {
        case RGN_AND:
            dest->region = a->region.intersected(b->region);
            break;
        case RGN_OR:
            dest->region = a->region.united(b->region);
            break;
        case RGN_XOR:
            dest->region = a->region.xored(b->region);
            break;
        case RGN_DIFF:
            dest->region = a->region.subtracted(b->region);
            break;
        default:
            return RGN_ERROR;
    }
    return RegionType(dest->region);
}

int OffsetRgn(HRGN rgn, int dx, int dy)
{
    if (!rgn) return RGN_ERROR;
    rgn->region.translate(dx, dy);
    return RegionType(rgn->region);
}

int GetRgnBox(HRGN rgn, RECT* box)
{
    if (!rgn || !box) return RGN_ERROR;
    // QRect's right and bottom are the last pixels inside, while RECT's lie one past them, so
    // columns 10 to 29 are reported as 10 and 30. An empty region gives an all-zero box.
    const QRect r = rgn->region.boundingRect();
    *box = r.isEmpty() ? RECT{} : RECT{r.left(), r.top(), r.right() + 1, r.bottom() + 1};
    return RegionType(rgn->region);
}

BOOL PtInRegion(HRGN rgn, int x, int y) { return rgn && rgn->region.contains(QPoint(x, y)); }
BOOL RectInRegion(HRGN rgn, const RECT& r)
{
    return rgn && rgn->region.intersects(RectOf(r.left, r.top, r.right, r.bottom));
}
BOOL EqualRgn(HRGN a, HRGN b) { return a && b && a->region == b->region; }
BOOL SetRectRgn(HRGN rgn, int l, int t, int r, int b)
{
    if (!rgn) return FALSE;
    // Replaces the contents in place, so everyone holding this handle sees the new rectangle.
    rgn->region = QRegion(RectOf(l, t, r, b));
    return TRUE;
}

// ---------------------------------------------------------------- stock, delete, query

namespace {

// Builds one stock object through the ordinary creators and flags it last. An index without an
// object returns null before the flag is set, so GetStockObject can answer null even inside its
// range.
GdiObject* MakeStockObject(int index)
{
    {
        GdiObject* o = nullptr;
        switch (index) {
            case WHITE_BRUSH:
                o = CreateSolidBrush(RGB(255, 255, 255));
                break;
            case LTGRAY_BRUSH:
                o = CreateSolidBrush(RGB(192, 192, 192));
                break;
            case GRAY_BRUSH:
                o = CreateSolidBrush(RGB(128, 128, 128));
                break;
            case DKGRAY_BRUSH:
                o = CreateSolidBrush(RGB(64, 64, 64));
                break;
            case BLACK_BRUSH:
            case DC_BRUSH:
                o = CreateSolidBrush(0);
                break;
            case NULL_BRUSH: {
                LOGBRUSH lb;
                lb.lbStyle = BS_NULL;
                o = CreateBrushIndirect(lb);
                break;
            }
            case WHITE_PEN:
                // Width 0 makes the stock pens cosmetic.
                o = CreatePen(PS_SOLID, 0, RGB(255, 255, 255));
                break;
            case BLACK_PEN:
            case DC_PEN:
                o = CreatePen(PS_SOLID, 0, 0);
                break;
            case NULL_PEN:
                o = CreatePen(PS_NULL, 0, 0);
                break;
            case OEM_FIXED_FONT:
            case ANSI_FIXED_FONT:
            case SYSTEM_FIXED_FONT:
                // A positive height is the cell height, so this face is 16 pixels from ascent to
                // descent; the -12 of the GUI font below asks for a 12-pixel em instead.
                o = CreateFontW(16, 0, 0, 0, FW_NORMAL, 0, 0, 0, SHIFTJIS_CHARSET, 0, 0, 0,
                                FIXED_PITCH | FF_MODERN, QStringLiteral("MS Gothic"));
                break;
            case ANSI_VAR_FONT:
            case SYSTEM_FONT:
            case DEVICE_DEFAULT_FONT:
                o = CreateFontW(16, 0, 0, 0, FW_BOLD, 0, 0, 0, SHIFTJIS_CHARSET, 0, 0, 0,
                                VARIABLE_PITCH | FF_SWISS, QStringLiteral("MS PGothic"));
                break;
            case DEFAULT_GUI_FONT:
                o = CreateFontW(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, SHIFTJIS_CHARSET, 0, 0, 0,
                                VARIABLE_PITCH | FF_SWISS, QStringLiteral("MS UI Gothic"));
                break;
            case DEFAULT_PALETTE: {
                // The 20 static colours of the default palette.
                static const BYTE rgb[20][3] = {
                    {0, 0, 0},       {128, 0, 0},     {0, 128, 0},     {128, 128, 0},   {0, 0, 128},
                    {128, 0, 128},   {0, 128, 128},   {192, 192, 192}, {192, 220, 192}, {166, 202, 240},
                    {255, 251, 240}, {160, 160, 164}, {128, 128, 128}, {255, 0, 0},     {0, 255, 0},
                    {255, 255, 0},   {0, 0, 255},     {255, 0, 255},   {0, 255, 255},   {255, 255, 255}};
                PALETTEENTRY e[20];
                for (int i = 0; i < 20; ++i) e[i] = PALETTEENTRY{rgb[i][0], rgb[i][1], rgb[i][2], 0};
                o = CreatePalette(e, 20);
                break;
            }
            default:
                return nullptr;
        }
        o->stock = true;
        return o;
    }
}

}  // namespace

HGDIOBJ GetStockObject(int index)
{
    // Made once, on first use, safely from any thread.
    static GdiObject* const stock[20] = {
        MakeStockObject(0),  MakeStockObject(1),  MakeStockObject(2),  MakeStockObject(3),
        MakeStockObject(4),  MakeStockObject(5),  MakeStockObject(6),  MakeStockObject(7),
        MakeStockObject(8),  MakeStockObject(9),  MakeStockObject(10), MakeStockObject(11),
        MakeStockObject(12), MakeStockObject(13), MakeStockObject(14), MakeStockObject(15),
        MakeStockObject(16), MakeStockObject(17), MakeStockObject(18), MakeStockObject(19)};
    if (index < 0 || index >= 20) return nullptr;
    return stock[index];
}

// Gives up the creator's reference, not necessarily the object. The deleted mark lets the
// creator's reference be dropped only once: while other references keep the object alive, a second
// call returns FALSE and leaves their count alone. Stock objects report success and stay.
BOOL DeleteObject(HGDIOBJ obj)
{
    if (!obj) return FALSE;
    if (obj->stock) return TRUE;
    if (obj->deleted) return FALSE;
    obj->deleted = true;
    GdiRelease(obj);
    return TRUE;
}

// Describes an object in the structure belonging to its kind. A null out asks for the size needed;
// a buffer that is too small gives 0 and is not touched. The structures are filled locally and
// copied bytewise, so out needs no particular alignment.
int GetObjectW(HGDIOBJ obj, int size, void* out)
{
    if (!obj) return 0;
    switch (obj->kind) {
        case GdiKind::Bitmap: {
            auto* b = static_cast<BitmapObj*>(obj);
            if (!out) return sizeof(BITMAP);
            if (size < static_cast<int>(sizeof(BITMAP))) return 0;
            BITMAP bm;
            bm.bmWidth = b->width;
            bm.bmHeight = b->height;
            bm.bmBitsPixel = static_cast<WORD>(b->bpp);
            // A section reports its real stride and its pixel pointer. A device-dependent bitmap
            // reports the 2-byte padded row that GetBitmapBits uses and no pointer, so its bits
            // are reached by copying.
            bm.bmWidthBytes = b->dibSection ? static_cast<LONG>(b->stride)
                                            : static_cast<LONG>(((b->width * b->bpp + 15) >> 4) * 2);
            bm.bmBits = b->dibSection ? b->bits : nullptr;
            std::memcpy(out, &bm, sizeof bm);
            return sizeof(BITMAP);
        }
        case GdiKind::Pen: {
            auto* p = static_cast<PenObj*>(obj);
            if (!out) return sizeof(LOGPEN);
            if (size < static_cast<int>(sizeof(LOGPEN))) return 0;
            LOGPEN lp;
            lp.lopnStyle = static_cast<UINT>(p->style);
            lp.lopnWidth.x = p->width;
            lp.lopnColor = p->color;
            std::memcpy(out, &lp, sizeof lp);
            return sizeof(LOGPEN);
        }
        case GdiKind::Brush: {
            auto* b = static_cast<BrushObj*>(obj);
            if (!out) return sizeof(LOGBRUSH);
            if (size < static_cast<int>(sizeof(LOGBRUSH))) return 0;
            LOGBRUSH lb;
            lb.lbStyle = b->style;
            lb.lbColor = b->color;
            lb.lbHatch = static_cast<uintptr_t>(b->hatch);
            std::memcpy(out, &lb, sizeof lb);
            return sizeof(LOGBRUSH);
        }
        case GdiKind::Font: {
            if (!out) return sizeof(LOGFONTW);
            if (size < static_cast<int>(sizeof(LOGFONTW))) return 0;
            std::memcpy(out, &static_cast<FontObj*>(obj)->lf, sizeof(LOGFONTW));
            return sizeof(LOGFONTW);
        }
        case GdiKind::Palette: {
            // Palettes answer only with their entry count, as a 2-byte WORD; the colours
            // themselves come from GetPaletteEntries.
            if (!out || size < 2) return out ? 0 : 2;
            const WORD n = static_cast<WORD>(static_cast<PaletteObj*>(obj)->entries.size());
            std::memcpy(out, &n, 2);
            return 2;
        }
        case GdiKind::Region:
            return 0;
    }
    return 0;
}

#pragma once
// Drawing objects of the device-context layer: pens, brushes, fonts,
// bitmaps, regions and palettes, handed around as handles the way the
// renderer's code expects. A handle is a pointer to a reference-counted
// object: DeleteObject drops the creator's reference, and a device context
// that still has the object selected keeps it alive until it lets go, so a
// handle deleted while selected never leaves the context dangling.

#include <atomic>
#include <cstdint>
#include <vector>

#include <QtCore/QString>
#include <QtGui/QFont>
#include <QtGui/QImage>
#include <QtGui/QRegion>

#include "platform/gfx/gdi_types.h"

enum class GdiKind { Pen, Brush, Font, Bitmap, Region, Palette };

struct GdiObject {
    explicit GdiObject(GdiKind k) : kind(k) {}
    virtual ~GdiObject() = default;
    GdiObject(const GdiObject&) = delete;
    GdiObject& operator=(const GdiObject&) = delete;

    const GdiKind kind;
    std::atomic<int> refs{1};  // the creator's reference plus one per selection
    bool stock = false;        // stock objects are never freed
    bool deleted = false;
};

void GdiAddRef(GdiObject* o);
void GdiRelease(GdiObject* o);

// Holds one reference to a drawing object.
template <typename T>
class GdiRef {
public:
    GdiRef() = default;
    explicit GdiRef(T* p) : p_(p) { GdiAddRef(p_); }
    GdiRef(const GdiRef& o) : p_(o.p_) { GdiAddRef(p_); }
    GdiRef(GdiRef&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
    GdiRef& operator=(GdiRef o) noexcept
    {
        std::swap(p_, o.p_);
        return *this;
    }
    ~GdiRef() { GdiRelease(p_); }
    T* get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }

private:
    T* p_ = nullptr;
};

struct PenObj : GdiObject {
    PenObj() : GdiObject(GdiKind::Pen) {}
    int style = PS_SOLID;  // whole style word: kind, type, caps, joins
    int width = 0;         // logical units; 0 = one device pixel
    COLORREF color = 0;
    bool extended = false;      // made by ExtCreatePen
    std::vector<DWORD> dashes;  // PS_USERSTYLE lengths

    int Kind() const { return style & PS_STYLE_MASK; }
    // One device pixel wide whatever the transform.
    bool Cosmetic() const;
};

struct BrushObj : GdiObject {
    BrushObj() : GdiObject(GdiKind::Brush) {}
    UINT style = BS_SOLID;
    COLORREF color = 0;
    int hatch = 0;
    // BS_PATTERN / BS_DIBPATTERN: the pattern in visual orientation. A
    // monochrome pattern (from a 1-bit bitmap without colours of its own)
    // takes the text colour for 0 bits and the background colour for 1 bits.
    QImage pattern;
    bool monoPattern = false;
    std::vector<uint8_t> monoBits;  // 0/1 per pixel, row-major, when monoPattern
};

struct FontObj : GdiObject {
    FontObj() : GdiObject(GdiKind::Font) {}
    LOGFONTW lf;
    QFont font;             // resolved once, from lf
    bool vertical = false;  // face named with a leading '@'
    // The mapping's name in TextCache and its face's metrics.
    uint64_t textCacheId = 0;
    double ascent = 0, descent = 0, leading = 0;
};

struct RegionObj : GdiObject {
    RegionObj() : GdiObject(GdiKind::Region) {}
    QRegion region;  // device pixels
};

struct PaletteObj : GdiObject {
    PaletteObj() : GdiObject(GdiKind::Palette) {}
    std::vector<PALETTEENTRY> entries;
};

// Pixels of a bitmap. DIB sections keep the packed-DIB layout (rows padded to
// 4 bytes, bottom row first unless the header's height was negative); other
// bitmaps are top-down. Depths 16, 24 and 32 are painted on directly through
// `view`, which shares the memory; 1, 4 and 8 bits are painted through a
// 32-bit shadow that is written back after each operation.
struct BitmapObj : GdiObject {
    BitmapObj() : GdiObject(GdiKind::Bitmap) {}
    ~BitmapObj() override;

    int width = 0;
    int height = 0;
    int bpp = 32;
    bool bottomUp = false;
    bool dibSection = false;
    qsizetype stride = 0;
    uint8_t* bits = nullptr;
    bool ownsBits = true;
    std::vector<RGBQUAD> colors;  // 1, 4 and 8 bits
    QImage view;                  // 16/24/32 bits: shares `bits`
    int selectedIn = 0;           // memory contexts holding it (at most one)

    bool Paintable() const { return bpp >= 16; }
    uint8_t* Row(int y);  // visual row y (0 = top)
    const uint8_t* Row(int y) const;
    QRgb Pixel(int x, int y) const;       // visual coordinates, opaque colour
    int Index(int x, int y) const;        // 1/4/8 bits: palette index
    void SetPixel(int x, int y, QRgb c);  // nearest table entry for indexed
    // A top-down 32-bit copy of a rectangle (visual coordinates, clipped);
    // the fourth byte kept as alpha when `keepAlpha` and the bitmap has 32 bits.
    QImage ToImage(const QRect& r, bool keepAlpha = false) const;
    // Writes a top-down image at (x, y) back into the pixels.
    void FromImage(const QImage& img, int x, int y);
    int NearestIndex(QRgb c) const;
};

using HGDIOBJ = GdiObject*;
using HPEN = PenObj*;
using HBRUSH = BrushObj*;
using HFONT = FontObj*;
using HBITMAP = BitmapObj*;
using HRGN = RegionObj*;
using HPALETTE = PaletteObj*;

// ---- creation and deletion ----
HPEN CreatePen(int style, int width, COLORREF color);
HPEN CreatePenIndirect(const LOGPEN& lp);
HPEN ExtCreatePen(DWORD style, DWORD width, const LOGBRUSH& brush, DWORD styleCount, const DWORD* styles);
HBRUSH CreateSolidBrush(COLORREF color);
HBRUSH CreateHatchBrush(int hatch, COLORREF color);
HBRUSH CreatePatternBrush(HBITMAP bitmap);
// A brush from a packed DIB (header, colour table, pixels).
HBRUSH CreateDIBPatternBrushPt(const void* packedDib, UINT usage);
HBRUSH CreateBrushIndirect(const LOGBRUSH& lb);
HFONT CreateFontIndirectW(const LOGFONTW& lf);
HFONT CreateFontW(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                  DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision,
                  DWORD quality, DWORD pitchAndFamily, const QString& face);
HPALETTE CreatePalette(const PALETTEENTRY* entries, int count);
// A device-dependent bitmap: 1 bit (rows of `bits` padded to 2 bytes) or 32.
HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitCount, const void* bits);
// A DIB section over a BITMAPINFO (header and colour table). `bitsOut`
// receives the pixel memory, laid out as a packed DIB's pixel block.
HBITMAP CreateDIBSection(const BITMAPINFO* bmi, UINT usage, void** bitsOut);
// A DIB section whose pixels are the caller's packed-DIB pixel block (not
// copied, not freed; it must outlive the bitmap): drawing lands in it.
HBITMAP CreateDIBSectionOn(const BITMAPINFO* bmi, void* bits);
BOOL DeleteObject(HGDIOBJ obj);
HGDIOBJ GetStockObject(int index);

// What an object is, for GetObject.
int GetObjectW(HGDIOBJ obj, int size, void* out);
LONG GetBitmapBits(HBITMAP bmp, LONG count, void* bits);
LONG SetBitmapBits(HBITMAP bmp, DWORD count, const void* bits);

// ---- regions (device pixels; right and bottom edges excluded) ----
HRGN CreateRectRgn(int left, int top, int right, int bottom);
HRGN CreateRectRgnIndirect(const RECT& r);
HRGN CreateEllipticRgn(int left, int top, int right, int bottom);
HRGN CreateRoundRectRgn(int left, int top, int right, int bottom, int w, int h);
HRGN CreatePolygonRgn(const POINT* pts, int count, int fillMode);
HRGN CreatePolyPolygonRgn(const POINT* pts, const int* counts, int polyCount, int fillMode);
// Region type of the result (NULLREGION, SIMPLEREGION, COMPLEXREGION) or RGN_ERROR.
int CombineRgn(HRGN dest, HRGN a, HRGN b, int mode);
int OffsetRgn(HRGN rgn, int dx, int dy);
int GetRgnBox(HRGN rgn, RECT* box);
BOOL PtInRegion(HRGN rgn, int x, int y);
BOOL RectInRegion(HRGN rgn, const RECT& r);
BOOL EqualRgn(HRGN a, HRGN b);
BOOL SetRectRgn(HRGN rgn, int left, int top, int right, int bottom);

// ---- palettes ----
UINT GetPaletteEntries(HPALETTE pal, UINT start, UINT count, PALETTEENTRY* out);
UINT GetNearestPaletteIndex(HPALETTE pal, COLORREF color);

// The pixel coverage of a filled path as a region (non-antialiased, the
// given fill rule), the way polygon regions and clip paths are made. A valid
// `bound` limits the region (and the work) to that rectangle.
QRegion RegionFromPath(const class QPainterPath& path, const QRect& bound = QRect());
int RegionType(const QRegion& r);

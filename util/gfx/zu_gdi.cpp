// The drawing object itself, its modes, and pens and brushes made from the
// engine's pen and brush styles.

#include "util/gfx/zu_gdi.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "platform/gfx/device_context.h"
#include "util/gfx/zu_dib_gdi.h"
#include "util/gfx/zu_gdi_manager.h"
#include "util/core/zu_types.h"

using namespace Gdiplus;

namespace {

using DibHolder = ZuDibPtr;

// Engine pattern numbers 2..7 to hatch styles.
HatchStyle HatchOfPattern(int pattern)
{
    // Callers test for 2..7 before they get here; the default stands for 7, and any other number
    // would also come out as vertical lines.
    switch (pattern) {
        case 2:
            return HatchStyleBackwardDiagonal;
        case 3:
            return HatchStyleCross;
        case 4:
            return HatchStyleDiagonalCross;
        case 5:
            return HatchStyleForwardDiagonal;
        case 6:
            return HatchStyleHorizontal;
        default:
            return HatchStyleVertical;
    }
}

// A pattern DIB counts only when its header is sound and the data holds
// all its pixels: pattern data comes from files.
bool DibPresent(const StyleBlob& blob)
{
    // The order of the tests matters. The size has to reach the 40 bytes of the header before any
    // header field is read, and the total is computed only from a header that was accepted.
    if (!blob.HasData() || blob.Size() < 40 || !blob.IsDib()) return false;
    const auto* h = reinterpret_cast<const BITMAPINFOHEADER*>(blob.Data());
    return ZuDib::IsValidHeader(h) && blob.Size() >= ZuDib::TotalBytes(h);
}

// Does no checking of its own, so it may be called only after DibPresent has accepted the same
// blob.
const BITMAPINFOHEADER* DibOf(const StyleBlob& blob)
{
    return reinterpret_cast<const BITMAPINFOHEADER*>(blob.Data());
}

}  // namespace

// Takes ownership of the surface, which may be null; the methods here test for that before using
// it.
ZuGdi::ZuGdi(Graphics* graphics) : graphics_(graphics) {}

// The surface goes before the image because it draws into that image. The current pen and brush
// are only borrowed and are left alone, so whoever made them still has to delete them.
ZuGdi::~ZuGdi()
{
    delete graphics_;
    delete target_;
}

// Neither pen is deleted. The previous one is handed back so that a painter can put it back when
// done; null clears the current pen.
Pen* ZuGdi::SetPen(Pen* pen)
{
    Pen* old = pen_;
    pen_ = pen;
    return old;
}

Brush* ZuGdi::SetBrush(Brush* brush)
{
    Brush* old = brush_;
    brush_ = brush;
    return old;
}

int ZuGdi::SetSmoothingMode(int mode)
{
    // Without a surface the stored status is not touched, so GetLastStatus still reports the call
    // before this one.
    if (!graphics_) return 0;
    return Keep(graphics_->SetSmoothingMode(SmoothingMode(mode)));
}

int ZuGdi::SetCompositingQuality(int quality)
{
    if (!graphics_) return 0;
    return Keep(graphics_->SetCompositingQuality(CompositingQuality(quality)));
}

int ZuGdi::SetInterpolationMode(int mode)
{
    if (!graphics_) return 0;
    const int r = Keep(graphics_->SetInterpolationMode(InterpolationMode(mode)));
    // The default is written whatever status the surface returned, but a missing surface returns
    // earlier and leaves it unchanged.
    ZuGdiManager::SetDefaultInterpolationMode(mode);
    return r;
}

int ZuGdi::GetSmoothingMode() const
{
    // With no surface the answer is the default that the manager holds.
    return graphics_ ? int(graphics_->GetSmoothingMode()) : ZuGdiManager::GetDefaultSmoothingMode();
}

int ZuGdi::GetInterpolationMode() const
{
    return graphics_ ? int(graphics_->GetInterpolationMode()) : ZuGdiManager::GetDefaultInterpolationMode();
}

void ZuGdi::Flush()
{
    // The sync intention waits until pending drawing is finished, which matters before other code
    // touches the same target directly.
    if (graphics_) graphics_->Flush(FlushIntentionSync);
}

int ZuGdi::UseForLines() { return ZuGdiManager::GetInstance()->LineDraw; }
int ZuGdi::UseForFills() { return ZuGdiManager::GetInstance()->PolFill; }
int ZuGdi::UseForImages() { return ZuGdiManager::GetInstance()->ImageDraw; }
int ZuGdi::UseAntiAliasFont() { return ZuGdiManager::GetInstance()->AntiAliasFont; }
int ZuGdi::GetParam(int n) { return ZuGdiManager::GetInstance()->GetParam(n); }

// ---------------------------------------------------------------- pens

Pen* ZuGdi::CreatePen(ARGB colour, float width, int style)
{
    // Widths below one are raised to 1, so 0.25 gives a pen of width 1.
    auto* pen = new Pen(colour, width < 1.0f ? 1.0f : width);
    ApplyPenStyle(pen, style);
    return pen;
}

// CreatePenFromStyle deletes the brush straight after this call, so the pen must not depend on the
// brush object staying alive.
Pen* ZuGdi::CreatePenFromBrush(const Brush* brush, float width, int style)
{
    if (!brush) return nullptr;
    auto* pen = new Pen(brush, width < 1.0f ? 1.0f : width);
    ApplyPenStyle(pen, style);
    return pen;
}

// Unpacks a style word: bits 0-3 choose the dash, bits 8-11 the caps and bits 12-15 the joins. For
// example 0x1201 gives dashes, flat caps and bevel joins. Cap or join values above 3 leave what
// the pen already has, and the result is still 1.
int ZuGdi::ApplyPenStyle(Pen* pen, int s)
{
    if (!pen) return 0;
    switch (s & 0xF) {
        case 1:
            pen->SetDashStyle(DashStyleDash);
            break;
        case 2:
            pen->SetDashStyle(DashStyleDot);
            break;
        case 3:
            pen->SetDashStyle(DashStyleDashDot);
            break;
        case 4:
            pen->SetDashStyle(DashStyleDashDotDot);
            break;
        case 5:
            // A colour with zero alpha makes the pen invisible, so caps and joins are not worth
            // setting and the method returns at once.
            pen->SetColor(0);
            return 1;
        case 7:
            // Only marks the pen as custom; the lengths follow in a separate SetDashPattern call,
            // as CreatePenFromStyle does.
            pen->SetDashStyle(DashStyleCustom);
            break;
        default:
            pen->SetDashStyle(DashStyleSolid);
            break;
    }
    switch ((s >> 8) & 0xF) {
        case 0:
            pen->SetLineCap(LineCapRound, LineCapRound, DashCapRound);
            break;
        case 1:
            pen->SetLineCap(LineCapSquare, LineCapSquare, DashCapFlat);
            break;
        case 2:
            pen->SetLineCap(LineCapFlat, LineCapFlat, DashCapFlat);
            break;
        case 3:
            pen->SetLineCap(LineCapTriangle, LineCapTriangle, DashCapTriangle);
            break;
        default:
            break;
    }
    switch ((s >> 12) & 0xF) {
        case 0:
            pen->SetLineJoin(LineJoinRound);
            break;
        case 1:
            pen->SetLineJoin(LineJoinBevel);
            break;
        case 2:
            pen->SetLineJoin(LineJoinMiter);
            break;
        case 3:
            pen->SetLineJoin(LineJoinMiterClipped);
            break;
        default:
            break;
    }
    return 1;
}

// GDI+ measures the lengths in pen widths, not in pixels, so callers divide by the width first.
int ZuGdi::SetDashPattern(Pen* pen, const float* lengths, int count)
{
    if (!pen) return 0;
    return Keep(pen->SetDashPattern(lengths, count));
}

Pen* ZuGdi::CreatePenFromStyle(const ArcPen& p, int dpi, int useAlpha)
{
    if (dpi <= 0) dpi = 96;
    float w = 1.0f;
    if (p.Width > 0) {
        // The style width is in millimetres: 0.5 at 96 dpi gives 0.5 / 25.4 * 96 + 0.1, about 1.99
        // pixels. A width of zero or less skips this and stays at one pixel.
        w = float(p.Width / 25.4 * dpi + 0.1);
        if (w < 1.0f) w = 1.0f;
    }
    int s = p.Style;
    // A wide pen without bit 16 keeps only its dash number, so its caps and joins become round.
    // Bit 16 is then added unless the style is solid (0) or invisible (5): 0x1201 turns into
    // 0x10001. A style that already has the bit keeps its caps and joins.
    if (w > 1.0f && !(s & 0x10000)) {
        s &= 0xF;
        if (s != 0 && s != 5) s |= 0x10000;
    }
    Pen* pen = nullptr;
    // Only styles with bit 16 can draw with a pattern. If the pattern is unknown, its DIB is not
    // accepted or the texture cannot be made, the pen stays null and the plain coloured pen below
    // takes over.
    if (s & 0x10000) {
        Brush* brush = nullptr;
        if (p.Pattern == 1 && DibPresent(p.BitmapPattern))
            brush = CreateTextureBrushFromDib(DibOf(p.BitmapPattern), 0, 0);
        else if (p.Pattern >= 2 && p.Pattern <= 7)
            brush = CreateHatchBrush(HatchOfPattern(p.Pattern), ColorRefToArgb(p.Color), 0);
        if (brush) {
            pen = CreatePenFromBrush(brush, w, s);
            DeleteBrush(brush);
        }
    }
    if (!pen) pen = CreatePen(ColorWithAlpha(p.Color, useAlpha ? p.Alpha : 255), w, s);

    if (p.DashCount > 0 && (s & 0xF) == 7 && pen) {
        // With bit 0 of the pen options and no width the lengths scale by
        // the width itself; a length that comes out as nothing becomes one
        // device pixel, as the plain pens of the same style draw it.
        const double f = ((p.ArcPenFlags & 1) && p.Width <= 0) ? p.Width : 1.0;
        // Keeps the count within the local array that receives the lengths.
        const int n = std::min<int>(p.DashCount, kStyleDashMax);
        float lengths[kStyleDashMax];
        int kept = 0;
        // Lengths are taken in pairs of dash and gap, so an odd one at the end is dropped.
        for (int i = 0; i + 1 < n; i += 2) {
            // The first pair with nothing in it ends the pattern, even if later entries are
            // filled.
            if (p.DashStyle[i] <= 0 && p.DashStyle[i + 1] <= 0) break;
            for (int k = 0; k < 2; ++k) {
                // Millimetres become pixels and then pen widths. A 2 mm dash at 96 dpi is about
                // 7.56 pixels, so a pen 4 pixels wide stores 1.89.
                float v = float(p.DashStyle[i + k] / 25.4 * f * dpi / w);
                // Written as a negated test so that a length that is not a number is replaced as
                // well.
                if (!(v > 0)) v = 1.0f / w;
                lengths[kept++] = v;
            }
        }
        if (kept > 0) SetDashPattern(pen, lengths, kept);
    }
    return pen;
}

void ZuGdi::DeleteObject(Pen* pen) { delete pen; }

// ---------------------------------------------------------------- brushes

Brush* ZuGdi::CreateSolidBrush(ARGB colour) { return new SolidBrush(colour); }

Brush* ZuGdi::CreateHatchBrush(int hatchStyle, ARGB fore, ARGB back)
{
    return new HatchBrush(HatchStyle(hatchStyle), fore, back);
}

LinearGradientBrush* ZuGdi::CreateGradientBrush(int x, int y, int width, int height, ARGB c1, ARGB c2,
                                                float angle, int angleScalable, int gamma)
{
    // When the angle is scalable, GDI+ adapts it to the proportions of the rectangle instead of
    // using it as given.
    auto* b = new LinearGradientBrush(Rect{x, y, width, height}, c1, c2, angle, angleScalable != 0);
    b->SetGammaCorrection(gamma != 0);
    return b;
}

int ZuGdi::SetPresetBlend(LinearGradientBrush* brush, const ARGB* colours, const float* positions, int count)
{
    if (!brush) return 0;
    // GDI+ wants one position per colour, rising from 0 to 1; otherwise the call fails and the
    // result is 0.
    return Keep(brush->SetInterpolationColors(colours, positions, count));
}

Brush* ZuGdi::CreatePathGradientBrush(const POINT* pts, int count, ARGB centre, ARGB surround,
                                      const POINT* centrePoint, int gamma)
{
    // A ring cut down to a single point ends here with null, which CreateBrushFromStyle answers
    // with a plainer brush.
    if (!pts || count < 2) return nullptr;
    std::vector<Gdiplus::Point> ring(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) ring[size_t(i)] = {pts[i].x, pts[i].y};
    auto* b = new PathGradientBrush(ring.data(), count, WrapModeClamp);
    b->SetCenterColor(centre);
    // The count is passed by address because GDI+ writes back to it. One colour serves for the
    // whole outline.
    int one = 1;
    b->SetSurroundColors(&surround, &one);
    if (centrePoint) b->SetCenterPoint(Gdiplus::Point{centrePoint->x, centrePoint->y});
    b->SetGammaCorrection(gamma != 0);
    return b;
}

Brush* ZuGdi::CreateEllipseGradientBrush(int x, int y, int width, int height, ARGB centre, ARGB surround,
                                         const POINT* centrePoint, int gamma)
{
    GraphicsPath path(FillModeAlternate);
    path.AddEllipse(Rect{x, y, width, height});
    auto* b = new PathGradientBrush(&path);
    // GDI+ constructors report failure through the status and not through a null pointer, so an
    // ellipse that yields no usable path is caught here.
    if (b->GetLastStatus() != Ok) {
        delete b;
        return nullptr;
    }
    b->SetCenterColor(centre);
    int one = 1;
    b->SetSurroundColors(&surround, &one);
    if (centrePoint) b->SetCenterPoint(Gdiplus::Point{centrePoint->x, centrePoint->y});
    b->SetGammaCorrection(gamma != 0);
    return b;
}

Brush* ZuGdi::CreateTextureBrushFromDib(const BITMAPINFOHEADER* dib, uint32_t key, int alpha)
{
    if (!ZuDib::IsValidHeader(dib)) return nullptr;
    auto* table =
        reinterpret_cast<RGBQUAD*>(const_cast<uint8_t*>(reinterpret_cast<const uint8_t*>(dib)) + 40);
    // The pixels follow the 40-byte header and a table of biClrUsed entries of four bytes each:
    // with 16 colours they start at byte 104.
    auto* bits = reinterpret_cast<uint8_t*>(table) + 4 * size_t(dib->biClrUsed);
    std::unique_ptr<Bitmap> bmp(Bitmap::FromGdiDib(dib, dib->biBitCount <= 8 ? table : nullptr, bits));
    if (bmp->GetLastStatus() != Ok) return nullptr;
    std::unique_ptr<Bitmap> clone;
    // An alpha of 0 means "leave as it is", just like 255. Any real change is made in a 32-bit
    // copy, because the source format may have no alpha per pixel and the caller's DIB must stay
    // untouched.
    if (key >= 0x1000000u || (alpha != 0 && alpha != 255)) {
        clone.reset(
            bmp->Clone(Rect{0, 0, int(bmp->GetWidth()), int(bmp->GetHeight())}, PixelFormat32bppARGB));
        if (!clone) return nullptr;
        RecolorBitmap(clone.get(), key, 0, alpha);
    }
    // Both bitmaps are released on return, and callers may free the DIB next, so the brush has to
    // hold its own image.
    auto* brush = new TextureBrush(clone ? clone.get() : bmp.get(), WrapModeTile);
    if (brush->GetLastStatus() != Ok) {
        delete brush;
        return nullptr;
    }
    return brush;
}

// The key is compared with the whole ARGB value, so it matches only pixels with the same alpha. A
// match wins over the alpha change; with alpha 128 another pixel 0xFF112233 becomes 0x80112233. A
// failed read stops the loop with earlier pixels already changed.
int ZuGdi::RecolorBitmap(Bitmap* bitmap, uint32_t key, ARGB replacement, int alpha)
{
    if (!bitmap) return 0;
    const int w = int(bitmap->GetWidth()), h = int(bitmap->GetHeight());
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            ARGB c = 0;
            if (bitmap->GetPixel(x, y, &c) != Ok) return 0;
            if (c == key)
                bitmap->SetPixel(x, y, replacement);
            else if (alpha != 0 && alpha != 255)
                bitmap->SetPixel(x, y, (c & 0x00FFFFFFu) | (ARGB(alpha) << 24));
        }
    }
    return 1;
}

int ZuGdi::CanUseBrushStyle(const PolBrush& b)
{
    if (b.Pattern == 9 || b.Pattern == 63) return 0;
    if (b.Pattern == 1 && !DibPresent(b.PatternData)) return 0;
    return 1;
}

// Tries the choices from most to least specific: texture, hatch, gradient over the given points,
// dither, solid colour. A choice that cannot be made falls through to the next, so the caller gets
// a brush in the end. The caller deletes it.
Brush* ZuGdi::CreateBrushFromStyle(const PolBrush& style, int, const POINT* pts, int count,
                                   const POINT* centrePoint, double scale)
{
    const PolBrush b = style;  // read from a copy, as callers may pass table entries
    const bool transparentMode = b.Mode == 1;
    if (b.Pattern == 1 && DibPresent(b.PatternData)) {
        if (Brush* t = CreateTextureBrushFromDib(DibOf(b.PatternData),
                                                 transparentMode ? ColorRefToArgb(b.ColorTP) : 0, b.Alpha))
            return t;
    }
    const ARGB c1 = ColorWithAlpha(b.Color, b.Alpha);
    const ARGB c2 = transparentMode ? 0 : ColorWithAlpha(b.ColorTP, b.Alpha2);

    Brush* hatch = nullptr;
    // Patterns 2 to 7 ignore the second colour and lie on white, or on nothing in transparent
    // mode. Pattern 8 paints nothing. Patterns 10 to 62 map straight to GDI+ hatch styles 0 to 52
    // and use both colours.
    if (b.Pattern >= 2 && b.Pattern <= 7)
        hatch = CreateHatchBrush(HatchOfPattern(b.Pattern), c1, transparentMode ? 0 : 0xFFFFFFFFu);
    else if (b.Pattern == 8)
        hatch = CreateSolidBrush(0);
    else if (b.Pattern >= 10 && b.Pattern <= 62)
        hatch = CreateHatchBrush(b.Pattern - 10, c1, c2);
    if (hatch) {
        // A scale that rounds to 0 or 1 keeps the ordinary hatch, which has a fixed size in device
        // pixels.
        const int n = RoundToInt(scale);
        if (n < 2) return hatch;
        // Magnified hatch: an opaque 32 x 32 tile, enlarged pixel by pixel
        // so its lines grow with the map.
        DeleteBrush(hatch);
        // The tile is drawn with full alpha so that its colours stay exact; the real alpha is
        // applied once, when the enlarged texture is made.
        PolBrush opaque = b;
        opaque.Alpha = 255;
        opaque.Alpha2 = 255;
        // The zero scale makes this inner call return before the magnifying step, so the recursion
        // goes one level deep.
        Brush* solidTile = CreateBrushFromStyle(opaque, 0, nullptr, 0, nullptr, 0);
        CDC screen;
        // Made from the screen context on purpose: a fresh memory context holds a monochrome
        // bitmap, and a bitmap compatible with that would lose the colours.
        HBITMAP bmp = CreateCompatibleBitmap(&screen, 32, 32);
        std::unique_ptr<CDC> mem = CDC::CompatibleWith(&screen);
        DibHolder tile;
        if (bmp && mem) {
            HBITMAP old = mem->SelectObject(bmp);
            const RECT all{0, 0, 32, 32};
            // White shows wherever the hatch is transparent, and in transparent mode it is the
            // colour removed again below.
            mem->FillSolidRect(all, RGB(255, 255, 255));
            if (ZuGdi* g = ZuGdiManager::GetInstance()->CreateGraphics(mem.get())) {
                g->SetSmoothingMode(SmoothingModeNone);
                g->SetCompositingQuality(CompositingQualityAssumeLinear);
                g->FillRectangleWith(solidTile, Rect{0, 0, 32, 32});
                // The surface has to go while its memory context still exists and has the bitmap
                // selected.
                delete g;
            }
            // GDI will not delete a bitmap that is still selected, so the old one goes back first.
            mem->SelectObject(old);
            tile = ZuDib::FromBitmap(bmp);
        }
        if (bmp) ::DeleteObject(bmp);
        // From here every failure returns the unmagnified opaque hatch; only success deletes it.
        if (!tile) return solidTile;
        // With n = 3 the 32-pixel tile becomes 96 x 96.
        DibHolder big(ZuDib::ResampleCopy(32 * n, 32 * n, 0, 0, 32, 32, tile.get()));
        if (!big) return solidTile;
        Brush* t = CreateTextureBrushFromDib(big.get(), transparentMode ? 0xFFFFFFFFu : 0, b.Alpha);
        if (!t) return solidTile;
        DeleteBrush(solidTile);
        return t;
    }

    if (pts && count > 0) {
        Brush* g = nullptr;
        if ((b.Mode == 2 || b.Mode == 3) && count >= 2) {
            double cx, cy, hx, hy;
            if (count == 2) {
                cx = (pts[0].x + pts[1].x) / 2.0;
                cy = (pts[0].y + pts[1].y) / 2.0;
                hx = std::abs(pts[1].x - pts[0].x) / 2.0;
                hy = std::abs(pts[1].y - pts[0].y) / 2.0;
            } else {
                int x0 = pts[0].x, x1 = x0, y0 = pts[0].y, y1 = y0;
                for (int i = 1; i < count; ++i) {
                    x0 = std::min(x0, pts[i].x), x1 = std::max(x1, pts[i].x);
                    y0 = std::min(y0, pts[i].y), y1 = std::max(y1, pts[i].y);
                }
                cx = (x0 + x1) / 2.0, cy = (y0 + y1) / 2.0;
                hx = (x1 - x0) / 2.0, hy = (y1 - y0) / 2.0;
            }
            // Half the diagonal of the bounding box, so the circle reaches its corners. A box from
            // (0,0) to (30,40) gives r = 25 and d = 52, starting at x = 15 - 25 - 1 = -11, with a
            // pixel to spare on each side.
            const double r = std::sqrt(hx * hx + hy * hy);
            const int d = 2 * RoundToInt(r) + 2;
            g = CreateEllipseGradientBrush(RoundToInt(cx - r) - 1, RoundToInt(cy - r) - 1, d, d, c1,
                                           ColorWithAlpha(b.ColorTP, b.Alpha2), centrePoint, b.Gamma);
        } else if ((b.Mode == 4 || b.Mode == 5) && count >= 4) {
            // The ring ends where the first point comes back, which drops the closing point and
            // anything after it. A closed square of five points gives n = 4.
            int n = count;
            for (int i = 1; i < count; ++i)
                if (pts[i].x == pts[0].x && pts[i].y == pts[0].y) {
                    n = i;
                    break;
                }
            g = CreatePathGradientBrush(pts, n, ColorWithAlpha(b.Color, b.Alpha),
                                        ColorWithAlpha(b.ColorTP, b.Alpha2), centrePoint, b.Gamma);
        } else if (b.Mode >= 10 && b.Mode <= 17 && count >= 2) {
            int x0 = pts[0].x, x1 = x0, y0 = pts[0].y, y1 = y0;
            for (int i = 1; i < count; ++i) {
                x0 = std::min(x0, pts[i].x), x1 = std::max(x1, pts[i].x);
                y0 = std::min(y0, pts[i].y), y1 = std::max(y1, pts[i].y);
            }
            // The margin keeps the outline off the edge, where the gradient starts to repeat, and
            // gives a flat outline a rectangle that is not empty: a horizontal line still gets a
            // height of 3. Modes step by 45 degrees, so 13 means 135.
            g = CreateGradientBrush(x0 - 1, y0 - 1, x1 - x0 + 3, y1 - y0 + 3,
                                    ColorWithAlpha(b.Color, b.Alpha), ColorWithAlpha(b.ColorTP, b.Alpha2),
                                    float((b.Mode - 10) * 45), 1, b.Gamma);
        }
        // Null here means an unlisted mode, too few points or a refused ellipse; the simpler fills
        // below then apply.
        if (g) return g;
    }

    if (transparentMode) {
        // Transparent mode without a usable pattern draws a dither of the main colour, with pixels
        // of the second colour made transparent.
        DibHolder dither(ZuDib::CreateDitherPattern(b.Color));
        if (dither) {
            if (Brush* t = CreateTextureBrushFromDib(dither.get(), ColorRefToArgb(b.ColorTP), b.Alpha))
                return t;
        }
    }
    return CreateSolidBrush(ColorWithAlpha(b.Color, b.Alpha));
}

void ZuGdi::DeleteBrush(Brush* brush) { delete brush; }

// ---------------------------------------------------------------- other objects

Bitmap* ZuGdi::CreateBitmap(HBITMAP bitmap, HPALETTE palette)
{
    if (!bitmap) return nullptr;
    Bitmap* b = Bitmap::FromHBITMAP(bitmap, palette);
    // The status of the new object is tested here and not stored, so callers learn of a failure
    // from the null result and not from GetLastStatus.
    if (b->GetLastStatus() != Ok) {
        delete b;
        return nullptr;
    }
    return b;
}

Metafile* ZuGdi::CreateMetafile(HENHMETAFILE emf)
{
    if (!emf) return nullptr;
    auto* m = new Metafile(emf, false);
    if (m->GetLastStatus() != Ok) {
        delete m;
        return nullptr;
    }
    return m;
}

int ZuGdi::GetMetafileHeader(HENHMETAFILE emf, MetafileHeader* out)
{
    // Reads the header from the handle without building a Metafile; being static, it records no
    // status.
    return Metafile::GetMetafileHeader(emf, out) == Ok ? 1 : 0;
}

Bitmap* ZuGdi::CreateBitmapSize(int width, int height, PixelFormat format)
{
    // A size or format that GDI+ refuses shows up only in the status, hence the test and the
    // delete before returning null.
    auto* b = new Bitmap(width, height, format);
    if (b->GetLastStatus() != Ok) {
        delete b;
        return nullptr;
    }
    return b;
}

Font* ZuGdi::CreateFont(CDC* dc, const LOGFONTW& lf) { return new Font(dc, &lf); }

void ZuGdi::DeleteFont(Font* font) { delete font; }

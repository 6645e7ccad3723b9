/*
 * Draws one point pattern at a device point, choosing the path by the pattern's kind. Bitmaps are
 * scaled around their anchor and may be tinted first through a grey copy. Symbols with a positive
 * second factor are handed to DrawPntPatAt with an explicit box size, while other symbols are
 * walked segment by segment by InPlace. That class maps a segment's points to device pixels and
 * then strokes or fills them, through GDI+ when it is available and enabled, else through the
 * device context. GDI objects selected along the way are put back before the created ones are
 * deleted.
 */
#include "engine/style/point_symbol.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/base/qem_bytes.h"
#include "engine/base/qem_style_file.h"
#include "engine/base/qem_style_xml.h"
#include "engine/style/style_entries.h"
#include "engine/style/style_gdi.h"
#include "engine/style/vector_symbol.h"
#include "util/gfx/zu_dib.h"
#include "util/gfx/zu_dib_gray.h"
#include "util/gfx/zu_gdi.h"

using namespace QemBytes;

namespace {

constexpr COLORREF kWhite = 0xFFFFFF;

// A stored alpha of 0 counts as fully opaque: 0 gives 255, while 1 stays 1 and 128 stays 128.
int OpacityOf(uint8_t alpha) { return alpha == 0 ? 255 : alpha; }

// Opaque ARGB of a COLORREF.
uint32_t Argb(COLORREF c)
{
    // COLORREF keeps red in the low byte and ARGB in bits 16-23, so red and blue change places:
    // 0x0000FF becomes 0xFFFF0000.
    return 0xFF000000u | uint32_t(GetRValue(c)) << 16 | uint32_t(GetGValue(c)) << 8 | GetBValue(c);
}

// Number of colour table entries. A biClrUsed of 0 means a full table, 16 entries at 4 bits and
// 256 at 8; above 8 bits there is no table to recolour.
int ColourCount(const BITMAPINFOHEADER* dib)
{
    if (dib->biBitCount > 8) return 0;
    return dib->biClrUsed ? int(dib->biClrUsed) : 1 << dib->biBitCount;
}

// A grey copy tinted towards the substitute colour: white and the
// transparent grey stay, the other greys scale the colour (all black: the
// colour itself).
ZuDibPtr TintedCopy(const BITMAPINFOHEADER* dib, const PntPat& pattern, COLORREF colour)
{
    ZuDibPtr grey = ZuDib::ToGray(dib, dib->biBitCount < 8 ? 4 : 8);
    if (!grey) return nullptr;
    // The transparent colour is turned into its grey so it can be compared with the grey table.
    // Without transparency the key is 255, which the loops skip as white anyway.
    const int key = pattern.tpMode ? ZuDib::GrayOf(GetBValue(pattern.ColorTP), GetGValue(pattern.ColorTP),
                                                   GetRValue(pattern.ColorTP))
                                   : 255;
    auto* table = reinterpret_cast<RGBQUAD*>(reinterpret_cast<uint8_t*>(grey.get()) + grey->biSize);
    const int n = ColourCount(grey.get());
    int m = 0;
    // Finds the lightest grey that will be recoloured; it sets the scale for the second pass.
    for (int i = 0; i < n; ++i)
        if (table[i].rgbRed != 255 && table[i].rgbRed != key) m = std::max(m, int(table[i].rgbRed));
    for (int i = 0; i < n; ++i) {
        RGBQUAD& e = table[i];
        const int g = e.rgbRed;
        if (g == 255 || g == key) continue;
        // With m at 0 the remaining entries are black, and scaling would leave them black, so they
        // take the colour itself.
        if (m == 0) {
            e.rgbRed = GetRValue(colour);
            e.rgbGreen = GetGValue(colour);
            e.rgbBlue = GetBValue(colour);
        } else {
            // Since g is at most m, the result never exceeds the colour's own channel and fits a
            // byte. With m = 254, grey 128 and a channel of 200 this gives 128 * 200 / 255 = 100.
            e.rgbRed = BYTE(g * GetRValue(colour) / (m + 1));
            e.rgbGreen = BYTE(g * GetGValue(colour) / (m + 1));
            e.rgbBlue = BYTE(g * GetBValue(colour) / (m + 1));
        }
        e.rgbReserved = 0;
    }
    return grey;
}

int DrawBitmap(ZuGdi* gdi, CDC* dc, const PntPat& pattern, int x, int y, double scale, int whiteOut,
               double zoom, int substituteColor, double angle)
{
    const auto* dib = reinterpret_cast<const BITMAPINFOHEADER*>(pattern.PatternData.Data());
    // The size test must stay first: the header fields are read only once a full header is known
    // to be there. A negative height passes, as it marks rows stored top down.
    if (pattern.PatternData.Size() < int64_t(sizeof(BITMAPINFOHEADER)) || dib->biWidth <= 0 ||
        dib->biHeight == 0)
        return 0;
    double s = scale * zoom;
    // A factor of 0 or less leaves the size to scale and zoom alone.
    if (pattern.Factor > 0) s *= pattern.Factor;
    const int height = std::abs(dib->biHeight);
    // The anchor is in bitmap pixels and scales with the image. A 4 x 2 bitmap with anchor (2, 1)
    // drawn at (10, 10) with s = 1 covers columns 8-11 and rows 9-10.
    const int left = int(x - pattern.Spot.x * s), top = int(y - pattern.Spot.y * s);
    const int w = int(dib->biWidth * s), h = int(height * s);
    // A footprint of one pixel or less is skipped and reported as not drawn; a 1 x 1 bitmap first
    // shows at s = 2.
    if (w <= 1 && h <= 1) return 0;
    if (whiteOut) {
        dc->FillSolidRect(RECT{left, top, left + w, top + h}, kWhite);
        return 1;
    }
    const bool substitute = (pattern.Options & 1) && substituteColor != -1;
    ZuDibPtr tinted;
    // One-bit bitmaps are not tinted, as they take the colour through ink below. If no grey copy
    // can be made, the bitmap is drawn in its own colours.
    if (substitute && dib->biBitCount != 1) tinted = TintedCopy(dib, pattern, COLORREF(substituteColor));
    const BITMAPINFOHEADER* drawn = tinted ? tinted.get() : dib;
    const COLORREF ink = substitute ? COLORREF(substituteColor) & 0xFFFFFF : 0;

    if (gdi) {
        if (angle != 0) gdi->RotateAt(float(-angle), float(x), float(y), 0);
        // Argb sets the top byte, so a black transparent colour stays distinct from the 0 that is
        // passed when there is none.
        const uint32_t key = pattern.tpMode ? Argb(pattern.ColorTP) : 0;
        const Gdiplus::Rect dest{left, top, w, h};
        if (substitute && dib->biBitCount == 1)
            gdi->DrawImageResampled(dib, dest, 0, 0, dib->biWidth, height, OpacityOf(pattern.Alpha), key,
                                    ink);
        else
            gdi->DrawDib(drawn, dest, pattern.Alpha, key);
        // Undoes the turn so that later drawing on this surface is not rotated too.
        if (angle != 0) gdi->ResetTransform();
        return 1;
    }
    HPALETTE palette = ZuDib::CreatePalette(drawn);
    HPALETTE old = palette ? dc->SelectPalette(palette, TRUE) : nullptr;
    if (palette) dc->RealizePalette();
    // The right and bottom edges are inclusive here, hence the - 1. The top bit added to the key
    // keeps black apart from the 0 used without transparency.
    ZuDib::DrawBlended(dc, left, top, left + w - 1, top + h - 1, drawn, 0, 0, drawn->biWidth - 1,
                       std::abs(drawn->biHeight) - 1, OpacityOf(pattern.Alpha),
                       pattern.tpMode == 1 ? (pattern.ColorTP | 0x80000000u) : 0, ink, 0);
    if (palette) {
        // The old palette goes back first, because a palette should not be deleted while it is
        // selected.
        dc->SelectPalette(old, TRUE);
        DeleteObject(palette);
    }
    return 1;
}

// A symbol drawn in place by its own factor and rotation.
class InPlace {
public:
    // Keeps a reference to the pattern, which must outlive the object. The data must have passed
    // VPatIsValid, since the rotation is read from byte 40 straight away.
    InPlace(ZuGdi* gdi, CDC* dc, const PntPat& p, int x, int y, double k, double zoom, int dpi, int whiteOut,
            int substituteColor)
        : gdi_(gdi),
          dc_(dc),
          p_(p),
          x_(x),
          y_(y),
          k_(k),
          zoom_(zoom),
          dpi_(dpi),
          whiteOut_(whiteOut),
          substitute_((p.Options & 1) && substituteColor != -1),
          colour_(COLORREF(substituteColor))
    {
        const double rotation = ReadFloat(40);
        if (rotation != 0) {
            // The sign is flipped because device y grows downward, so positive degrees turn
            // counterclockwise on screen. At 90 degrees an offset of (10, -10), up and right,
            // becomes (-10, -10), up and left.
            const double theta = -rotation * M_PI / 180;
            cos_ = std::cos(theta);
            sin_ = std::sin(theta);
            rotated_ = true;
        }
    }

    void Draw()
    {
        const uint8_t* data = p_.PatternData.Data();
        const uint8_t* end = data + p_.PatternData.Size();
        const int count = GetI32(data + 44);
        // With no pen, filled shapes get no outline; with no brush, a stroked circle drawn by
        // Ellipse stays hollow.
        HPEN oldPen = dc_->SelectObject(static_cast<HPEN>(GetStockObject(NULL_PEN)));
        HBRUSH oldBrush = dc_->SelectObject(static_cast<HBRUSH>(GetStockObject(NULL_BRUSH)));
        const uint8_t* segment = data + kVPatHeadSize;
        for (int i = 0; i < count && segment; ++i) {
            // The end of the segment is worked out before its fields are read, so one that yields
            // null stops the walk undrawn.
            const uint8_t* next = VPatSegmentNext(segment, end);
            if (!next) break;
            const uint32_t flags = GetU32(segment);
            const int n = GetI32(segment + 4);
            // Must run before either shape routine, as both draw from the points it leaves in
            // mapped_ and real_.
            Map(segment + kVPatSegmentHead, n, (flags & 0x10) != 0);
            // The low four flag bits pick the shape, and 0x10 marks a circle. Other shape values
            // draw nothing. The pen or brush record starts 8 bytes into the segment.
            if ((flags & 0xF) == 1) Polyline(segment + 8, flags);
            if ((flags & 0xF) == 2) Polygon(segment + 8, flags);
            segment = next;
        }
        dc_->SelectObject(oldPen);
        dc_->SelectObject(oldBrush);
    }

private:
    double ReadFloat(int at) const
    {
        float f;
        std::memcpy(&f, p_.PatternData.Data() + at, 4);
        return f;
    }

    // Points are 24 bytes apart with x and y as the first two doubles. The offset from Spot is
    // scaled by k_ with y flipped: at k_ = 1 and Spot (0, 0), point (10, 10) drawn at (20, 20)
    // lands on (30, 10).
    void Map(const uint8_t* pts, int n, bool circle)
    {
        mapped_.clear();
        real_.clear();
        for (int i = 0; i < n; ++i) {
            double px, py;
            std::memcpy(&px, pts + 24 * i, 8);
            std::memcpy(&py, pts + 24 * i + 8, 8);
            const double dx = (px - p_.Spot.x) * k_, dy = -(py - p_.Spot.y) * k_;
            const double X = rotated_ ? x_ + dx * cos_ - dy * sin_ : x_ + dx;
            const double Y = rotated_ ? y_ + dx * sin_ + dy * cos_ : y_ + dy;
            // A circle's centre and rim point are also kept unrounded, so that its radius is not
            // taken from rounded pixels.
            if (circle && i < 2) real_.push_back(_FPOINT(X, Y));
            mapped_.push_back(POINT{RoundToInt(X), RoundToInt(Y)});
        }
    }

    // The circle's box, its edges rounded on either side of the centre so
    // that the circle keeps the centre the symbol's other shapes are drawn
    // around: left..right are the box's edges (the GDI+ bounds), and the
    // device context's ellipse takes right + 1 and bottom + 1.
    bool EllipseBox(int& left, int& top, int& right, int& bottom, std::vector<POINT>* outline) const
    {
        // Without both points there is no circle, and the callers draw the mapped points as an
        // ordinary shape.
        if (real_.size() < 2) return false;
        // Kept within the device space, as the engine's ellipses are.
        auto clamp = [](double v) {
            // NaN is caught separately because std::clamp would let it through. With both centre
            // and radius within 2^28, their sum stays within 2^29 and fits an int.
            return std::isnan(v) ? 0.0 : std::clamp(v, -double(1 << 28), double(1 << 28));
        };
        const double r = clamp(std::hypot(real_[1].x - real_[0].x, real_[1].y - real_[0].y));
        const double cx = clamp(real_[0].x), cy = clamp(real_[0].y);
        left = RoundToInt(cx - r);
        top = RoundToInt(cy - r);
        // Keeps the box at least one pixel wide: centre 10 with radius 0.2 rounds to 10 on both
        // sides, so right becomes 11.
        right = std::max(left + 1, RoundToInt(cx + r));
        bottom = std::max(top + 1, RoundToInt(cy + r));
        if (outline) {
            int l, t, w, h;
            // Only the outline is wanted here; the box this call returns is dropped in favour of
            // the one computed above.
            MakeEllipsePolygon(real_[0], real_[1], &l, &t, &w, &h, outline, 1.0);
        }
        return true;
    }

    void Polyline(const uint8_t* body, uint32_t flags)
    {
        // Neighbouring points that round to the same pixel are merged. A line from (20, 0) to
        // (20.2, -0.2) keeps one point and is drawn below as a single pixel.
        std::vector<POINT> kept;
        for (size_t i = 0; i < mapped_.size(); ++i) {
            const POINT& q = mapped_[i];
            const bool last = i + 1 == mapped_.size();
            const POINT& ref = last && i > 0 ? mapped_[i - 1] : (kept.empty() ? q : kept.back());
            if (kept.empty() || q.x != ref.x || q.y != ref.y) kept.push_back(q);
        }
        const bool circle = (flags & 0x10) != 0;
        int left = 0, top = 0, right = 0, bottom = 0;
        const bool box = circle && EllipseBox(left, top, right, bottom, nullptr);

        ArcPen pen;
        if (whiteOut_ != 1) {
            CompactPen compact;
            // Works on a copy, so recolouring does not alter the pattern's own bytes.
            std::memcpy(compact.bytes, body, CompactPen::kSize);
            if (substitute_) PutU32(compact.bytes + 48, KeepWhiteColor(GetU32(compact.bytes + 48), colour_));
            // zoom_ enters here, in the pen, and not in the point mapping, so it thickens lines
            // without enlarging the symbol.
            ArcPenFromSymbolItem(compact, zoom_, pen);
            pen.Alpha = p_.Alpha;
        }
        if (whiteOut_ == 0 && gdi_ && ZuGdi::UseForLines()) {
            Gdiplus::Pen* made = gdi_->CreatePenFromStyle(pen, dpi_, 1);
            gdi_->SetPen(made);
            if (box)
                gdi_->DrawEllipse(Gdiplus::Rect{left, top, right - left, bottom - top});
            else if (kept.size() < 2 && !kept.empty())
                dc_->SetPixelV(kept[0].x, kept[0].y, pen.Color & 0xFFFFFF);
            else if (!kept.empty())
                gdi_->DrawLines(kept.data(), int(kept.size()));
            // Detaches the pen before it is deleted, so gdi_ does not go on holding it.
            gdi_->SetPen(nullptr);
            ZuGdi::DeleteObject(made);
            return;
        }
        HPEN made = nullptr;
        if (whiteOut_ == 1) {
            // White-out 1 ignores the symbol's pen and uses a solid one 3 pixels wide.
            made = CreatePen(PS_SOLID, 3, kWhite);
            pen.Color = kWhite;
        } else {
            // Other nonzero white-out values keep the symbol's pen style, in white unless a
            // substitute colour applies.
            if (whiteOut_ && !substitute_) pen.Color = kWhite;
            made = CreatePenFromArcPen(pen, dpi_);
        }
        HPEN old = dc_->SelectObject(made ? made : static_cast<HPEN>(GetStockObject(BLACK_PEN)));
        if (box)
            dc_->Ellipse(left, top, right + 1, bottom + 1);
        else if (kept.size() < 2 && !kept.empty())
            dc_->SetPixelV(kept[0].x, kept[0].y, pen.Color & 0xFFFFFF);
        else if (!kept.empty())
            dc_->Polyline(kept.data(), int(kept.size()));
        // Deselects the pen before deletion, as GDI objects must not be deleted while selected.
        dc_->SelectObject(old);
        if (made) DeleteObject(made);
    }

    void Polygon(const uint8_t* body, uint32_t flags)
    {
        // Merges neighbouring equal pixels as well; fewer than three points left cannot enclose an
        // area, so only the first is set as a pixel.
        std::vector<POINT> kept;
        for (const POINT& q : mapped_)
            if (kept.empty() || q.x != kept.back().x || q.y != kept.back().y) kept.push_back(q);
        const bool circle = (flags & 0x10) != 0;
        int left = 0, top = 0, right = 0, bottom = 0;
        std::vector<POINT> outline;
        const bool box = circle && EllipseBox(left, top, right, bottom, &outline);

        CompactBrush compact;
        std::memcpy(compact.bytes, body, CompactBrush::kSize);
        PolBrush brush;
        PolBrushFromCompact(compact, brush);
        brush.Alpha = p_.Alpha;
        if (substitute_) brush.Color = KeepWhiteColor(brush.Color, colour_);

        if (whiteOut_ == 0 && gdi_ && ZuGdi::UseForFills()) {
            if (box) {
                // The brush is created from the circle's outline, since the mapped points hold its
                // centre and a rim point, not its shape.
                if (Gdiplus::Brush* b = gdi_->CreateBrushFromStyle(brush, 0, outline.data(),
                                                                   int(outline.size()), nullptr, 0)) {
                    gdi_->FillEllipseWith(b, Gdiplus::Rect{left, top, right - left, bottom - top});
                    ZuGdi::DeleteBrush(b);
                }
            } else if (kept.size() < 3) {
                if (!kept.empty()) dc_->SetPixelV(kept[0].x, kept[0].y, brush.Color & 0xFFFFFF);
            } else if (Gdiplus::Brush* b =
                           gdi_->CreateBrushFromStyle(brush, 0, kept.data(), int(kept.size()), nullptr, 0)) {
                gdi_->FillPolygonWith(b, kept.data(), int(kept.size()));
                ZuGdi::DeleteBrush(b);
            }
            return;
        }
        HBRUSH made = nullptr;
        HBRUSH oldBrush;
        HPEN oldPen = nullptr;
        int oldMode = 0;
        // Any nonzero white-out fills with the stock white brush and leaves made null, so nothing
        // is deleted at the end. The colour is set too, for the single-pixel case.
        if (whiteOut_) {
            oldBrush = dc_->SelectObject(static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
            oldPen = dc_->SelectObject(static_cast<HPEN>(GetStockObject(NULL_PEN)));
            oldMode = dc_->SetBkMode(TRANSPARENT);
            brush.Color = kWhite;
        } else {
            made = CreateBrushFromPolBrush(&brush, 0, 0);
            // If no brush could be made, the null brush leaves the shape unfilled.
            oldBrush = dc_->SelectObject(made ? made : static_cast<HBRUSH>(GetStockObject(NULL_BRUSH)));
        }
        if (box)
            dc_->Ellipse(left, top, right + 1, bottom + 1);
        else if (kept.size() < 3 && !kept.empty())
            dc_->SetPixelV(kept[0].x, kept[0].y, brush.Color & 0xFFFFFF);
        else if (!kept.empty())
            dc_->Polygon(kept.data(), int(kept.size()));
        dc_->SelectObject(oldBrush);
        if (whiteOut_) {
            dc_->SelectObject(oldPen);
            dc_->SetBkMode(oldMode);
        }
        if (made) DeleteObject(made);
    }

    ZuGdi* gdi_;
    CDC* dc_;
    const PntPat& p_;
    int x_, y_;
    double k_, zoom_;
    int dpi_, whiteOut_;
    bool substitute_;
    COLORREF colour_;
    bool rotated_ = false;
    double cos_ = 1, sin_ = 0;
    // Both lists are refilled for each segment; real_ holds at most two points and stays empty
    // unless the segment is a circle.
    std::vector<POINT> mapped_;
    std::vector<_FPOINT> real_;
};

}  // namespace

int PointSymbolRenderer(ZuGdi* gdi, CDC* dc, const PntPat* pattern, int x, int y, double scale, int dpi,
                        int whiteOut, double zoom, int substituteColor, double angle)
{
    if (!dc || !pattern) return 0;
    const int kind = PntPatGetKind(*pattern) & 0xF;
    if (kind == 1) return DrawBitmap(gdi, dc, *pattern, x, y, scale, whiteOut, zoom, substituteColor, angle);
    // This check has to precede the reads at fixed offsets below and in InPlace: the rectangle at
    // byte 8, the rotation at 40 and the segment count at 44.
    if (kind != 2 || !VPatIsValid(pattern->PatternData.Data(), pattern->PatternData.Size())) return 0;
    if (pattern->Factor2 > 0) {
        // Stretched to a box of factor x width by second factor x height;
        // the angle is taken in degrees here as for bitmaps.
        static const ArcPen kWhitePen = [] {
            ArcPen pen;
            pen.Color = 0xFFFFFF;
            return pen;
        }();
        static const PolBrush kWhiteBrush = [] {
            PolBrush brush;
            brush.Color = 0xFFFFFF;
            return brush;
        }();
        // The copy gets factors of 1 because the size is passed in full below; the caller's
        // pattern stays as it was.
        PntPat unit = *pattern;
        unit.Factor = unit.Factor2 = 1;
        double rect[4];
        std::memcpy(rect, pattern->PatternData.Data() + 8, sizeof rect);
        // The box size comes from the symbol's own rectangle: a factor of 2 with x from 0 to 10
        // gives a width of 20.
        return DrawPntPatAt(gdi, dc, &unit, x, y, pattern->Factor * (rect[2] - rect[0]), angle * M_PI / 180,
                            whiteOut ? &kWhitePen : nullptr, whiteOut ? &kWhiteBrush : nullptr, dpi,
                            pattern->Factor2 * (rect[3] - rect[1]), 0, zoom);
    }
    if (dpi < 1) dpi = dc->GetDeviceCaps(LOGPIXELSX);
    // Pixels per symbol unit, with 25.4 millimetres to the inch: 254 dpi, factor 0.1 and scale 1
    // give 1. zoom is left out on purpose of the pen-only rule.
    const double k = dpi / 25.4 * pattern->Factor * scale;
    InPlace(gdi, dc, *pattern, x, y, k, zoom, dpi, whiteOut, substituteColor).Draw();
    return 1;
}

int DrawPntPatSimple(CDC* dc, const PntPat* pattern, int x, int y, double scale, int dpi, int mask,
                     double lineScale)
{
    // mask is passed as the white-out mode and lineScale as the zoom, so for a bitmap lineScale
    // enlarges the whole image.
    return PointSymbolRenderer(nullptr, dc, pattern, x, y, scale, dpi, mask, lineScale, -1, 0);
}

/*
 * Paints bands that run from one colour to another along a polyline or an ellipse, as a row of
 * narrow strips each filled with one flat colour. The style functions at the end reduce a pen or
 * brush record to an AuroraLook, and DrawAuroraSides settles width, smoothing, opacity and sides
 * before it calls a band function. That function offsets the outline step by step and fills the
 * area between one outline and the next. Drawing goes through ZuGdi when there is one, else
 * through plain GDI. Guard objects put the changed drawing state back.
 */
#include "engine/style/aurora_band.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "engine/geo/line_generalise.h"
#include "platform/gfx/gdi_color.h"
#include "platform/gfx/gdi_objects.h"
#include "util/gfx/zu_gdi.h"
#include "util/gfx/zu_geom.h"

namespace {

using FPoints = ZuArray<_FPOINT>;

// Keeps the context's pen and fill mode and the drawing object's smoothing
// for the length of a band.
class BandState {
public:
    // Needs a context; the drawing object may be null. The null pen keeps Polygon from outlining
    // every strip. Smoothing is off because strips share their edges, and smoothed edges would let
    // the background shine through as fine lines.
    BandState(ZuGdi* gdi, CDC* dc) : gdi_(gdi), dc_(dc)
    {
        pen_ = dc_->SelectObject(static_cast<HPEN>(GetStockObject(NULL_PEN)));
        fillMode_ = dc_->SetPolyFillMode(ALTERNATE);
        if (gdi_) {
            smoothing_ = gdi_->GetSmoothingMode();
            gdi_->SetSmoothingMode(3);
        }
    }
    ~BandState()
    {
        dc_->SelectObject(pen_);
        // SetPolyFillMode returns 0 on failure, in which case there is no earlier mode to put
        // back.
        if (fillMode_) dc_->SetPolyFillMode(fillMode_);
        if (gdi_) gdi_->SetSmoothingMode(smoothing_);
    }
    BandState(const BandState&) = delete;
    BandState& operator=(const BandState&) = delete;

private:
    ZuGdi* gdi_;
    CDC* dc_;
    HPEN pen_ = nullptr;
    int fillMode_ = 0;
    int smoothing_ = 0;
};

void FillStrip(ZuGdi* gdi, CDC* dc, const POINT* points, int count, uint32_t argb)
{
    // Only this way honours the alpha. A COLORREF has none, so the GDI strips below are opaque.
    if (gdi) {
        Gdiplus::Brush* brush = gdi->CreateSolidBrush(argb);
        gdi->FillPolygonWith(brush, points, count);
        ZuGdi::DeleteBrush(brush);
        return;
    }
    HBRUSH brush = CreateSolidBrush(ArgbToColorRef(argb));
    HBRUSH old = dc->SelectObject(brush);
    dc->Polygon(points, count);
    // The brush has to leave the context before it is deleted; GDI does not delete an object that
    // is still selected.
    dc->SelectObject(old);
    DeleteObject(brush);
}

// Both alphas 0 stand for an opaque band.
void OpaqueWhenUnset(int& alpha1, int& alpha2)
{
    // A single 0 is kept, so a band can fade from 255 to nothing.
    if (alpha1 == 0 && alpha2 == 0) alpha1 = alpha2 = 255;
}

// Position of a strip across the band, from 0 to 1 while s <= w; w must not be 0. With gamma the
// second colour comes in sooner: s = 8, w = 32 gives 0.25 without it and 0.5 with it.
double Mix(double s, double w, int gamma)
{
    const double t = s / w;
    return gamma ? std::sqrt(t) : t;
}

POINT Rounded(const _FPOINT& p) { return POINT{RoundToInt(p.x), RoundToInt(p.y)}; }

// The band sides a style's `AuroraFlag` asks for, each width signed.
template <class Draw>
void ForEachSide(int flag, int width, Draw draw)
{
    // For width 8, flag 0 draws 8, flag 1 draws -8 and flag 2 draws 8, then -8. Any other flag
    // draws nothing.
    const int w = std::abs(width);
    switch (flag) {
        case 0:
            draw(width);
            break;
        case 1:
            draw(-w);
            break;
        case 2:
            draw(w);
            draw(-w);
            break;
        default:
            break;
    }
}

// Smoothing off for the call when the style says so (`GdiplusFlag` value 2).
class StyleSmoothing {
public:
    // Without the flag the pointer is left null, which turns both constructor and destructor into
    // no-ops. A BandState made inside this guard's life restores mode 3, and this guard then
    // restores the caller's mode.
    StyleSmoothing(ZuGdi* gdi, int gdiplusFlag) : gdi_(gdiplusFlag & 2 ? gdi : nullptr)
    {
        if (!gdi_) return;
        kept_ = gdi_->GetSmoothingMode();
        gdi_->SetSmoothingMode(3);
    }
    ~StyleSmoothing()
    {
        if (gdi_) gdi_->SetSmoothingMode(kept_);
    }
    StyleSmoothing(const StyleSmoothing&) = delete;
    StyleSmoothing& operator=(const StyleSmoothing&) = delete;

private:
    ZuGdi* gdi_;
    int kept_ = 0;
};

// Wider bands than this are cut to it: every strip offsets the line in
// steps of half its mean segment length, so a runaway width would stall
// the paint.
constexpr int kMaxBand = 1 << 14;

int StyleWidth(CDC* dc, int width, float mm)
{
    if (width == 0) {
        const double w = mm * dc->GetDeviceCaps(LOGPIXELSX) / 25.4;
        // The clamp is done on the double, since converting an out-of-range double to int is
        // undefined; a width that is not finite becomes 0. At 96 dpi, 5.08 mm gives 19.2 and so 19
        // pixels.
        width = std::isfinite(w) ? int(std::clamp(w, -double(kMaxBand), double(kMaxBand))) : 0;
    }
    return std::clamp(width, -kMaxBand, kMaxBand);
}

}  // namespace

// Mixes alpha and the three colours separately and cuts off fractions: 0 to 255 at t = 0.5 gives
// 127. With t from 0 to 1 the results stay within a byte.
uint32_t AuroraStripColor(COLORREF color1, COLORREF color2, int alpha1, int alpha2, double t)
{
    auto mix = [t](int a, int b) { return int(a * (1 - t) + b * t); };
    return Gdiplus::MakeARGB(mix(alpha1, alpha2), mix(GetRValue(color1), GetRValue(color2)),
                             mix(GetGValue(color1), GetGValue(color2)),
                             mix(GetBValue(color1), GetBValue(color2)));
}

void DrawThinPolyline(ZuGdi* gdi, CDC* dc, const POINT* points, int count, COLORREF color)
{
    if (!dc || !points || count < 2) return;
    if (gdi) {
        // The mask clears the byte above the colour, and the line is opaque whatever alphas the
        // band had.
        Gdiplus::Pen* pen = gdi->CreatePen(ColorRefToArgb(color & 0xFFFFFF, 255), 1.0f, 0);
        gdi->DrawLinesWith(pen, points, count);
        ZuGdi::DeleteObject(pen);
        return;
    }
    HPEN pen = CreatePen(PS_SOLID, 1, color & 0xFFFFFF);
    HPEN old = dc->SelectObject(pen);
    dc->Polyline(points, count);
    dc->SelectObject(old);
    DeleteObject(pen);
}

// The sign of width chooses the side of the line, relative to its direction. Color1 lies along the
// line and color2 at the far edge. Too narrow a band, or one whose first offset fails, becomes a
// thin line in color1.
void DrawAuroraBand(ZuGdi* gdi, CDC* dc, const POINT* points, int count, int width, COLORREF color1,
                    COLORREF color2, int alpha1, int alpha2, int gamma)
{
    if (!dc || !points || count < 2) return;
    // Clamped before std::abs, which would overflow for the smallest int.
    width = std::clamp(width, -kMaxBand, kMaxBand);
    const int w = std::abs(width);
    if (w <= 1) {
        DrawThinPolyline(gdi, dc, points, count, color1);
        return;
    }
    OpaqueWhenUnset(alpha1, alpha2);
    // Strips are 2 wide up to a width of 65 and w / 32 beyond that, which keeps their number to 48
    // at most. A width of 320 gives steps of 10 and 33 strips.
    const int step = w / 2 > 32 ? w / 32 : 2;
    BandState state(gdi, dc);
    const int side = width < 1 ? -1 : 1;

    FPoints base;
    base.SetSize(count);
    for (int i = 0; i < count; ++i) base[i] = _FPOINT(points[i].x, points[i].y);
    // Thinned in place, input and output being the same buffer. Fewer points make each of the many
    // offsets below cheaper.
    const int kept = DouglasPeucker(base.GetData(), count, 0.5, base.GetData());
    if (kept < 2) return;
    base.SetSize(kept);
    if (kept == 2 && FPointEqual2D(base[0], base[1])) return;

    const bool closed = FPointEqual2D(base[0], base[kept - 1]);
    if (closed) {
        // Start the ring where it turns gently, so its offsets meet well.
        base.SetSize(kept - 1);
        for (int k = 0; k < 10 && base.GetSize() >= 2; ++k) {
            const int n = base.GetSize();
            // A cosine above 0.3 is a turn of less than about 73 degrees. A square has no such
            // corner, so the search gives up after ten rotations.
            if (ZuGeom::CosBetween(base[n - 1], base[0], base[0], base[1]) > 0.3) break;
            base.RotateLeft();
        }
        base.Add(base[0]);
    }
    if (side < 0) {
        FPoints moved;
        // A negative band starts one unit over towards the positive side, so that the two bands of
        // flag 2 overlap along the line. If the offset fails, the line itself is the start.
        if (OffsetPolyline(base.GetData(), base.GetSize(), -1, -1, moved, 0) >= 2) base.Copy(moved);
    }
    double lastArea = closed ? PolygonSignedArea(base) : 0;
    if (closed && std::fabs(lastArea) <= 4) return;

    FPoints previous;
    previous.Copy(base);
    FPoints current;
    std::vector<POINT> strip;
    for (int s = 0; s <= w; s += step) {
        // Offsets are measured from base and not from the previous strip, so errors do not add up.
        // With w = 10, step 2 and side 1, d runs -2, -4 and so on to -12.
        const double d = -double(s + step) * side;
        const int n = OffsetPolyline(base.GetData(), base.GetSize(), d, d, current, 0);
        // A closed ring repeats its first point, so three points or fewer enclose nothing.
        bool ends = n < 2 || (closed && n <= 3);
        if (!ends && closed) {
            // The strip's starting edge against the last accepted ring: a
            // ring turned inside out shows here, one strip after it turned.
            const double area = PolygonSignedArea(previous);
            if (area * lastArea <= 0)
                ends = true;
            else
                lastArea = area;
        }
        if (ends) {
            // If even the first strip fails, the line is still shown. Later on, the strips already
            // painted stay as they are.
            if (s == 0) DrawThinPolyline(gdi, dc, points, count, color1);
            break;
        }
        strip.clear();
        // Out along the previous edge, back along the new one, then to the start again: the
        // outline of the area between them.
        for (const _FPOINT& p : previous) strip.push_back(Rounded(p));
        for (int i = current.GetSize() - 1; i >= 0; --i) strip.push_back(Rounded(current[i]));
        strip.push_back(strip.front());
        // Twice the signed area of the strip. Reversing the negative ones gives all strips the
        // same winding.
        double twice = 0;
        for (size_t i = 0; i + 1 < strip.size(); ++i)
            twice += double(strip[i + 1].x) * strip[i].y - double(strip[i].x) * strip[i + 1].y;
        if (twice < 0) std::reverse(strip.begin(), strip.end());
        FillStrip(gdi, dc, strip.data(), int(strip.size()),
                  AuroraStripColor(color1, color2, alpha1, alpha2, Mix(s, w, gamma)));
        // The next strip starts from the very points this one ended on, so rounding opens no gap
        // between them.
        previous.Copy(current);
    }
}

void FillCosSinTable(CosSinTable& table)
{
    // 361 entries, one a degree with both ends, so that a walk through the table comes round to
    // its start.
    for (int k = 0; k <= 360; ++k) {
        const double a = k * M_PI / 180;
        table.cos[k] = std::cos(a);
        table.sin[k] = std::sin(a);
    }
}

// Gives an empty list once a radius is 1 or less, which is how a shrinking band learns that it has
// reached the middle. Neighbouring points that round to the same pixel are merged, so small
// ellipses have few points. A 100 x 100 box at 0,0 gives (100, 50) for 0 degrees and (50, 100) for
// 90.
void TableEllipsePoints(const CosSinTable& table, int left, int top, int rectWidth, int rectHeight,
                        PointArray& out)
{
    out.RemoveAll();
    const double rx = rectWidth / 2.0, ry = rectHeight / 2.0;
    if (rx <= 1 || ry <= 1) return;
    for (int k = 0; k <= 360; ++k) {
        const POINT p{RoundToInt(rx * table.cos[k] + left + rx), RoundToInt(ry * table.sin[k] + top + ry)};
        const int n = out.GetSize();
        if (n && out[n - 1].x == p.x && out[n - 1].y == p.y) continue;
        out.Add(p);
    }
}

namespace {

void EllipseOutline(ZuGdi* gdi, CDC* dc, int left, int top, int rectWidth, int rectHeight, COLORREF colour)
{
    if (gdi) {
        Gdiplus::Pen* pen = gdi->CreatePen(ColorRefToArgb(colour & 0xFFFFFF, 255), 1.0f, 0);
        gdi->DrawEllipseWith(pen, Gdiplus::Rect{left, top, rectWidth, rectHeight});
        ZuGdi::DeleteObject(pen);
        return;
    }
    HPEN pen = CreatePen(PS_SOLID, 1, colour & 0xFFFFFF);
    HPEN old = dc->SelectObject(pen);
    // Ellipse also fills its inside with the selected brush; the null brush leaves it untouched.
    HBRUSH oldBrush = dc->SelectObject(static_cast<HBRUSH>(GetStockObject(NULL_BRUSH)));
    dc->Ellipse(left, top, left + rectWidth, top + rectHeight);
    dc->SelectObject(oldBrush);
    dc->SelectObject(old);
    DeleteObject(pen);
}

}  // namespace

// A positive width grows the band inwards from the ellipse, a negative one outwards. A band or box
// too small for strips becomes a plain outline in color1.
void DrawEllipseAuroraBand(ZuGdi* gdi, CDC* dc, int left, int top, int rectWidth, int rectHeight, int width,
                           COLORREF color1, COLORREF color2, int alpha1, int alpha2, int gamma)
{
    if (!dc) return;
    width = std::clamp(width, -kMaxBand, kMaxBand);
    const int w = std::abs(width);
    if (!(w > 1 && rectWidth > 3 && rectHeight > 3)) {
        EllipseOutline(gdi, dc, left, top, rectWidth, rectHeight, color1);
        return;
    }
    int step = gdi ? 2 : 3;
    // Limits the work for wide bands: w = 1600 with steps of 2 would take 800 strips, so the step
    // becomes 1600 / 256 = 6.
    if (w / step > 256) step = w / 256;
    OpaqueWhenUnset(alpha1, alpha2);
    const int side = width < 1 ? -1 : 1;
    CosSinTable table;
    FillCosSinTable(table);
    PointArray previous;
    TableEllipsePoints(table, left, top, rectWidth, rectHeight, previous);
    if (previous.GetSize() <= 3) {
        EllipseOutline(gdi, dc, left, top, rectWidth, rectHeight, color1);
        return;
    }
    PointArray inner;
    std::vector<POINT> ring;
    bool drawn = false;
    {
        // The block ends this guard before the fallback outline below, which is therefore drawn
        // with the caller's smoothing.
        BandState state(gdi, dc);
        for (int s = 0; s <= w; s += step) {
            // The box shrinks by v on each side about a fixed centre. For step 2 the first v is 2
            // inwards, or -1 outwards, where one unit is given back.
            const int v = (s + step) * side + (side < 0 ? 1 : 0);
            TableEllipsePoints(table, left + v, top + v, rectWidth - 2 * v, rectHeight - 2 * v, inner);
            if (inner.GetSize() <= 3) break;
            ring.assign(previous.begin(), previous.end());
            // Both rings run from 0 to 360 degrees, so the joins between them lie on top of each
            // other, and the alternate fill leaves the hole open.
            for (int i = inner.GetSize() - 1; i >= 0; --i) ring.push_back(inner[i]);
            FillStrip(gdi, dc, ring.data(), int(ring.size()),
                      AuroraStripColor(color1, color2, alpha1, alpha2, Mix(s, w, gamma)));
            drawn = true;
            previous.Copy(inner);
        }
    }
    if (!drawn) EllipseOutline(gdi, dc, left, top, rectWidth, rectHeight, color1);
}

namespace {

// What a band takes from its pen or brush record.
struct AuroraLook {
    float widthMm;
    int gdiplusFlag, auroraFlag, alpha1, alpha2, gamma;
    COLORREF color1, color2;
};

// The values are matched by position, so their order has to follow the fields of AuroraLook. The
// same holds for the brush below, whose second colour is ColorTP.
AuroraLook LookOf(const ArcPen& pen)
{
    return {pen.Width,  pen.GdiplusFlag, pen.AuroraFlag,       pen.Alpha,
            pen.Alpha2, int(pen.Gamma),  pen.Color & 0xFFFFFF, pen.Color2 & 0xFFFFFF};
}

AuroraLook LookOf(const PolBrush& brush)
{
    return {brush.AuroraWidth, brush.GdiplusFlag, brush.AuroraFlag,       brush.Alpha,
            brush.Alpha2,      int(brush.Gamma),  brush.Color & 0xFFFFFF, brush.ColorTP & 0xFFFFFF};
}

// The record's width in pixels, smoothing and opacity, then one band per side.
template <class Band>
void DrawAuroraSides(ZuGdi* gdi, CDC* dc, const AuroraLook& look, int width, Band band)
{
    // Checked first, because StyleWidth asks the context for its resolution.
    if (!dc) return;
    width = StyleWidth(dc, width, look.widthMm);
    const StyleSmoothing smoothing(gdi, look.gdiplusFlag);
    int a1 = look.alpha1, a2 = look.alpha2;
    // Worked on copies, as the look is const; a second call in the band function then changes
    // nothing.
    OpaqueWhenUnset(a1, a2);
    ForEachSide(look.auroraFlag, width, [&](int w) { band(w, a1, a2); });
}

}  // namespace

// A width of 0 takes the pen's own width, read as millimetres; any other width is in pixels.
void DrawArcPenAurora(ZuGdi* gdi, CDC* dc, const ArcPen& pen, const POINT* points, int count, int width)
{
    const AuroraLook look = LookOf(pen);
    DrawAuroraSides(gdi, dc, look, width, [&](int w, int a1, int a2) {
        DrawAuroraBand(gdi, dc, points, count, w, look.color1, look.color2, a1, a2, look.gamma);
    });
}

void DrawPolBrushAurora(ZuGdi* gdi, CDC* dc, const PolBrush& brush, const POINT* points, int count, int width)
{
    const AuroraLook look = LookOf(brush);
    DrawAuroraSides(gdi, dc, look, width, [&](int w, int a1, int a2) {
        DrawAuroraBand(gdi, dc, points, count, w, look.color1, look.color2, a1, a2, look.gamma);
    });
}

// The ellipse counterpart of the brush band, with the same record fields; the points give way to
// the bounding box.
void DrawEllipseAurora(ZuGdi* gdi, CDC* dc, const PolBrush& brush, int left, int top, int rectWidth,
                       int rectHeight, int width)
{
    const AuroraLook look = LookOf(brush);
    DrawAuroraSides(gdi, dc, look, width, [&](int w, int a1, int a2) {
        DrawEllipseAuroraBand(gdi, dc, left, top, rectWidth, rectHeight, w, look.color1, look.color2, a1, a2,
                              look.gamma);
    });
}

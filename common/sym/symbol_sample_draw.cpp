// Drawing the pending shapes of the line-symbol object on a legend
// sample's device context, without a map painter: symbol space is
// millimetres of the sample (y up) mapped onto the sample's rectangle.
// Anti-aliased through a drawing object made for the context when one can
// be, else with GDI.

#include <algorithm>
#include <cmath>
#include <memory>

#include "common/sym/line_symbol.h"
#include "common/sym/monitor_api.h"
#include "common/sym/symbol_pens.h"
#include "common/sym/symbol_shapes.h"
#include "platform/gfx/device_context.h"
#include "platform/gfx/gdi_objects.h"
#include "util/gfx/zu_gdi.h"
#include "util/gfx/zu_gdi_manager.h"
#include "util/gfx/zu_geom.h"

using namespace symbol_pens;

namespace {

// It is combined with a line's cap bits (0x300 of PenStyle); used alone, as for polygons and
// circles, it leaves them 0, which means round caps.
constexpr int kGeometricPen = 0x10000;

// Only a HasColor of exactly 1 selects the shape's own colour; any other value falls back to the
// colour of the call. The mask drops the top byte, so 0x01FF8040 becomes 0xFF8040.
COLORREF ShapeColour(int32_t hasColor, int32_t own, int32_t call)
{
    return COLORREF(hasColor == 1 ? own : call) & 0xFFFFFF;
}

// Whole device pixels with y downwards, so y0 is the upper edge. The drawing adds the extra pixel
// that its API needs on the right and at the bottom.
struct Box {
    int x0, y0, x1, y1;
    bool covers;  // a filled disc over the whole target
};

}  // namespace

// Sets the state that the conversions and both drawing routes below read, so it has to run before
// them. The painter, layer and frame are cleared. The pending shapes are left alone.
void CLineSymbol::BeginSample(CDC* dc, int32_t left, int32_t top, int32_t right, int32_t bottom, double scale,
                              const FRect* symbolRect)
{
    mode_ = kModeSample;
    sampleDc_ = dc;
    painter_ = nullptr;
    layer_ = nullptr;
    frame_ = nullptr;
    clip_ = FRect();
    // A millimetre of the monitor when it tells its size, else the
    // context's logical millimetre.
    if (!GetMonitorPixelsPerMm(pixelsPerMmX_, pixelsPerMmY_)) {
        // Without a context, or when it reports 0 or less, 96 dots per inch is assumed, which
        // gives 96 / 25.4 = about 3.78 pixels per millimetre. The densities therefore stay above
        // zero, which the divisions further down rely on.
        const int dpiX = dc ? dc->GetDeviceCaps(LOGPIXELSX) : 96,
                  dpiY = dc ? dc->GetDeviceCaps(LOGPIXELSY) : 96;
        pixelsPerMmX_ = (dpiX > 0 ? dpiX : 96) / 25.4;
        pixelsPerMmY_ = (dpiY > 0 ? dpiY : 96) / 25.4;
    }
    // A NaN fails the first test and infinity the second. Zero and negative scales also become 1,
    // so dividing by the scale is always defined.
    sampleScale_ = scale > 0 && std::isfinite(scale) ? scale : 1.0;
    sampleTarget_ = FRect(left, top, right, bottom);
    double w = 0, h = 0;
    // Only the size of symbolRect counts. Its position is lost, because the view is centred on the
    // origin in either case.
    if (symbolRect) {
        w = symbolRect->x1 - symbolRect->x0, h = symbolRect->y1 - symbolRect->y0;
    } else {
        // At 96 dpi and scale 1, a target 96 pixels wide gives 96 / 3.78 = 25.4 mm, so the view
        // runs from -12.7 to 12.7.
        w = (right - left) / (pixelsPerMmX_ * sampleScale_);
        h = (bottom - top) / (pixelsPerMmY_ * sampleScale_);
    }
    sampleView_ = FRect(-w / 2, -h / 2, w / 2, h / 2);
}

// The view's lower left corner lands on the target's lower left corner, and y is turned over by
// subtracting from the bottom edge. With the 25.4 mm view of a 96 pixel target, the symbol point
// (0, 0) comes out 48 pixels right of the left edge and 48 above the bottom. Rounding is done on
// the distance from the corner, so a shape keeps its pixel pattern wherever the target lies.
POINT CLineSymbol::SampleToDevice(const _FPOINT& p, const _FPOINT* offset) const
{
    const double dx = offset ? offset->x : 0, dy = offset ? offset->y : 0;
    POINT out;
    out.x = LONG(RoundToInt((p.x + dx - sampleView_.x0) * pixelsPerMmX_ * sampleScale_) + sampleTarget_.x0);
    out.y = LONG(sampleTarget_.y1 - RoundToInt((p.y + dy - sampleView_.y0) * pixelsPerMmY_ * sampleScale_));
    return out;
}

// The inverse of SampleToDevice apart from its rounding. It knows nothing of an offset, so a
// caller that drew with one has to subtract it, and z passes through unchanged.
_FPOINT CLineSymbol::DeviceToSample(const _FPOINT& d) const
{
    return _FPOINT((d.x - sampleTarget_.x0) / (pixelsPerMmX_ * sampleScale_) + sampleView_.x0,
                   sampleView_.y0 - (d.y - sampleTarget_.y1) / (pixelsPerMmY_ * sampleScale_), d.z);
}

// Scales with the horizontal density alone. Pen widths and both radii of a circle go through here.
double CLineSymbol::SampleMmToPixels(double mm) const { return mm * pixelsPerMmX_ * sampleScale_; }

// Tests the stored Bounds, not the points, so the bounds must have been computed after the last
// change to a shape. An appended shape starts with an all-zero box.
bool CLineSymbol::ShapeOutsideSample(const FRect& bounds, const _FPOINT* offset) const
{
    return ShapeOutsideView(bounds, offset, sampleView_);
}

namespace {

// The device box of a circle's centre, and whether a filled one covers the
// whole target (it is then drawn as the target, a pixel wider to the left
// and the top).
Box CircleBox(const CLineSymbol& s, const FRect& target, const _FPOINT& c, const _FPOINT* offset, double rx,
              double ry, bool filled)
{
    // The centre is rounded to a pixel first and the radii are applied to that: centre 50 with
    // radius 10.4 gives 40 to 60. The radii are already in pixels.
    const POINT p = s.SampleToDevice(c, offset);
    Box b{int(RoundToInt(p.x - rx)), int(RoundToInt(p.y - ry)), int(RoundToInt(p.x + rx)),
          int(RoundToInt(p.y + ry)), false};
    // The comparisons are strict: over a target of 0 to 100, a box from 0 to 101 does not cover
    // it, one from -1 to 101 does. An outlined circle never counts, since its inside must stay
    // unpainted.
    b.covers = filled && b.x0 < target.x0 && b.y0 < target.y0 && b.x1 > target.x1 && b.y1 > target.y1;
    return b;
}

}  // namespace

// Draws the shapes of one phase in a fixed order: polygons, then circles, then lines, so later
// kinds lie on top. The result is 1 even when there is no context to draw on.
int CLineSymbol::DrawShapesDC(int phase, int32_t colour, const _FPOINT* offset)
{
    // The other route returns 0 only before it has drawn anything, so falling through to GDI
    // cannot paint a shape twice.
    if (UseGdiplus() && DrawShapesDCGdip(phase, colour, offset)) return 1;
    CDC* dc = sampleDc_;
    if (!dc) return 1;
    SymbolShapeList& list = *shapes_;
    const COLORREF call = COLORREF(colour) & 0xFFFFFF;
    const FRect& t = sampleTarget_;
    GdiPens pens(dc);
    // These first selections also fetch the caller's pen and brush, which are put back at the end.
    // Each shape selects its own afterwards.
    const HGDIOBJ oldPen = dc->SelectObject(HGDIOBJ(pens.Pen(kGeometricPen, 1, call)));
    const HGDIOBJ oldBrush = dc->SelectObject(HGDIOBJ(pens.Brush(call)));
    std::vector<POINT> pts;
    // One buffer serves every shape, so its points are valid only until the next call.
    const auto convert = [&](const _FPOINT* v, int32_t n) {
        pts.clear();
        for (int32_t k = 0; k < n; ++k) pts.push_back(SampleToDevice(v[k], offset));
    };

    for (int32_t i = 0; i < list.GetPolygonCount(); ++i) {
        ShapePolygon& s = list.Polygon(i);
        // Fewer than three vertices enclose no area. Shapes of another phase stay in the list for
        // a call with that phase.
        if (s.Phase != phase || s.VertexCount <= 2 || ShapeOutsideSample(s.Bounds, offset)) continue;
        const COLORREF c = ShapeColour(s.HasColor, s.Color, colour);
        // A one-pixel edge of the fill's own colour.
        dc->SelectObject(HGDIOBJ(pens.Pen(kGeometricPen, 1, c)));
        dc->SelectObject(HGDIOBJ(pens.Brush(c)));
        // A count of 0 asks for the current storage. A positive one would replace it and set the
        // vertex count.
        convert(ShapePolygonPoints(s, 0), s.VertexCount);
        dc->Polygon(pts.data(), int(pts.size()));
    }

    for (int32_t i = 0; i < list.GetCircleCount(); ++i) {
        ShapeCircle& s = list.Circle(i);
        if (s.Phase != phase || ShapeOutsideSample(s.Bounds, offset)) continue;
        const COLORREF c = ShapeColour(s.HasColor, s.Color, colour);
        // Written as a negation so that a NaN width counts as filled, like zero and negative ones.
        const bool filled = !(s.Width > 0);
        if (filled) {
            dc->SelectObject(HGDIOBJ(pens.Brush(c)));
            dc->SelectObject(HGDIOBJ(GetStockObject(NULL_PEN)));
        } else {
            // A thin outline must not vanish: 0.1 mm at 3.78 pixels per millimetre is 0.38, which
            // rounds to 0 and is raised to 1.
            const int width = std::max(1, int(RoundToInt(SampleMmToPixels(s.Width))));
            dc->SelectObject(HGDIOBJ(pens.Pen(kGeometricPen, width, c)));
            dc->SelectObject(HGDIOBJ(GetStockObject(NULL_BRUSH)));
        }
        const double rx = SampleMmToPixels(s.RadiusX), ry = SampleMmToPixels(s.RadiusY);
        const _FPOINT* centres = ShapeCirclePoints(s, 0);
        for (int32_t k = 0; k < s.CenterCount; ++k) {
            const Box b = CircleBox(*this, t, centres[k], offset, rx, ry, filled);
            // GDI leaves out the right and bottom edges it is given, hence the added pixel: a box
            // of 40 to 60 is passed as 40 to 61.
            if (b.covers)
                dc->Rectangle(int(t.x0) - 1, int(t.y0) - 1, int(t.x1) + 1, int(t.y1) + 1);
            else
                dc->Ellipse(b.x0, b.y0, b.x1 + 1, b.y1 + 1);
        }
    }

    for (int32_t i = 0; i < list.GetLineCount(); ++i) {
        ShapeLine& s = list.Line(i);
        if (s.Phase != phase || s.PointCount < 2 || ShapeOutsideSample(s.Bounds, offset)) continue;
        const COLORREF c = ShapeColour(s.HasColor, s.Color, colour);
        const int width = std::max(1, int(RoundToInt(SampleMmToPixels(s.Width))));
        // Only the cap bits are taken from the record: 0x10200 is reduced to 0x200 and joined with
        // the geometric flag again.
        dc->SelectObject(HGDIOBJ(pens.Pen(kGeometricPen | (s.PenStyle & 0x300), width, c)));
        dc->SelectObject(HGDIOBJ(GetStockObject(NULL_BRUSH)));
        convert(ShapeLinePoints(s, 0), s.PointCount);
        // A mask area is filled with the colour of the call, while its edge keeps the pen chosen
        // above. Polygon closes the outline, so the last point need not repeat the first.
        if (s.Phase == 3) {
            dc->SelectObject(HGDIOBJ(pens.Brush(call)));
            dc->Polygon(pts.data(), int(pts.size()));
        } else {
            dc->Polyline(pts.data(), int(pts.size()));
        }
    }
    // Done while pens is still alive, because GDI will not delete an object that a context has
    // selected.
    dc->SelectObject(oldPen);
    dc->SelectObject(oldBrush);
    return 1;
}

int CLineSymbol::DrawShapesDCGdip(int phase, int32_t colour, const _FPOINT* offset)
{
    ZuGdiManager* manager = ZuGdiManager::GetInstance();
    // Both returns of 0 come before any drawing, which is what lets DrawShapesDC start over with
    // GDI.
    if (!sampleDc_ || !manager) return 0;
    std::unique_ptr<ZuGdi> gdi(manager->CreateGraphics(sampleDc_));
    if (!gdi) return 0;
    SymbolShapeList& list = *shapes_;
    const COLORREF call = COLORREF(colour) & 0xFFFFFF;
    const FRect& t = sampleTarget_;
    gdi->SetPen(nullptr);
    gdi->SetBrush(nullptr);
    std::vector<POINT> pts;
    const auto convert = [&](const _FPOINT* v, int32_t n) {
        pts.clear();
        for (int32_t k = 0; k < n; ++k) pts.push_back(SampleToDevice(v[k], offset));
    };
    {
        // The inner block ends the life of pens before that of the drawing object it works on.
        GdipPens pens(gdi.get());
        for (int32_t i = 0; i < list.GetPolygonCount(); ++i) {
            ShapePolygon& s = list.Polygon(i);
            if (s.Phase != phase || s.VertexCount <= 2 || ShapeOutsideSample(s.Bounds, offset)) continue;
            // Polygons get no edge here, unlike in the GDI route, which adds a one-pixel pen.
            pens.Brush(ShapeColour(s.HasColor, s.Color, colour));
            convert(ShapePolygonPoints(s, 0), s.VertexCount);
            gdi->FillPolygon(pts.data(), int(pts.size()));
        }
        for (int32_t i = 0; i < list.GetCircleCount(); ++i) {
            ShapeCircle& s = list.Circle(i);
            if (s.Phase != phase || ShapeOutsideSample(s.Bounds, offset)) continue;
            const COLORREF c = ShapeColour(s.HasColor, s.Color, colour);
            const bool filled = !(s.Width > 0);
            if (filled)
                pens.Brush(c);
            else
                pens.Pen(kGeometricPen, std::max(1, int(RoundToInt(SampleMmToPixels(s.Width)))), c);
            const double rx = SampleMmToPixels(s.RadiusX), ry = SampleMmToPixels(s.RadiusY);
            const _FPOINT* centres = ShapeCirclePoints(s, 0);
            for (int32_t k = 0; k < s.CenterCount; ++k) {
                const Box b = CircleBox(*this, t, centres[k], offset, rx, ry, filled);
                // These rectangles take a width and a height instead of a right and bottom edge: a
                // box of 40 to 60 becomes 40 with width 21. For a target of 0 to 100 the covering
                // rectangle starts at -1 with width 101.
                if (b.covers)
                    gdi->FillRectangle(Gdiplus::Rect{int(t.x0) - 1, int(t.y0) - 1, int(t.x1 - t.x0) + 1,
                                                     int(t.y1 - t.y0) + 1});
                else if (filled)
                    gdi->FillEllipse(Gdiplus::Rect{b.x0, b.y0, b.x1 - b.x0 + 1, b.y1 - b.y0 + 1});
                else
                    gdi->DrawEllipse(Gdiplus::Rect{b.x0, b.y0, b.x1 - b.x0 + 1, b.y1 - b.y0 + 1});
            }
        }
        for (int32_t i = 0; i < list.GetLineCount(); ++i) {
            ShapeLine& s = list.Line(i);
            if (s.Phase != phase || s.PointCount < 2 || ShapeOutsideSample(s.Bounds, offset)) continue;
            convert(ShapeLinePoints(s, 0), s.PointCount);
            // Mask areas are filled only, without the edge that GDI draws, and leave before a pen
            // is created.
            if (s.Phase == 3) {
                pens.Brush(call);
                gdi->FillPolygon(pts.data(), int(pts.size()));
                continue;
            }
            // Unrounded widths (at least a pixel) keep thin lines thin.
            const double width = std::max(1.0, SampleMmToPixels(s.Width));
            Gdiplus::Pen* pen = gdi->CreatePen(MakeArgb(ShapeColour(s.HasColor, s.Color, colour), 255),
                                               float(width), kGeometricPen | (s.PenStyle & 0x300));
            gdi->DrawLinesWith(pen, pts.data(), int(pts.size()));
            // This pen is made for one line and does not go through pens, so it has to be released
            // in each pass.
            ZuGdi::DeleteObject(pen);
        }
        // Detaches the drawing object from the last pen and brush while pens still exists.
        gdi->SetPen(nullptr);
        gdi->SetBrush(nullptr);
    }
    return 1;
}

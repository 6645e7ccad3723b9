// Drawing the pending shapes of the line-symbol object through the map
// painter: with the painter's device context, or with its anti-aliased
// drawing object. Polygons first, then circles, then lines, each kind in
// list order; pens and brushes are made again only when the width, colour
// or end caps change between shapes.

#include <cmath>

#include "common/sym/line_symbol.h"
#include "common/sym/symbol_painter.h"
#include "common/sym/symbol_pens.h"
#include "common/sym/symbol_shapes.h"
#include "platform/gfx/device_context.h"
#include "platform/gfx/gdi_objects.h"
#include "util/gfx/style_records.h"
#include "util/gfx/zu_gdi.h"
#include "util/gfx/zu_gdi_manager.h"
#include "util/gfx/zu_geom.h"

using namespace symbol_pens;

namespace {

// Only the value 1 in hasColor selects the shape's own colour; anything else falls back to the
// colour of the call. The mask keeps the low 24 bits, so a stored -1 comes out as 0xFFFFFF.
COLORREF ShapeColour(int32_t hasColor, int32_t own, int32_t call)
{
    return COLORREF(hasColor == 1 ? own : call) & 0xFFFFFF;
}

_FPOINT Moved(const _FPOINT& p, double dx, double dy) { return _FPOINT(p.x + dx, p.y + dy, 0); }

constexpr int kGeometricPen = 0x10000;

}  // namespace

// A mode other than these two draws nothing and returns 0, while the paint path returns 1 even
// when it finds no painter or no device context.
int CLineSymbol::DrawShapes(int phase, int32_t colour, const _FPOINT* offset)
{
    if (mode_ == kModePaint) return DrawShapesPaint(phase, colour, offset);
    return mode_ == kModeSample ? DrawShapesDC(phase, colour, offset) : 0;
}

// The gdiplus_ switch and an enabled manager are needed in both modes. Sample mode asks no more;
// painting also needs the painter's drawing object and the line setting of ZuGdi, and without them
// DrawShapesPaint keeps to its device context path.
bool CLineSymbol::UseGdiplus() const
{
    if (!gdiplus_) return false;
    const ZuGdiManager* manager = ZuGdiManager::GetInstance();
    if (!manager || !manager->IsEnabled()) return false;
    if (mode_ == kModeSample) return true;
    return painter_ && painter_->GetSymbolGdiObject() && ZuGdi::UseForLines();
}

int CLineSymbol::MmToPixels(double mm) const { return painter_ ? painter_->SymbolMmToPixels(mm) : 1; }

// The stored bounds belong to the unshifted shape, so they take the same offset as its points
// before the test. Bounds of 0 to 10 in x with an offset of 5 are tested as 5 to 15.
bool CLineSymbol::ShapeOutsideView(const FRect& b, const _FPOINT* offset, const FRect& clip)
{
    const double dx = offset ? offset->x : 0, dy = offset ? offset->y : 0;
    return ZuGeom::RectOutside(FRect(b.x0 + dx, b.y0 + dy, b.x1 + dx, b.y1 + dy), clip) != 0;
}

int CLineSymbol::DrawShapesPaint(int phase, int32_t colour, const _FPOINT* offset)
{
    if (!painter_) return 1;
    if (UseGdiplus()) return DrawShapesPaintGdip(phase, colour, offset);
    CDC* dc = painter_->GetSymbolDC();
    if (!dc) return 1;
    SymbolPainter& p = *painter_;
    SymbolShapeList& list = *shapes_;
    const double dx = offset ? offset->x : 0, dy = offset ? offset->y : 0;
    const COLORREF call = COLORREF(colour) & 0xFFFFFF;
    GdiPens pens(dc);
    // The previous pen and brush are kept so that they can be selected again before pens goes out
    // of scope: GDI does not properly delete a pen or brush that is still selected into a device
    // context.
    const HGDIOBJ oldPen = dc->SelectObject(HGDIOBJ(pens.Pen(kGeometricPen, MmToPixels(1.0), call)));
    const HGDIOBJ oldBrush = dc->SelectObject(HGDIOBJ(pens.Brush(call)));
    PolBrush fill;
    fill.Color = call;
    // Strokes the painter makes on its own (a full path) use GDI too.
    const int savedStroke = p.SymbolSetGdiplusStroke(0);

    if (list.GetPolygonCount() > 0) {
        dc->SelectObject(HGDIOBJ(GetStockObject(NULL_PEN)));
        p.SymbolSetFillBrush(&fill);
        for (int32_t i = 0; i < list.GetPolygonCount(); ++i) {
            ShapePolygon& s = list.Polygon(i);
            if (s.Phase != phase || ShapeOutsideView(s.Bounds, offset, clip_)) continue;
            fill.Color = ShapeColour(s.HasColor, s.Color, colour);
            dc->SelectObject(HGDIOBJ(pens.Brush(fill.Color)));
            // The painter takes its fill switch back after every fill.
            p.SymbolSetFillBrush(&fill);
            const _FPOINT* v = ShapePolygonPoints(s, 0);
            p.SymbolBeginPolygon();
            for (int32_t k = 0; k < s.VertexCount; ++k) p.SymbolAddPolygonVertex(Moved(v[k], dx, dy));
            if (s.VertexCount >= 3) p.SymbolFillShapePolygon();
        }
        // The painter was given the address of a local, so it must let go of it before this
        // function returns.
        p.SymbolSetFillBrush(nullptr);
    }

    for (int32_t i = 0; i < list.GetCircleCount(); ++i) {
        ShapeCircle& s = list.Circle(i);
        if (s.Phase != phase || ShapeOutsideView(s.Bounds, offset, clip_)) continue;
        const COLORREF c = ShapeColour(s.HasColor, s.Color, colour);
        // Paper radii are converted separately for x and y, so a circle may come out as an ellipse
        // where the two scales differ. One conversion serves all centres of the shape.
        const double rx = p.SymbolPaperToData(s.RadiusX, true), ry = p.SymbolPaperToData(s.RadiusY, false);
        // A width above 0 means a ring: a pen with an empty interior. Otherwise it is a disc: a
        // brush with no outline. Pen and brush are both selected each time, because the preceding
        // shape may have been of the other kind.
        if (s.Width > 0) {
            dc->SelectObject(HGDIOBJ(pens.Pen(kGeometricPen, MmToPixels(s.Width), c)));
            dc->SelectObject(HGDIOBJ(GetStockObject(NULL_BRUSH)));
        } else {
            dc->SelectObject(HGDIOBJ(pens.Brush(c)));
            dc->SelectObject(HGDIOBJ(GetStockObject(NULL_PEN)));
        }
        const _FPOINT* centres = ShapeCirclePoints(s, 0);
        for (int32_t k = 0; k < s.CenterCount; ++k) {
            const RECT r = SymbolEllipseBox(p, Moved(centres[k], dx, dy), rx, ry);
            dc->Ellipse(r.left, r.top, r.right, r.bottom);
        }
    }

    for (int32_t i = 0; i < list.GetLineCount(); ++i) {
        ShapeLine& s = list.Line(i);
        if (s.Phase != phase || ShapeOutsideView(s.Bounds, offset, clip_)) continue;
        const COLORREF c = ShapeColour(s.HasColor, s.Color, colour);
        // Of the stored style just the bits in 0x300 reach the pen: a PenStyle of 0x1201 gives
        // 0x10200.
        dc->SelectObject(HGDIOBJ(pens.Pen(kGeometricPen | (s.PenStyle & 0x300), MmToPixels(s.Width), c)));
        dc->SelectObject(HGDIOBJ(GetStockObject(NULL_BRUSH)));
        const _FPOINT* pts = ShapeLinePoints(s, 0);
        if (s.Phase == 3) {
            // A mask area is filled, always in the colour of the call.
            fill.Color = call;
            p.SymbolSetFillBrush(&fill);
            p.SymbolBeginPolygon();
            for (int32_t k = 0; k < s.PointCount; ++k) p.SymbolAddPolygonVertex(Moved(pts[k], dx, dy));
            if (s.PointCount >= 3) p.SymbolFillShapePolygon();
            p.SymbolSetFillBrush(nullptr);
        } else if (s.PointCount >= 2) {
            p.SymbolClearPath();
            p.SymbolResetPathCursor();
            p.SymbolPathMoveTo(Moved(pts[0], dx, dy));
            // Inner points go through the step call and the last point through SymbolPathLineTo.
            // With four points, k runs over 1 and 2 and point 3 ends the path; with two points the
            // loop does not run.
            for (int32_t k = 1; k + 1 < s.PointCount; ++k) p.SymbolPathLineToStep(Moved(pts[k], dx, dy));
            p.SymbolPathLineTo(Moved(pts[s.PointCount - 1], dx, dy));
            p.SymbolStrokePath();
        }
    }

    p.SymbolStrokePath();
    p.SymbolSetGdiplusStroke(savedStroke);
    dc->SelectObject(oldPen);
    dc->SelectObject(oldBrush);
    return 1;
}

int CLineSymbol::DrawShapesPaintGdip(int phase, int32_t colour, const _FPOINT* offset)
{
    ZuGdi* gdi = painter_ ? painter_->GetSymbolGdiObject() : nullptr;
    if (!gdi) return 1;
    SymbolPainter& p = *painter_;
    SymbolShapeList& list = *shapes_;
    const double dx = offset ? offset->x : 0, dy = offset ? offset->y : 0;
    const COLORREF call = COLORREF(colour) & 0xFFFFFF;
    Gdiplus::Pen* oldPen = gdi->GetPen();
    Gdiplus::Brush* oldBrush = gdi->GetBrush();
    {
        // The inner block ends the life of pens before the function returns, and the drawing
        // object gets its old pen and brush back inside the block, so it is not left holding one
        // of these.
        GdipPens pens(gdi);
        pens.Pen(kGeometricPen, MmToPixels(1.0), call);
        pens.Brush(call);
        PolBrush fill;
        fill.Color = call;
        p.SymbolSetFillBrush(&fill);
        // The painter serves here as a collector: it takes the shape's points and hands back POINT
        // values, which the drawing object then fills. The count is tested again because it is the
        // painter's, not the shape's.
        const auto fillCollected = [&] {
            int n = 0;
            const POINT* v = p.SymbolPolygonPoints(&n);
            if (n >= 3) gdi->FillPolygon(v, n);
        };

        for (int32_t i = 0; i < list.GetPolygonCount(); ++i) {
            ShapePolygon& s = list.Polygon(i);
            if (s.Phase != phase || ShapeOutsideView(s.Bounds, offset, clip_)) continue;
            if (s.VertexCount < 3) continue;
            pens.Brush(ShapeColour(s.HasColor, s.Color, colour));
            const _FPOINT* v = ShapePolygonPoints(s, 0);
            p.SymbolBeginPolygon();
            for (int32_t k = 0; k < s.VertexCount; ++k) p.SymbolAddPolygonVertex(Moved(v[k], dx, dy));
            fillCollected();
        }

        for (int32_t i = 0; i < list.GetCircleCount(); ++i) {
            ShapeCircle& s = list.Circle(i);
            if (s.Phase != phase || ShapeOutsideView(s.Bounds, offset, clip_)) continue;
            const COLORREF c = ShapeColour(s.HasColor, s.Color, colour);
            const double rx = p.SymbolPaperToData(s.RadiusX, true),
                         ry = p.SymbolPaperToData(s.RadiusY, false);
            // Here the drawing call decides between ring and disc, so one of pen and brush is
            // enough and no null object is needed as with GDI. The test in the loop below must
            // stay the same as this one.
            if (s.Width > 0)
                pens.Pen(kGeometricPen, MmToPixels(s.Width), c);
            else
                pens.Brush(c);
            const _FPOINT* centres = ShapeCirclePoints(s, 0);
            for (int32_t k = 0; k < s.CenterCount; ++k) {
                const RECT r = SymbolEllipseBox(p, Moved(centres[k], dx, dy), rx, ry);
                // This rectangle takes a width and a height, not the far edges: left 10 and right
                // 30 give a width of 20.
                const Gdiplus::Rect box{int(r.left), int(r.top), int(r.right - r.left),
                                        int(r.bottom - r.top)};
                if (s.Width > 0)
                    gdi->DrawEllipse(box);
                else
                    gdi->FillEllipse(box);
            }
        }

        // The painter's own strokes go through the object too while the
        // lines are drawn.
        const int savedStroke = p.SymbolSetGdiplusStroke(1);
        for (int32_t i = 0; i < list.GetLineCount(); ++i) {
            ShapeLine& s = list.Line(i);
            if (s.Phase != phase || ShapeOutsideView(s.Bounds, offset, clip_)) continue;
            const _FPOINT* pts = ShapeLinePoints(s, 0);
            if (s.Phase == 3) {
                if (s.PointCount < 3) continue;
                pens.Brush(call);
                p.SymbolBeginPolygon();
                for (int32_t k = 0; k < s.PointCount; ++k) p.SymbolAddPolygonVertex(Moved(pts[k], dx, dy));
                fillCollected();
                continue;
            }
            if (s.PointCount < 2) continue;
            pens.Pen(kGeometricPen | (s.PenStyle & 0x300), MmToPixels(s.Width),
                     ShapeColour(s.HasColor, s.Color, colour));
            p.SymbolClearPath();
            p.SymbolResetPathCursor();
            p.SymbolPathMoveTo(Moved(pts[0], dx, dy));
            for (int32_t k = 1; k + 1 < s.PointCount; ++k) p.SymbolPathLineToStep(Moved(pts[k], dx, dy));
            p.SymbolPathLineTo(Moved(pts[s.PointCount - 1], dx, dy));
            // The path is built as in the GDI version, but its points are drawn by the drawing
            // object and not by SymbolStrokePath.
            DrawPathPoints(p, gdi);
        }
        p.SymbolSetGdiplusStroke(savedStroke);
        p.SymbolClearPath();
        // fill lives in this block, so the painter must drop its address before the block ends.
        p.SymbolSetFillBrush(nullptr);
        gdi->SetPen(oldPen);
        gdi->SetBrush(oldBrush);
    }
    return 1;
}

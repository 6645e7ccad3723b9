// The masks of a point or area symbol: areas painted in the mask colour
// under the symbol so that it stays readable on a busy chart, through the
// map painter with its device context or its anti-aliased object.
//
// Legend samples draw on a device context of their own; their masks come
// with them (the mask calls answer 0 in the sample mode until then).

#include <algorithm>
#include <cmath>

#include "common/sym/line_symbol.h"
#include "common/sym/symbol_painter.h"
#include "common/sym/symbol_pens.h"
#include "common/sym/symbol_shapes.h"
#include "util/gfx/style_records.h"

using namespace symbol_pens;

namespace {

constexpr int32_t kMaskRct = 0x02;
constexpr int32_t kMaskOrg = 0x04;
constexpr int32_t kMaskUsr = 0x08;
constexpr int32_t kMaskLine = 0x10;

_FPOINT Moved(const _FPOINT& p, const _FPOINT* offset)
{
    return offset ? _FPOINT(p.x + offset->x, p.y + offset->y, 0) : _FPOINT(p.x, p.y, 0);
}

bool SameXY(const _FPOINT& a, const _FPOINT& b) { return a.x == b.x && a.y == b.y; }

// Strokes map points through the painter's path: with its device context
// (gdi null) or with the anti-aliased object's current pen.
void StrokeThroughPath(SymbolPainter& p, ZuGdi* gdi, const std::vector<_FPOINT>& pts)
{
    if (pts.size() < 2) return;
    p.SymbolClearPath();
    p.SymbolResetPathCursor();
    p.SymbolPathMoveTo(pts.front());
    for (size_t k = 1; k + 1 < pts.size(); ++k) p.SymbolPathLineToStep(pts[k]);
    p.SymbolPathLineTo(pts.back());
    if (!gdi) {
        p.SymbolStrokePath();
        return;
    }
    int n = 0, parts = 0;
    const int* sizes = nullptr;
    const POINT* path = p.SymbolPathPoints(&n, &sizes, &parts);
    if (parts > 0)
        gdi->DrawPolyLines(path, sizes, parts);
    else if (n >= 2)
        gdi->DrawLines(path, n);
    p.SymbolClearPath();
}

// Fills map points as one polygon with the painter's fill (gdi null) or
// the anti-aliased object's current brush.
void FillThroughPainter(SymbolPainter& p, ZuGdi* gdi, const PolBrush& brush, const std::vector<_FPOINT>& pts)
{
    p.SymbolSetFillBrush(&brush);
    p.SymbolBeginPolygon();
    for (const _FPOINT& v : pts) p.SymbolAddPolygonVertex(v);
    if (gdi) {
        int n = 0;
        const POINT* d = p.SymbolPolygonPoints(&n);
        if (n >= 3) gdi->FillPolygon(d, n);
        p.SymbolClearPath();
    } else if (pts.size() >= 3) {
        p.SymbolFillShapePolygon();
    }
}

}  // namespace

int CLineSymbol::DrawMasks(const SymbolDrawOptions* options, const SYMDEF& def,
                           const std::vector<_FPOINT>& frame, const _FPOINT* offset)
{
    const int32_t mode = options && options->MaskMode >= 0 ? options->MaskMode : def.MASKMODE;
    const COLORREF colour =
        options && options->MaskColor != 0xFFFFFFFF ? options->MaskColor : COLORREF(def.MASKCOLOR);
    const double width = options && options->MaskWidth >= 0 ? options->MaskWidth : def.MASKWIDTH[0];
    const double outline =
        options && options->OutlineMaskWidth >= 0 ? options->OutlineMaskWidth : def.MASKWIDTH[1];
    const double lineWidth = options ? options->LineMaskWidth : 0;
    if (mode & (kMaskRct | kMaskLine)) DrawFrameMask(colour, frame, width, offset, mode, lineWidth);
    if (mode & kMaskOrg) DrawOutlineMask(colour, outline, offset);
    if (mode & kMaskUsr) DrawUserMask(colour, offset);
    return 1;
}

int CLineSymbol::DrawUserMask(COLORREF colour, const _FPOINT* offset)
{
    return mode_ == kModePaint ? DrawShapes(3, int32_t(colour), offset) : 0;
}

int CLineSymbol::DrawFrameMask(COLORREF colour, const std::vector<_FPOINT>& frame, double width,
                               const _FPOINT* offset, int32_t maskMode, double lineWidth)
{
    if (mode_ != kModePaint || !painter_) return 0;
    SymbolPainter& p = *painter_;
    colour &= 0xFFFFFF;
    std::vector<_FPOINT> pts;
    for (const _FPOINT& v : frame) pts.push_back(Moved(v, offset));
    PolBrush fill;
    fill.Color = colour;
    const int wide = std::max(1, 2 * MmToPixels(width));
    if (UseGdiplus()) {
        ZuGdi* gdi = p.GetSymbolGdiObject();
        Gdiplus::Pen* oldPen = gdi->GetPen();
        Gdiplus::Brush* oldBrush = gdi->GetBrush();
        {
            GdipPens pens(gdi);
            pens.Pen(0, 1, colour);
            pens.Brush(colour);
            if (maskMode & kMaskRct) {
                pens.Pen(0, wide, colour);
                FillThroughPainter(p, gdi, fill, pts);
            }
            if (maskMode & kMaskLine) {
                pens.Pen(0, std::max(1, int(std::lround(lineWidth))), colour);
                StrokeThroughPath(p, gdi, pts);
            }
            p.SymbolSetFillBrush(nullptr);
            gdi->SetPen(oldPen);
            gdi->SetBrush(oldBrush);
        }
        return 1;
    }
    CDC* dc = p.GetSymbolDC();
    if (!dc) return 0;
    GdiPens pens(dc);
    const HGDIOBJ oldPen = dc->SelectObject(HGDIOBJ(pens.Pen(0, 1, colour)));
    const HGDIOBJ oldBrush = dc->SelectObject(HGDIOBJ(pens.Brush(colour)));
    if (maskMode & kMaskRct) {
        // The wide pen edges the fill, so the mask reaches beyond the frame.
        dc->SelectObject(HGDIOBJ(pens.Pen(0, wide, colour)));
        FillThroughPainter(p, nullptr, fill, pts);
    }
    if (maskMode & kMaskLine) {
        dc->SelectObject(HGDIOBJ(pens.Pen(0, int(std::lround(lineWidth)), colour)));
        StrokeThroughPath(p, nullptr, pts);
    }
    p.SymbolSetFillBrush(nullptr);
    dc->SelectObject(oldPen);
    dc->SelectObject(oldBrush);
    return 1;
}

int CLineSymbol::DrawOutlineMask(COLORREF colour, double w, const _FPOINT* offset)
{
    if (mode_ != kModePaint || !painter_) return 0;
    SymbolPainter& p = *painter_;
    SymbolShapeList& list = *shapes_;
    colour &= 0xFFFFFF;
    PolBrush fill;
    fill.Color = colour;
    const bool smooth = UseGdiplus();
    ZuGdi* gdi = smooth ? p.GetSymbolGdiObject() : nullptr;
    CDC* dc = p.GetSymbolDC();
    if (!gdi && !dc) return 0;
    Gdiplus::Pen* oldGdipPen = gdi ? gdi->GetPen() : nullptr;
    Gdiplus::Brush* oldGdipBrush = gdi ? gdi->GetBrush() : nullptr;
    HGDIOBJ oldPen = nullptr, oldBrush = nullptr;
    {
        GdipPens smoothPens(gdi);
        GdiPens pens(dc);
        const auto usePen = [&](int pixels) {
            if (gdi)
                smoothPens.Pen(0, pixels, colour);
            else
                dc->SelectObject(HGDIOBJ(pens.Pen(0, pixels, colour)));
        };
        if (gdi) {
            smoothPens.Brush(colour);
        } else {
            oldPen = dc->SelectObject(HGDIOBJ(pens.Pen(0, 1, colour)));
            oldBrush = dc->SelectObject(HGDIOBJ(pens.Brush(colour)));
        }

        for (int32_t i = 0; i < list.GetPolygonCount(); ++i) {
            ShapePolygon& s = list.Polygon(i);
            if (s.Phase != 1 || s.VertexCount <= 2 || ShapeOutsideView(s.Bounds, offset, clip_)) continue;
            // The first ring only: up to the vertex that closes it.
            const _FPOINT* v = ShapePolygonPoints(s, 0);
            std::vector<_FPOINT> ring;
            for (int32_t k = 0; k < s.VertexCount; ++k) {
                ring.push_back(Moved(v[k], offset));
                if (ring.size() > 3 && SameXY(ring.back(), ring.front())) break;
            }
            usePen(MmToPixels(2 * w));
            FillThroughPainter(p, gdi, fill, ring);
            StrokeThroughPath(p, gdi, ring);
        }

        for (int32_t i = 0; i < list.GetCircleCount(); ++i) {
            ShapeCircle& s = list.Circle(i);
            if (s.Phase != 1 || ShapeOutsideView(s.Bounds, offset, clip_)) continue;
            const double half = s.Width > 0 ? s.Width / 2 : 0;
            const double rx = p.SymbolPaperToData(half + s.RadiusX + w, true);
            const double ry = p.SymbolPaperToData(half + s.RadiusY + w, false);
            if (!gdi) dc->SelectObject(HGDIOBJ(GetStockObject(NULL_PEN)));
            const _FPOINT* centres = ShapeCirclePoints(s, 0);
            for (int32_t k = 0; k < s.CenterCount; ++k) {
                const RECT r = SymbolEllipseBox(p, Moved(centres[k], offset), rx, ry);
                if (gdi)
                    gdi->FillEllipse(
                        Gdiplus::Rect{int(r.left), int(r.top), int(r.right - r.left), int(r.bottom - r.top)});
                else
                    dc->Ellipse(r.left, r.top, r.right, r.bottom);
            }
        }

        for (int32_t i = 0; i < list.GetLineCount(); ++i) {
            ShapeLine& s = list.Line(i);
            if (s.Phase != 1 || s.PointCount < 2 || ShapeOutsideView(s.Bounds, offset, clip_)) continue;
            const _FPOINT* v = ShapeLinePoints(s, 0);
            std::vector<_FPOINT> pts;
            for (int32_t k = 0; k < s.PointCount; ++k) pts.push_back(Moved(v[k], offset));
            usePen(MmToPixels(2 * w + s.Width));
            StrokeThroughPath(p, gdi, pts);
            if (SameXY(pts.front(), pts.back())) FillThroughPainter(p, gdi, fill, pts);
        }

        p.SymbolSetFillBrush(nullptr);
        if (gdi) {
            gdi->SetPen(oldGdipPen);
            gdi->SetBrush(oldGdipBrush);
        } else {
            dc->SelectObject(oldPen);
            dc->SelectObject(oldBrush);
        }
    }
    return 1;
}

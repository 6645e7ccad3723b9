// The masks of a point or area symbol: areas painted in the mask colour
// under the symbol so that it stays readable on a busy chart, through the
// map painter with its device context or its anti-aliased object.
//
// In a legend sample the masks are drawn on the sample's device context
// instead, in its symbol space.

#include <algorithm>
#include <cmath>
#include <memory>

#include "common/sym/line_symbol.h"
#include "common/sym/symbol_painter.h"
#include "common/sym/symbol_pens.h"
#include "common/sym/symbol_runner.h"
#include "common/sym/symbol_shapes.h"
#include "platform/gfx/device_context.h"
#include "util/gfx/style_records.h"
#include "util/gfx/zu_gdi_manager.h"

using namespace symbol_pens;

namespace {

// Picks the mask settings for one symbol and paints the masks that its mode bits ask for.
// DrawMasks settles mode, colour and widths, then calls up to three painters, for the frame, for
// the outlines of the shapes and for the user shapes. The frame and outline painters fork on
// mode_: a sample goes to the DC variants with sampleDc_, paint mode goes through painter_, and
// each fork has a GDI+ and a plain GDI way. The outline painters walk polygons, circles and lines
// in shapes_ and take those with Phase 1. Pens and brushes are borrowed state: the old ones are
// noted first and put back before the local pen holders go out of scope.
constexpr int32_t kMaskRct = 0x02;
constexpr int32_t kMaskOrg = 0x04;
constexpr int32_t kMaskUsr = 0x08;
constexpr int32_t kMaskLine = 0x10;

// A null offset means no shift. The third coordinate becomes 0 either way, so masks work on x and
// y alone.
_FPOINT Moved(const _FPOINT& p, const _FPOINT* offset)
{
    return offset ? _FPOINT(p.x + offset->x, p.y + offset->y, 0) : _FPOINT(p.x, p.y, 0);
}

// Exact comparison without tolerance: a closing vertex must hold the same x and y as the first.
// Moving both by the same offset keeps them equal, so the test also works on shifted points.
bool SameXY(const _FPOINT& a, const _FPOINT& b) { return a.x == b.x && a.y == b.y; }

// Strokes map points through the painter's path: with its device context
// (gdi null) or with the anti-aliased object's current pen.
void StrokeThroughPath(SymbolPainter& p, ZuGdi* gdi, const std::vector<_FPOINT>& pts)
{
    // A single point gives no stroke, and the check also keeps front() and back() off an empty
    // vector.
    if (pts.size() < 2) return;
    p.SymbolClearPath();
    p.SymbolResetPathCursor();
    p.SymbolPathMoveTo(pts.front());
    // Inner points go in as steps and the last one by SymbolPathLineTo. Five points give a move to
    // 0, steps to 1, 2 and 3, and a line to 4; two points give no step. Writing k + 1 < size
    // avoids a subtraction on an unsigned count.
    for (size_t k = 1; k + 1 < pts.size(); ++k) p.SymbolPathLineToStep(pts[k]);
    p.SymbolPathLineTo(pts.back());
    if (!gdi) {
        p.SymbolStrokePath();
        return;
    }
    DrawPathPoints(p, gdi);
}

// Fills map points as one polygon with the painter's fill (gdi null) or
// the anti-aliased object's current brush.
void FillThroughPainter(SymbolPainter& p, ZuGdi* gdi, const PolBrush& brush, const std::vector<_FPOINT>& pts)
{
    // The painter gets the address of the caller's brush, so callers reset it with
    // SymbolSetFillBrush(nullptr) before that brush goes out of scope.
    p.SymbolSetFillBrush(&brush);
    p.SymbolBeginPolygon();
    for (const _FPOINT& v : pts) p.SymbolAddPolygonVertex(v);
    if (gdi) {
        int n = 0;
        const POINT* d = p.SymbolPolygonPoints(&n);
        // The test uses the count that the painter hands back, not pts.size(), because those are
        // the points being filled. They are drawn before the path is cleared.
        if (n >= 3) gdi->FillPolygon(d, n);
        p.SymbolClearPath();
    } else if (pts.size() >= 3) {
        p.SymbolFillShapePolygon();
    }
}

}  // namespace

// The bits are independent, so one call can paint several masks. The result is 1 even if no bit is
// set or a painter returned 0.
int CLineSymbol::DrawMasks(const SymbolDrawOptions* options, const SYMDEF& def,
                           const std::vector<_FPOINT>& frame, const _FPOINT* offset)
{
    // A negative MaskMode keeps the symbol's own mode, while 0 is a real override: it turns off
    // the masks that def asks for. The widths below follow the same rule, so an option width of 0
    // replaces the one in def.
    const int32_t mode = options && options->MaskMode >= 0 ? options->MaskMode : def.MASKMODE;
    // Colour has no negative value to mark it as unset, so all bits set plays that part.
    const COLORREF colour =
        options && options->MaskColor != 0xFFFFFFFF ? options->MaskColor : COLORREF(def.MASKCOLOR);
    const double width = options && options->MaskWidth >= 0 ? options->MaskWidth : def.MASKWIDTH[0];
    const double outline =
        options && options->OutlineMaskWidth >= 0 ? options->OutlineMaskWidth : def.MASKWIDTH[1];
    // This width has no fallback in def: without options it is 0.
    const double lineWidth = options ? options->LineMaskWidth : 0;
    // Either bit leads to one call, and the mode goes along because the frame painter tests the
    // bits again. Mode 0x12 therefore fills the frame and strokes it in the same call.
    if (mode & (kMaskRct | kMaskLine)) DrawFrameMask(colour, frame, width, offset, mode, lineWidth);
    if (mode & kMaskOrg) DrawOutlineMask(colour, outline, offset);
    if (mode & kMaskUsr) DrawUserMask(colour, offset);
    return 1;
}

int CLineSymbol::DrawUserMask(COLORREF colour, const _FPOINT* offset)
{
    // The user shapes go through DrawShapes in both drawing modes; in other modes nothing is
    // painted and the result is 0.
    return mode_ == kModePaint || mode_ == kModeSample ? DrawShapes(3, int32_t(colour), offset) : 0;
}

int CLineSymbol::DrawFrameMask(COLORREF colour, const std::vector<_FPOINT>& frame, double width,
                               const _FPOINT* offset, int32_t maskMode, double lineWidth)
{
    // The sample is handled before painter_ is tested, so it does not depend on a painter.
    if (mode_ == kModeSample) return DrawFrameMaskDC(colour, frame, width, offset, maskMode, lineWidth);
    if (mode_ != kModePaint || !painter_) return 0;
    SymbolPainter& p = *painter_;
    // Drops the high byte and keeps the three colour bytes of the COLORREF.
    colour &= 0xFFFFFF;
    std::vector<_FPOINT> pts;
    for (const _FPOINT& v : frame) pts.push_back(Moved(v, offset));
    PolBrush fill;
    fill.Color = colour;
    // GDI centres a pen on the outline, so only half of it lies outside the frame. A width of 4
    // pixels needs a pen of 8 to reach 4 pixels beyond the edge. A width of 0 still gives a pen of
    // 1.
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
                // A width that rounds to 0, such as 0.4, is raised to 1.
                pens.Pen(0, std::max(1, int(std::lround(lineWidth))), colour);
                StrokeThroughPath(p, gdi, pts);
            }
            // fill is a local variable, so the painter must let go of it before this function
            // returns.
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
    // The old objects are selected back while pens still exists; GDI cannot delete a pen or brush
    // that is selected into a context.
    dc->SelectObject(oldPen);
    dc->SelectObject(oldBrush);
    return 1;
}

int CLineSymbol::DrawOutlineMask(COLORREF colour, double w, const _FPOINT* offset)
{
    if (mode_ == kModeSample) return DrawOutlineMaskDC(colour, w, offset);
    if (mode_ != kModePaint || !painter_) return 0;
    SymbolPainter& p = *painter_;
    SymbolShapeList& list = *shapes_;
    colour &= 0xFFFFFF;
    PolBrush fill;
    fill.Color = colour;
    const bool smooth = UseGdiplus();
    ZuGdi* gdi = smooth ? p.GetSymbolGdiObject() : nullptr;
    CDC* dc = p.GetSymbolDC();
    // One of the two is enough. From here on gdi is preferred, and dc is drawn on only when gdi is
    // null.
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
                // The size test is needed because a ring of one point equals its own front and
                // would stop at once. The smallest closed ring has four points: with A B C A D E F
                // D the loop ends at the second A. A polygon that never closes is taken whole.
                if (ring.size() > 3 && SameXY(ring.back(), ring.front())) break;
            }
            // Half of the pen falls inside the ring, so twice w leaves w outside it.
            usePen(MmToPixels(2 * w));
            FillThroughPainter(p, gdi, fill, ring);
            StrokeThroughPath(p, gdi, ring);
        }

        for (int32_t i = 0; i < list.GetCircleCount(); ++i) {
            ShapeCircle& s = list.Circle(i);
            if (s.Phase != 1 || ShapeOutsideView(s.Bounds, offset, clip_)) continue;
            // The circle's own line lies half outside its radius, so that half is added before the
            // mask width. With a line of 0.4, a radius of 2 and w of 0.5 the mask radius is 0.2 +
            // 2 + 0.5 = 2.7. A negative line width counts as 0.
            const double half = s.Width > 0 ? s.Width / 2 : 0;
            const double rx = p.SymbolPaperToData(half + s.RadiusX + w, true);
            const double ry = p.SymbolPaperToData(half + s.RadiusY + w, false);
            // The radii already include the mask width. A wide pen left over from a polygon would
            // make the ellipse larger still.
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
            // The pen covers the line and w on both sides: a line of 0.4 with w of 0.3 gets a pen
            // of 1.0. A line that ends where it starts is also filled, so its inside is masked
            // too.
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

// ---------------------------------------------------------------- samples

int CLineSymbol::DrawFrameMaskDC(COLORREF colour, const std::vector<_FPOINT>& frame, double width,
                                 const _FPOINT* offset, int32_t maskMode, double lineWidth)
{
    if (!sampleDc_) return 0;
    colour &= 0xFFFFFF;
    std::vector<_FPOINT> corners = frame;
    // Unlike paint mode, which widens the pen, the corners themselves move outwards here. This
    // relies on five points in the order of the sign tables: low x and low y, low x and high y,
    // high x and high y, high x and low y, then the first again. With g = 2 the corner (20, 10)
    // becomes (22, 12) and (0, 0) becomes (-2, -2). Frames with another number of points stay as
    // they are.
    if (width != 0 && corners.size() == 5) {
        // The frame grown by the mask width on every side.
        const double g = pointRunner_->PaperToSymbol(width);
        const double sx[5] = {-g, -g, g, g, -g}, sy[5] = {-g, g, g, -g, -g};
        for (size_t k = 0; k < 5; ++k) corners[k].x += sx[k], corners[k].y += sy[k];
    }
    std::vector<POINT> pts;
    for (const _FPOINT& v : corners) pts.push_back(SampleToDevice(v, offset));
    if (pts.empty()) return 1;
    ZuGdiManager* manager = UseGdiplus() ? ZuGdiManager::GetInstance() : nullptr;
    // If GDI+ is off or no graphics can be created, gdi is null and the plain GDI code below draws
    // the mask.
    if (std::unique_ptr<ZuGdi> gdi(manager ? manager->CreateGraphics(sampleDc_) : nullptr); gdi) {
        Gdiplus::Pen* pen =
            gdi->CreatePen(MakeArgb(colour, 255), float(std::max(1.0, SampleMmToPixels(lineWidth))), 0);
        Gdiplus::Brush* brush = gdi->CreateSolidBrush(MakeArgb(colour, 255));
        if (maskMode & kMaskRct) gdi->FillPolygonWith(brush, pts.data(), int(pts.size()));
        if (maskMode & kMaskLine) gdi->DrawLinesWith(pen, pts.data(), int(pts.size()));
        // Pen and brush were passed to each draw call and belong to this function, so both are
        // freed here, whichever bits were set.
        ZuGdi::DeleteObject(pen);
        ZuGdi::DeleteBrush(brush);
        return 1;
    }
    CDC* dc = sampleDc_;
    GdiPens pens(dc);
    const HGDIOBJ oldPen = dc->SelectObject(HGDIOBJ(pens.Pen(0, 1, colour)));
    const HGDIOBJ oldBrush = dc->SelectObject(HGDIOBJ(pens.Brush(colour)));
    if (maskMode & kMaskRct) dc->Polygon(pts.data(), int(pts.size()));
    if (maskMode & kMaskLine) {
        dc->SelectObject(HGDIOBJ(pens.Pen(0, int(SampleMmToPixels(lineWidth)), colour)));
        dc->Polyline(pts.data(), int(pts.size()));
    }
    dc->SelectObject(oldPen);
    dc->SelectObject(oldBrush);
    return 1;
}

int CLineSymbol::DrawOutlineMaskDC(COLORREF colour, double w, const _FPOINT* offset)
{
    if (!sampleDc_) return 0;
    colour &= 0xFFFFFF;
    SymbolShapeList& list = *shapes_;
    const FRect& t = sampleTarget_;
    ZuGdiManager* manager = UseGdiplus() ? ZuGdiManager::GetInstance() : nullptr;
    std::unique_ptr<ZuGdi> gdi(manager ? manager->CreateGraphics(sampleDc_) : nullptr);
    // Exactly one of gdi and dc is set from here on, so a test of gdi decides every drawing step.
    CDC* dc = gdi ? nullptr : sampleDc_;
    // The mask stays inside the sample; the context's own clip is given
    // back afterwards, so the symbol drawn next is not clipped with it.
    int saved = 0;
    if (gdi) {
        // This clip needs no undoing, since the graphics is local and ends with the function.
        gdi->SetClipRect(Gdiplus::Rect{int(t.x0), int(t.y0), int(t.x1 - t.x0), int(t.y1 - t.y0)},
                         Gdiplus::CombineModeIntersect);
    } else {
        saved = dc->SaveDC();
        dc->IntersectClipRect(int(t.x0), int(t.y0), int(t.x1), int(t.y1));
    }
    const auto pixels = [this](double mm) { return std::max(1, int(RoundToInt(SampleMmToPixels(mm)))); };
    {
        GdipPens smooth(gdi.get());
        GdiPens pens(dc);
        HGDIOBJ oldPen = nullptr, oldBrush = nullptr;
        if (gdi) {
            smooth.Brush(colour);
        } else {
            oldPen = dc->SelectObject(HGDIOBJ(pens.Pen(0, 1, colour)));
            oldBrush = dc->SelectObject(HGDIOBJ(pens.Brush(colour)));
        }
        const auto usePen = [&](int px) {
            if (gdi)
                smooth.Pen(0, px, colour);
            else
                dc->SelectObject(HGDIOBJ(pens.Pen(0, px, colour)));
        };
        const auto fillAndEdge = [&](const std::vector<POINT>& ring) {
            if (ring.size() < 3) return;
            if (gdi) {
                gdi->FillPolygon(ring.data(), int(ring.size()));
                // FillPolygon paints the inside only, so the edge is drawn separately with the
                // wide pen. The GDI Polygon call does both at once.
                gdi->DrawLines(ring.data(), int(ring.size()));
            } else {
                dc->Polygon(ring.data(), int(ring.size()));
            }
        };
        std::vector<POINT> pts;
        for (int32_t i = 0; i < list.GetPolygonCount(); ++i) {
            ShapePolygon& s = list.Polygon(i);
            if (s.Phase != 1 || s.VertexCount <= 2 || ShapeOutsideSample(s.Bounds, offset)) continue;
            usePen(pixels(2 * w));
            if (!gdi) dc->SelectObject(HGDIOBJ(pens.Brush(colour)));
            const _FPOINT* v = ShapePolygonPoints(s, 0);
            pts.clear();
            std::vector<POINT> ring;
            for (int32_t k = 0; k < s.VertexCount; ++k) {
                const POINT d = SampleToDevice(v[k], offset);
                pts.push_back(d);
                ring.push_back(d);
                // Every ring that closes is masked on its own.
                if (ring.size() > 3 && ring.back().x == ring.front().x && ring.back().y == ring.front().y) {
                    fillAndEdge(ring);
                    ring.clear();
                }
            }
            // This pass takes all vertices together, so those left in a ring that never closed are
            // drawn as well.
            if (gdi)
                fillAndEdge(pts);
            else
                dc->Polyline(pts.data(), int(pts.size()));
        }
        for (int32_t i = 0; i < list.GetCircleCount(); ++i) {
            ShapeCircle& s = list.Circle(i);
            if (s.Phase != 1 || ShapeOutsideSample(s.Bounds, offset)) continue;
            const double half = s.Width > 0 ? s.Width / 2 : 0;
            const double rx = SampleMmToPixels(half + s.RadiusX + w),
                         ry = SampleMmToPixels(half + s.RadiusY + w);
            if (!gdi) {
                dc->SelectObject(HGDIOBJ(pens.Brush(colour)));
                dc->SelectObject(HGDIOBJ(GetStockObject(NULL_PEN)));
            }
            const _FPOINT* centres = ShapeCirclePoints(s, 0);
            for (int32_t k = 0; k < s.CenterCount; ++k) {
                const POINT p = SampleToDevice(centres[k], offset);
                const int x0 = int(RoundToInt(p.x - rx)), y0 = int(RoundToInt(p.y - ry));
                const int x1 = int(RoundToInt(p.x + rx)), y1 = int(RoundToInt(p.y + ry));
                // If the ellipse's box passes the sample on all four sides, a rectangle slightly
                // larger than the sample is painted instead, and the clip trims it. In a sample
                // from 0 to 100 with its centre at 50, a radius of 60 gives a box from -10 to 110
                // and so the rectangle; a radius of 50 gives 0 to 100 and stays an ellipse.
                const bool covers = x0 < t.x0 && y0 < t.y0 && x1 > t.x1 && y1 > t.y1;
                if (gdi && covers)
                    gdi->FillRectangle(Gdiplus::Rect{int(t.x0) - 1, int(t.y0) - 1, int(t.x1 - t.x0) + 1,
                                                     int(t.y1 - t.y0) + 1});
                else if (gdi)
                    gdi->FillEllipse(Gdiplus::Rect{x0, y0, x1 - x0 + 1, y1 - y0 + 1});
                else if (covers)
                    dc->Rectangle(int(t.x0) - 1, int(t.y0) - 1, int(t.x1) + 1, int(t.y1) + 1);
                else
                    dc->Ellipse(x0, y0, x1 + 1, y1 + 1);
            }
        }
        for (int32_t i = 0; i < list.GetLineCount(); ++i) {
            ShapeLine& s = list.Line(i);
            if (s.Phase != 1 || s.PointCount < 2 || ShapeOutsideSample(s.Bounds, offset)) continue;
            const _FPOINT* v = ShapeLinePoints(s, 0);
            pts.clear();
            for (int32_t k = 0; k < s.PointCount; ++k) pts.push_back(SampleToDevice(v[k], offset));
            // Closure is tested on the symbol coordinates, not on the pixels, so a short open line
            // whose ends share a pixel is not filled.
            const bool closed = SameXY(v[0], v[s.PointCount - 1]);
            usePen(pixels(2 * w + s.Width));
            if (gdi) {
                if (closed) gdi->FillPolygon(pts.data(), int(pts.size()));
                gdi->DrawLines(pts.data(), int(pts.size()));
            } else if (closed) {
                // An earlier open line may have left the null brush selected, which would make
                // this polygon hollow.
                dc->SelectObject(HGDIOBJ(pens.Brush(colour)));
                dc->Polygon(pts.data(), int(pts.size()));
            } else {
                dc->SelectObject(HGDIOBJ(GetStockObject(NULL_BRUSH)));
                dc->Polyline(pts.data(), int(pts.size()));
            }
        }
        if (gdi) {
            // The graphics outlives smooth, so it lets go of the current pen and brush first. It
            // was created here, so there is no older pair to put back.
            gdi->SetPen(nullptr);
            gdi->SetBrush(nullptr);
        } else {
            dc->SelectObject(oldPen);
            dc->SelectObject(oldBrush);
            // Restores the state saved before the clip was narrowed, and the caller's clip with
            // it.
            dc->RestoreDC(saved);
        }
    }
    return 1;
}

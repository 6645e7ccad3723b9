// Pass 8201: the project's drawing overlay, element by element in slot
// order, with sizes in millimetres at the overlay layer's reference scale.
// When the overlay's frame is not the current layer's the view is
// expressed in the overlay's frame for the pass and given back afterwards.
#include <algorithm>
#include <cmath>
#include <vector>

#include "common/sym/line_symbol.h"
#include "engine/base/qem_style_xml.h"
#include "engine/layer/qem_layer.h"
#include "engine/overlay/eshape_text.h"
#include "engine/overlay/qem_eshape.h"
#include "engine/paint/point_symbols.h"
#include "engine/paint/qem_paint.h"
#include "engine/project/qem_mgr.h"
#include "engine/style/point_symbol.h"
#include "engine/style/qem_disp_mode.h"
#include "engine/style/render_params.h"
#include "engine/style/style_gdi.h"
#include "platform/gfx/device_context.h"
#include "platform/gfx/gdi_objects.h"
#include "util/gfx/zu_dib.h"
#include "util/gfx/zu_gdi.h"
#include "util/gfx/zu_geom.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
// FindLineLabelPoint stops looking once it holds this many separate visible runs, so a longer run
// further along the line is not considered.
constexpr int kMaxLabelRuns = 100;

int Trunc(double v) { return int(v); }

// One filled polygon or ellipse of the mark's colour without an outline.
void FillMark(ZuGdi* gdi, CDC* dc, const POINT* ring, int count, const RECT* ellipse, COLORREF colour)
{
    PolBrush brush;
    brush.Color = colour & 0xFFFFFF;
    brush.Alpha = 255;
    brush.SizeFix = 1;
    if (gdi) {
        // The ring goes to the brush maker for an ellipse too, which is why DrawEndMarkCircle
        // passes the corners of its box as well as the box.
        Gdiplus::Brush* made = gdi->CreateBrushFromStyle(brush, 0, ring, count, nullptr, 1.0);
        if (!made) return;
        if (ellipse)
            gdi->FillEllipseWith(made,
                                 Gdiplus::Rect{ellipse->left, ellipse->top, ellipse->right - ellipse->left,
                                               ellipse->bottom - ellipse->top});
        else
            gdi->FillPolygonWith(made, ring, count);
        ZuGdi::DeleteBrush(made);
        return;
    }
    if (!dc) return;
    HBRUSH made = CreateBrushFromPolBrush(&brush, 2, 1.0);
    // The null pen keeps the mark free of an outline, so its size comes from the fill alone.
    dc->SelectStockObject(NULL_PEN);
    dc->SelectObject(made);
    if (ellipse)
        dc->Ellipse(ellipse->left, ellipse->top, ellipse->right, ellipse->bottom);
    else
        dc->Polygon(ring, count);
    // GDI does not delete a brush that is still selected, so a stock brush takes its place before
    // DeleteObject.
    dc->SelectStockObject(NULL_BRUSH);
    dc->SelectStockObject(BLACK_PEN);
    DeleteObject(made);
}

// The unit vector from-to and its perpendicular; false for a zero length.
bool MarkAxes(const _FPOINT& from, const _FPOINT& to, _FPOINT& u, _FPOINT& p)
{
    const double d = std::hypot(to.x - from.x, to.y - from.y);
    // Written as a negated test so that a NaN length is refused along with zero, before the
    // division.
    if (!(d > 0)) return false;
    u = _FPOINT((to.x - from.x) / d, (to.y - from.y) / d);
    // A quarter turn of u: for u = (1, 0) p is (0, -1), which points up on a device whose y grows
    // downwards.
    p = _FPOINT(u.y, -u.x);
    return true;
}

POINT Rounded(double x, double y) { return POINT{RoundToInt(x), RoundToInt(y)}; }

}  // namespace

// Centres the triangle on to, with its tip half a size beyond and its base half a size behind. For
// from (0, 50), to (100, 50) and size 10 the tip is (105, 50) and the base runs from (95, 45) to
// (95, 55). DrawEShapeLine relies on this when it shortens the line by half a mark.
void DrawEndMarkTriangle(ZuGdi* gdi, CDC* dc, const _FPOINT& from, const _FPOINT& to, double size,
                         COLORREF colour)
{
    _FPOINT u, p;
    if (!MarkAxes(from, to, u, p)) return;
    const double c = size / 2;
    const _FPOINT b(to.x - u.x * c, to.y - u.y * c);
    const POINT ring[3] = {Rounded(b.x + u.x * size, b.y + u.y * size), Rounded(b.x + p.x * c, b.y + p.y * c),
                           Rounded(b.x - p.x * c, b.y - p.y * c)};
    FillMark(gdi, dc, ring, 3, nullptr, colour);
}

void DrawEndMarkSquare(ZuGdi* gdi, CDC* dc, const _FPOINT& from, const _FPOINT& to, double size,
                       COLORREF colour)
{
    _FPOINT u, p;
    if (!MarkAxes(from, to, u, p)) return;
    // Half the side, so the square is three quarters of size across: size 16 gives s = 6 and a
    // side of 12.
    const double s = 0.375 * size;
    const _FPOINT a(to.x - u.x * s, to.y - u.y * s), e(to.x + u.x * s, to.y + u.y * s);
    const POINT ring[4] = {Rounded(a.x + p.x * s, a.y + p.y * s), Rounded(e.x + p.x * s, e.y + p.y * s),
                           Rounded(e.x - p.x * s, e.y - p.y * s), Rounded(a.x - p.x * s, a.y - p.y * s)};
    FillMark(gdi, dc, ring, 4, nullptr, colour);
}

// Takes no direction from the line, so unlike the other three marks it is still drawn when from
// and to coincide.
void DrawEndMarkCircle(ZuGdi* gdi, CDC* dc, const _FPOINT&, const _FPOINT& to, double size, COLORREF colour)
{
    const int r = Trunc(size / 2 + 0.5);
    const int x = Trunc(to.x), y = Trunc(to.y);
    const RECT box{x - r, y - r, x + r, y + r};
    const POINT ring[4] = {
        {box.left, box.top}, {box.right, box.top}, {box.right, box.bottom}, {box.left, box.bottom}};
    FillMark(gdi, dc, ring, 4, &box, colour);
}

void DrawEndMarkDiamond(ZuGdi* gdi, CDC* dc, const _FPOINT& from, const _FPOINT& to, double size,
                        COLORREF colour)
{
    _FPOINT u, p;
    if (!MarkAxes(from, to, u, p)) return;
    // The corners lie half a size from to, along the line and across it, and are cut to whole
    // pixels rather than rounded as in the square and the triangle.
    const double c = size / 2;
    auto at = [](double x, double y) { return POINT{Trunc(x), Trunc(y)}; };
    const POINT ring[4] = {at(to.x + u.x * c, to.y + u.y * c), at(to.x + p.x * c, to.y + p.y * c),
                           at(to.x - u.x * c, to.y - u.y * c), at(to.x - p.x * c, to.y - p.y * c)};
    FillMark(gdi, dc, ring, 4, nullptr, colour);
}

// The pen and brush of one element after the choice between its own packs and the layer's. The two
// flags say whether each is to be used at all, so callers test them instead of the style codes.
struct QemPaint::EShapeStyle {
    ArcPen pen;
    PolBrush brush;
    bool outline = false;
    bool fill = false;
};

// Ratio that turns a size at the layer's reference scale into one at the current scale: refscale
// 1000 viewed at scale_ 2000 gives 0.5, so a 4 mm symbol is drawn 2 mm large. A fixed size, or a
// scale that is not positive, gives 1.
double QemPaint::EShapeRefFactor(const EShapeLayer& layer, int fix) const
{
    if (fix || !(scale_ > 0) || !(layer.refscale > 0)) return 1.0;
    return layer.refscale / scale_;
}

QemPaint::EShapeStyle QemPaint::MakeEShapeStyle(const QemEShapeElm&, const EShapeLayer& layer,
                                                RenderParams* params, const LinePack& ownLine,
                                                const FillPack& ownFill) const
{
    // Type -1 means the element has no pack of its own and follows the layer; line and fill are
    // decided separately.
    const LinePack& line = ownLine.type == -1 ? layer.linepack : ownLine;
    const FillPack& fill = ownFill.type == -1 ? layer.fillpack : ownFill;
    EShapeStyle style;
    if (const ArcPen* found = params ? params->GetArcPen(line.type, true) : nullptr) {
        style.pen = *found;
        style.pen.Color = line.col & 0xFFFFFF;
        style.pen.Alpha = 255;
        style.pen.Width = float(line.width * EShapeRefFactor(layer, line.fix));
    } else {
        // A pen type that is not found ends up as style 5, the null pen, which the outline test
        // below reads as no outline.
        style.pen.Style = 5;
    }
    if (const PolBrush* found = params ? params->GetPolBrush(fill.type, true) : nullptr) {
        style.brush = *found;
        style.brush.Color = fill.col & 0xFFFFFF;
        // The pack keeps alpha in the top byte above the colour: 0x80112233 gives alpha 0x80 and
        // colour 0x112233.
        style.brush.Alpha = uint8_t(fill.col >> 24);
        style.brush.ColorTP = fill.col2 & 0xFFFFFF;
        style.brush.Alpha2 = uint8_t(fill.col2 >> 24);
    } else {
        // Pattern 8 stands for no fill here, so a missing brush leaves style.fill false.
        style.brush.Pattern = 8;
    }
    style.outline = (style.pen.Style & 0xF) != 5;
    // The pack's alpha 0 is an invisible fill; the brush record would read
    // 0 as opaque.
    style.fill = style.brush.Pattern != 8 && (fill.col >> 24) != 0;
    return style;
}

// Builds the ring from map points through the renderer's polygon buffer, then fills and outlines
// it. True means the ring is left in ringPoints_, ringFlags_ and ringCount_, where
// DrawEShapeArea's label search needs it; false means nothing was drawn.
bool QemPaint::DrawEShapeRing(const _FPOINT* points, int count, const EShapeStyle& style)
{
    if (count < 2) return false;
    BeginPolygon();
    for (int i = 0; i < count; ++i) AddPolygonVertex(points[i], 0);
    AddPolygonVertex(points[0], 1);
    if (ringCount_ <= 3) return false;
    // Copies are taken because the outline and the restored buffer must not depend on what the
    // fill leaves behind.
    const std::vector<POINT> ring(ringPoints_.begin(), ringPoints_.begin() + ringCount_);
    const std::vector<uint8_t> flags(ringFlags_.begin(), ringFlags_.begin() + ringCount_);
    if (style.fill) {
        // Filled once through the renderer's fill (which takes the drawing
        // object when it can); the outline follows on its own.
        PolygonFillState& fs = *polygonFill_;
        // The fill state is shared with the other polygon drawing. It briefly points at the
        // caller's style, so the old brush pointer has to be put back before that style goes out
        // of scope.
        const PolBrush* savedBrush = fs.brush;
        const int32_t savedFill = fs.fillEnabled, savedLabel = fs.wantLabelPoint;
        fs.brush = &style.brush;
        fs.fillEnabled = 1;
        fs.wantLabelPoint = 0;
        FillPolygon();
        fs.brush = savedBrush;
        fs.fillEnabled = savedFill;
        fs.wantLabelPoint = savedLabel;
    }
    if (style.outline) {
        const int n = int(ring.size());
        // Bit 0 of GdiplusFlag keeps a pen on the GDI path below, even when a GDI+ object is at
        // hand.
        if (gdi_ && ZuGdi::UseForFills() && !(style.pen.GdiplusFlag & 1)) {
            if (Gdiplus::Pen* pen = gdi_->CreatePenFromStyle(style.pen, logPixels_, 1)) {
                gdi_->DrawLinesWith(pen, ring.data(), n);
                ZuGdi::DeleteObject(pen);
            }
        } else if (dc_) {
            HPEN pen = CreatePenFromArcPen(style.pen, logPixels_);
            dc_->SelectObject(pen);
            // Polygon would also fill with the selected brush; the null brush leaves the fill
            // drawn above visible.
            dc_->SelectStockObject(NULL_BRUSH);
            const int oldBk = dc_->SetBkMode(TRANSPARENT);
            dc_->Polygon(ring.data(), n);
            dc_->SetBkMode(oldBk);
            dc_->SelectStockObject(BLACK_PEN);
            DeleteObject(pen);
        }
    }
    // The label search reads the ring buffer as it was built.
    std::copy(ring.begin(), ring.end(), ringPoints_.begin());
    std::copy(flags.begin(), flags.end(), ringFlags_.begin());
    ringCount_ = int(ring.size());
    return true;
}

// Draws visible elements from slot 1 up, so later slots lie over earlier ones. The view is bound
// to the current layer, saved, and rebound only if the overlay's frame differs; it must be
// restored on every exit after the save, or later passes would work in the wrong frame.
void QemPaint::DrawEShape()
{
    if (!dispMode_ || redrawMode_ || !project_) return;
    const DispModeParams* dp = dispMode_->GetParams();
    if (!dp || !dp->EShapeDisp) return;
    QemEShape* overlay = GetProjectEShape(project_);
    if (!overlay) return;
    RenderParams* params = overlay->FindRenderParams();
    if (!params) return;
    QemLayer* current = project_->GetCurLayer();
    if (!current) return;
    EShapeLayer* fallback = overlay->GetLayer(0);
    // Without any layer no element has a style or a shown switch.
    if (!fallback) return;
    BindLayer(current);
    const SavedBinding saved = SaveBinding();
    if (!overlay->IsSameFrame(current->Rec(), 0) && !BindViewToFrame(overlay)) {
        RestoreBinding(saved);
        return;
    }
    // Set only while the elements are drawn; DrawEShapeLine passes it on so that label positions
    // are measured in the overlay's units.
    eshapeFrame_ = overlay;
    for (int i = 1; i <= overlay->GetElementCount(); ++i) {
        QemEShapeElm* elm = overlay->GetElement(i);
        if (!elm) continue;
        FRect bounds;
        if (!elm->GetBounds(&bounds)) continue;
        // mapClip_ is in the overlay's frame by now, the same frame as the element bounds, so the
        // two can be compared directly.
        if (ZuGeom::RectOutside(bounds, mapClip_)) continue;
        EShapeLayer* layer = overlay->FindLayerById(elm->Layer);
        // An element whose layer id is not found takes its style and its visibility from layer 0.
        if (!layer) layer = fallback;
        if (!layer->IsVisible()) continue;
        switch (elm->Type) {
            case kEShapePolyline:
                DrawEShapeLine(*elm, *layer, params, 0);
                break;
            case kEShapeArrowLine:
                DrawEShapeLine(*elm, *layer, params, 1);
                break;
            case kEShapePolygon:
                DrawEShapeArea(*elm, *layer, params);
                break;
            case kEShapeEllipse:
                DrawEShapeEllipse(*elm, *layer, params);
                break;
            case kEShapeText:
                DrawEShapeText(*elm, *layer);
                break;
            case kEShapePoint:
                DrawEShapePoint(*elm, *layer, params);
                break;
            default:
                break;
        }
    }
    eshapeFrame_ = nullptr;
    // Later passes see the view of the current layer again.
    RestoreBinding(saved);
}

// Copies the members that rebinding the view replaces. RestoreBinding must cover the same set, so
// a member added to one belongs in the other as well.
QemPaint::SavedBinding QemPaint::SaveBinding() const
{
    SavedBinding s;
    s.layer = paintLayer_;
    s.clip = mapClip_;
    s.wide = mapClipWide_;
    std::copy(viewCorners_, viewCorners_ + 5, s.corners);
    s.step = pixelStep_, s.stepX = pixelStepX_, s.stepY = pixelStepY_;
    s.layerScale = layerScale_;
    return s;
}

void QemPaint::RestoreBinding(const SavedBinding& s)
{
    // Runs before the members are written back, so the saved values are the ones that remain.
    RestoreTransform();
    paintLayer_ = s.layer;
    mapClip_ = s.clip;
    mapClipWide_ = s.wide;
    std::copy(s.corners, s.corners + 5, viewCorners_);
    pixelStep_ = s.step, pixelStepX_ = s.stepX, pixelStepY_ = s.stepY;
    layerScale_ = s.layerScale;
}

// Re-expresses the view corners in the given frame and derives the map clip, the wide clip and the
// pixel step from them, in that order. The caller restores the binding when this returns false, as
// DrawEShape does.
bool QemPaint::BindViewToFrame(CoordInfo* frame)
{
    if (ConvertViewCorners(frame, 1, nullptr) < 0) return false;
    ViewRectToMap(clip_, mapClip_, viewCorners_);
    mapClipWide_ = mapClip_;
    mapClipWide_.ScaleAboutCenter(2);
    UpdatePixelStep();
    return true;
}

// Tries the ways to stroke the line in turn: pattern symbol, style 6 painter, line-symbol engine,
// then the ordinary pen. The done flag stops after the first that works, so a symbol too small or
// unavailable still leaves a plain line. End marks and the label follow on top.
void QemPaint::DrawEShapeLine(QemEShapeElm& element, const EShapeLayer& layer, RenderParams* params,
                              int endMarks)
{
    auto* line = dynamic_cast<QemEShapeElmLine*>(&element);
    // At least two points are required because the end marks and the shortening read pts[1] and
    // pts[n - 2].
    if (!line || line->points.GetSize() < 2 || !params) return;
    const LinePack& lp = line->linepack.type == -1 ? layer.linepack : line->linepack;
    const ArcPen* found = params->GetArcPen(lp.type, true);
    if (!found) return;
    ArcPen pen = *found;
    pen.Color = lp.col & 0xFFFFFF;
    pen.Alpha = 255;
    pen.Width = lp.width;
    const bool gdiOnly = (pen.GdiplusFlag & 1) != 0;
    const double dpi = logPixels_ > 0 ? logPixels_ : 96;
    const double r = EShapeRefFactor(layer, lp.fix);
    // The working points: the element's own stay as they are.
    std::vector<_FPOINT> pts(line->points.GetData(), line->points.GetData() + line->points.GetSize());
    const int n = int(pts.size());
    // Moves an end along its segment by a length given in pixels, converted to map units for x and
    // y separately because the pixel steps can differ. A zero-length segment has no direction and
    // stays put.
    auto pullTowards = [&](_FPOINT& end, const _FPOINT& next, double half) {
        const double dx = next.x - end.x, dy = next.y - end.y, d = std::hypot(dx, dy);
        if (!(d > 0)) return;
        end.x += dx / d * DeviceLenToMap(half, 1);
        end.y += dy / d * DeviceLenToMap(half, 0);
    };
    if (endMarks) {
        // Only the triangle shortens the line: it stops at the mark's middle.
        if (lp.arrowS == 1 && lp.arrowSS > 0) {
            // Half the mark in pixels: 12.7 mm at 96 dpi with r = 1 gives 24. The end moves back
            // 24 pixels, and the triangle, centred there with its tip 24 pixels ahead, touches the
            // original end point again.
            const double half = dpi * lp.arrowSS / 25.4 / 2 * r;
            if (half > 1) pullTowards(pts[0], pts[1], half);
        }
        if (lp.arrowE == 1 && lp.arrowES > 0) {
            const double half = dpi * lp.arrowES / 25.4 / 2 * r;
            if (half > 1) pullTowards(pts[size_t(n - 1)], pts[size_t(n - 2)], half);
        }
    }
    const bool plus = gdi_ && !gdiOnly;
    auto buildPath = [&] {
        ResetPathCursor();
        PathMoveTo(pts[0]);
        for (int i = 1; i < n - 1; ++i) PathLineToStep(pts[size_t(i)]);
        PathLineTo(pts[size_t(n - 1)]);
    };
    bool done = false;
    double symbolWidth = 0, symbolHeight = 0;
    if (arcPatternStroker_ && ArcPenSymbolExtent(pen, symbolWidth, symbolHeight) && symbolHeight != 0) {
        const double s = pen.Factor > 0 ? pen.Factor : 1;
        double sx = s, sy = s;
        if (!lp.fix) {
            sx = s * r;
            sy = pen.WidthCtrl ? lp.width / symbolHeight : s * r;
        } else if (pen.WidthCtrl) {
            // With WidthCtrl the symbol's height is made to match the line width: a 2 mm line and
            // a symbol 4 high give sy = 0.5.
            sy = lp.width / symbolHeight;
        }
        const int h = Trunc(symbolHeight * sy * dpi / 25.4), w = Trunc(symbolWidth * sx * dpi / 25.4);
        // A symbol under 3 pixels in either direction is not worth repeating; done stays false and
        // the line is drawn by one of the later ways.
        if (w >= 3 && h >= 3) {
            // Strokes what the path still holds before the pattern is installed, so earlier
            // geometry does not pick it up.
            StrokePath();
            SetPatternStroke(arcPatternStroker_, &pen, sx, sy, pen.VpatPen);
            const FRect savedClip = mapClip_;
            // Pattern pieces reach beyond the line itself. The clip is widened by their size in
            // map units, so that those of a line just outside the edge still show, and is put back
            // after the stroke.
            const double grow = (w + h + 2) * std::max(pixelStepX_, pixelStepY_);
            mapClip_ = FRect(mapClip_.x0 - grow, mapClip_.y0 - grow, mapClip_.x1 + grow, mapClip_.y1 + grow);
            ClearPath();
            buildPath();
            const int savedPlus = useGdiPlus_;
            useGdiPlus_ = plus ? 1 : 0;
            StrokePath();
            useGdiPlus_ = savedPlus;
            EndPatternStroke();
            patternStroker_ = nullptr;
            mapClip_ = savedClip;
            done = true;
        }
    }
    // Comes after the pattern branch, which hands the pen over with its unscaled width and passes
    // its scaling through sx and sy.
    if (!lp.fix) pen.Width = float(lp.width * r);
    if (!done && (pen.Style & 0xF) == 6 && auroraPainter_ && dc_) {
        pen.Color2 = 0xFFFFFF;
        pen.Alpha2 = 255;
        int width = RoundToInt(pen.Width / 25.4 * dpi);
        // A thin line that rounds to 0 pixels is still drawn, one pixel wide.
        if (width == 0) width = 1;
        // Long lines go in pieces of the point buffer's size, each starting
        // where the last ended, so none is cut short.
        std::vector<POINT> device;
        // Steps by one less than the buffer so that neighbouring pieces share a point. If
        // kPathPoints were 5, 12 points would go as 0 to 4, 4 to 8 and 8 to 11.
        for (int start = 0; start < n - 1; start += kPathPoints - 1) {
            const int end = std::min(n, start + kPathPoints);
            device.resize(size_t(end - start));
            for (int i = start; i < end; ++i) MapToDevice(pts[size_t(i)], device[size_t(i - start)]);
            auroraPainter_->DrawPolyline(gdiOnly ? nullptr : gdi_, dc_, pen, device.data(), end - start,
                                         width);
        }
        done = true;
    }
    CLineSymbol* symbols = CLineSymbol::Global();
    if (!done && pen.Line2D > 0 && symbols && symbols->UseSymbol(pen.Line2D)) {
        StrokePath();
        // A return of 0 leaves done false, and the ordinary pen below draws the line instead.
        done = symbols->DrawArc(pen.Line2D, pts.data(), n, int32_t(lp.col & 0xFFFFFF)) != 0;
    }
    if (!done) {
        GridPenState state;
        // Paired with RemoveGridPen; the path has to be stroked before the pen is removed, or it
        // would be drawn with whatever pen comes next.
        InstallGridPen(pen, state, gdiOnly);
        ClearPath();
        buildPath();
        StrokePath();
        RemoveGridPen(state);
    }
    if (endMarks && dc_) {
        ZuGdi* gdi = plus ? gdi_ : nullptr;
        auto mark = [&](int kind, double mm, const _FPOINT& from, const _FPOINT& to) {
            if (kind == 0 || !(mm > 0)) return;
            const double size = dpi * mm / 25.4 * r;
            if (!(size > 1)) return;
            _FPOINT f, t;
            MapToDeviceF(from, f);
            MapToDeviceF(to, t);
            // Both points are rounded before the mark takes its direction from them, so two that
            // fall on the same pixel give no direction and only the circle is drawn.
            f = _FPOINT(RoundToInt(f.x), RoundToInt(f.y));
            t = _FPOINT(RoundToInt(t.x), RoundToInt(t.y));
            using MarkPainter = void (*)(ZuGdi*, CDC*, const _FPOINT&, const _FPOINT&, double, COLORREF);
            static constexpr MarkPainter kPainters[] = {DrawEndMarkTriangle, DrawEndMarkSquare,
                                                        DrawEndMarkCircle, DrawEndMarkDiamond};
            // Kinds 1 to 4 are triangle, square, circle and diamond; a kind outside that range
            // draws nothing.
            if (kind >= 1 && kind <= 4) kPainters[kind - 1](gdi, dc_, f, t, size, lp.col & 0xFFFFFF);
        };
        // The inner neighbour is passed as from and the end as to, which makes the marks point
        // outwards at both ends.
        mark(lp.arrowS, lp.arrowSS, pts[1], pts[0]);
        mark(lp.arrowE, lp.arrowES, pts[size_t(n - 2)], pts[size_t(n - 1)]);
    }
    const QString text = element.GetLabelText();
    _FPOINT at;
    if (!text.isEmpty() && FindLineLabelPoint(pts.data(), n, mapClip_, at, nullptr, eshapeFrame_))
        DrawEShapeLabel(at.x, at.y, 0, 0, text, layer, 5);
}

// Finds the middle of the longest stretch of the line visible in rect, so a label stays on screen
// when most of the line is not. Returns false, with out untouched, if no visible piece has a
// length. The optional angle is that of the piece holding the middle.
bool QemPaint::FindLineLabelPoint(const _FPOINT* points, int count, const FRect& rect, _FPOINT& out,
                                  double* angle, const CoordInfo* frame) const
{
    double kx = 1, ky = 1;
    if (frame) {
        double mx = 0, my = 0;
        // Units may differ in length between x and y, as with degrees, so lengths are compared in
        // metres when the frame can tell them.
        if (frame->GetMetresPerUnit(mx, my) && mx > 0 && my > 0) kx = mx, ky = my;
    }
    auto length = [&](const _FPOINT& a, const _FPOINT& b) {
        return std::hypot((b.x - a.x) * kx, (b.y - a.y) * ky);
    };
    // The visible pieces, gathered into runs of joined pieces.
    struct Piece {
        _FPOINT a, b;
    };
    std::vector<std::vector<Piece>> runs;
    for (int i = 0; i + 1 < count; ++i) {
        _FPOINT a = points[i], b = points[i + 1];
        if (!ClipSegment(rect, a, b)) continue;
        // Exact comparison is enough: an unclipped vertex is the same value in both segments,
        // while a line that leaves the rectangle and comes back gets new end points and so starts
        // a new run.
        const bool joins = !runs.empty() && runs.back().back().b.x == a.x && runs.back().back().b.y == a.y;
        if (!joins) {
            if (int(runs.size()) >= kMaxLabelRuns) break;
            runs.emplace_back();
        }
        runs.back().push_back(Piece{a, b});
    }
    double best = 0;
    for (const std::vector<Piece>& run : runs) {
        double total = 0;
        for (const Piece& p : run) total += length(p.a, p.b);
        // The strict test keeps the first of equally long runs and skips runs of length zero.
        if (!(total > best)) continue;
        best = total;
        double walked = 0;
        for (const Piece& p : run) {
            const double l = length(p.a, p.b);
            // Pieces of 4 and 6 have their middle at 5: the first falls short, so the point is t =
            // (5 - 4) / 6 along the second. The check on l prevents a division by zero.
            if (walked + l >= total / 2 && l > 0) {
                const double t = (total / 2 - walked) / l;
                out = _FPOINT(p.a.x + (p.b.x - p.a.x) * t, p.a.y + (p.b.y - p.a.y) * t, 0);
                if (angle) *angle = ZuGeom::LineAngleHalfPi((p.b.x - p.a.x) * kx, (p.b.y - p.a.y) * ky);
                break;
            }
            walked += l;
        }
    }
    return best > 0;
}

void QemPaint::DrawEShapeArea(QemEShapeElm& element, const EShapeLayer& layer, RenderParams* params)
{
    auto* area = dynamic_cast<QemEShapeElmArea*>(&element);
    if (!area || area->points.GetSize() < 2) return;
    const EShapeStyle style = MakeEShapeStyle(element, layer, params, area->linepack, area->fillpack);
    if (!style.fill && !style.outline) return;
    if (!DrawEShapeRing(area->points.GetData(), area->points.GetSize(), style)) return;
    const QString text = element.GetLabelText();
    // Reads the ring that DrawEShapeRing has just left in the buffers, so nothing may build
    // another polygon in between. The point found is in device pixels, hence the device flag of 1
    // below.
    if (text.isEmpty() || !FindRingLabelPoint()) return;
    const _FPOINT& p = polygonFill_->labelPoint;
    DrawEShapeLabel(p.x, p.y, 1, 0, text, layer, 5);
}

void QemPaint::DrawEShapeEllipse(QemEShapeElm& element, const EShapeLayer& layer, RenderParams* params)
{
    auto* ellipse = dynamic_cast<QemEShapeEllipse*>(&element);
    if (!ellipse) return;
    const EShapeStyle style = MakeEShapeStyle(element, layer, params, ellipse->linepack, ellipse->fillpack);
    if (!style.fill && !style.outline) return;
    _FPOINT c[4];
    for (int i = 0; i < 4; ++i) MapToDeviceF(ellipse->p[size_t(i)], c[i]);
    const int pattern = style.brush.Pattern;
    // These patterns are sent through the ring fill even if the ellipse is upright.
    const bool needsRing = pattern == 1 || pattern == 9 || pattern == 63;
    // When the centre p[0] and the axis end p[1] are less than a pixel apart in y, the ellipse
    // counts as upright and a box describes it. Centre (100, 100) with axis ends (140, 100) and
    // (100, 80) gives 60, 80 to 140, 120. A tilted one is drawn as a polygon.
    if (!needsRing && std::fabs(c[0].y - c[1].y) < 1) {
        const int cx = RoundToInt(c[0].x), cy = RoundToInt(c[0].y);
        const int rx = RoundToInt(std::fabs(c[0].x - c[1].x)), ry = RoundToInt(std::fabs(c[0].y - c[2].y));
        DrawStyledEllipse(cx - rx, cy - ry, cx + rx, cy + ry, style.fill ? &style.brush : nullptr,
                          style.outline ? &style.pen : nullptr);
    } else {
        ZuArray<_FPOINT> outline;
        if (!ellipse->Outline(outline) || outline.GetSize() <= 3) return;
        DrawEShapeRing(outline.GetData(), outline.GetSize(), style);
    }
    const QString text = element.GetLabelText();
    if (!text.isEmpty()) DrawEShapeLabel(ellipse->p[0].x, ellipse->p[0].y, 0, 0, text, layer, 5);
}

void QemPaint::DrawEShapeString(const POINT& at, const QString& text, const TextPack& pack, double refFactor,
                                double angleDeg, int alignment)
{
    if (!dc_ || !textPainter_ || text.isEmpty()) return;
    const double dpi = logPixels_ > 0 ? logPixels_ : 96;
    // A negative height asks GDI for the character height rather than the cell height: 12.7 mm at
    // 96 dpi with a factor of 0.5 gives -24.
    double h = -std::fabs(pack.size[0] / 25.4 * dpi * refFactor);
    if (!LimitTextHeight(h)) return;
    LOGFONTW lf = pack.font;
    lf.lfHeight = RoundToInt(h);
    if (std::abs(lf.lfHeight) <= 2) return;
    lf.lfWidth = 0;
    // LOGFONT angles are in tenths of a degree, so 12.5 becomes 125.
    lf.lfEscapement = lf.lfOrientation = RoundToInt(angleDeg * 10);
    int effects = 0;
    if (pack.frame) effects |= int(0x80000000u | 0x10000000u);
    if (pack.shadow > 0) effects |= 0x03000000;
    HFONT font = CreateFontIndirectW(lf);
    if (!font) return;
    HFONT oldFont = dc_->SelectObject(font);
    dc_->SetTextColor(pack.col & 0xFFFFFF);
    textPainter_->SetDpi(dpi);
    textPainter_->SetGraphics(gdi_);
    const QString shown = text.left(TextPainter::kMaxTextUnits);
    // The mask is painted first and the text over it. RenderText supplies the four corners of the
    // text block, so the mask follows the text's angle.
    if (pack.mask) {
        TextRun run;
        run.anchor = at;
        run.text = shown;
        run.font = lf;
        run.angle = angleDeg;
        run.alignment = alignment;
        run.effects = effects;
        POINT corners[4] = {};
        textPainter_->RenderText(dc_, run, 0, corners);
        FillMark(nullptr, dc_, corners, 4, nullptr, pack.col2 & 0xFFFFFF);
    }
    const int oldBk = dc_->SetBkMode(TRANSPARENT);
    textPainter_->DrawText(dc_, at, shown, lf, 0, 0, 0, 0, angleDeg, alignment, nullptr, nullptr, 1.0, 1, 0,
                           effects, 0, 1.0, 0, 0, 0, 0, nullptr);
    dc_->SetBkMode(oldBk);
    // The old font goes back first, because the new one must not be selected when it is deleted.
    dc_->SelectObject(oldFont);
    DeleteObject(font);
}

void QemPaint::DrawEShapeText(QemEShapeElm& element, const EShapeLayer& layer)
{
    auto* text = dynamic_cast<QemEShapeText*>(&element);
    if (!text) return;
    const TextPack& pack = text->textpack.bylayer ? layer.textpack : text->textpack;
    POINT at;
    MapToDevice(text->pos, at);
    const double angle = text->angle[1] + (rotText_ ? RotationDeg() : 0);
    DrawEShapeString(at, text->string, pack, EShapeRefFactor(layer, pack.fix), angle, 0);
}

// Labels take the layer's text pack, not one of the element's. The position is in pixels or map
// units depending on deviceFlag, and the angle is in radians, whereas DrawEShapeString wants
// degrees.
void QemPaint::DrawEShapeLabel(double x, double y, int deviceFlag, double angle, const QString& text,
                               const EShapeLayer& layer, int alignment)
{
    POINT at;
    if (deviceFlag)
        at = POINT{RoundToInt(x), RoundToInt(y)};
    else
        MapToDevice(_FPOINT(x, y), at);
    const TextPack& pack = layer.textpack;
    DrawEShapeString(at, text, pack, EShapeRefFactor(layer, pack.fix), angle * 180 / kPi, alignment);
}

void QemPaint::DrawEShapePoint(QemEShapeElm& element, const EShapeLayer& layer, RenderParams* params)
{
    auto* point = dynamic_cast<QemEShapePoint*>(&element);
    if (!point || !params || !dc_) return;
    const PointPack& pp = point->pointpack.bylayer ? layer.pointpack : point->pointpack;
    const PntPat* found = params->GetPntPat(pp.symbol, true);
    if (!found) return;
    const double dpi = logPixels_ > 0 ? logPixels_ : 96;
    const double r = EShapeRefFactor(layer, pp.fix);
    const double size = pp.size * r;
    // A symbol narrower than 3 whole pixels is left out together with its label: 0.7 mm at 96 dpi
    // is 2.6, cut to 2.
    if (!std::isfinite(size) || Trunc(size / 25.4 * dpi) < 3) return;
    const double angle = pp.angle + (rotSymbol_ ? RotationDeg() : 0);
    // Rotation and Factor are set for this one drawing, so a copy is changed and the shared
    // pattern in params stays as it is.
    PntPat copy = *found;
    const int kind = PntPatGetKind(copy);
    ZuGdi* gdi = (copy.GdiplusFlag & 1) ? nullptr : gdi_;
    POINT at;
    MapToDevice(point->pos, at);
    auto outsideDevice = [&](const RECT& box) {
        return box.right < device_.x0 || box.left > device_.x1 || box.bottom < device_.y0 ||
               box.top > device_.y1;
    };
    if (kind & 0x20) {
        // A symbol of the line-symbol engine carries no key label.
        CLineSymbol* symbols = CLineSymbol::Global();
        FRect extent;
        if (symbols && copy.ExPat >= 1 && symbols->UseSymbol(copy.ExPat) &&
            symbols->GetPointSymbolRect(copy.ExPat, point->pos, extent) &&
            !ZuGeom::RectOutside(extent, mapClip_)) {
            const int32_t colour = copy.tpMode == 1 ? int32_t(copy.ColorTP) : -1;
            symbols->DrawPoint(copy.ExPat, point->pos, angle, nullptr, colour);
        }
        return;
    }
    if ((kind & 3) == 2) {
        double rect[4];
        if (!PntPatSymbolRect(copy, rect) || !(rect[2] - rect[0] > 0)) return;
        PntPatSetSymbolRotation(copy, float(angle));
        // Pixels per symbol unit: a size of 12.7 mm and a symbol 24 units wide give 2 at 96 dpi.
        const double k = size / (rect[2] - rect[0]) * dpi / 25.4;
        // Symbol y grows upwards and device y downwards, so the distance from Spot to rect[3] lies
        // above the anchor and that to rect[1] below it.
        const RECT box{Trunc(at.x - (copy.Spot.x - rect[0]) * k), Trunc(at.y - (rect[3] - copy.Spot.y) * k),
                       Trunc(at.x + (rect[2] - copy.Spot.x) * k), Trunc(at.y + (copy.Spot.y - rect[1]) * k)};
        if (outsideDevice(box) || (box.right - box.left < 2 && box.bottom - box.top < 2)) return;
        copy.Factor = float(k / (dpi / 25.4));
        PointSymbolRenderer(gdi, dc_, &copy, at.x, at.y, 1.0, int(dpi), 0, r, -1, 0);
    } else if ((kind & 3) == 1 && copy.PatternData.Size() >= int64_t(sizeof(BITMAPINFOHEADER))) {
        const auto* dib = reinterpret_cast<const BITMAPINFOHEADER*>(copy.PatternData.Data());
        // A negative biHeight only marks a bitmap stored top row first, so its absolute value is
        // the height.
        const int w = dib->biWidth, h = std::abs(dib->biHeight);
        if (w <= 0 || h <= 0) return;
        // Scale against the bitmap's width at this dpi: 48 pixels at 96 dpi are 12.7 mm, so a size
        // of 6.35 gives 0.5.
        copy.Factor = float(size / (w * 25.4 / dpi));
        const int hw = w * int(dpi) / 96, hh = h * int(dpi) / 96;
        if (outsideDevice(RECT{at.x - hw, at.y - hh, at.x + hw, at.y + hh})) return;
        const double ratio = pp.fix || !(scale_ > 0) || !(layerScale_ > 0) ? 1.0 : layerScale_ / scale_;
        PointSymbolRenderer(gdi, dc_, &copy, at.x, at.y, dpi / 96, int(dpi), 0, ratio, -1, angle);
    } else {
        // Any other kind is shown as a hollow circle of 1.75 mm radius whatever the pack's size, 6
        // pixels at 96 dpi. The added 1 makes up for GDI leaving out the right and bottom edges.
        const int d = Trunc(dpi * 1.75 / 25.4);
        dc_->SelectStockObject(BLACK_PEN);
        dc_->SelectStockObject(NULL_BRUSH);
        dc_->Ellipse(at.x - d, at.y - d, at.x + d + 1, at.y + d + 1);
    }
    const QString text = element.GetLabelText();
    if (!text.isEmpty()) {
        _FPOINT d;
        MapToDeviceF(point->pos, d);
        DrawEShapeLabel(d.x, d.y, 1, 0, text, layer, 4);
    }
}
